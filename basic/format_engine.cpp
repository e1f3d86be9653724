// The system's own printf engine, for narrow and wide text.
//
// Numbers are rendered without the C library's locale-dependent functions:
// integers by hand, doubles with std::to_chars, so the decimal point is
// always '.'.
#include "basic/format_engine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The output: writes what fits below cap - 1, counts everything.
template <typename CharT>
class SINK {
public:
    SINK(CharT* out, size_t cap) : out_(out), cap_(cap) {}

    // Adding to length_ rather than subtracting from cap_ keeps a cap of 0 from wrapping. The last
    // cell stays free for Terminate: with cap 8, indices 0 to 6 take text and the eighth character
    // is only counted.
    void Put(CharT ch) {
        if (length_ + 1 < cap_) out_[length_] = ch;
        ++length_;
    }
    // n copies of ch; counting past the buffer costs nothing.
    void Fill(CharT ch, size_t n) {
        // With cap 8 and 5 characters out, room is 2: filling 10 stores 2 and raises the length to
        // 15.
        const size_t room = length_ + 1 < cap_ ? cap_ - 1 - length_ : 0;
        const size_t fits = n < room ? n : room;
        for (size_t i = 0; i < fits; ++i) out_[length_ + i] = ch;
        length_ += n;
    }
    void PutAscii(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(static_cast<CharT>(static_cast<unsigned char>(text[i])));
    }
    // Has to follow the last Put. Overlong output gets its terminator at cap - 1, so cap 8 with a
    // length of 12 ends at index 7.
    void Terminate() {
        if (cap_ == 0) return;
        out_[length_ < cap_ - 1 ? length_ : cap_ - 1] = 0;
    }
    size_t length() const { return length_; }

private:
    CharT* out_;
    size_t cap_;
    size_t length_ = 0;
};

// The length prefixes by meaning rather than spelling: "ll", "j" and "I64" share kLongLong, and
// "z", "t" and a bare "I" share kPointer. kLongDouble is recognised just to be refused by the
// conversions that check their length.
enum class LENGTH { kNone, kChar, kShort, kLong, kLongLong, kPointer, kWide, kInt32, kLongDouble };

// One parsed conversion, built anew for each '%' so that no flag leaks into the next. The width
// holds no sign: a negative '*' width arrives here as left plus its absolute value.
struct SPEC {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none given
    LENGTH length = LENGTH::kNone;
};

// va_list wrapped so that helpers can take it by reference on every ABI.
struct ARGS {
    va_list list;
};

// Callers run it before the text when right-aligned and after it when left-aligned, with used as
// the size of everything else. The comparison also keeps the unsigned difference from wrapping
// when the text is wider than the field.
template <typename CharT>
void Pad(SINK<CharT>& sink, size_t used, const SPEC& spec, CharT fill) {
    if (spec.width > used) sink.Fill(fill, spec.width - used);
}

// ---- integers ----

size_t UnsignedDigits(uint64_t value, unsigned base, bool upper, char* buf /* >= 24 */) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 64 bits need at most 22 digits in base 8, the smallest base used here, so 24 are enough.
    char tmp[24];
    size_t n = 0;
    // Runs at least once, so that 0 yields the digit "0". The digits appear lowest first and are
    // turned round below.
    do {
        tmp[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    return n;
}

// Builds the number as prefix, zeros and digits before it pads, so the whole size is known when
// the first character goes out. The value comes split into magnitude and sign by ReadInteger.
template <typename CharT>
void EmitInteger(SINK<CharT>& sink, const SPEC& spec, uint64_t magnitude, bool negative,
                 bool is_signed, unsigned base, bool upper) {
    char prefix[2];
    size_t prefix_len = 0;
    if (is_signed) {
        if (negative) {
            prefix[prefix_len++] = '-';
        } else if (spec.plus) {
            prefix[prefix_len++] = '+';
        } else if (spec.space) {
            prefix[prefix_len++] = ' ';
        }
    } else if (base == 16 && spec.alt && magnitude != 0) {
        prefix[prefix_len++] = '0';
        prefix[prefix_len++] = upper ? 'X' : 'x';
    }

    char digits[24];
    size_t digit_len = 0;
    if (!(spec.precision == 0 && magnitude == 0)) {
        digit_len = UnsignedDigits(magnitude, base, upper, digits);
    }
    size_t zeros = 0;
    // Precision is a minimum digit count: "%.5d" with 42 adds three zeros and gives 00042.
    if (spec.precision > 0 && static_cast<size_t>(spec.precision) > digit_len) {
        zeros = static_cast<size_t>(spec.precision) - digit_len;
    }
    // '#' on octal: the first digit is a zero.
    if (base == 8 && spec.alt && zeros == 0 && (digit_len == 0 || digits[0] != '0')) zeros = 1;
    size_t used = prefix_len + zeros + digit_len;
    // Zero filling applies without '-' and without a precision. It goes between sign and digits:
    // "%05d" with -42 has used 3, gains two zeros and gives -0042. Setting used to the width
    // leaves the later Pad nothing to do.
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > used) {
        zeros += spec.width - used;
        used = spec.width;
    }

    if (!spec.left) Pad(sink, used, spec, static_cast<CharT>(' '));
    sink.PutAscii(prefix, prefix_len);
    sink.Fill(static_cast<CharT>('0'), zeros);
    sink.PutAscii(digits, digit_len);
    if (spec.left) Pad(sink, used, spec, static_cast<CharT>(' '));
}

