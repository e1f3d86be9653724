/*
 * Turns the parts of a crash record into text in stack buffers and passes them to a CRASH_FILE.
 * For a code address, WriteSymbolLine takes its offset from the load base, and FindSymbol scans
 * the map file from the top for the nearest symbol; WriteCallStack asks for one such line per run
 * of equal frames. The memory dump and the BlackBox listing need no map. Nothing is remembered
 * between calls, so each lookup opens and reads the map again.
 */
#include "kvcore/implementation/crash_record_writer.h"

#include <cstdarg>

#include "basic/blackbox_ring.h"
#include "basic/format_engine.h"
#include "platform/crash_io.h"

namespace {

// --- The ".map" file ---

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one whitespace-delimited token of at most `max` characters, as a
// "%Ns" conversion does (a longer token leaves its rest for the next one).
bool ScanToken(const char** text, char* out, size_t max) {
    const char* p = *text;
    while (*p && IsSpace(*p)) ++p;
    size_t n = 0;
    while (*p && !IsSpace(*p) && n < max) out[n++] = *p++;
    // The terminator comes on top of `max`, so `out` needs max + 1 bytes: ParseMapLine passes 19,
    // 255 and 9 for arrays of 20, 256 and 10.
    out[n] = 0;
    *text = p;
    return n > 0;
}

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// A terminator is no hex digit, so a short string ends the loop before anything behind it is read.
// `value` is written only after eight good digits: "0000001f" gives 31.
bool ParseHex8(const char* text, uint32_t* value) {
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else return false;
        result = result << 4 | digit;
    }
    *value = result;
    return true;
}

// A symbol line of the map: "SSSS:OOOOOOOO name AAAAAAAA ...".
struct MAP_LINE {
    char segment[20];
    char name[256];
    char address[10];
    uint32_t value;
};

bool ParseMapLine(const char* line, MAP_LINE* out) {
    const char* p = line;
    if (!ScanToken(&p, out->segment, 19) || !ScanToken(&p, out->name, 255) || !ScanToken(&p, out->address, 9)) {
        return false;
    }
    // The shape test drops headings and other text in the map: "0001:00001000" has 13 characters
    // with the colon at index 4. Scanning up to 9 characters of address lets a longer one show as
    // length 9 and be refused, instead of passing cut to 8.
    return Length(out->segment) == 13 && out->segment[4] == ':' && Length(out->address) == 8 &&
           ParseHex8(out->address, &out->value);
}

// Finds the symbol at or below `offset`: the line equal to it, else the
// last line below the first line above it. False when there is none.
bool FindSymbol(const char* mapPath, uint32_t offset, MAP_LINE* symbol) {
    platform::LINE_READER reader;
    if (!mapPath || !*mapPath || !reader.Open(mapPath)) return false;
    MAP_LINE line;
    bool remembered = false;
    const char* text;
    size_t length;
    while (reader.Next(&text, &length)) {
        if (!ParseMapLine(text, &line)) continue;
        // The search relies on ascending addresses. With symbols at 0x1000 and 0x1200, offset
        // 0x1150 remembers the first and stops at the second, answering 0x1000.
        if (line.value < offset) {
            *symbol = line;
            remembered = true;
            continue;
        }
        if (line.value == offset) {
            *symbol = line;
            return true;
        }
        return remembered;
    }
    return false;  // the file ended before a line at or above the offset
}

struct BLACKBOX_CONTEXT {
    platform::CRASH_FILE* file;
};

void WriteBlackBoxEntry(const BLACKBOX_DESCRIPTOR& descriptor, int32_t value, void* context) {
    char text[500];
    // A negative result drops the entry together with its newline, so a bad format leaves no half
    // line in the listing.
    if (FormatToBuffer(text, sizeof text, descriptor.format, value) < 0) return;
    platform::CRASH_FILE* file = static_cast<BLACKBOX_CONTEXT*>(context)->file;
    file->Write(text);
    file->Write("\n", 1);
}

}  // namespace

