/*
 * Writes the crash report: process, modules, threads, exception, call stack, registers, memory,
 * black box and script stack. InstallCrashHandler fills the global paths and the image range ahead
 * of time, registers DumpCrashLog as the log writer and routes faults to CrashExceptionFilter.
 * DumpCrashLog passes one DUMP record to the blocks it runs through RunFaultGuarded and writes the
 * remaining parts directly. The functions at the end let other code open, print to and close
 * crash.txt as a DEBUG_FILE.
 */
#include "kvcore/implementation/crash_log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "basic/fatal_exit.h"
#include "basic/format_engine.h"
#include "kvcore/implementation/crash_record_writer.h"
#include "platform/crash_io.h"
#include "platform/fault_signals.h"
#include "platform/system_time.h"

namespace {

constexpr size_t PATH_BYTES = 4096;
constexpr int MAX_FRAMES = 512;
constexpr size_t SCRIPT_STACK_BYTES = 8192;

// Prepared by InstallCrashHandler: a fault handler computes nothing.
char g_crashPath[PATH_BYTES];
char g_mapPath[PATH_BYTES];
// Both bounds stay 0 when the platform cannot report the program's image.
std::atomic<uintptr_t> g_imageBase{0};
std::atomic<uintptr_t> g_imageEnd{0};
std::atomic<SCRIPT_STACK_HOOK> g_scriptStackHook{nullptr};

const char DASHES_54[] = "------------------------------------------------------\n";
const char DASHES_74[] = "--------------------------------------------------------------------------\n";
const char DASHES_50[] = "--------------------------------------------------\n";
const char DASHES_62[] = "--------------------------------------------------------------\n";

// "<folder of the program>/<name>", or empty when it does not fit.
void PathBesideProgram(const char* name, char* out, size_t size) {
    out[0] = 0;
    char program[PATH_BYTES];
    if (!platform::GetProgramPath(program, sizeof program)) return;
    char* slash = std::strrchr(program, '/');
    if (!slash) return;
    // Cuts behind the slash, which stays as the separator.
    slash[1] = 0;
    // The 1 is for the terminator: "/opt/kv/" with "crash.txt" needs 8 + 9 + 1 = 18 bytes.
    if (std::strlen(program) + std::strlen(name) + 1 > size) return;
    std::strcpy(out, program);
    std::strcat(out, name);
}

// The program's path with its extension replaced by ".map".
void MapPathOfProgram(char* out, size_t size) {
    out[0] = 0;
    char program[PATH_BYTES];
    if (!platform::GetProgramPath(program, sizeof program)) return;
    char* name = std::strrchr(program, '/');
    // The search starts at the last slash, so a dot in a folder name is not mistaken for an
    // extension: /opt/app.d/run becomes /opt/app.d/run.map.
    char* dot = std::strrchr(name ? name : program, '.');
    if (dot) *dot = 0;
    // Five bytes are ".map" and its terminator.
    if (std::strlen(program) + 5 > size) return;
    std::strcpy(out, program);
    std::strcat(out, ".map");
}

CRASH_SYMBOLS Symbols() { return CRASH_SYMBOLS{g_mapPath, g_imageBase.load(), g_imageEnd.load()}; }

// --- The guarded blocks ---

struct DUMP {
    platform::CRASH_FILE* file;
    // Null when the log is written without a fault; the exception lines and registers are then
    // left out, while the call stack is still written.
    const platform::FAULT_RECORD* fault;
    uintptr_t memoryBase;
};

void WriteModule(const char* name, uintptr_t base, uintptr_t size, void* context) {
    // The context is the file that WriteProcessBlock passed to ForEachModule; the values are
    // widened because the I64 formats take 64-bit arguments.
    CrashWrite(static_cast<platform::CRASH_FILE*>(context), " %25s  0x%016I64x  0x%08I64x\n", name, uint64_t(base),
               uint64_t(size));
}

void WriteThread(uint32_t threadId, const char* name, int priority, int nice, void* context) {
    CrashWrite(static_cast<platform::CRASH_FILE*>(context), " %25s  0x%08x %8d   %8d\n", name, threadId, priority,
               nice);
}

void WriteProcessBlock(void* context) {
    DUMP* dump = static_cast<DUMP*>(context);
    platform::CRASH_FILE* file = dump->file;
    file->Write("\n");
    platform::PROCESS_INFO process;
    // Without process information the module and thread tables are skipped as well, since the
    // whole block ends here.
    if (!platform::GetProcessInfo(&process)) return;
    file->Write(DASHES_74);
    file->Write(" Process         Name          PID       BaseAddr   ParentPID    PrioBase \n");
    file->Write(DASHES_74);
    CrashWrite(file, " %25s  0x%08x  0x%016I64x  0x%08x  0x%08x\n", process.name, process.processId,
               uint64_t(dump->memoryBase), process.parentId, uint32_t(process.basePriority));
    file->Write(DASHES_74);

    file->Write(DASHES_50);
    file->Write(" Modules         Name        BaseAddr    BaseSize \n");
    file->Write(DASHES_50);
    platform::ForEachModule(&WriteModule, file);
    file->Write(DASHES_50);
    // Flushed before the threads are walked, so that trouble there comes after the module table
    // has been passed on.
    file->Flush();

    file->Write("\n");
    file->Write(DASHES_62);
    file->Write(" Threads                       TID       BasePrio   DeltaPrio \n");
    file->Write(DASHES_62);
    platform::ForEachThread(&WriteThread, file);
    file->Write(DASHES_62);
    file->Flush();
}

// The return address of the faulting function: the word on top of its
// stack (x86-64 has no link register).
uintptr_t ReturnAddressOf(const platform::FAULT_RECORD* fault) {
    // Without a context the register array holds nothing to go by; 0 stands for an unknown return
    // address.
    if (!fault->hasContext) return 0;
    platform::MEMORY_READER memory;
    uint32_t low = 0;
    uint32_t high = 0;
    const uintptr_t sp = fault->registers[platform::FAULT_RSP];
    // The stack word is read as two 32-bit halves, the low one first as x86-64 stores it:
    // 0x00401234 at sp and 0x00007F00 at sp + 4 give 0x00007F0000401234. It is a return address
    // only while the function has pushed nothing yet, as right after a call to a bad address.
    if (!memory.ReadWord(sp, &low) || !memory.ReadWord(sp + 4, &high)) return 0;
    return uintptr_t(uint64_t(high) << 32 | low);
}

void WriteExceptionBlock(void* context) {
    DUMP* dump = static_cast<DUMP*>(context);
    platform::CRASH_FILE* file = dump->file;
    const platform::FAULT_RECORD* fault = dump->fault;
    const CRASH_SYMBOLS symbols = Symbols();
    if (fault) {
        const bool accessViolation = fault->code == platform::EXCEPTION_ACCESS_VIOLATION;
        // A breakpoint gets a single line, without an exception code or access details.
        if (fault->code == platform::EXCEPTION_BREAKPOINT) {
            CrashWrite(file, "Breakpoint at address: 0x%016I64x\n", uint64_t(fault->address));
        } else {
            CrashWrite(file, "Exception:\t0x%08x\n", fault->code);
            CrashWrite(file, "At address:\t0x%016I64x\n", uint64_t(fault->address));
            // The count is tested before the parameters are read: the first tells writing
            // (nonzero) from reading, the second is the address that was touched.
            if (accessViolation && fault->parameterCount >= 2) {
                CrashWrite(file, "Access violation %s address:\t0x%016I64x\n",
                           fault->parameters[0] ? "writing" : "reading", uint64_t(fault->parameters[1]));
            }
        }
        file->Flush();
        uintptr_t address = fault->address;
        // A jump to a bad address: the caller tells more than the address.
        if (address == 0 || (accessViolation && fault->parameterCount >= 2 && fault->parameters[1] == address)) {
            address = ReturnAddressOf(fault);
        }
        WriteSymbolLine(file, symbols, address);
        file->Write("\n\n");
    }

    platform::LINE_READER map;
    file->Write("WinCE CallStack snapshot");
    // Opened only to choose the heading; the symbol functions get the path through the
    // CRASH_SYMBOLS record, not this reader.
    if (map.Open(g_mapPath)) {
        CrashWrite(file, " (function names according to map file %s):\n\n", g_mapPath);
    } else {
        CrashWrite(file, " (function names unknown - map file %s not found):\n\n", g_mapPath);
    }
    map.Close();
    file->Flush();

    // With 8-byte pointers this array takes 4 KB of the stack the writer runs on.
    void* frames[MAX_FRAMES];
    const int count = platform::CaptureBacktrace(frames, MAX_FRAMES);
    if (count > 0) {
        WriteCallStack(file, symbols, frames, count);
    } else {
        file->Write("backtrace() returned 0\n");
    }
    file->Write("\n\n");
    file->Flush();
}

// Needs a fault with hasContext set, which DumpCrashLog checks before calling.
void WriteRegisters(platform::CRASH_FILE* file, const platform::FAULT_RECORD* fault) {
    const uintptr_t* r = fault->registers;
    using namespace platform;
    CrashWrite(file, "\nRegisters:\n RAX=%016I64x RCX=%016I64x RDX=%016I64x RBX=%016I64x\n", uint64_t(r[FAULT_RAX]),
               uint64_t(r[FAULT_RCX]), uint64_t(r[FAULT_RDX]), uint64_t(r[FAULT_RBX]));
    CrashWrite(file, " RSP(sp)=%016I64x RBP(fp)=%016I64x RSI=%016I64x RDI=%016I64x\n", uint64_t(r[FAULT_RSP]),
               uint64_t(r[FAULT_RBP]), uint64_t(r[FAULT_RSI]), uint64_t(r[FAULT_RDI]));
    CrashWrite(file, " R8=%016I64x R9=%016I64x R10=%016I64x R11=%016I64x\n", uint64_t(r[FAULT_R8]),
               uint64_t(r[FAULT_R9]), uint64_t(r[FAULT_R10]), uint64_t(r[FAULT_R11]));
    CrashWrite(file, " R12=%016I64x R13=%016I64x R14=%016I64x R15=%016I64x\n", uint64_t(r[FAULT_R12]),
               uint64_t(r[FAULT_R13]), uint64_t(r[FAULT_R14]), uint64_t(r[FAULT_R15]));
    CrashWrite(file, " RIP(pc)=%016I64x\n", uint64_t(r[FAULT_RIP]));
    // The register values go out before the memory dumps, the longer and riskier part, begin.
    file->Flush();
    for (int i = 0; i < FAULT_REGISTER_COUNT; ++i) {
        const char* suffix = i == FAULT_RBP ? " // fp" : i == FAULT_RSP ? " // sp" : i == FAULT_RIP ? " // pc" : "";
        CrashWrite(file, "\nMemory dump around %s=%016I64x:%s\n", FaultRegisterName(i), uint64_t(r[i]), suffix);
        // Every register is taken as an address, so WriteMemoryDump is also handed plain numbers
        // such as counters.
        WriteMemoryDump(file, r[i]);
    }
}

// Gives WriteBlackBox the void* signature that RunFaultGuarded calls.
void WriteBlackBoxBlock(void* context) { WriteBlackBox(static_cast<DUMP*>(context)->file); }

void WriteScriptStack(platform::CRASH_FILE* file) {
    // Loaded once, so the test and the call use the same pointer even if SetScriptStackHook
    // changes it in between.
    const SCRIPT_STACK_HOOK hook = g_scriptStackHook.load();
    if (!hook) return;
    char text[SCRIPT_STACK_BYTES];
    text[0] = 0;
    size_t length = hook(text, sizeof text);
    if (length == 0) return;
    // A hook may report more than fits; a length of 8192 or above is cut to 8191 so that the write
    // stays inside the buffer.
    if (length >= sizeof text) length = sizeof text - 1;
    file->Write("--------------------- LUA stack ----------------------\n\n");
    file->Write(text, length);
    file->Write("\n\n");
}

}  // namespace