// ---- doubles ----

// Digits past this many after the point (or significant digits) of a
// double are always zero, so larger precisions are padded with zeros.
constexpr int kMaxExactDigits = 1100;

// A rendered double without a terminator. Further zeros stay a count instead of being stored,
// which bounds the text: the largest double has 309 digits before the point, so with the point and
// 1100 decimals it takes 1410 of the 1536 characters.
struct FLOAT_TEXT {
    char text[1536];
    size_t length = 0;
    size_t zeros_at = 0;  // where `zeros` extra '0' characters go
    size_t zeros = 0;
};

// Exponent of the scientific form of `value` (already rounded to digits).
int ScientificExponent(const char* text, size_t length) {
    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
    if (!e) return 0;
    int exponent = 0;
    // from_chars refuses a leading '+', so it is stepped over; "e+05" gives 5 and "e-03" gives -3.
    std::from_chars(e + 1 + (e[1] == '+'), text + length, exponent);
    return exponent;
}

// Splits the precision into the part to_chars renders and the rest kept in zeros: 2000 becomes
// 1100 and 900. The value must be finite, since the scientific branch relies on finding an 'e'.
void ToChars(FLOAT_TEXT& out, double value, std::chars_format format, int precision) {
    const int exact = precision > kMaxExactDigits ? kMaxExactDigits : precision;
    const auto r = std::to_chars(out.text, out.text + sizeof(out.text), value, format, exact);
    out.length = static_cast<size_t>(r.ptr - out.text);
    out.zeros = static_cast<size_t>(precision - exact);
    if (format == std::chars_format::scientific) {
        const char* e = static_cast<const char*>(std::memchr(out.text, 'e', out.length));
        out.zeros_at = static_cast<size_t>(e - out.text);
    } else {
        out.zeros_at = out.length;
    }
}

// Moves zeros_at along even when it equals at, so that extra zeros still follow the inserted
// point.
void InsertAt(FLOAT_TEXT& out, size_t at, char ch) {
    std::memmove(out.text + at + 1, out.text + at, out.length - at);
    out.text[at] = ch;
    ++out.length;
    if (out.zeros_at >= at) ++out.zeros_at;
}

