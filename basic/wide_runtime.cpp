// The C runtime's wide-text functions for char16_t text.
#include "basic/wide_runtime.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "basic/unicode_case_table.h"
#include "basic/unicode_class_table.h"

size_t wcslen16(const char16_t* s) {
    const char16_t* p = s;
    while (*p) ++p;
    return static_cast<size_t>(p - s);
}

int wcscmp16(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp16(const char16_t* a, const char16_t* b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
        if (*a == 0) break;
    }
    return 0;
}

const char16_t* wcschr16(const char16_t* s, char16_t ch) {
    for (;; ++s) {
        if (*s == ch) return s;
        if (*s == 0) return nullptr;
    }
}

const char16_t* wcsrchr16(const char16_t* s, char16_t ch) {
    const char16_t* found = nullptr;
    for (;; ++s) {
        if (*s == ch) found = s;
        if (*s == 0) return found;
    }
}

const char16_t* wcsstr16(const char16_t* haystack, const char16_t* needle) {
    if (*needle == 0) return haystack;
    for (; *haystack; ++haystack) {
        if (*haystack != *needle) continue;
        const char16_t* h = haystack;
        const char16_t* n = needle;
        while (*n && *h == *n) {
            ++h;
            ++n;
        }
        if (*n == 0) return haystack;
    }
    return nullptr;
}

namespace {

char16_t MapByRuns(const CASE_RUN* runs, size_t count, char16_t ch) {
    // The last run whose first character is not above ch.
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (runs[mid].first <= ch) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == 0) return ch;
    const CASE_RUN& run = runs[low - 1];
    if (ch > run.last || (ch - run.first) % run.stride != 0) return ch;
    return static_cast<char16_t>(static_cast<int32_t>(ch) + run.delta);
}

}  // namespace

char16_t towlower16(char16_t ch) {
    if (ch < 0x80) return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 0x20) : ch;
    return MapByRuns(kUnicodeLowerRuns, kUnicodeLowerRunsSize, ch);
}

char16_t towupper16(char16_t ch) {
    if (ch < 0x80) return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 0x20) : ch;
    return MapByRuns(kUnicodeUpperRuns, kUnicodeUpperRunsSize, ch);
}

bool iswspace16(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

bool iswdigit16(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

namespace {

uint8_t ClassesOf(char16_t ch) {
    // The last run whose first character is not above ch.
    size_t low = 0;
    size_t high = kUnicodeClassRunsSize;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (kUnicodeClassRuns[mid].first <= ch) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == 0 || ch > kUnicodeClassRuns[low - 1].last) return 0;
    return kUnicodeClassRuns[low - 1].classes;
}

}  // namespace

bool iswalpha16(char16_t ch) { return (ClassesOf(ch) & UNICODE_CLASS_ALPHA) != 0; }
bool iswupper16(char16_t ch) { return (ClassesOf(ch) & UNICODE_CLASS_UPPER) != 0; }
bool iswlower16(char16_t ch) { return (ClassesOf(ch) & UNICODE_CLASS_LOWER) != 0; }
bool iswalnum16(char16_t ch) { return iswdigit16(ch) || iswalpha16(ch); }
bool iswpunct16(char16_t ch) { return (ClassesOf(ch) & UNICODE_CLASS_PUNCT) != 0; }
bool iswcntrl16(char16_t ch) { return (ClassesOf(ch) & UNICODE_CLASS_CNTRL) != 0; }

bool iswxdigit16(char16_t ch) {
    return iswdigit16(ch) || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

namespace {

int DigitValue(unsigned ch) {
    if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'z') return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z') return static_cast<int>(ch - 'A' + 10);
    return 99;
}

// strtol/strtoul over a 32-bit long. `is_signed` selects the clamping:
// signed clamps to INT32_MIN/INT32_MAX, unsigned to UINT32_MAX (and a '-'
// negates the unsigned value, as strtoul does). All digits are consumed even
// after the value has clamped. errno is left alone.
template <typename CharT>
uint32_t ParseLong32(const CharT* s, const CharT** end, int base, bool is_signed) {
    const CharT* p = s;
    if (base < 0 || base == 1 || base > 36) {
        if (end) *end = s;
        return 0;
    }
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(static_cast<unsigned>(p[2])) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = (p[0] == '0') ? 8 : 10;
    }

    // Accumulate in 64 bits; anything above the 32-bit range sticks there.
    const uint64_t cap = uint64_t{1} << 32;
    uint64_t value = 0;
    const CharT* digits = p;
    for (;; ++p) {
        const int digit = DigitValue(static_cast<unsigned>(*p));
        if (digit >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > cap) value = cap;
    }
    if (p == digits) {
        if (end) *end = s;
        return 0;
    }
    if (end) *end = p;

    if (is_signed) {
        const uint64_t limit = negative ? uint64_t{0x80000000} : uint64_t{0x7FFFFFFF};
        if (value > limit) value = limit;
        return negative ? static_cast<uint32_t>(0 - value) : static_cast<uint32_t>(value);
    }
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    return negative ? static_cast<uint32_t>(0 - value) : static_cast<uint32_t>(value);
}

}  // namespace

