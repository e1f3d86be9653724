// Faults happen only in child processes (death tests); the items of a
// record are also written directly, without a fault.
#include "kvcore/implementation/crash_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "basic/fatal_exit.h"
#include "basic/kvstring.h"
#include "basic/memory.h"
#include "kvcore/implementation/crash_record_writer.h"
#include "kvcore/implementation/win_main.h"
#include "platform/crash_io.h"
#include "platform/exe_path.h"
#include "platform/fault_signals.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace {

using testing::HasSubstr;

// A file name of this test's own in the current folder: the same in the
// test and in its re-executed child.
std::string OwnFile(const char* suffix) {
    // Google Test has a current test only while one runs, so this must be called from within a
    // test; elsewhere the pointer is null.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("crash_") + info->test_suite_name() + "_" + info->name() + suffix;
}

// The line ends are dropped and a final newline adds no empty line: "a\nb\n" gives two entries.
// The line counts expected below rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Writes with `write` into a fresh file and answers what was written.
template <typename WRITE>
std::string Written(WRITE write) {
    // The folder must outlive the read. The file is closed first so that its content is complete,
    // and the returned text is built before the folder object is destroyed.
    testing_support::TempDir dir;
    platform::CRASH_FILE file;
    EXPECT_TRUE(file.Open(dir.file("out.txt").c_str(), false));
    write(&file);
    file.Close();
    return testing_support::ReadFile(dir.file("out.txt"));
}

// Address 0x10 lies in the lowest page, which is normally unmapped, so a write there faults, and
// the record must name this very address. Both volatiles keep the compiler from dropping the write
// or reasoning about the pointer.
volatile int* volatile g_bad = reinterpret_cast<int*>(0x10);

// The record of the process `pid` in a crash file that other records may
// share: from its begin line to its end (empty when there is none).
std::string RecordOfProcess(const std::string& file, const std::string& pid) {
    // std::stoul throws on an empty text, so a child that left no process id ends here with an
    // empty record.
    if (pid.empty()) return std::string();
    char processId[32];
    // Spelled like the PID column of the process table: process 4660 becomes 0x00001234 with two
    // spaces on either side. The spaces keep it from matching inside a longer hexadecimal number.
    std::snprintf(processId, sizeof processId, "  0x%08x  ", unsigned(std::stoul(pid)));
    const size_t at = file.find(processId);
    if (at == std::string::npos) return std::string();
    const std::string begin = std::string(54, '-') + "\n" + std::string(54, '-') + "\n------------------ Crash Log Begin";
    // Searching backwards from the process id finds the nearest begin line above it, so earlier
    // records in the shared file are left out.
    const size_t start = file.rfind(begin, at);
    const size_t end = file.find("------------------- Crash Log End --------------------\n", at);
    if (start == std::string::npos || end == std::string::npos) return std::string();
    // Each frame line is 54 characters and a newline, 55 in all. Past the start of the end line
    // come that line (55), two dashed lines (110) and three empty lines (3), so the record reaches
    // 168 characters beyond `end`.
    return file.substr(start, end + 55 + 2 * 55 + 3 - start);
}

