#include "basic/hash128.h"

#include <cstring>

void HASH128::Init() { *this = HASH128(); }

void HASH128::MixWord(uint32_t value) {
    h0 = h0 * 13u + value;
    h1 = h1 * 17u + value;
    h2 = h2 * 23u + value;
    h3 = h3 * 29u + value;
}

void HASH128::Update(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const uint8_t* const wordsEnd = p + (length & ~static_cast<size_t>(3));
    for (; p != wordsEnd; p += 4) {
        MixWord(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                static_cast<uint32_t>(p[3]) << 24);
    }
    for (size_t i = 0; i < (length & 3); ++i) {
        MixWord(p[i]);
    }
}

void HASH128::UpdateWString(const char16_t* text) {
    static const char16_t empty[1] = {0};
    if (!text) {
        text = empty;
    }
    // Pairs of units form the words; with an odd number of units (the
    // terminator included) the last unit's two bytes follow one by one.
    size_t i = 0;
    for (;; i += 2) {
        const uint32_t first = text[i];
        if (first == 0) {
            // The terminator is the second unit of no pair: mix its bytes.
            MixWord(0);
            MixWord(0);
            return;
        }
        const uint32_t second = text[i + 1];
        MixWord(first | second << 16);
        if (second == 0) {
            return;
        }
    }
}

bool HASH128::Equals(const HASH128& a, const HASH128& b) { return Bytes16Equal(&a, &b); }

bool Bytes16Equal(const void* a, const void* b) { return std::memcmp(a, b, 16) == 0; }
