// MD5_CONTEXT: a running MD5 digest (RFC 1321). Its fields are the ones a
// copy checkpoint stores, so an interrupted digest can go on later: Save
// writes them as 104 bytes (little-endian words, then the pending block and
// the digest), Load reads them back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filesys/md5_digest.h"

struct MD5_CONTEXT {
    static constexpr uint32_t SAVED_SIZE = 104;

    uint32_t bitCountLow = 0;
    uint32_t bitCountHigh = 0;
    uint32_t state[4] = {0, 0, 0, 0};  // A, B, C, D
    uint8_t block[64] = {};            // pending input
    uint8_t digest[16] = {};           // filled by Final

    // Bit count 0 and the initial state words.
    void Init();
    // Adds length bytes; every completed 64-byte block is transformed.
    void Update(const void* data, uint32_t length);
    // Pads, appends the bit count and fills the digest field.
    void Final();
    MD5_DIGEST GetDigest() const;

    // The 104-byte form, field by field.
    void Save(uint8_t out[SAVED_SIZE]) const;
    void Load(const uint8_t in[SAVED_SIZE]);

private:
    // Runs count 64-byte chunks through the state.
    void Transform(const uint8_t* chunks, size_t count);
};