void SetScriptStackHook(SCRIPT_STACK_HOOK hook) { g_scriptStackHook.store(hook); }

void SetCrashLogPath(const char* path) {
    // Cleared first, so a null path or one of 4096 bytes or more leaves no path set.
    // InstallCrashHandler then picks crash.txt beside the program, if it runs afterwards.
    g_crashPath[0] = 0;
    if (path && std::strlen(path) < sizeof g_crashPath) std::strcpy(g_crashPath, path);
}

void InstallCrashHandler() {
    // A path set earlier with SetCrashLogPath is kept.
    if (!g_crashPath[0]) PathBesideProgram("crash.txt", g_crashPath, sizeof g_crashPath);
    MapPathOfProgram(g_mapPath, sizeof g_mapPath);
    uintptr_t base = 0;
    uintptr_t end = 0;
    if (platform::GetProgramImage(&base, &end)) {
        g_imageBase.store(base);
        g_imageEnd.store(end);
    }
    SetCrashLogWriter(&DumpCrashLog);
    // Comes last, because a fault may arrive as soon as the handlers are in place and the paths,
    // image range and writer must be ready by then.
    platform::InstallFaultHandlers(&CrashExceptionFilter);
}

int CrashExceptionFilter(const platform::FAULT_RECORD* fault) {
    WriteCrashLog(fault);
    // After logging, a breakpoint lets the program go on; any other fault, and a null record, goes
    // to the handler.
    return fault && fault->code == platform::EXCEPTION_BREAKPOINT ? platform::FAULT_CONTINUE_EXECUTION
                                                                   : platform::FAULT_EXECUTE_HANDLER;
}

