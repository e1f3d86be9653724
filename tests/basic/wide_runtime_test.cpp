/*
 * Tests the 16-bit character functions (comparison, search, case mapping, character classes) and
 * the number parsers in narrow and wide form. Most tests are tables of inputs and expected
 * results. The parsers share their tables: each text is run through the narrow functions, then
 * widened by Widen and run through the wide ones, which must give the same value and stop at the
 * same offset. The generated Unicode tables are also checked directly for the order their lookup
 * depends on.
 */
#include "basic/wide_runtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "basic/unicode_case_table.h"
#include "basic/unicode_class_table.h"
#include "tests/basic/comma_locale.h"

namespace {

std::u16string Widen(const std::string& text) {
    std::u16string out;
    // The step through unsigned char prevents sign extension: where char is signed, byte 0xE9
    // would otherwise become 0xFFE9 instead of 0x00E9.
    for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

int Sign(int value) {
    // Reduces a comparison result to -1, 0 or 1, because only its sign is expected in the tables.
    return (value > 0) - (value < 0);
}

TEST(WideRuntime, LengthAndComparison) {
    EXPECT_EQ(wcslen16(u""), 0u);
    EXPECT_EQ(wcslen16(u"abc\u20AC"), 4u);

    struct Case {
        const char16_t* a;
        const char16_t* b;
        size_t n;
        int full;     // sign of wcscmp16
        int limited;  // sign of wcsncmp16 with n
    };
    // The limit hides later differences: "abc" and "abd" are equal within 2 units, and anything is
    // equal within 0. A limit beyond the end, as with "ab" and 5, must still stop at the
    // terminator.
    const Case cases[] = {
        {u"abc", u"abc", 3, 0, 0},
        {u"abc", u"abd", 2, -1, 0},
        {u"abd", u"abc", 3, 1, 1},
        {u"ab", u"abc", 5, -1, -1},
        {u"abc", u"ab", 2, 1, 0},
        {u"\uFFFF", u"a", 1, 1, 1},  // units compare unsigned
        {u"", u"", 4, 0, 0},
        {u"x", u"y", 0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(wcscmp16(c.a, c.b)), c.full);
        EXPECT_EQ(Sign(wcsncmp16(c.a, c.b, c.n)), c.limited);
    }
}

TEST(WideRuntime, Search) {
    const char16_t text[] = u"abcabc";
    EXPECT_EQ(wcschr16(text, u'b'), text + 1);
    EXPECT_EQ(wcsrchr16(text, u'b'), text + 4);
    EXPECT_EQ(wcschr16(text, u'z'), nullptr);
    EXPECT_EQ(wcsrchr16(text, u'z'), nullptr);
    // Searching for zero finds the terminator itself, at index 6, from either direction.
    EXPECT_EQ(wcschr16(text, 0), text + 6);
    EXPECT_EQ(wcsrchr16(text, 0), text + 6);

    const char16_t hay[] = u"aaab\u0416aab";
    // At index 0 the match fails on the third unit. The search has to resume at index 1, not
    // behind the units already compared, or it would miss this match.
    EXPECT_EQ(wcsstr16(hay, u"aab"), hay + 1);
    EXPECT_EQ(wcsstr16(hay, u"\u0416a"), hay + 4);
    EXPECT_EQ(wcsstr16(hay, u""), hay);
    EXPECT_EQ(wcsstr16(hay, u"aabx"), nullptr);
    EXPECT_EQ(wcsstr16(u"", u"a"), nullptr);
}

TEST(WideRuntime, UnicodeSimpleCaseMapping) {
    struct Case {
        char16_t in;
        char16_t lower;
        char16_t upper;
    };
    // The mappings need not be inverse to each other: U+1E9E lowers to U+00DF, but U+00DF stays as
    // it is when raised. Characters without a mapping, such as '[', '5' and the surrogate 0xD800,
    // come back unchanged.
    const Case cases[] = {
        {u'A', u'a', u'A'},
        {u'z', u'z', u'Z'},
        {u'[', u'[', u'['},
        {0x00C0, 0x00E0, 0x00C0},
        {0x00DF, 0x00DF, 0x00DF},  // sharp s has no one-character capital
        {0x00FF, 0x00FF, 0x0178},
        {0x0178, 0x00FF, 0x0178},
        {0x00B5, 0x00B5, 0x039C},  // micro sign
        {0x0126, 0x0127, 0x0126},  // absent from the system's own tables
        {0x0131, 0x0131, u'I'},    // dotless i
        {0x017F, 0x017F, u'S'},    // long s
        {0x01C5, 0x01C6, 0x01C4},  // title-case digraph
        {0x03C2, 0x03C2, 0x03A3},
        {0x0416, 0x0436, 0x0416},
        {0x10A0, 0x2D00, 0x10A0},  // Georgian
        {0x1E9E, 0x00DF, 0x1E9E},
        {0x1F80, 0x1F80, 0x1F88},  // with iota subscript: the title-case form
        {0x2C00, 0x2C30, 0x2C00},
        {0xFF21, 0xFF41, 0xFF21},
        {0x212A, u'k', 0x212A},    // Kelvin sign
        {0x0130, u'i', 0x0130},    // simple mapping, not the two-character full one
        {u'5', u'5', u'5'},
        {0xD800, 0xD800, 0xD800},
    };
    for (const Case& c : cases) {
        // The casts make a failure print numbers instead of characters.
        EXPECT_EQ(static_cast<unsigned>(towlower16(c.in)), static_cast<unsigned>(c.lower))
            << std::hex << static_cast<unsigned>(c.in);
        EXPECT_EQ(static_cast<unsigned>(towupper16(c.in)), static_cast<unsigned>(c.upper))
            << std::hex << static_cast<unsigned>(c.in);
    }
}

// The generated runs must be sorted and disjoint for the bisection.
TEST(WideRuntime, CaseRunsAreSortedAndDisjoint) {
    const struct {
        const CASE_RUN* runs;
        size_t size;
    } tables[] = {{kUnicodeLowerRuns, kUnicodeLowerRunsSize}, {kUnicodeUpperRuns, kUnicodeUpperRunsSize}};
    for (const auto& table : tables) {
        // Guards against an empty or truncated table, which would pass the loop below without
        // checking much.
        ASSERT_GT(table.size, 100u);
        for (size_t i = 0; i < table.size; ++i) {
            const CASE_RUN& run = table.runs[i];
            EXPECT_LE(run.first, run.last);
            EXPECT_TRUE(run.stride == 1 || run.stride == 2);
            // The last entry must be reachable from the first in whole strides. A run from 10 to
            // 14 with stride 2 holds 10, 12 and 14; ending it at 15 would leave a remainder of 1.
            EXPECT_EQ((run.last - run.first) % run.stride, 0);
            if (i > 0) {
                EXPECT_LT(table.runs[i - 1].last, run.first);
            }
        }
    }
}

TEST(WideRuntime, CharacterClasses) {
    for (char16_t ch : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'}) EXPECT_TRUE(iswspace16(ch)) << ch;
    // U+0120 and U+0109 have the low bytes of space and tab, so a test that cut the character down
    // to a byte would wrongly accept them. U+0130 below does the same for the digit '0'.
    for (char16_t ch : {u'\0', u'a', u'\u00A0', u'\u3000', u'\u0120', u'\u0109'}) {
        EXPECT_FALSE(iswspace16(ch)) << static_cast<unsigned>(ch);
    }
    EXPECT_TRUE(iswdigit16(u'0'));
    EXPECT_TRUE(iswdigit16(u'9'));
    EXPECT_FALSE(iswdigit16(u'a'));
    EXPECT_FALSE(iswdigit16(u'\u0660'));
    EXPECT_FALSE(iswdigit16(u'\u0130'));
}

// The table classes: one row per class, the characters in it and some
// beyond ASCII, then characters that are not.
TEST(WideRuntime, UnicodeCharacterClasses) {
    // The functions are held as pointers so that one loop serves all classes. The control
    // characters need an explicit length of 5, since their first member is zero and would end a
    // plain literal at once. The title-case digraph U+01C5 counts as upper, and only ASCII
    // hexadecimal digits are accepted.
    const struct {
        const char* name;
        bool (*in)(char16_t);
        std::u16string members;
        std::u16string others;
    } classes[] = {
        {"alpha", &iswalpha16, u"azAZ\u00E9\u00C9\u0416\u05D0\u4E2D\u00AA", u"09 _!\u00D7\u0660\uFFFF"},
        {"upper", &iswupper16, u"AZ\u00C9\u0416\u01C5", u"az\u00E9\u0436\u05D0 1"},
        {"lower", &iswlower16, u"az\u00E9\u0436\u00DF", u"AZ\u00C9\u05D0 1"},
        {"alnum", &iswalnum16, u"a9Z\u00E9\u4E2D", u" _\u00D7\u0660"},
        {"punct", &iswpunct16, u"!/:@[`{~\u00A1\u00D7\u20AC\u2014\u3001", u"aZ09 \t\u00E9\u00A0"},
        {"cntrl", &iswcntrl16, std::u16string(u"\0\x1F\x7F\u0080\u009F", 5), u" a~\u00A0\u2028"},
        {"xdigit", &iswxdigit16, u"09afAF", u"gG \uFF10\uFF21"},
    };
    for (const auto& c : classes) {
        for (char16_t ch : c.members) EXPECT_TRUE(c.in(ch)) << c.name << " " << static_cast<unsigned>(ch);
        for (char16_t ch : c.others) EXPECT_FALSE(c.in(ch)) << c.name << " " << static_cast<unsigned>(ch);
        // No surrogate belongs to any of these classes. The loop variable cannot wrap, as the
        // range ends well below 0xFFFF.
        for (char16_t surrogate = 0xD800; surrogate <= 0xDFFF; ++surrogate) {
            EXPECT_FALSE(c.in(surrogate)) << c.name << " " << static_cast<unsigned>(surrogate);
        }
    }
    for (size_t i = 0; i < kUnicodeClassRunsSize; ++i) {
        EXPECT_LE(kUnicodeClassRuns[i].first, kUnicodeClassRuns[i].last);
        if (i > 0) {
            // Strictly less, so neighbouring runs share no character and a lookup can find at most
            // one.
            EXPECT_LT(kUnicodeClassRuns[i - 1].last, kUnicodeClassRuns[i].first);
        }
    }
}

// Overflow clamps to the limit of the result type: "2147483648" gives 2147483647 signed but fits
// unsigned. A negative text wraps in the unsigned result, so "-1" gives 4294967295, yet
// "-99999999999" is out of range and clamps to the same maximum. Base 0 picks 16 after "0x" and 8
// after a leading zero.
struct LongCase {
    const char* text;
    int base;
    int32_t signed_value;
    uint32_t unsigned_value;
    // Offset at which parsing stops, counted from the start of the text with spaces and sign
    // included. It is 0 when no number is found or the base is invalid (1 or 37). For "0x" it is
    // 1: the zero is the number and the x is left over.
    long end;
};

// One table for the four strtol/strtoul variants.
const LongCase kLongCases[] = {
    {"99999999999", 10, 2147483647, 4294967295u, 11},
    {"-99999999999", 10, -2147483647 - 1, 4294967295u, 12},
    {"2147483647", 10, 2147483647, 2147483647u, 10},
    {"2147483648", 10, 2147483647, 2147483648u, 10},
    {"-2147483648", 10, -2147483647 - 1, 2147483648u, 11},
    {"4294967295", 10, 2147483647, 4294967295u, 10},
    {"4294967296", 10, 2147483647, 4294967295u, 10},
    {"-1", 10, -1, 4294967295u, 2},
    {"99999999999999999999999999", 10, 2147483647, 4294967295u, 26},
    {"  +42abc", 10, 42, 42u, 5},
    {"0x1F", 0, 31, 31u, 4},
    {"0X1f", 16, 31, 31u, 4},
    {"0x", 16, 0, 0u, 1},
    {"0xg", 0, 0, 0u, 1},
    {"010", 0, 8, 8u, 3},
    {"z", 36, 35, 35u, 1},
    {"FFFFFFFF", 16, 2147483647, 4294967295u, 8},
    {"", 10, 0, 0u, 0},
    {"abc", 10, 0, 0u, 0},
    {"  -", 10, 0, 0u, 0},
    {"12", 1, 0, 0u, 0},
    {"12", 37, 0, 0u, 0},
};

TEST(WideRuntime, LongParsingClampsTo32Bits) {
    errno = 0;
    for (const LongCase& c : kLongCases) {
        const char* end = nullptr;
        EXPECT_EQ(strtol32(c.text, &end, c.base), c.signed_value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
        EXPECT_EQ(strtoul32(c.text, &end, c.base), c.unsigned_value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;

        const std::u16string wide = Widen(c.text);
        const char16_t* wend = nullptr;
        EXPECT_EQ(wcstol16(wide.c_str(), &wend, c.base), c.signed_value) << c.text;
        EXPECT_EQ(wend - wide.c_str(), c.end) << c.text;
        EXPECT_EQ(wcstoul16(wide.c_str(), &wend, c.base), c.unsigned_value) << c.text;
        EXPECT_EQ(wend - wide.c_str(), c.end) << c.text;
    }
    // Overflow is reported by the clamped value alone. Unlike the standard strtol, these functions
    // leave errno untouched, even for the rows that overflow.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(strtol32("77", nullptr, 10), 77);
}

struct DoubleCase {
    // An owning string, because one row is assembled at run time: a 1, 200 zeros and "e-200", 206
    // characters whose value is exactly 1.
    std::string text;
    double value;
    long end;
};

TEST(WideRuntime, DoubleParsing) {
    // Range is judged on the whole number, not on the exponent alone: "0.00001e400" is 1e395 and
    // still infinite, "100000e-420" is 1e-415 and becomes zero. An incomplete exponent is left
    // unread, so "1e" stops at offset 1.
    const DoubleCase cases[] = {
        {"1.5", 1.5, 3},
        {"  -2.25e3x", -2250.0, 9},
        {"+.5", 0.5, 3},
        {"1,5", 1.0, 1},
        {"7.", 7.0, 2},
        {"1e", 1.0, 1},
        {"0x1p4", 16.0, 5},
        {"-0x1.8", -1.5, 6},
        {"0x", 0.0, 1},
        {"0x-1", 0.0, 1},
        {"1e400", HUGE_VAL, 5},
        {"-1e400", -HUGE_VAL, 6},
        {"0.00001e400", HUGE_VAL, 11},
        {"1e-400", 0.0, 6},
        {"100000e-420", 0.0, 11},
        {"0x1p99999", HUGE_VAL, 9},
        {"0x1p-99999", 0.0, 10},
        {"0.1000000000000000055511151231257827", 0.1, 36},
        {"1" + std::string(200, '0') + "e-200", 1.0, 206},
        {"inf", HUGE_VAL, 3},
        {"-Infinity", -HUGE_VAL, 9},
        {"abc", 0.0, 0},
        {"+-1", 0.0, 0},
        {".", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const DoubleCase& c : cases) {
        const char* end = nullptr;
        // Compared exactly, without a tolerance, so a result off by one rounding step fails.
        EXPECT_EQ(strtod_c(c.text.c_str(), &end), c.value) << c.text;
        EXPECT_EQ(end - c.text.c_str(), c.end) << c.text;

        const std::u16string wide = Widen(c.text);
        const char16_t* wend = nullptr;
        EXPECT_EQ(wcstod16(wide.c_str(), &wend), c.value) << c.text;
        EXPECT_EQ(wend - wide.c_str(), c.end) << c.text;
    }
    // NaN is unequal even to itself and so cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(strtod_c("nan", nullptr)));
    const char16_t* wend = nullptr;
    EXPECT_EQ(wcstod16(u"2.5\u0665", &wend), 2.5);  // a non-ASCII digit ends the number
    EXPECT_EQ(*wend, u'\u0665');
}

TEST(WideRuntime, DoubleParsingIgnoresTheLocale) {
    testing_support::COMMA_LOCALE locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // If the C library still read 1.5 here, the two checks below would pass without showing that
    // the locale is ignored.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);  // the locale is in force for the C library
    EXPECT_EQ(strtod_c("1.5", nullptr), 1.5);
    EXPECT_EQ(wcstod16(u"1.5", nullptr), 1.5);
}

}  // namespace