// Renders a finite, non-negative value for 'f', 'e' or 'g'.
void RenderFinite(FLOAT_TEXT& out, double value, char kind, int precision, bool alt) {
    if (kind == 'f') {
        ToChars(out, value, std::chars_format::fixed, precision);
        if (alt && precision == 0) InsertAt(out, out.length, '.');
        return;
    }
    if (kind == 'e') {
        ToChars(out, value, std::chars_format::scientific, precision);
        if (alt && precision == 0) InsertAt(out, out.zeros_at, '.');
        return;
    }
    // 'g': the style follows the exponent X of the scientific form with P
    // significant digits: fixed when P > X >= -4, else scientific.
    const int p = precision == 0 ? 1 : precision;
    // The exponent is read from the rounded text, not the raw value: 999999.5 with six digits
    // rounds to 1.00000e+06, so X is 6 and the scientific form stays, although the value itself
    // lies below a million.
    ToChars(out, value, std::chars_format::scientific, p - 1);
    const int x = ScientificExponent(out.text, out.length);
    // Fixed form replaces the scientific text and keeps P significant digits: 1234.5 with P = 6
    // has X = 3, which leaves 2 decimals and "1234.50" before trimming.
    if (p > x && x >= -4) {
        // p - 1 - x overflows int for a precision near INT_MAX.
        const int64_t fixedDigits = int64_t{p} - 1 - x;
        ToChars(out, value, std::chars_format::fixed,
                fixedDigits > INT32_MAX ? INT32_MAX : static_cast<int>(fixedDigits));
    }
    const bool scientific = std::memchr(out.text, 'e', out.length) != nullptr;
    const size_t mantissa_end = scientific ? out.zeros_at : out.length;
    const bool has_point = std::memchr(out.text, '.', mantissa_end) != nullptr;
    if (alt) {
        if (!has_point) InsertAt(out, mantissa_end, '.');
        return;
    }
    // Without '#', trailing zeros of the fraction and a bare point go.
    out.zeros = 0;
    // Without a point the zeros are part of the integer: "%.3g" of 100 must stay 100.
    if (!has_point) return;
    // The loop needs no lower bound because the point stops it. "1.50000e+10" is cut to "1.5" and
    // the exponent is moved up behind it.
    size_t cut = mantissa_end;
    while (out.text[cut - 1] == '0') --cut;
    if (out.text[cut - 1] == '.') --cut;
    std::memmove(out.text + cut, out.text + mantissa_end, out.length - mantissa_end);
    out.length -= mantissa_end - cut;
    out.zeros_at = scientific ? cut : out.length;
}

// Renders the magnitude into a lower-case body first, then sends sign, zeros and body in field
// order. RenderFinite may hold zeros back as a count, so used adds body.zeros to the stored
// length.
template <typename CharT>
void EmitDouble(SINK<CharT>& sink, const SPEC& spec, double value, char conversion) {
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    const char kind = static_cast<char>(upper ? conversion + 32 : conversion);
    const int precision = spec.precision < 0 ? 6 : spec.precision;

    char sign = 0;
    // signbit sees the minus of -0.0, which a comparison with 0 would miss.
    if (std::signbit(value)) {
        sign = '-';
    } else if (spec.plus) {
        sign = '+';
    } else if (spec.space) {
        sign = ' ';
    }
    const double magnitude = std::fabs(value);

    FLOAT_TEXT body;
    const bool finite = std::isfinite(magnitude);
    if (finite) {
        RenderFinite(body, magnitude, kind, precision, spec.alt);
    } else {
        std::memcpy(body.text, std::isnan(magnitude) ? "nan" : "inf", 3);
        body.length = 3;
        body.zeros_at = 3;
    }
    if (upper) {
        for (size_t i = 0; i < body.length; ++i) {
            if (body.text[i] >= 'a' && body.text[i] <= 'z') body.text[i] = static_cast<char>(body.text[i] - 32);
        }
    }

    const size_t used = (sign ? 1 : 0) + body.length + body.zeros;
    size_t lead_zeros = 0;
    // Infinity and NaN are padded with spaces even under '0'. "%08.2f" with -3.14159 has used 5
    // and gets three zeros after the sign: -0003.14.
    if (finite && spec.zero && !spec.left && spec.width > used) lead_zeros = spec.width - used;

    // used does not include lead_zeros, so padding as well would fill the field twice.
    if (!spec.left && lead_zeros == 0) Pad(sink, used, spec, static_cast<CharT>(' '));
    if (sign) sink.Put(static_cast<CharT>(sign));
    sink.Fill(static_cast<CharT>('0'), lead_zeros);
    sink.PutAscii(body.text, body.zeros_at);
    sink.Fill(static_cast<CharT>('0'), body.zeros);
    sink.PutAscii(body.text + body.zeros_at, body.length - body.zeros_at);
    if (spec.left) Pad(sink, used, spec, static_cast<CharT>(' '));
}

