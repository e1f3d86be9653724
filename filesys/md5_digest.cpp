/*
 * Holds the byte-wise operations of a digest value and its conversion to and from hexadecimal
 * text, high digit first.
 */
#include "filesys/md5_digest.h"

#include <cstring>

void MD5_DIGEST::Clear() { std::memset(bytes, 0, sizeof bytes); }

void MD5_DIGEST::Copy(const MD5_DIGEST& other) { std::memcpy(bytes, other.bytes, sizeof bytes); }

bool MD5_DIGEST::Equals(const MD5_DIGEST& other) const {
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

bool MD5_DIGEST::IsZero() const {
    for (uint8_t b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

void MD5_DIGEST::Xor(const MD5_DIGEST& other) {
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= other.bytes[i];
}

CSTRING MD5_DIGEST::ToHexString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    // Room for 32 digits and a terminating zero.
    char text[33];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // A byte 0x3C becomes "3C": 0x3C >> 4 is 3, and 0x3C & 15 is 12, the digit C.
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[32] = 0;
    return CSTRING::ConstructFromChars(text, 32);
}

namespace {

// The value of an upper-cased hexadecimal digit, -1 for anything else.
int DigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

char UpperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch; }

}  // namespace

bool MD5_DIGEST::FromHexString(const CSTRING& text) {
    // Cleared first, so that each false return leaves zero even if the digest held a value.
    Clear();
    if (text.GetLength() < 32) return false;
    const char* digits = text.GetText();
    // The digits go to a buffer first, so a bad one near the end leaves no half-read digest.
    uint8_t parsed[16];
    for (size_t i = 0; i < sizeof parsed; ++i) {
        int high = DigitValue(UpperAscii(digits[2 * i]));
        int low = DigitValue(UpperAscii(digits[2 * i + 1]));
        if (high < 0 || low < 0) return false;
        // The text "a5" gives 10 << 4 | 5 = 0xA5.
        parsed[i] = uint8_t(high << 4 | low);
    }
    std::memcpy(bytes, parsed, sizeof bytes);
    return true;
}
