// HASH128: a fast 128-bit content fingerprint, four 32-bit lanes mixed with
// the multipliers 13, 17, 23 and 29. Used to recognise files and to check
// stored data for changes; not a cryptographic hash.
#pragma once

#include <cstddef>
#include <cstdint>

struct HASH128 {
    // The lanes in memory order; files store them in this order, each
    // little-endian. A new hash starts in the initial state.
    uint32_t h0 = 100000007u;
    uint32_t h1 = 200004577u;
    uint32_t h2 = 330004151u;
    uint32_t h3 = 123456791u;

    // Back to the initial state.
    void Init();
    // Mixes in every whole little-endian 32-bit word of the input, then each
    // of the length % 4 remaining bytes on its own.
    void Update(const void* bytes, size_t length);
    // Update over the text's 16-bit units and its terminating zero unit
    // (2 x length + 2 bytes, little-endian). Null counts as the empty text.
    void UpdateWString(const char16_t* text);
    // Mixes one value into the four lanes, as Update does for each word.
    void MixWord(uint32_t value);

    // True when the 16 bytes of the two hashes are equal.
    static bool Equals(const HASH128& a, const HASH128& b);
};

static_assert(sizeof(HASH128) == 16, "HASH128 is four packed lanes");

// Compares two 16-byte blocks (a stored and a computed fingerprint).
bool Bytes16Equal(const void* a, const void* b);
