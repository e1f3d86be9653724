/*
 * Reads fields out of text as directed by a format string, one template serving both character
 * widths. ScanTextV moves one cursor through the format and one through the text, and takes the
 * next pointer argument only once a field is known to convert, so a failed field leaves its target
 * untouched. 32-bit integers and doubles go to the runtime's parsers, chosen by overload, while
 * 64-bit integers go through ParseMagnitude64. The two ScanText entry points only open and close
 * the argument list.
 */
#include "basic/text_scan.h"

#include "basic/wide_runtime.h"

#include <cstdarg>
#include <cstdint>

namespace {

template <typename CharT>
bool IsBlank(CharT ch) {
    // Space and the range from tab to carriage return; the terminator is outside it, so the
    // skipping loops stop at the end of the text.
    return ch == CharT(' ') || (ch >= CharT('\t') && ch <= CharT('\r'));
}

template <typename CharT>
bool IsDigit(CharT ch) {
    return ch >= CharT('0') && ch <= CharT('9');
}

int32_t ParseInt32(const char16_t* p, const char16_t** end) { return wcstol16(p, end, 10); }
int32_t ParseInt32(const char* p, const char** end) { return strtol32(p, end, 10); }
double ParseDouble(const char16_t* p, const char16_t** end) { return wcstod16(p, end); }
double ParseDouble(const char* p, const char** end) { return strtod_c(p, end); }

// Sign and decimal digits at p (blanks already skipped): the magnitude,
// clamped to `limit` with every digit consumed. Returns false (p unchanged)
// without a digit.
template <typename CharT>
bool ParseMagnitude64(const CharT*& p, uint64_t limit, bool& negative, uint64_t& magnitude, bool& clamped) {
    // Works on a copy, so a lone sign without digits leaves p where it was.
    const CharT* q = p;
    negative = false;
    if (*q == CharT('-') || *q == CharT('+')) negative = (*q++ == CharT('-'));
    if (!IsDigit(*q)) return false;
    magnitude = 0;
    clamped = false;
    for (; IsDigit(*q); ++q) {
        const uint64_t digit = static_cast<uint64_t>(*q - CharT('0'));
        // Tests magnitude * 10 + digit > limit without overflowing. For a limit of
        // 9223372036854775807, a magnitude of 922337203685477580 still takes the digit 7 but
        // clamps on 8.
        if (clamped || magnitude > (limit - digit) / 10) {
            magnitude = limit;
            clamped = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    p = q;
    return true;
}

template <typename CharT>
int ScanTextV(const CharT* text, const CharT* format, va_list args) {
    if (!text || !format) return -1;
    const CharT* p = text;
    int stored = 0;
    // The C result: -1 when the text ran out before the first field.
    const auto inputEnded = [&stored]() { return stored == 0 ? -1 : stored; };

    for (const CharT* f = format; *f;) {
        if (IsBlank(*f)) {
            while (IsBlank(*f)) ++f;
            while (IsBlank(*p)) ++p;
            continue;
        }
        if (*f != CharT('%')) {
            // The end of the text and a mismatch differ: before the first field they return -1 and
            // 0.
            if (*p == 0) return inputEnded();
            if (*p != *f) return stored;
            ++p;
            ++f;
            continue;
        }
        ++f;
        // Has to come before the blank skipping below, since %c also takes a blank.
        if (*f == CharT('c')) {
            ++f;
            if (*p == 0) return inputEnded();
            *va_arg(args, CharT*) = *p++;
            ++stored;
            continue;
        }
        while (IsBlank(*p)) ++p;
        if (*f == CharT('%')) {
            ++f;
            if (*p == 0) return inputEnded();
            if (*p != CharT('%')) return stored;
            ++p;
            continue;
        }
        if (*f == CharT('d')) {
            ++f;
            if (*p == 0) return inputEnded();
            // strtol would also skip blanks and read a sign: require a digit
            // after the optional sign, as %d does.
            const CharT* digits = (*p == CharT('-') || *p == CharT('+')) ? p + 1 : p;
            if (!IsDigit(*digits)) return stored;
            const CharT* end = p;
            *va_arg(args, int32_t*) = ParseInt32(p, &end);
            p = end;
            ++stored;
            continue;
        }
        if (f[0] == CharT('l') && f[1] == CharT('f')) {
            f += 2;
            if (*p == 0) return inputEnded();
            const CharT* end = p;
            const double value = ParseDouble(p, &end);
            if (end == p) return stored;
            *va_arg(args, double*) = value;
            p = end;
            ++stored;
            continue;
        }
        // The tests stop at the first difference, so a format that ends early is not read past its
        // terminator.
        if (f[0] == CharT('I') && f[1] == CharT('6') && f[2] == CharT('4') &&
            (f[3] == CharT('d') || f[3] == CharT('u'))) {
            const bool isSigned = f[3] == CharT('d');
            f += 4;
            if (*p == 0) return inputEnded();
            // strtoll clamps to the limit of the sign; strtoull clamps to
            // its maximum and negates a value in range.
            const bool minus = *p == CharT('-');
            // The most negative value has a magnitude one larger than the most positive one.
            const uint64_t limit = !isSigned ? UINT64_MAX : (minus ? uint64_t{1} << 63 : uint64_t{INT64_MAX});
            bool negative = false;
            bool clamped = false;
            uint64_t magnitude = 0;
            if (!ParseMagnitude64(p, limit, negative, magnitude, clamped)) return stored;
            // Negating in unsigned arithmetic lets 2^63 become INT64_MIN without signed overflow.
            // For %I64u, "-1" stores 18446744073709551615, and a clamped value stays at that
            // maximum despite its sign.
            if (isSigned) {
                *va_arg(args, int64_t*) = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            } else {
                *va_arg(args, uint64_t*) = (negative && !clamped) ? 0 - magnitude : magnitude;
            }
            ++stored;
            continue;
        }
        // A directive this scanner does not know.
        return stored;
    }
    return stored;
}

}  // namespace

int ScanText(const char16_t* text, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ScanTextV(text, format, args);
    va_end(args);
    return result;
}

int ScanText(const char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ScanTextV(text, format, args);
    va_end(args);
    return result;
}