TEST(CrashLogDeathTest, AFaultOnTheMainThreadWritesTheRecordReportsTheErrorAndEndsWithTheSignal) {
    // In this style the child is a new run of the test program that executes this test from its
    // start up to the death statement. Whatever stands before EXPECT_EXIT therefore happens in
    // both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The record goes to "crash.txt" beside the program; the child's
    // process id finds it there.
    const std::string pidFile = OwnFile(".pid");
    // A leftover id would lead to another process's record. The child also passes here, but before
    // it writes its own id, so the file survives for the parent.
    std::remove(pidFile.c_str());
    EXPECT_EXIT(
        {
            platform::PROCESS_INFO self;
            if (platform::GetProcessInfo(&self)) testing_support::WriteFile(pidFile, std::to_string(self.processId));
            InstallCrashHandler();
            platform::FAULT_GUARD guard(&MainThreadExceptionFilter, &MainThreadFaultHandler);
            *g_bad = 1;
        },
        testing::KilledBySignal(SIGSEGV),
        testing::ContainsRegex("Fatal Error: Fatal error occurred in main thread\\.\n\nAddress: 0x[0-9a-f]{16}\n"
                               "Exception: 0xc0000005"));
    // EXPECT_EXIT returns once the child has ended, so the id and the record are both complete by
    // now.
    const std::string pid = testing_support::ReadFile(pidFile);
    std::remove(pidFile.c_str());
    const std::string record =
        RecordOfProcess(testing_support::ReadFile(platform::GetExecutableFolder() + "/crash.txt"), pid);
    const std::vector<std::string> lines = Lines(record);
    // Stops the test here when no record was found, because the next checks index the first lines
    // directly.
    ASSERT_GE(lines.size(), 5u) << record;
    EXPECT_EQ(lines[0], std::string(54, '-'));
    EXPECT_EQ(lines[1], std::string(54, '-'));
    EXPECT_EQ(lines[2], "------------------ Crash Log Begin -------------------");
    EXPECT_THAT(record, testing::ContainsRegex("Current System time: \"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\""));
    EXPECT_THAT(record, HasSubstr(" Process         Name          PID       BaseAddr   ParentPID    PrioBase \n"));
    EXPECT_THAT(record, HasSubstr(" Modules         Name        BaseAddr    BaseSize \n"));
    EXPECT_THAT(record, testing::ContainsRegex("kvcore_tests  0x[0-9a-f]{16}  0x[0-9a-f]{8}"));
    EXPECT_THAT(record, HasSubstr(" Threads                       TID       BasePrio   DeltaPrio \n"));
    EXPECT_THAT(record, HasSubstr("Exception:\t0xc0000005\n"));
    EXPECT_THAT(record, testing::ContainsRegex("At address:\t0x[0-9a-f]{16}\n"));
    EXPECT_THAT(record, HasSubstr("Access violation writing address:\t0x0000000000000010\n"));
    EXPECT_THAT(record, HasSubstr("WinCE CallStack snapshot (function names unknown - map file "));
    EXPECT_THAT(record, testing::ContainsRegex("\nRegisters:\n RAX=[0-9a-f]{16} RCX="));
    EXPECT_THAT(record, testing::ContainsRegex("\nMemory dump around RBP=[0-9a-f]{16}: // fp\n    \\["));
    EXPECT_THAT(record, testing::ContainsRegex("\nMemory dump around RSP=[0-9a-f]{16}: // sp\n"));
    EXPECT_THAT(record, testing::ContainsRegex("\nMemory dump around RIP=[0-9a-f]{16}: // pc\n"));
    EXPECT_THAT(record, testing::ContainsRegex("\nMemory dump around R15=[0-9a-f]{16}:\n"));
    EXPECT_THAT(record, HasSubstr("** BlackBox log start **\n"));
    EXPECT_THAT(record, HasSubstr("** BlackBox log end **\n"));
    const size_t end = record.find("------------------- Crash Log End --------------------\n");
    ASSERT_NE(end, std::string::npos);
    // Two dashed lines and three empty lines close the record; the first of the four newlines only
    // ends the second dashed line. This is the tail whose length RecordOfProcess adds up.
    EXPECT_EQ(record.substr(end + 55), std::string(54, '-') + "\n" + std::string(54, '-') + "\n\n\n\n");
    EXPECT_LT(record.find("** BlackBox log end **"), end);
}

