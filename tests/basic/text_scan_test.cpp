/*
 * Holds the text scanner to the rules of C's sscanf, for narrow and wide text. A table of integer
 * cases runs through both scanner widths and through the C library, and the later tests cover what
 * differs or needs care: wide units that resemble digits, %c, the decimal point, 64-bit values and
 * clamping. Targets are preset to a known value, so a field that was not stored can be told from
 * one that was.
 */
#include "basic/text_scan.h"

#include "tests/basic/comma_locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// a, b and c are the expected values; a field that is not stored keeps its preset -1. The fields
// count is -1 when the text ends before the first conversion or mismatch, and 0 when the first
// item does not match.
struct IntCase {
    const char* text;
    const char* format;
    int fields;
    int32_t a, b, c;
};

// Each case is checked against the C library's sscanf too, so the rules
// are C's and not only this scanner's idea of them.
const IntCase INT_CASES[] = {
    {"13:05:09", "%d:%d:%d", 3, 13, 5, 9},
    {"  -7: +5:9xyz", "%d:%d:%d", 3, -7, 5, 9},
    {"13:05:09", "%d-%d-%d", 1, 13, -1, -1},
    {"9:07:00", "%d:%d", 2, 9, 7, -1},
    {"13:05", "%d:%d:%d", 2, 13, 5, -1},
    {"13:05:", "%d:%d:%d", 2, 13, 5, -1},
    {"", "%d", -1, -1, -1, -1},
    {"   ", "%d", -1, -1, -1, -1},
    {"x", "%d", 0, -1, -1, -1},
    {"-", "%d:%d", 0, -1, -1, -1},
    {"1 : 2", "%d : %d", 2, 1, 2, -1},
    {"1:2", "%d : %d", 2, 1, 2, -1},
    {"5%", "%d%%", 1, 5, -1, -1},
    {"7", "%d%d", 1, 7, -1, -1},
    {"12", "x%d", 0, -1, -1, -1},
    {"", "x%d", -1, -1, -1, -1},
};

TEST(TextScan, IntegersFollowTheCRules) {
    for (const IntCase& c : INT_CASES) {
        int32_t v[3] = {-1, -1, -1};
        // Three targets are passed whatever the format needs; surplus variadic arguments are
        // ignored.
        EXPECT_EQ(ScanText(c.text, c.format, &v[0], &v[1], &v[2]), c.fields) << c.text << " / " << c.format;
        EXPECT_EQ(v[0], c.a) << c.text;
        EXPECT_EQ(v[1], c.b) << c.text;
        EXPECT_EQ(v[2], c.c) << c.text;

        int r[3] = {-1, -1, -1};
        // Here just the field count is compared; -1 stands for the library's EOF.
        EXPECT_EQ(std::sscanf(c.text, c.format, &r[0], &r[1], &r[2]), c.fields) << "C library: " << c.text;

        // The same case in wide text.
        const std::u16string text(c.text, c.text + std::char_traits<char>::length(c.text));
        // Widening byte by byte is enough because the table is ASCII.
        const std::u16string format(c.format, c.format + std::char_traits<char>::length(c.format));
        int32_t w[3] = {-1, -1, -1};
        EXPECT_EQ(ScanText(text.c_str(), format.c_str(), &w[0], &w[1], &w[2]), c.fields) << c.text;
        EXPECT_EQ(w[0], c.a);
        EXPECT_EQ(w[1], c.b);
        EXPECT_EQ(w[2], c.c);
    }
}

TEST(TextScan, WideTextIsNeverNarrowed) {
    int32_t v = -1;
    // U+0131 and U+0130 have the low bytes of '1' and '0'.
    EXPECT_EQ(ScanText(u"\u0131", u"%d", &v), 0);
    // Scanning stops at U+0130; cut to its low byte it would read as '0' and give 10.
    EXPECT_EQ(ScanText(u"1\u0130", u"%d", &v), 1);
    EXPECT_EQ(v, 1);
    // U+FF11 is the full-width digit one; U+3000 the ideographic space.
    EXPECT_EQ(ScanText(u"\uFF11", u"%d", &v), 0);
    EXPECT_EQ(ScanText(u"\u30005", u"%d", &v), 0);
    // A literal must match the whole unit, not its low byte.
    int32_t a = -1, b = -1;
    // U+013A has the low byte of ':'. The first number is stored before the mismatch, hence 1.
    EXPECT_EQ(ScanText(u"1\u013A2", u"%d:%d", &a, &b), 1);
    double d = -1;
    EXPECT_EQ(ScanText(u"\u0131.5", u"%lf", &d), 0);
    EXPECT_EQ(d, -1);
}

