// 64-bit number parsing of narrow and wide text.
#include "basic/number_parse.h"

namespace {

bool IsRuntimeSpace(unsigned ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Value of a hexadecimal digit, or -1 for any other character.
int HexDigitValue(unsigned ch) {
    if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<int>(ch - 'A' + 10);
    return -1;
}

// Reads the number; `signed_compare` selects how a wrapped value is
// detected (a new value smaller than the previous one ends the number).
template <typename CharT>
int64_t ParseInt64(const CharT* text, const CharT** end, int base, bool signed_compare) {
    const CharT* p = text;
    while (IsRuntimeSpace(static_cast<unsigned>(*p))) ++p;

    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }

    if (base == 0) {
        if (*p == '0') {
            ++p;
            base = 8;
            // Only a lower-case 'x' followed by a digit is a prefix.
            if (*p == 'x' && HexDigitValue(static_cast<unsigned>(p[1])) >= 0) {
                ++p;
                base = 16;
            }
        } else {
            base = 10;
        }
    }

    uint64_t value = 0;
    for (;;) {
        const int digit = HexDigitValue(static_cast<unsigned>(*p));
        if (digit < 0 || digit >= base) break;
        const uint64_t next = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        const bool smaller = signed_compare
                                 ? static_cast<int64_t>(next) < static_cast<int64_t>(value)
                                 : next < value;
        if (smaller) break;
        value = next;
        ++p;
    }

    if (end) *end = p;
    if (negative) value = 0 - value;
    return static_cast<int64_t>(value);
}

}  // namespace

int64_t StrToInt64(const char* text, const char** end, int base) {
    return ParseInt64(text, end, base, false);
}

int64_t WcsToInt64(const char16_t* text, const char16_t** end, int base) {
    return ParseInt64(text, end, base, false);
}

int64_t StrToInt64Signed(const char* text, const char** end, int base) {
    return ParseInt64(text, end, base, true);
}
