/*
 * Runs the number parsers over tables of text, base, expected value and expected count of consumed
 * characters. One table feeds both the narrow and the wide unsigned parser, so the two must agree
 * on every row. The signed parser has its own table, because it stops at a lower limit.
 */
#include "basic/number_parse.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace number_parse_test {

namespace {

struct Case {
    const char* text;
    int base;
    int64_t value;
    // Counts blanks, sign and prefix too: "  -0x1A" is 2 + 1 + 4 = 7.
    long end;  // characters consumed
};

std::u16string Widen(const char* text) {
    std::u16string out;
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended. One
    // byte gives one unit, so the expected end fits both widths.
    for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

// Unsigned accumulation, shared by the narrow and wide parsers.
const Case kUnsignedCases[] = {
    {"  -0x1A", 0, -26, 7},
    {"0x", 0, 0, 1},
    {"08", 0, 0, 1},
    {"0X1F", 0, 0, 1},
    {"0xg", 0, 0, 1},
    {"017", 0, 15, 3},
    {"42", 0, 42, 2},
    {"18446744073709551615", 10, -1, 20},
    {"18446744073709551616", 10, 1844674407370955161, 19},
    {"-9223372036854775808", 10, std::numeric_limits<int64_t>::min(), 20},
    {"FFFFFFFFFFFFFFFF", 16, -1, 16},
    {"10000000000000000", 16, 0x1000000000000000, 16},
    {"\t\n\v\f\r 5", 10, 5, 7},
    {"+7", 10, 7, 2},
    {"ff", 16, 255, 2},
    {"0x1A", 16, 0, 1},
    {"777", 8, 511, 3},
    {"789", 8, 7, 1},
    {"12abc", 10, 12, 2},
    {"abc", 10, 0, 0},
    {"-", 10, 0, 1},
    {"", 0, 0, 0},
    {"101", 2, 5, 3},
};

TEST(NumberParse, StrToInt64) {
    for (const Case& c : kUnsignedCases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToInt64(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
    // The end pointer is optional.
    EXPECT_EQ(StrToInt64("123", nullptr, 10), 123);
}

TEST(NumberParse, WcsToInt64) {
    for (const Case& c : kUnsignedCases) {
        const std::u16string text = Widen(c.text);
        const char16_t* end = nullptr;
        EXPECT_EQ(WcsToInt64(text.c_str(), &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - text.c_str(), c.end) << c.text;
    }
    // Wide characters whose low byte is a digit or blank are neither.
    const char16_t* end = nullptr;
    // The low byte of U+0133 is 0x33, the digit '3'; a parser that narrowed its input would answer
    // 123.
    EXPECT_EQ(WcsToInt64(u"12\u0133", &end, 10), 12);
    EXPECT_EQ(*end, u'\u0133');
    EXPECT_EQ(WcsToInt64(u"\u0120 5", &end, 10), 0);
    EXPECT_EQ(WcsToInt64(u"\u00A05", &end, 10), 0);
}

// A digit that would pass the limit is left unread: 922337203685477580 * 10 + 8 exceeds the
// maximum, so 18 digits are consumed. The minus sign does not widen the range.
TEST(NumberParse, StrToInt64SignedStopsBeforeTheSignedLimit) {
    const Case cases[] = {
        {"18446744073709551615", 10, 1844674407370955161, 19},
        {"9223372036854775807", 10, std::numeric_limits<int64_t>::max(), 19},
        {"9223372036854775808", 10, 922337203685477580, 18},
        {"-9223372036854775808", 10, -922337203685477580, 19},
        {"7FFFFFFFFFFFFFFF", 16, std::numeric_limits<int64_t>::max(), 16},
        {"8000000000000000", 16, 0x800000000000000, 15},
        {"  -0x1A", 0, -26, 7},
        {"0X1F", 0, 0, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToInt64Signed(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
}

}  // namespace

}  // namespace number_parse_test