// ---- text ----

// One wide unit into narrow output, as UTF-8.
void PutUtf8(SINK<char>& sink, uint32_t cp) {
    if (cp < 0x80) {
        sink.Put(static_cast<char>(cp));
    } else if (cp < 0x800) {
        sink.Put(static_cast<char>(0xC0 | (cp >> 6)));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        sink.Put(static_cast<char>(0xE0 | (cp >> 12)));
        sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        sink.Put(static_cast<char>(0xF0 | (cp >> 18)));
        sink.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Copies n source characters into the output: same width as is, narrow
// into wide byte by byte (Latin-1), wide into narrow as UTF-8 (a surrogate
// pair as one character, a lone surrogate as its own three bytes).
void PutText(SINK<char>& sink, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) sink.Put(text[i]);
}
void PutText(SINK<char16_t>& sink, const char16_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) sink.Put(text[i]);
}
void PutText(SINK<char16_t>& sink, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) sink.Put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
}
void PutText(SINK<char>& sink, const char16_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t unit = text[i];
        // The bound is tested before the next unit is read, so a pair split by the precision sends
        // its first half alone. D83D DE00 combines to 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            PutUtf8(sink, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            PutUtf8(sink, unit);
        }
    }
}

// Width and precision count characters of the source text.
template <typename CharT, typename SourceT>
void EmitText(SINK<CharT>& sink, const SPEC& spec, const SourceT* text) {
    static const SourceT kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // From here null is ordinary text, so width and precision apply: "%.3s" prints "(nu".
    if (!text) text = kNull;
    size_t n = 0;
    // The limit is compared before a character is read, so text with a precision needs no
    // terminator within that many characters.
    const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
    while (n < limit && text[n] != 0) ++n;
    // Padding follows n, not the bytes sent: a wide character that becomes two UTF-8 bytes still
    // gets 4 spaces in a field of 5.
    if (!spec.left) Pad(sink, n, spec, static_cast<CharT>(' '));
    PutText(sink, text, n);
    if (spec.left) Pad(sink, n, spec, static_cast<CharT>(' '));
}

template <typename CharT, typename SourceT>
void EmitChar(SINK<CharT>& sink, const SPEC& spec, SourceT ch) {
    if (!spec.left) Pad(sink, 1, spec, static_cast<CharT>(' '));
    PutText(sink, &ch, 1);
    if (spec.left) Pad(sink, 1, spec, static_cast<CharT>(' '));
}

// ---- the format ----

// Reads a decimal count of the format; false when it does not fit an int.
template <typename CharT>
bool ReadCount(const CharT*& f, int* out) {
    // The test after each digit keeps value far from overflow; 2147483648 is the first count
    // refused. No digits read as 0, which makes "%.f" a precision of 0.
    long long value = 0;
    while (*f >= '0' && *f <= '9') {
        value = value * 10 + (*f - '0');
        if (value > INT_MAX) return false;
        ++f;
    }
    *out = static_cast<int>(value);
    return true;
}

// Advances f past a prefix if there is one and otherwise leaves both alone; an unknown letter is
// refused later by the conversion switch in Format.
template <typename CharT>
bool ReadLength(const CharT*& f, LENGTH* length) {
    switch (*f) {
        case 'h':
            ++f;
            if (*f == 'h') {
                ++f;
                *length = LENGTH::kChar;
            } else {
                *length = LENGTH::kShort;
            }
            return true;
        case 'l':
            ++f;
            if (*f == 'l') {
                ++f;
                *length = LENGTH::kLongLong;
            } else {
                *length = LENGTH::kLong;
            }
            return true;
        case 'L':
            ++f;
            *length = LENGTH::kLongDouble;
            return true;
        case 'j':
            ++f;
            *length = LENGTH::kLongLong;
            return true;
        case 'z':
        case 't':
            ++f;
            *length = LENGTH::kPointer;
            return true;
        case 'w':
            ++f;
            *length = LENGTH::kWide;
            return true;
        case 'I':
            ++f;
            if (f[0] == '6' && f[1] == '4') {
                f += 2;
                *length = LENGTH::kLongLong;
            } else if (f[0] == '3' && f[1] == '2') {
                f += 2;
                *length = LENGTH::kInt32;
            } else {
                *length = LENGTH::kPointer;
            }
            return true;
        default:
            return true;
    }
}