void DumpCrashLog(const platform::FAULT_RECORD* fault) {
    platform::CRASH_FILE file;
    // Tries the prepared path, then crash.txt in the current directory; when neither opens, no log
    // is written.
    if (!(g_crashPath[0] && file.Open(g_crashPath, true)) && !file.Open("crash.txt", true)) return;

    file.Write(DASHES_54);
    file.Write(DASHES_54);
    file.Write("------------------ Crash Log Begin -------------------\n");
    file.Write("\n\n");
    platform::SYSTEM_TIME now;
    platform::GetSystemTime(&now);
    CrashWrite(&file, "Current System time: \"%04d-%02d-%02d %02d:%02d:%02d\"\n", now.year, now.month, now.day,
               now.hour, now.minute, now.second);
    file.Flush();

    // Lives on this stack frame, which is enough because the blocks run before the function
    // returns.
    DUMP dump{&file, fault, g_imageBase.load()};
    // Each block has a guard of its own, so a fault inside one costs the rest of that block and
    // the next can still be written.
    platform::RunFaultGuarded(&WriteProcessBlock, &dump);
    file.Write("\n\n");
    platform::RunFaultGuarded(&WriteExceptionBlock, &dump);
    if (fault && fault->hasContext) WriteRegisters(&file, fault);
    platform::RunFaultGuarded(&WriteBlackBoxBlock, &dump);
    WriteScriptStack(&file);

    file.Write("------------------- Crash Log End --------------------\n");
    file.Write(DASHES_54);
    file.Write(DASHES_54);
    file.Write("\n\n\n");
    file.Close();
}

DEBUG_FILE* OpenFileBesideProgram(const char16_t* name, bool append) { return OpenFileBesideExe(name, append ? 1 : 0); }

// Refers to crash.txt beside the program, whatever path SetCrashLogPath has chosen for the log
// itself.
DEBUG_FILE* OpenCrashFile() { return OpenFileBesideProgram(u"crash.txt", true); }

void CrashLogPrintf(DEBUG_FILE* file, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = FormatToBufferV(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument to "%s", so percent signs in it are not read as
    // formats again. A negative length means formatting failed, and nothing is printed.
    if (length >= 0) DebugPrintf(file, "%s", text);
}

void CrashLogClose(DEBUG_FILE* file) { CloseDebugFile(file); }