TEST(CrashLogDeathTest, ABreakpointWritesItsRecordAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = OwnFile(".txt");
    // Records are appended, so a file left by an earlier run would spoil the count of one below.
    std::remove(path.c_str());
    // The int3 instruction raises a trap after which execution can resume behind it. Exit code 0
    // and "went on" show that the handler returned to the program instead of ending it.
    EXPECT_EXIT(
        {
            SetCrashLogPath(path.c_str());
            InstallCrashHandler();
            __asm__ volatile("int3");
            std::fputs("went on\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), HasSubstr("went on"));
    const std::string record = testing_support::ReadFile(path);
    std::remove(path.c_str());
    EXPECT_THAT(record, testing::ContainsRegex("\n\nBreakpoint at address: 0x[0-9a-f]{16}\n"));
    // A breakpoint has its own line in place of the exception items.
    EXPECT_THAT(record, testing::Not(HasSubstr("Exception:")));
    EXPECT_EQ(Occurrences(record, "Crash Log Begin"), 1);
}

TEST(CrashLogDeathTest, TheBlackBoxShowsTheLast511AllocationsNewestLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = OwnFile(".txt");
    // The child makes 1000 allocations of sizes 1 to 1000, so a size tells which allocation an
    // entry belongs to. It writes the black box before it frees the blocks.
    EXPECT_EXIT(
        {
            std::vector<void*> blocks;
            for (size_t size = 1; size <= 1000; ++size) blocks.push_back(DAZU_malloc(size));
            platform::CRASH_FILE file;
            const bool opened = file.Open(path.c_str(), false);
            WriteBlackBox(&file);
            file.Close();
            for (void* block : blocks) FreeMemory(block);
            std::exit(opened ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::vector<std::string> lines = Lines(testing_support::ReadFile(path));
    std::remove(path.c_str());
    // 511 entries and the two marker lines around them.
    ASSERT_EQ(lines.size(), 513u);
    EXPECT_EQ(lines.front(), "** BlackBox log start **");
    EXPECT_EQ(lines.back(), "** BlackBox log end **");
    int previous = 0;
    std::string newest;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        int size = 0;
        // Entries of another form are passed over, such as one that does not come from
        // DAZU_malloc. The sizes therefore need only grow from entry to entry, not by exactly one.
        if (std::sscanf(lines[i].c_str(), "DAZU_malloc, size: %d", &size) != 1) continue;
        EXPECT_GT(size, previous) << "oldest first";
        previous = size;
        newest = lines[i];
    }
    EXPECT_EQ(newest, "DAZU_malloc, size: 1000");
}

// The script stack hook writes a record of its own while one is written.
size_t NestingScriptStack(char* buffer, size_t size) {
    // Each record calls this hook, which starts the next record inside it. Nothing here stops the
    // recursion; it ends only because the call for a fourth record returns without writing one,
    // after which each level hands back its text.
    WriteCrashLog(nullptr);
    return size_t(std::snprintf(buffer, size, "script frame"));
}

TEST(CrashLog, AFourthNestedRecordIsRefused) {
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.txt");
    SetCrashLogPath(path.c_str());
    // WriteCrashLog goes through the installed writer, so the real one is put in place for this
    // test. Writer, hook and path outlast the test unless reset, which is why all three are
    // restored before the checks.
    const CRASH_LOG_WRITER previous = SetCrashLogWriter(&DumpCrashLog);
    SetScriptStackHook(&NestingScriptStack);
    WriteCrashLog(nullptr);
    SetScriptStackHook(nullptr);
    SetCrashLogWriter(previous);
    SetCrashLogPath(nullptr);
    const std::string record = testing_support::ReadFile(path);
    // The outermost record and two nested ones. The refused fourth leaves neither a begin nor an
    // end line, and the third still gets its script text, since its hook carries on after the
    // refusal.
    EXPECT_EQ(Occurrences(record, "------------------ Crash Log Begin -------------------\n"), 3);
    EXPECT_EQ(Occurrences(record, "------------------- Crash Log End --------------------\n"), 3);
    EXPECT_EQ(Occurrences(record, "--------------------- LUA stack ----------------------\n\nscript frame\n\n"), 3);
    EXPECT_THAT(record, testing::Not(HasSubstr("Exception:"))) << "no fault: no exception items";
    EXPECT_THAT(record, HasSubstr("WinCE CallStack snapshot"));
}

TEST(CrashLog, CallStacksPrintARunOfEqualFramesOnce) {
    const CRASH_SYMBOLS none{nullptr, 0, 0};
    // Only neighbours are compared: five equal frames fold into one entry with a count, 0x5678
    // breaks the run, and the last 0x1234 is printed afresh without a count.
    void* const frames[] = {reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234),
                            reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234),
                            reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x5678),
                            reinterpret_cast<void*>(0x1234)};
    EXPECT_EQ(Written([&](platform::CRASH_FILE* file) { WriteCallStack(file, none, frames, 7); }),
              "0x0000000000001234\t\t(A)\n\t* 5 times\n"
              "0x0000000000005678\t\t(A)\n"
              "0x0000000000001234\t\t(A)\n");
}

TEST(CrashLog, SymbolsComeFromTheMapFileByOffsetFromTheLoadBase) {
    const std::string map = testing_support::FixturePath("kvcore/program.map");
    // The program is taken to lie from 0x400000 to 0x500000. An address inside is shown as the
    // start of its symbol plus the distance: 0x401150 is 0x50 past Alpha at 0x401100. Address
    // 0x600000 is outside and gets no name.
    const CRASH_SYMBOLS symbols{map.c_str(), 0x400000, 0x500000};
    struct Case {
        const char* what;
        uintptr_t address;
        const char* line;
    };
    const Case cases[] = {
        {"a symbol's own address", 0x401100, "0x0000000000401100\t\t(A) Alpha\n"},
        {"inside a symbol", 0x401150, "0x0000000000401100 + 0x50\t(A) Alpha\n"},
        {"lines that do not count are passed over", 0x4011f0, "0x0000000000401100 + 0xf0\t(A) Alpha\n"},
        {"the first symbol itself", 0x401000, "0x0000000000401000\t\t(A) _start\n"},
        {"the first counted line is above the address", 0x400800, "0x0000000000400800\t\t(A)\n"},
        {"the file ends before a line above the address", 0x401400, "0x0000000000401400\t\t(A)\n"},
        {"outside the program", 0x600000, "0x0000000000600000\t\t(A)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written([&](platform::CRASH_FILE* file) { WriteSymbolLine(file, symbols, c.address); }), c.line)
            << c.what;
    }
    // A map file that cannot be opened costs only the name: the same address that gives Alpha
    // above still gets its line.
    const CRASH_SYMBOLS missing{"/nonexistent/program.map", 0x400000, 0x500000};
    EXPECT_EQ(Written([&](platform::CRASH_FILE* file) { WriteSymbolLine(file, missing, 0x401100); }),
              "0x0000000000401100\t\t(A)\n");
}

TEST(CrashLog, MemoryDumpsShowReadableWordsAndDashesForTheRest) {
    // Around 16: from below address 0, wrapped to the top, to 0x120; none
    // of it can be read.
    const std::vector<std::string> low = Lines(Written([](platform::CRASH_FILE* file) { WriteMemoryDump(file, 16); }));
    // Rows are 32 bytes and start at multiples of 32. 16 - 256 wraps to ...ff10 and rounds down to
    // ...ff00; 16 + 256 is 0x110, in the row at 0x100. That makes 17 rows, one more than for an
    // aligned value.
    ASSERT_EQ(low.size(), 17u);
    EXPECT_EQ(low.front(), "    [ffffffffffffff00] -------- -------- -------- --------  -------- -------- -------- --------");
    EXPECT_EQ(low.back(), "    [0000000000000100] -------- -------- -------- --------  -------- -------- -------- --------");

    // The alignment makes the array start exactly at a row, so its eight words fill one line. The
    // memory around it is unknown, so only this line is compared.
    alignas(32) static uint32_t words[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                                            0x55555555, 0x66666666, 0x77777777, 0x88888888};
    const uintptr_t at = reinterpret_cast<uintptr_t>(words);
    const std::string dump = Written([&](platform::CRASH_FILE* file) { WriteMemoryDump(file, at); });
    char line[128];
    std::snprintf(line, sizeof line,
                  "    [%016llx] 11111111 22222222 33333333 44444444  55555555 66666666 77777777 88888888\n",
                  static_cast<unsigned long long>(at));
    EXPECT_THAT(dump, HasSubstr(line));
    EXPECT_EQ(Lines(dump).size(), 16u) << "an aligned value: 256 bytes either side";
}

TEST(CrashLog, TheRecordGoesNextToTheProgramUnlessSetElsewhere) {
    // Written without a fault and without the writer being installed.
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.txt");
    SetCrashLogPath(path.c_str());
    DumpCrashLog(nullptr);
    DumpCrashLog(nullptr);
    // Null brings back the default place, so the file opened next is the crash.txt beside the
    // program.
    SetCrashLogPath(nullptr);
    EXPECT_EQ(Occurrences(testing_support::ReadFile(path), "Crash Log Begin"), 2) << "records are appended";

    DEBUG_FILE* file = OpenCrashFile();
    ASSERT_NE(file, nullptr);
    CrashLogPrintf(file, "REPOSITORY: (%s) not freed properly refcnt:%d\n", "CrashLogTest", 2);
    CrashLogClose(file);
    const std::string beside = platform::GetExecutableFolder() + "/crash.txt";
    // Other tests' records may stand in the same file, hence a search for the line rather than a
    // comparison of the whole content.
    EXPECT_THAT(testing_support::ReadFile(beside), HasSubstr("REPOSITORY: (CrashLogTest) not freed properly refcnt:2\n"));

    const std::string name = OwnFile(".beside");
    const WSTRING wideName = WSTRING::ConstructFromNarrow(name.c_str(), int32_t(name.size()));
    DEBUG_FILE* truncated = OpenFileBesideProgram(wideName.GetText(), false);
    ASSERT_NE(truncated, nullptr);
    CrashLogPrintf(truncated, "one");
    CrashLogClose(truncated);
    EXPECT_EQ(testing_support::ReadFile(platform::GetExecutableFolder() + "/" + name), "one");
    std::remove((platform::GetExecutableFolder() + "/" + name).c_str());
}

}  // namespace