// Reads an integer argument of the given length; false for a length that
// does not apply to integers.
bool ReadInteger(ARGS& args, LENGTH length, bool is_signed, uint64_t* magnitude, bool* negative) {
    int64_t s = 0;
    uint64_t u = 0;
    switch (length) {
        case LENGTH::kNone:
        case LENGTH::kLong:  // "l" is 32 bits, as callers pass int/unsigned
        case LENGTH::kInt32:
            if (is_signed) {
                s = va_arg(args.list, int);
            } else {
                u = va_arg(args.list, unsigned);
            }
            break;
        // Small types arrive promoted to int, so an int is fetched and then cut: 300 under "hhd"
        // gives 44.
        case LENGTH::kChar:
            if (is_signed) {
                s = static_cast<signed char>(va_arg(args.list, int));
            } else {
                u = static_cast<unsigned char>(va_arg(args.list, unsigned));
            }
            break;
        case LENGTH::kShort:
            if (is_signed) {
                s = static_cast<short>(va_arg(args.list, int));
            } else {
                u = static_cast<unsigned short>(va_arg(args.list, unsigned));
            }
            break;
        case LENGTH::kLongLong:
            if (is_signed) {
                s = va_arg(args.list, long long);
            } else {
                u = va_arg(args.list, unsigned long long);
            }
            break;
        case LENGTH::kPointer:
            if (is_signed) {
                s = static_cast<int64_t>(va_arg(args.list, ptrdiff_t));
            } else {
                u = va_arg(args.list, size_t);
            }
            break;
        default:
            return false;
    }
    // Negating in unsigned arithmetic covers the lowest value: INT64_MIN gives
    // 9223372036854775808, which has no positive int64_t.
    if (is_signed) {
        *negative = s < 0;
        *magnitude = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
    } else {
        *negative = false;
        *magnitude = u;
    }
    return true;
}

// Whether a text or character conversion takes wide text. Lower-case 's'
// and 'c' take the format's own width, 'S' and 'C' the other one; 'h'
// asks for narrow and 'l'/'w' for wide text. -1 for other lengths.
int TakesWide(LENGTH length, bool wide_format, bool other_width) {
    switch (length) {
        case LENGTH::kNone:
            // In a narrow format 's' gives 0 and 'S' gives 1; in a wide one the results swap. A
            // stated length decides alone, whatever the letter's case.
            return wide_format != other_width ? 1 : 0;
        case LENGTH::kShort:
            return 0;
        case LENGTH::kLong:
        case LENGTH::kWide:
            return 1;
        default:
            return -1;
    }
}

