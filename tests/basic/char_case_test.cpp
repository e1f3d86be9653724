/*
 * Checks single-character case mapping against fixed examples and then by a sweep over a whole
 * code range. The examples cover the ranges mapped directly as well as the table entries,
 * including characters that must stay unchanged. The sweep counts the mapped characters and sends
 * each result back through the opposite function, so an added, lost or one-way table entry shows
 * up.
 */
#include "basic/char_case.h"

#include <gtest/gtest.h>

namespace char_case_test {

namespace {

struct Case {
    char16_t in;
    char16_t want;
};

// U+018E pairs with U+0258 in both directions, and U+01DD, U+0126 and U+0127 stay as they are. A
// general Unicode case conversion would therefore not be a drop-in replacement.
TEST(CharCase, ToLowerChar) {
    const Case cases[] = {
        {u'A', u'a'},       {u'Z', u'z'},       {u'a', u'a'},       {u'5', u'5'},
        {u'[', u'['},       {u'@', u'@'},       {0x0401, 0x0451},   {0x040F, 0x045F},
        {0x0410, 0x0430},   {0x042F, 0x044F},   {0x0391, 0x03B1},   {0x03A9, 0x03C9},
        {0xFF21, 0xFF41},   {0xFF3A, 0xFF5A},   {0x00C0, 0x00E0},   {0x00DE, 0x00FE},
        {0x00D7, 0x00D7},   {0x0178, 0x00FF},   {0x018E, 0x0258},   {0x0181, 0x0253},
        {0x0186, 0x0254},   {0x018A, 0x0257},   {0x018F, 0x0259},   {0x0100, 0x0101},
        {0x0124, 0x0125},   {0x0176, 0x0177},   {0x01EA, 0x01EB},   {0x0187, 0x0188},
        // Not in the tables: unchanged.
        {0x0126, 0x0126},   {0x012A, 0x012A},   {0x0130, 0x0130},   {0x0132, 0x0132},
        {0x013D, 0x013D},   {0x013F, 0x013F},   {0x014A, 0x014A},   {0x01DD, 0x01DD},
        {0x0101, 0x0101},   {0x00DF, 0x00DF},   {0x1E00, 0x1E00},   {0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(ToLowerChar(c.in)), static_cast<unsigned>(c.want))
            << std::hex << static_cast<unsigned>(c.in);
    }
}

// U+03C2 and U+03C3 both rise to U+03A3, so raising a character and lowering it again need not
// return the original.
TEST(CharCase, ToUpperChar) {
    const Case cases[] = {
        {u'z', u'Z'},       {u'a', u'A'},       {u'A', u'A'},       {u'{', u'{'},
        {0x0430, 0x0410},   {0x044F, 0x042F},   {0x0450, 0x0400},   {0x045F, 0x040F},
        {0x03B1, 0x0391},   {0x03C9, 0x03A9},   {0x03C2, 0x03A3},   {0x03C3, 0x03A3},
        {0xFF41, 0xFF21},   {0xFF5A, 0xFF3A},   {0x00E9, 0x00C9},   {0x00FF, 0x0178},
        {0x0259, 0x018F},   {0x0258, 0x018E},   {0x0101, 0x0100},   {0x01EB, 0x01EA},
        {0x00DF, 0x00DF},   {0x00F7, 0x00F7},   {0x01DD, 0x01DD},   {0x0127, 0x0127},
        {0x00B5, 0x00B5},   {0x0100, 0x0100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(ToUpperChar(c.in)), static_cast<unsigned>(c.want))
            << std::hex << static_cast<unsigned>(c.in);
    }
}

// Between the ranges handled directly, exactly the 99 pairs of the tables
// map, and each one maps back.
TEST(CharCase, TablesHoldTheSame99PairsBothWays) {
    int lowered = 0;
    // Starts right after 'Z' and stops before the Greek capitals, so those directly mapped letters
    // don't enter the count.
    for (unsigned ch = 0x5B; ch < 0x0391; ++ch) {
        const char16_t lower = ToLowerChar(static_cast<char16_t>(ch));
        if (lower == ch) continue;
        ++lowered;
        EXPECT_EQ(static_cast<unsigned>(ToUpperChar(lower)), ch) << std::hex << ch;
    }
    EXPECT_EQ(lowered, 99);

    int raised = 0;
    // Starts after 'z' instead, because the 26 letters from 'a' to 'z' would otherwise be counted
    // as raised.
    for (unsigned ch = 0x7B; ch < 0x0391; ++ch) {
        const char16_t upper = ToUpperChar(static_cast<char16_t>(ch));
        if (upper == ch) continue;
        ++raised;
        EXPECT_EQ(static_cast<unsigned>(ToLowerChar(upper)), ch) << std::hex << ch;
    }
    EXPECT_EQ(raised, 99);
}

}  // namespace

}  // namespace char_case_test