void CrashWrite(platform::CRASH_FILE* file, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = FormatToBufferV(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    // The length can be larger than the buffer when the text was cut; a result of 1500 writes the
    // 1023 characters that fit.
    file->Write(text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

void WriteSymbolLine(platform::CRASH_FILE* file, const CRASH_SYMBOLS& symbols, uintptr_t address) {
    // Code of this machine has no mode bit: every address is "A".
    const char mode = 'A';
    MAP_LINE symbol;
    // The range test comes first so that the subtraction cannot wrap; `imageEnd` itself is already
    // outside. The UINT32_MAX test keeps the cast from cutting the offset, which would name a
    // wrong symbol.
    if (address >= symbols.imageBase && address < symbols.imageEnd &&
        address - symbols.imageBase <= UINT32_MAX &&
        FindSymbol(symbols.mapPath, uint32_t(address - symbols.imageBase), &symbol)) {
        const uint64_t offset = address - symbols.imageBase;
        // The symbol's address is printed, not the frame's: base 0x140000000, symbol 0x1000 and
        // address 0x140001010 give 0x0000000140001000 + 0x10.
        CrashWrite(file, "0x%016I64x", uint64_t(symbols.imageBase + symbol.value));
        if (offset == symbol.value) {
            file->Write("\t\t");
        } else {
            CrashWrite(file, " + 0x%x\t", uint32_t(offset - symbol.value));
        }
        CrashWrite(file, "(%c) %s\n", mode, symbol.name);
        return;
    }
    CrashWrite(file, "0x%016I64x\t\t(%c)\n", uint64_t(address), mode);
}

void WriteCallStack(platform::CRASH_FILE* file, const CRASH_SYMBOLS& symbols, void* const* frames, int count) {
    // Frames A, A, A, B print A, "* 3 times", then B. `run` is at least 1, so the loop always
    // advances; this keeps deep recursion short and saves map scans.
    for (int i = 0; i < count;) {
        int run = 1;
        while (i + run < count && frames[i + run] == frames[i]) ++run;
        WriteSymbolLine(file, symbols, reinterpret_cast<uintptr_t>(frames[i]));
        if (run > 1) CrashWrite(file, "\t* %d times\n", run);
        i += run;
    }
}

void WriteMemoryDump(platform::CRASH_FILE* file, uintptr_t value) {
    // Value 0x1010 gives start 0xF00 and end 0x1120, which is 17 lines; a value that is a multiple
    // of 32 gives 16. Lines are counted from the unsigned difference rather than by comparing
    // addresses, so value 0, whose start wraps to the top of the address space, still gives 16.
    const uintptr_t start = (value - 256) & ~uintptr_t(31);
    const uintptr_t end = (value + 256 + 31) & ~uintptr_t(31);
    const uintptr_t lines = (end - start) / 32;
    platform::MEMORY_READER memory;
    for (uintptr_t line = 0; line < lines; ++line) {
        const uintptr_t address = start + line * 32;
        char words[8][9];
        for (int i = 0; i < 8; ++i) {
            uint32_t word;
            // Each word is read on its own, so an unreadable one blanks only its own column. Eight
            // digits and the terminator fill the 9 bytes.
            if (memory.ReadWord(address + uintptr_t(i) * 4, &word)) {
                FormatToBuffer(words[i], sizeof words[i], "%08x", word);
            } else {
                FormatToBuffer(words[i], sizeof words[i], "--------");
            }
        }
        CrashWrite(file, "    [%016I64x] %s %s %s %s  %s %s %s %s\n", uint64_t(address), words[0], words[1], words[2],
                   words[3], words[4], words[5], words[6], words[7]);
    }
}

void WriteBlackBox(platform::CRASH_FILE* file) {
    file->Write("** BlackBox log start **\n");
    BLACKBOX_CONTEXT context{file};
    BLACKBOX_RING::ForEachEntry(&WriteBlackBoxEntry, &context);
    file->Write("** BlackBox log end **\n");
}