// Makes one pass over the format: plain characters go straight to the sink, while each '%' fills a
// SPEC, fetches what it needs and calls the matching Emit function. Arguments must be fetched
// strictly in format order, width and precision stars before the value, because va_arg can only
// move forward. The first failure ends the pass.
template <typename CharT>
int Format(CharT* out, size_t cap, const CharT* format, va_list list) {
    constexpr bool kWideFormat = sizeof(CharT) == sizeof(char16_t);
    SINK<CharT> sink(out, cap);
    if (!format) {
        sink.Terminate();
        return -1;
    }
    ARGS args;
    // Works on a copy, so the caller's list is not advanced. The null check stands before it
    // because its early return would skip the va_end that closes the copy.
    va_copy(args.list, list);
    bool ok = true;

    for (const CharT* f = format; *f && ok; ++f) {
        if (*f != '%') {
            sink.Put(*f);
            continue;
        }
        ++f;
        SPEC spec;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" reads as
        // flag 0 and width 8.
        for (;; ++f) {
            if (*f == '-') {
                spec.left = true;
            } else if (*f == '+') {
                spec.plus = true;
            } else if (*f == ' ') {
                spec.space = true;
            } else if (*f == '#') {
                spec.alt = true;
            } else if (*f == '0') {
                spec.zero = true;
            } else {
                break;
            }
        }
        if (*f == '*') {
            ++f;
            const int width = va_arg(args.list, int);
            if (width < 0) {
                spec.left = true;
                // -INT_MIN does not fit an int; go through 64 bits.
                spec.width = static_cast<size_t>(-static_cast<int64_t>(width));
            } else {
                spec.width = static_cast<size_t>(width);
            }
        } else {
            int width = 0;
            if (!ReadCount(f, &width)) {
                ok = false;
                break;
            }
            spec.width = static_cast<size_t>(width);
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                const int precision = va_arg(args.list, int);
                // A negative '*' precision counts as none given, so the conversion's default
                // applies.
                spec.precision = precision < 0 ? -1 : precision;
            } else if (!ReadCount(f, &spec.precision)) {
                ok = false;
                break;
            }
        }
        ReadLength(f, &spec.length);

        const CharT conversion = *f;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                const bool is_signed = conversion == 'd' || conversion == 'i';
                uint64_t magnitude = 0;
                bool negative = false;
                ok = ReadInteger(args, spec.length, is_signed, &magnitude, &negative);
                if (ok) {
                    const unsigned base = (conversion == 'x' || conversion == 'X') ? 16 : conversion == 'o' ? 8 : 10;
                    EmitInteger(sink, spec, magnitude, negative, is_signed, base, conversion == 'X');
                }
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                // The length is checked before va_arg, as fetching a double under "L" would read a
                // long double as the wrong type.
                ok = spec.length == LENGTH::kNone || spec.length == LENGTH::kLong;
                if (ok) EmitDouble(sink, spec, va_arg(args.list, double), static_cast<char>(conversion));
                break;
            case 's':
            case 'S': {
                const int wide = TakesWide(spec.length, kWideFormat, conversion == 'S');
                ok = wide >= 0;
                if (wide == 1) {
                    EmitText(sink, spec, va_arg(args.list, const char16_t*));
                } else if (wide == 0) {
                    EmitText(sink, spec, va_arg(args.list, const char*));
                }
                break;
            }
            case 'c':
            case 'C': {
                const int wide = TakesWide(spec.length, kWideFormat, conversion == 'C');
                ok = wide >= 0;
                if (wide == 1) {
                    EmitChar(sink, spec, static_cast<char16_t>(va_arg(args.list, int)));
                } else if (wide == 0) {
                    EmitChar(sink, spec, static_cast<char>(va_arg(args.list, int)));
                }
                break;
            }
            case 'p': {
                ok = spec.length == LENGTH::kNone;
                if (ok) {
                    // The full address as 16 upper-case hexadecimal digits.
                    const auto address = reinterpret_cast<uintptr_t>(va_arg(args.list, void*));
                    char digits[16];
                    for (int i = 15; i >= 0; --i) {
                        digits[i] = "0123456789ABCDEF"[(address >> (4 * (15 - i))) & 0xF];
                    }
                    if (!spec.left) Pad(sink, 16, spec, static_cast<CharT>(' '));
                    sink.PutAscii(digits, 16);
                    if (spec.left) Pad(sink, 16, spec, static_cast<CharT>(' '));
                }
                break;
            }
            case '%':
                // Takes no argument of its own; flags and width before it have no effect on the
                // output.
                sink.Put(static_cast<CharT>('%'));
                break;
            default:
                // Unknown conversions, "%n" and a format ending after '%'.
                ok = false;
                break;
        }
        // Must leave before the loop's ++f: when the format ends after '%', f stands on the
        // terminator and one more step would pass it.
        if (!ok) break;
    }
    va_end(args.list);
    // Also runs after a failure, so the text rendered so far is terminated although the answer is
    // -1.
    sink.Terminate();
    if (!ok || sink.length() > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(sink.length());
}

}  // namespace

int FormatToBufferV(char* out, size_t cap, const char* format, va_list args) {
    return Format(out, cap, format, args);
}

int FormatToBufferV(char16_t* out, size_t cap, const char16_t* format, va_list args) {
    return Format(out, cap, format, args);
}

// Arguments go unchecked: their types must match the format after the usual promotions.
int FormatToBuffer(char* out, size_t cap, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = Format(out, cap, format, args);
    va_end(args);
    return result;
}

int FormatToBuffer(char16_t* out, size_t cap, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = Format(out, cap, format, args);
    va_end(args);
    return result;
}
