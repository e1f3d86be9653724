/*
 * Checks a printf-style formatter that writes UTF-8 or UTF-16 text, mostly against fixed strings
 * and, for doubles, also against snprintf. Most tests fill a table whose results are computed
 * through the variadic helpers F and W while the table is being initialised, then compare row by
 * row, so one mismatch does not hide the next. Tests of truncation and of rejected formats call
 * FormatToBuffer directly, because they need the raw buffer and return value that the helpers turn
 * into a string.
 */
#include "basic/format_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tests/basic/comma_locale.h"

namespace format_engine_test {

namespace {

// The returned count must equal the length found in the buffer, which holds only if the text fits,
// so expected results have to stay under 2048 characters and contain no NUL. A negative count
// becomes "<error>", so a rejected format shows up as an ordinary mismatch and the buffer is not
// read.
std::string F(const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    const int n = FormatToBufferV(buf, sizeof(buf), format, args);
    va_end(args);
    if (n < 0) return "<error>";
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf)) << format;
    return buf;
}

std::u16string W(const char16_t* format, ...) {
    char16_t buf[2048];
    va_list args;
    va_start(args, format);
    // The capacity is counted in char16_t units, 2048 here; passing sizeof(buf) alone would claim
    // twice the room there is.
    const int n = FormatToBufferV(buf, sizeof(buf) / sizeof(buf[0]), format, args);
    va_end(args);
    if (n < 0) return u"<error>";
    EXPECT_EQ(static_cast<size_t>(n), std::u16string(buf).size());
    return buf;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += "\\u" + std::to_string(static_cast<unsigned>(c));
        }
    }
    return out;
}

struct Case {
    const char* format;
    // Owned text, since the buffer inside F is gone once the call returns; the two pointers beside
    // it refer to string literals.
    std::string got;
    const char* want;
};
// The expected text comes first here but last in Case. At least one argument must follow the
// format, or the expansion ends in a stray comma.
#define CASE(want, format, ...) Case{format, F(format, __VA_ARGS__), want}

struct WideCase {
    const char* label;
    std::u16string got;
    std::u16string want;
};

void Check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "format " << cases[i].format;
    }
}

