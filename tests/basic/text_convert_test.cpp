/*
 * Pins the exact rules of the text helpers: UTF-8 and Latin-1 conversion, duplicates and bounded
 * copies, case-blind comparison, range clamping, line reading and runs of 16-bit units. Much of it
 * is table driven, with the odd inputs (stray bytes, lone surrogates, embedded NULs, zero or
 * negative counts) next to the plain ones. Buffers are often prefilled with a guard value, so a
 * write past the permitted size is noticed.
 */
#include "basic/text_convert.h"

#include "basic/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace text_convert_test {

namespace {

std::string Str(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }
std::u16string Str(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(TextConvert, Utf8DecodingTable) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    // A three-byte form joins 4, 6 and 6 bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C = U+20AC. F0 is
    // read as such a lead byte with low bits 0, so F0 9F 98 gives 0x7C0 + 0x18 = U+07D8, and the
    // 80 left over becomes U+0080.
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\x41\xA9", u"A\u00A9"},                  // stray continuation byte: Latin-1
        {"\xF0\x9F\x98\x80", u"\u07D8\u0080"},     // four-byte forms are not decoded
        {std::string("\x41\x00\x42", 3), u"A"},    // a U+0000 ends the text
        {"\xEF\xBB\xBFx", u"\uFEFFx"},             // the byte-order mark is kept
        {"\xE2\x82", u"\u00E2\u0082"},             // lead byte without its continuations
        {"a\xC3", u"a\u00C3"},                      // continuation beyond the count
        {"\xA9", u"\u00A9"},                        // one byte: Latin-1
        {"", u""},
    };
    for (const Case& c : cases) {
        const WSTRING w = Utf8ToWString(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(Str(w), c.expected) << c.bytes;
    }
    // The count limits the read even when more bytes follow.
    EXPECT_EQ(Str(Utf8ToWString("\xC3\xA9xyz", 2)), u"\u00E9");
    // Null text gives an empty string whatever the count says.
    EXPECT_EQ(Utf8ToWString(nullptr, 5).GetLength(), 0);
}

TEST(TextConvert, Utf8EncodingTable) {
    struct Case {
        std::u16string units;
        std::string expected;
    };
    // U+109F is a marker and leaves no bytes. Each surrogate is encoded by itself in three bytes:
    // D83D gives ED A0 BD. The fifth case holds the limits of the one-, two- and three-byte forms.
    // "\xC3\xA9" "cd" is written in two pieces because a hex escape would take the c and d as
    // further digits.
    const Case cases[] = {
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"a\u109F" u"b", "ab"},
        {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
        {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {std::u16string(u"a\0b", 3), "a"},
        {u"\u109F", ""},
        {u"ab\u00E9cd\u109F", "ab\xC3\xA9" "cd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(WideToUtf8N(c.units.data(), static_cast<int32_t>(c.units.size()))), c.expected);
    }
    EXPECT_EQ(Str(WideToUtf8(u"x\u00E9")), "x\xC3\xA9");

    // Beyond 4096 units the work buffer comes from the heap.
    const std::u16string many(5000, u'\u20AC');
    // U+20AC takes three bytes, so 5000 units give 15000 bytes.
    const CSTRING utf8 = WideToUtf8N(many.data(), 5000);
    ASSERT_EQ(utf8.GetLength(), 15000);
    EXPECT_EQ(Str(Utf8ToWString(utf8.GetText(), utf8.GetLength())), many);
}

TEST(TextConvert, WidthConversionsTakeBytesAsLatin1) {
    const CSTRING narrow = CSTRING::ConstructCopy("a\xE9");
    EXPECT_EQ(Str(WidenLatin1(narrow)), u"a\u00E9");
    EXPECT_EQ(Str(WSTRING::ConstructFromCSTRING(narrow)), u"a\u00E9");
    EXPECT_EQ(Str(WSTRING::ConstructFromNarrow("xyz", 2)), u"xy");
    EXPECT_EQ(WSTRING::ConstructFromNarrow("xyz", 0).GetLength(), 0);
    // Narrowing keeps the low byte of the unit: U+0141 becomes 0x41, 'A'.
    EXPECT_EQ(Str(WSTRING::ConstructCopy(u"a\u0141").ToNarrow()), "aA");
    EXPECT_EQ(Str(WideToLatin1(u"b\u00FC")), "b\xFC");
    EXPECT_EQ(WideToLatin1(u"").GetLength(), 0);

    // The Dup functions hand back a block that the caller owns and must release with FreeMemory. A
    // null source gives null.
    char* narrowDup = WideToNarrowDup(u"h\u00E9");
    EXPECT_STREQ(narrowDup, "h\xE9");
    FreeMemory(narrowDup);
    char16_t* wideDup = NarrowToWideDup("h\xE9");
    EXPECT_EQ(std::u16string(wideDup), u"h\u00E9");
    FreeMemory(wideDup);
    char16_t* wideN = NarrowToWideNDup("abc", 2);
    EXPECT_EQ(std::u16string(wideN), u"ab");
    FreeMemory(wideN);
    char* dup = StrDup("copy");
    EXPECT_STREQ(dup, "copy");
    FreeMemory(dup);
    char16_t* wdup = WcsDup(u"copy");
    EXPECT_EQ(std::u16string(wdup), u"copy");
    FreeMemory(wdup);
    char16_t* wndup = WcsNDup(u"copy", 2);
    EXPECT_EQ(std::u16string(wndup), u"co");
    FreeMemory(wndup);
    EXPECT_EQ(StrDup(nullptr), nullptr);
    EXPECT_EQ(WcsDup(nullptr), nullptr);
    EXPECT_EQ(WideToNarrowDup(nullptr), nullptr);

    char narrowBuffer[8];
    // The Copy functions return the position of the terminator they wrote, so a further copy could
    // continue there. The argument order differs: here the source comes first, in NarrowToWideCopy
    // the destination.
    EXPECT_EQ(WideToNarrowCopy(u"abc", narrowBuffer), narrowBuffer + 3);
    EXPECT_STREQ(narrowBuffer, "abc");
    char16_t wideBuffer[8];
    EXPECT_EQ(NarrowToWideCopy(wideBuffer, "\xE9z"), wideBuffer + 2);
    EXPECT_EQ(std::u16string(wideBuffer), u"\u00E9z");
    EXPECT_STREQ(WideToNarrowN(u"abcdef", narrowBuffer, 2), "ab");
}

TEST(TextConvert, MarkersAndCharacterReplacement) {
    const WSTRING marked = WSTRING::ConstructCopy(u"\u109F" u"a\u109F" u"b\u109F");
    const WSTRING clean = CopyWithoutMarkers(marked);
    EXPECT_EQ(Str(clean), u"ab");
    // The source keeps its three markers and two letters; the clean text is a separate result.
    EXPECT_EQ(marked.GetLength(), 5);

    const WSTRING source = WSTRING::ConstructCopy(u"a-b-c");
    EXPECT_EQ(Str(ReplaceCharWithText(source, u'-', WSTRING::ConstructCopy(u" + "))), u"a + b + c");
    // An empty replacement deletes the character.
    EXPECT_EQ(Str(ReplaceCharWithText(source, u'-', WSTRING())), u"abc");
    EXPECT_EQ(Str(ReplaceCharWithText(source, u'x', WSTRING::ConstructCopy(u"yy"))), u"a-b-c");
    EXPECT_EQ(ReplaceCharWithText(WSTRING::ConstructCopy(u"--"), u'-', WSTRING()).GetLength(), 0);
}

TEST(TextConvert, NoCaseComparisonsFoldInOppositeDirections) {
    // The accented pair U+00C9 and U+00E9 folds too, not just the ASCII letters.
    EXPECT_EQ(WcsCompareNoCase(u"Stra\u00C9e", u"stra\u00E9E"), 0);
    EXPECT_LT(WcsCompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(WcsCompareNoCase(u"abc", u"AB"), 0);
    EXPECT_EQ(WcsNCompareNoCase(u"abcX", u"ABCy", 3), 0);
    EXPECT_NE(WcsNCompareNoCase(u"abcX", u"ABCy", 4), 0);
    // Both texts end before the limit, and the comparison stops there.
    EXPECT_EQ(WcsNCompareNoCase(u"ab", u"AB", 10), 0);
    // '[' lies between 'Z' and 'a': below 'a' after lowering, above 'A'
    // after upper-casing.
    EXPECT_LT(WcsCompareNoCase(u"[", u"A"), 0);
    EXPECT_GT(WcsNCompareNoCase(u"[", u"a", 1), 0);

    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int sign;
    };
    // An n of 0 means no limit, so "abc" and "ABD" differ, while n = 2 hides the X and y of the
    // third pair that ends in them. '[' sorts above 'a' because this function compares upper-cased
    // letters.
    const Case cases[] = {
        {"abc", "ABC", 0, 0}, {"abc", "ABD", 0, -1}, {"ab", "abc", 0, -1}, {"abc", "ab", 0, 1},
        {"abX", "ABy", 2, 0}, {"[", "a", 0, 1},    {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        const int result = StrNICompareAscii(c.a, c.b, c.n);
        // Reduces the result to -1, 0 or 1, since the table fixes just the sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
    }
    EXPECT_EQ(StrNICompareAscii("ab", "abc", 0), -1);
}

TEST(TextConvert, BoundedCopiesAlwaysTerminate) {
    struct Case {
        const char* text;
        size_t size, limit;
        const char* expected;
    };
    // The size is the room in the buffer, terminator included: size 4 keeps "abc". A limit other
    // than 0 counts the same way, so limit 3 in a buffer of 8 keeps "ab".
    const Case cases[] = {
        {"abcdef", 4, 0, "abc"}, {"ab", 4, 0, "ab"}, {"abcdef", 8, 3, "ab"}, {"abc", 4, 0, "abc"}, {"", 4, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[10];
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(StrNCopy(buffer, c.text, c.size, c.limit), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.text;
        // Bytes from the size onward must still hold the fill value.
        for (size_t i = c.size; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << c.text << " " << i;
    }
    char untouched[2] = {'#', '#'};
    // With a size of 0 there is no room even for the terminator, so nothing is written.
    StrNCopy2(untouched, "abc", 0);
    EXPECT_EQ(untouched[0], '#');
    char16_t wide[4];
    WcsNCopy(wide, u"abcdef", 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(TextConvert, ClampRangeTable) {
    struct Case {
        int32_t start, count, total, start_out, count_out;
    };
    // A negative start counts from the end: -2 of 10 gives 8. A negative count leaves that many
    // off the end: start 4, count -1 gives 10 - 4 - 1 = 5. Results below zero become 0. With a
    // count of 0x7FFFFFFF, start + count would overflow 32 bits, so the clamp can't rely on that
    // sum.
    const Case cases[] = {
        {-2, 0x7FFFFFFF, 10, 8, 2}, {4, -1, 10, 4, 5}, {12, 3, 10, 10, 0}, {-20, 3, 10, 0, 3},
        {3, -20, 10, 3, 0},         {2, 4, 10, 2, 4},  {0, 0x7FFFFFFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // ClampRange changes both values in place; working on copies keeps the table's inputs for
        // the message.
        int32_t start = c.start;
        int32_t count = c.count;
        ClampRange(start, count, c.total);
        EXPECT_EQ(start, c.start_out) << c.start << "," << c.count << "," << c.total;
        EXPECT_EQ(count, c.count_out) << c.start << "," << c.count << "," << c.total;
    }
}

TEST(TextConvert, ReadTextLineSkipsLineBreaks) {
    const char* cursor = "a\r\n\r\nb";
    char line[16];
    // The call moves the cursor past the line it read. The blank line between "a" and "b" is never
    // returned, and false means no text is left.
    ASSERT_TRUE(ReadTextLine(line, sizeof(line), cursor));
    EXPECT_STREQ(line, "a");
    ASSERT_TRUE(ReadTextLine(line, sizeof(line), cursor));
    EXPECT_STREQ(line, "b");
    EXPECT_FALSE(ReadTextLine(line, sizeof(line), cursor));

    const char16_t* wideCursor = u"one\ntwo\r";
    char16_t wideLine[8];
    // The wide size counts units, not bytes. The trailing "\r" yields no further line.
    ASSERT_TRUE(ReadTextLineW(wideLine, 8, wideCursor));
    EXPECT_EQ(std::u16string(wideLine), u"one");
    ASSERT_TRUE(ReadTextLineW(wideLine, 8, wideCursor));
    EXPECT_EQ(std::u16string(wideLine), u"two");
    EXPECT_FALSE(ReadTextLineW(wideLine, 8, wideCursor));
}

TEST(TextConvert, ReadTextLineCutsAnOverlongLineInsideTheBuffer) {
    const char* cursor = "abcdefg\nxy";
    char storage[8];
    std::memset(storage, '#', sizeof(storage));
    // Size 4 leaves room for three characters. The rest of the line, "defg", is dropped, so the
    // next call starts at "xy".
    ASSERT_TRUE(ReadTextLine(storage, 4, cursor));
    EXPECT_STREQ(storage, "abc");
    for (size_t i = 4; i < sizeof(storage); ++i) EXPECT_EQ(storage[i], '#') << i;
    ASSERT_TRUE(ReadTextLine(storage, 4, cursor));
    EXPECT_STREQ(storage, "xy");
    EXPECT_FALSE(ReadTextLine(storage, 4, cursor));

    // A heap buffer of exactly the size: the sanitizer sees any overrun.
    std::vector<char16_t> wide(300, u'w');
    wide.push_back(0);
    const char16_t* wideCursor = wide.data();
    char16_t* buffer = static_cast<char16_t*>(AllocMemory(256 * sizeof(char16_t)));
    ASSERT_TRUE(ReadTextLineW(buffer, 256, wideCursor));
    EXPECT_EQ(std::u16string(buffer).size(), 255u);
    // The 45 units that did not fit were consumed as well, which leaves the cursor on the
    // terminator.
    EXPECT_EQ(*wideCursor, 0);
    FreeMemory(buffer);
}

TEST(TextConvert, SixteenBitRuns) {
    // The 9 guards the unit just after the run of five.
    uint16_t units[6] = {0, 0, 0, 0, 0, 9};
    // The return value points just past the last unit written; a zero or negative count writes
    // nothing and returns the start.
    EXPECT_EQ(Fill16(units, 0xABCD, 5), units + 5);
    EXPECT_EQ(units[4], 0xABCD);
    EXPECT_EQ(units[5], 9);
    EXPECT_EQ(Fill16(units, 1, 0), units);
    EXPECT_EQ(Fill16(units, 1, -3), units);
    const char16_t text[] = u"abcb";
    EXPECT_EQ(FindWChar16(text, u'b', 4), text + 1);
    // 'c' is at index 2, outside the first two units.
    EXPECT_EQ(FindWChar16(text, u'c', 2), nullptr);
}

}  // namespace

}  // namespace text_convert_test
