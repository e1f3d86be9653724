// The items of a crash record, each written to a crash file without the
// allocator, stdio or a lock, so that a fault handler can write them.
// Addresses and register values are printed with 16 hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class CRASH_FILE;
}

// Where code addresses are looked up: the program's ".map" file and the
// range the program is loaded at. Offsets into the map are taken from the
// load base.
struct CRASH_SYMBOLS {
    const char* mapPath;  // null or empty: no map file
    uintptr_t imageBase;
    uintptr_t imageEnd;
};

// Formats with the system's printf engine into a stack buffer of 1024
// bytes and writes the result.
void CrashWrite(platform::CRASH_FILE* file, const char* format, ...);

// "0x%016I64x" and the symbol: "\t\t" when the address is the symbol's own,
// else " + 0x%x\t" with the distance, then "(A) name\n". The bare
// "0x%016I64x\t\t(A)\n" when the address is outside the program, the map
// file is missing or has no symbol at or below it.
void WriteSymbolLine(platform::CRASH_FILE* file, const CRASH_SYMBOLS& symbols, uintptr_t address);

// One symbol line per frame; a run of equal frames prints its line once,
// then "\t* %d times\n".
void WriteCallStack(platform::CRASH_FILE* file, const CRASH_SYMBOLS& symbols, void* const* frames, int count);

// The 32-byte lines from `value` - 256 to `value` + 256 (rounded out to 32
// bytes, wrapping around the ends of the address space): the line's
// address and eight 32-bit words, "--------" for each that cannot be read.
void WriteMemoryDump(platform::CRASH_FILE* file, uintptr_t value);

// "** BlackBox log start **", every complete entry of the BlackBox ring,
// oldest first, "** BlackBox log end **".
void WriteBlackBox(platform::CRASH_FILE* file);