TEST(TextScan, CharactersAreReadWithoutSkippingBlanks) {
    int32_t y = 0, m = 0, d = 0;
    char16_t s1 = 0, s2 = 0;
    // In a wide scan %c stores a whole 16-bit unit, so its targets are char16_t; the narrow scan
    // below stores a char.
    EXPECT_EQ(ScanText(u"2015 10\u00E42", u"%d%c%d%c%d", &y, &s1, &m, &s2, &d), 5);
    EXPECT_EQ(s1, u' ');
    EXPECT_EQ(s2, u'\u00E4');
    EXPECT_EQ(d, 2);
    char n1 = 0, n2 = 0;
    // The text ends before the last %d, so four fields are stored.
    EXPECT_EQ(ScanText("2015-10-", "%d%c%d%c%d", &y, &n1, &m, &n2, &d), 4);
    EXPECT_EQ(n2, '-');
    EXPECT_EQ(ScanText("", "%c", &n1), -1);
}

TEST(TextScan, DoublesUseTheDecimalPointWhateverTheLocale) {
    // No skip is needed when the locale is missing, since the expected values are the same under
    // any locale.
    testing_support::COMMA_LOCALE locale;
    double a = 0, b = 0;
    EXPECT_EQ(ScanText(u" 12.5,-0.25", u"%lf,%lf", &a, &b), 2);
    EXPECT_EQ(a, 12.5);
    EXPECT_EQ(b, -0.25);
    EXPECT_EQ(ScanText("1e3;x", "%lf;%lf", &a, &b), 1);
    EXPECT_EQ(a, 1000.0);
    // The comma ends the number even where the locale uses it as the decimal sign.
    EXPECT_EQ(ScanText("3,5", "%lf", &a), 1);
    EXPECT_EQ(a, 3.0);
    EXPECT_EQ(ScanText(u".", u"%lf", &a), 0);
}

TEST(TextScan, SixtyFourBitIntegers) {
    struct Case {
        const char16_t* text;
        int fields;
        int64_t s;
        uint64_t u;
    };
    // Values out of range clamp to the nearest limit, and an unsigned field too large in size
    // gives UINT64_MAX even with a minus sign. "-1" read as unsigned wraps to the same value.
    // Leading zeros stay decimal: 007 is 7. The 3 and 5 are the presets of fields not stored.
    const Case cases[] = {
        {u"9223372036854775807 18446744073709551615", 2, INT64_MAX, UINT64_MAX},
        {u"-9223372036854775808 -1", 2, INT64_MIN, UINT64_MAX},
        {u"99999999999999999999 99999999999999999999", 2, INT64_MAX, UINT64_MAX},
        {u"-99999999999999999999 -99999999999999999999", 2, INT64_MIN, UINT64_MAX},
        {u"+42 007", 2, 42, 7},
        {u"4294967296 x", 1, 4294967296LL, 5},
        {u"\u0131", 0, 3, 5},
    };
    for (const Case& c : cases) {
        int64_t s = 3;
        uint64_t u = 5;
        EXPECT_EQ(ScanText(c.text, u"%I64d %I64u", &s, &u), c.fields);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(u, c.u);
    }
    int64_t n = 0;
    EXPECT_EQ(ScanText("-12", "%I64d", &n), 1);
    EXPECT_EQ(n, -12);
}

TEST(TextScan, ThirtyTwoBitValuesClampAndUnknownDirectivesStop) {
    int32_t v = 0;
    EXPECT_EQ(ScanText("99999999999", "%d", &v), 1);
    EXPECT_EQ(v, INT32_MAX);
    EXPECT_EQ(ScanText(u"-99999999999", u"%d", &v), 1);
    EXPECT_EQ(v, INT32_MIN);
    int32_t a = -1, b = -1;
    // %x is not supported: the scan stops there, returns the one field stored so far and leaves b
    // alone.
    EXPECT_EQ(ScanText("1 2", "%d %x", &a, &b), 1);
    EXPECT_EQ(b, -1);
    // The cast selects the wide overload, and null text counts as ended.
    EXPECT_EQ(ScanText(static_cast<const char16_t*>(nullptr), u"%d", &a), -1);
}

}  // namespace
