// MD5_DIGEST: a 16-byte MD5 digest in RFC 1321 byte order. The zero digest
// stands for "no digest".
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

struct MD5_DIGEST {
    uint8_t bytes[16] = {};

    void Clear();
    void Copy(const MD5_DIGEST& other);
    void Assign(const MD5_DIGEST& other) { Copy(other); }
    bool Equals(const MD5_DIGEST& other) const;
    bool NotEquals(const MD5_DIGEST& other) const { return !Equals(other); }
    bool IsZero() const;
    // XORs other into this digest byte by byte.
    void Xor(const MD5_DIGEST& other);
    // 32 upper-case hexadecimal digits.
    CSTRING ToHexString() const;
    // Reads the first 32 hexadecimal digits (either case). A shorter text
    // or one with a non-digit among them leaves the zero digest and answers
    // false.
    [[nodiscard]] bool FromHexString(const CSTRING& text);
};