int32_t wcstol16(const char16_t* s, const char16_t** end, int base) {
    return static_cast<int32_t>(ParseLong32(s, end, base, true));
}

uint32_t wcstoul16(const char16_t* s, const char16_t** end, int base) {
    return ParseLong32(s, end, base, false);
}

int32_t strtol32(const char* s, const char** end, int base) {
    return static_cast<int32_t>(ParseLong32(s, end, base, true));
}

uint32_t strtoul32(const char* s, const char** end, int base) {
    return ParseLong32(s, end, base, false);
}

namespace {

// Whether the text of a number that does not fit a double is too large
// (true) or too small (false): the position of its first non-zero digit
// plus its exponent decides. Hexadecimal digits weigh 4 bits against a
// binary exponent after 'p'; decimal ones one place against 'e'.
bool OutOfRangeIsLarge(const char* first, const char* last, bool hex) {
    const auto is_digit = [hex](char c) {
        return (c >= '0' && c <= '9') ||
               (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    const long weight = hex ? 4 : 1;
    long position = 0;  // places of the first significant digit above the point
    const char* p = first;
    for (; p < last; ++p) {
        if (*p == '.') continue;
        if (!is_digit(*p)) break;
        if (*p != '0') break;
        if (std::memchr(first, '.', static_cast<size_t>(p - first))) position -= weight;
    }
    if (p == last || !is_digit(*p)) return false;  // all zeros: not large
    if (!std::memchr(first, '.', static_cast<size_t>(p - first))) {
        for (const char* q = p; q < last && is_digit(*q); ++q) position += weight;
    }
    const char mark = hex ? 'p' : 'e';
    while (p < last && *p != mark && *p != mark - 32) ++p;
    long exponent = 0;
    if (p < last) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
        for (; p < last && *p >= '0' && *p <= '9'; ++p) {
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return position + exponent > 0;
}

// Parses the number at `p` (after blanks and sign) from plain ASCII text;
// returns the number of characters used (0 when there is no number). A
// value out of range gives HUGE_VAL or 0, as strtod does.
size_t ParseUnsignedDouble(const char* p, const char* last, double* out) {
    if (p == last || *p == '+' || *p == '-') return 0;
    if (last - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '+' &&
        p[2] != '-') {
        const auto hex = std::from_chars(p + 2, last, *out, std::chars_format::hex);
        if (hex.ec == std::errc::result_out_of_range) {
            *out = OutOfRangeIsLarge(p + 2, hex.ptr, true) ? HUGE_VAL : 0.0;
        }
        if (hex.ec == std::errc() || hex.ec == std::errc::result_out_of_range) {
            return static_cast<size_t>(hex.ptr - p);
        }
        // "0x" without hexadecimal digits: the "0" alone is the number.
    }
    const auto r = std::from_chars(p, last, *out, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        *out = OutOfRangeIsLarge(p, r.ptr, false) ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        return 0;
    }
    return static_cast<size_t>(r.ptr - p);
}

// Characters that may belong to the text of a double.
bool IsNumberChar(unsigned ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
           ch == '.' || ch == '+' || ch == '-' || ch == '(' || ch == ')' || ch == '_';
}

template <typename CharT>
double ParseDouble(const CharT* s, const CharT** end) {
    const CharT* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // Copy the candidate characters into plain ASCII for from_chars.
    size_t length = 0;
    while (IsNumberChar(static_cast<unsigned>(p[length]))) ++length;
    char small[128];
    std::unique_ptr<char[]> large;
    char* text = small;
    if (length > sizeof(small)) {
        large.reset(new char[length]);
        text = large.get();
    }
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(p[i]);

    double value = 0.0;
    const size_t used = ParseUnsignedDouble(text, text + length, &value);
    if (used == 0) {
        if (end) *end = s;
        return 0.0;
    }
    if (end) *end = p + used;
    return negative ? -value : value;
}

}  // namespace

double wcstod16(const char16_t* s, const char16_t** end) {
    return ParseDouble(s, end);
}

double strtod_c(const char* s, const char** end) {
    return ParseDouble(s, end);
}