TEST(FormatEngine, Integers) {
    // Precision 3 turns 7 into 007 and switches the 0 flag off, so %05.3d pads with spaces. A
    // negative * width means left alignment: -4 gives "7   ". The h sizes cut the value: 70000 -
    // 65536 = 4464 and 300 - 256 = 44. The l rows pass 32-bit arguments, the I64 and ll rows
    // 64-bit ones. With %#6.4o, 15 is 17 in octal and precision already makes it 0017, so # adds
    // no further zero.
    const Case cases[] = {
        CASE("42", "%d", 42),
        CASE("-7", "%i", -7),
        CASE("4294967295", "%u", 4294967295u),
        CASE("ff", "%x", 255),
        CASE("BEEF", "%X", 0xBEEF),
        CASE("05", "%02X", 5),
        CASE("0000beef", "%08x", 0xBEEF),
        CASE("0000001f", "%.8x", 0x1F),
        CASE("  5", "%#3d", 5),
        CASE("0xff 0XFF 0", "%#x %#X %#x", 255, 255, 0),
        CASE("+5 -5  5", "%+d %+d % d", 5, -5, 5),
        CASE("5    |", "%-5d|", 5),
        CASE("-0042", "%05d", -42),
        CASE("3    |", "%-05d|", 3),
        CASE("  007", "%05.3d", 7),
        CASE("||", "|%.0d|", 0),
        CASE("   7|7   |", "%*d|%*d|", 4, 7, -4, 7),
        CASE("-2147483648", "%d", std::numeric_limits<int>::min()),
        CASE("-5", "%ld", -5),
        CASE("4294967295", "%lu", 0xFFFFFFFFu),
        CASE("00000ABC", "%08lX", 0xABCu),
        CASE("4464 44", "%hd %hhu", 70000, 300),
        CASE("-1099511627776", "%I64d", -(int64_t{1} << 40)),
        CASE("18446744073709551615", "%I64u", UINT64_MAX),
        CASE("-9223372036854775808", "%lld", std::numeric_limits<long long>::min()),
        CASE("12345678901", "%llu", 12345678901ull),
        CASE("-3 123", "%I32d %zu", -3, size_t{123}),
        CASE("100%", "%d%%", 100),
        CASE("17 017 0 37777777777", "%o %#o %#o %o", 15, 15, 0, -1),
        CASE("  0017|00017", "%#6.4o|%#05o", 15, 15),
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(FormatEngine, Doubles) {
    // The width includes the sign, so -3.5 in %08.2f has only three padding zeros. %g turns to
    // exponent form below 1e-4, which is why 0.0001 stays fixed and 0.00001 does not. Infinity and
    // NaN obey the width but ignore the precision.
    const Case cases[] = {
        CASE("1.500000", "%f", 1.5),
        CASE("1.500000", "%lf", 1.5),
        CASE("1.50", "%.2f", 1.5),
        CASE("3.1416", "%0.4f", 3.14159265),
        CASE("2.000", "%.*f", 3, 2.0),
        CASE("0.3333333333333333", "%.16g", 1.0 / 3.0),
        CASE("0.1", "%.16g", 0.1),
        CASE("1.234568e+04", "%e", 12345.678),
        CASE("1E-10", "%G", 1e-10),
        CASE("0.0001 1e-05", "%g %g", 0.0001, 0.00001),
        CASE("1.23457e+08", "%g", 123456789.0),
        CASE("1.00000", "%#g", 1.0),
        // Rounding up into the next power of ten keeps all six digits (the C
        // library of this machine drops them here).
        CASE("1.00000e+06", "%#g", 999999.5),
        CASE("1. 1.e+00", "%#.0f %#.0e", 1.0, 1.0),
        CASE("-0.0", "%+.1f", -0.0),
        CASE("-0003.50|3.50    |", "%08.2f|%-8.2f|", -3.5, 3.5),
        CASE("100000000000000000000", "%.0f", 1e20),
        CASE("inf  -INF   nan", "%f %5.1F %5f", HUGE_VAL, -HUGE_VAL, std::nan("")),
        CASE("2", "%.0f", 2.5),  // round half to even, as the C library
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

// The C library is the reference for the standard conversions of doubles
// (the test runs in the "C" locale).
TEST(FormatEngine, DoublesMatchTheCLibrary) {
    // These include both zeros, the smallest subnormal, the largest double, ties such as 0.5 and
    // 2.5, and values next to a power of ten, where rounding may carry into a new digit and change
    // the exponent.
    const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 1e-7, 123456.789, 9.9999995,
                             0.00012345, 1e15, 1e16, 1e21, 1e300, -1e-300, 5e-324,
                             std::numeric_limits<double>::max(), 1.0 / 3.0, 999999.4, 0.5};
    const char* formats[] = {"%f",    "%.0f",  "%.3e",   "%g",       "%.10g", "%#g",
                             "%#.3g", "%.1g",  "%#.0g",  "%+08.3f",  "%-14.4e|", "%G",
                             "%.17g", "%E",    "% .2f",  "%020.6g",  "%.30f", "%.0e"};
    for (const char* format : formats) {
        for (double value : values) {
            // The longest result comes from %.30f of the largest double: 309 digits, the point and
            // 30 decimals, far below 2048.
            char want[2048];
            std::snprintf(want, sizeof(want), format, value);
            EXPECT_EQ(F(format, value), want) << format << " of " << value;
        }
    }
}

// The double nearest 0.1 has 55 decimals, so after those the formatter must go on with zeros up to
// the requested 1500. The # in the last format keeps zeros that %g would otherwise drop. The
// longest result is still short enough for the buffer in F.
TEST(FormatEngine, PrecisionBeyondTheExactDigits) {
    char want[4096];
    std::snprintf(want, sizeof(want), "%.1500f", 0.1);
    EXPECT_EQ(F("%.1500f", 0.1), want);
    std::snprintf(want, sizeof(want), "%.1200e", 1.0 / 3.0);
    EXPECT_EQ(F("%.1200e", 1.0 / 3.0), want);
    std::snprintf(want, sizeof(want), "%#.1300g", 2.0);
    EXPECT_EQ(F("%#.1300g", 2.0), want);
}

TEST(FormatEngine, NarrowFormatText) {
    // Three UTF-16 units that take 1 + 2 + 3 = 6 bytes in UTF-8, so counting bytes instead of
    // units would change the padding in the width rows.
    const char16_t wide[] = u"w\u00E9\u20AC";
    // A surrogate pair must come out as one four-byte sequence. The unpaired one below is encoded
    // by itself as three bytes, ED A0 BD, and the x after it survives.
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    const char16_t lone[] = {0xD83D, u'x', 0};
    const Case cases[] = {
        CASE("abc", "%s", "abc"),
        CASE("            abc", "%15s", "abc"),
        CASE("abc            |", "%-15s|", "abc"),
        CASE("ab", "%.2s", "abcdef"),
        CASE("  ab", "%4.2s", "abcdef"),
        CASE("(null)", "%s", static_cast<const char*>(nullptr)),
        CASE("w\xC3\xA9\xE2\x82\xAC", "%S", wide),
        CASE("w\xC3\xA9\xE2\x82\xAC", "%ls", wide),
        CASE("w\xC3\xA9\xE2\x82\xAC", "%ws", wide),
        CASE("narrow", "%hs", "narrow"),
        // Width counts the wide characters, not the UTF-8 bytes.
        CASE("  w\xC3\xA9\xE2\x82\xAC", "%5S", wide),
        CASE("w\xC3\xA9 |", "%-3.2S|", wide),
        CASE("\xF0\x9F\x98\x80", "%S", pair),
        CASE("\xED\xA0\xBDx", "%S", lone),
        CASE("(null)", "%S", static_cast<const char16_t*>(nullptr)),
        CASE("x|  y|\xC3\xA9|\xE2\x82\xAC", "%c|%3c|%C|%lc", 'x', 'y', u'\u00E9', u'\u20AC'),
        CASE("z", "%hc", 'z'),
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(FormatEngine, WideFormatText) {
    // In a wide format %s takes UTF-16 text and %S narrow text, the reverse of the narrow format.
    // Narrow bytes are widened one by one, not decoded as UTF-8: byte E9 becomes U+00E9. The %hc
    // row also shows that a char which is negative on some platforms must not carry its sign bits
    // into the result.
    const WideCase cases[] = {
        {"%s", W(u"%s", u"abc\u0416"), u"abc\u0416"},
        {"%15s", W(u"%15s", u"abc"), u"            abc"},
        {"%-15s|", W(u"%-15s|", u"abc"), u"abc            |"},
        {"%.2s", W(u"%.2s", u"abcdef"), u"ab"},
        {"%S", W(u"%S", "narrow\xE9"), u"narrow\u00E9"},
        {"%6S", W(u"%6S", "ab"), u"    ab"},
        {"%-6S|", W(u"%-6S|", "ab"), u"ab    |"},
        {"%hs", W(u"%hs", "ab"), u"ab"},
        {"%ls", W(u"%ls", u"ab"), u"ab"},
        {"%s null", W(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {"%S null", W(u"%S", static_cast<const char*>(nullptr)), u"(null)"},
        {"%c %C %hc", W(u"%c %C %hc", u'\u03A9', 'x', '\xE9'), u"\u03A9 x \u00E9"},
        {"numbers", W(u"%d %05.1f %I64d %x %p", -3, 2.25, int64_t{1} << 40, 0xABu,
                      reinterpret_cast<void*>(uintptr_t{0x1234})),
         u"-3 002.2 1099511627776 ab 0000000000001234"},
        {"%%", W(u"100%%"), u"100%"},
    };
    for (const WideCase& c : cases) EXPECT_EQ(Utf8(c.got), Utf8(c.want)) << c.label;
}

TEST(FormatEngine, PointerIsTheFull64BitAddress) {
    // %p gives sixteen uppercase digits with leading zeros and no 0x, also for null, so a width of
    // 20 adds four spaces.
    const auto p = reinterpret_cast<void*>(uintptr_t{0x00007FFC1234ABCDull});
    const Case cases[] = {
        CASE("00007FFC1234ABCD", "%p", p),
        CASE("0000000000000000", "%p", static_cast<void*>(nullptr)),
        CASE("    00007FFC1234ABCD|00007FFC1234ABCD    |", "%20p|%-20p|", p, p),
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
    const auto high = reinterpret_cast<void*>(uintptr_t{0xFEDCBA9876543210ull});
    EXPECT_EQ(F("%p", high), "FEDCBA9876543210");
}

TEST(FormatEngine, OutputIsCutAtTheCapacityAndTheFullLengthReturned) {
    const std::string long_text(5000, 'x');
    char buf[4096];
    EXPECT_EQ(FormatToBuffer(buf, sizeof(buf), "%s", long_text.c_str()), 5000);
    EXPECT_EQ(std::strlen(buf), 4095u);
    EXPECT_EQ(std::string(buf), long_text.substr(0, 4095));

    // Padding and literal text past the end are counted but not written.
    char small[8];
    std::memset(small, '#', sizeof(small));
    // The full text is 10 + 3 = 13 characters, while capacity 4 leaves room for three padding
    // spaces and the terminator. The # at index 4 shows that nothing was written beyond.
    EXPECT_EQ(FormatToBuffer(small, 4, "%10d|ab", 12345), 13);
    EXPECT_STREQ(small, "   ");
    EXPECT_EQ(small[4], '#');
    EXPECT_EQ(FormatToBuffer(small, 1, "abc"), 3);
    EXPECT_EQ(small[0], '\0');
    small[0] = '#';
    // With capacity 0 not even a terminator may be written, yet the full length is still returned.
    EXPECT_EQ(FormatToBuffer(small, 0, "%s", "abc"), 3);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(FormatToBuffer(small, 5, "%.2f", 123.456), 6);
    EXPECT_STREQ(small, "123.");

    const std::u16string wide(5000, u'y');
    char16_t wbuf[4096];
    EXPECT_EQ(FormatToBuffer(wbuf, 4096, u"%s", wide.c_str()), 5000);
    EXPECT_EQ(std::u16string(wbuf), wide.substr(0, 4095));
    char16_t wsmall[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(FormatToBuffer(wsmall, 3, u"%S", "abcdef"), 6);
    EXPECT_EQ(std::u16string(wsmall), u"ab");
    EXPECT_EQ(wsmall[3], u'#');

    // A wide character cut in the middle of its UTF-8 form: the bytes that
    // fit are kept, the buffer stays terminated.
    EXPECT_EQ(FormatToBuffer(small, 3, "a%S", u"\u20AC"), 4);
    EXPECT_EQ(std::strlen(small), 2u);
}

TEST(FormatEngine, FormatsItCannotRenderGiveMinusOne) {
    int count = 0;
    const char* formats[] = {"%n", "%q", "abc%", "%Lf", "%99999999999d", "%.99999999999f", "%lp",
                             "%zs", "%I64s", "%a"};
    // Each format gets the same two arguments, whatever it would ask for, because the result must
    // be -1 in every row.
    for (const char* format : formats) {
        char buf[32];
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(FormatToBuffer(buf, sizeof(buf), format, &count, 1.0), -1) << format;
        // The buffer was filled with #, so a NUL found in it was put there by the call; failure
        // still has to leave terminated text.
        EXPECT_NE(std::memchr(buf, '\0', sizeof(buf)), nullptr) << format;
    }
    char buf[8];
    EXPECT_EQ(FormatToBuffer(buf, sizeof(buf), static_cast<const char*>(nullptr)), -1);
    char16_t wbuf[8];
    EXPECT_EQ(FormatToBuffer(wbuf, 8, u"%\u00E9"), -1);
}

TEST(FormatEngine, DecimalPointIsAlwaysADotWhateverTheLocale) {
    testing_support::COMMA_LOCALE locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char reference[16];
    // Were the C library to print a dot here, the checks below would pass without proving anything
    // about the locale.
    std::snprintf(reference, sizeof(reference), "%.2f", 1.5);
    ASSERT_STREQ(reference, "1,50");  // the locale is in force for the C library
    EXPECT_EQ(F("%.2f", 1.5), "1.50");
    EXPECT_EQ(F("%g %e %.16g", 0.25, 0.5, 0.1), "0.25 5.000000e-01 0.1");
    EXPECT_EQ(Utf8(W(u"%.2f", 1.5)), "1.50");
}

}  // namespace

TEST(FormatEngine, GeneralFormatWithAHugePrecisionStaysDefined) {
    char buffer[64];
    // In fixed form %g needs precision - 1 - exponent decimals, here 2147483647 - 1 + 4 =
    // 2147483650, which no longer fits in a 32-bit int.
    const int n = FormatToBuffer(buffer, sizeof buffer, "%.2147483647g", 0.0001);
    // 0.0001 has no exact double, so its digits run on past the 63 characters that fit, even with
    // trailing zeros dropped.
    EXPECT_GT(n, 63);
    EXPECT_EQ(std::string(buffer).substr(0, 12), "0.0001000000");
}

}  // namespace format_engine_test
