// The collator's table texts: collation lines, the character map with its
// phrases, word equivalences, and the collation cache entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regional/char_map_table.h"
#include "regional/collation_table.h"
#include "regional/equivalence_table.h"
#include "regional/table_text.h"

namespace collator_tables_test {

namespace {

constexpr char16_t A_UMLAUT = u'\u00E4';

// The expected weight: the base in the upper 16 bits, with the offset added to the whole number.
// W(u'a', 1) is 0x00610001. An offset above 65535 carries into the base: W(u'a', 70000) is
// 0x00610000 + 0x11170 = 0x00621170.
uint32_t W(char16_t base, int32_t offset) { return (uint32_t(base) << 16) + static_cast<uint32_t>(offset); }

// A character without an entry weighs its own value with offset 0, so an expected W(A_UMLAUT, 0)
// means that the line was skipped.
TEST(CollationTableTest, LinesGiveWeightsOrAreSkipped) {
    struct Case {
        const char* what;
        std::u16string text;
        char16_t character;
        uint32_t weight;
    };
    // Three characters and 260 blanks put the plus at index 263, past the part of a line in which
    // it is looked for.
    const std::u16string longLine = u"\u00E4=a" + std::u16string(260, u' ') + u"+1";
    // The NUL case passes its length because a plain literal would be cut at the NUL: 5
    // characters, the NUL and 5 more make 11. The valid line after the NUL must not be read.
    const Case cases[] = {
        {"base and offset", u"\u00E4=a+1", A_UMLAUT, W(u'a', 1)},
        {"first base counts", u"\u00E4=ab+1", A_UMLAUT, W(u'a', 1)},
        {"blanks before the base", u"\u00E4= \tb+2", A_UMLAUT, W(u'b', 2)},
        {"large offset", u"\u00E4=a+70000", A_UMLAUT, W(u'a', 70000)},
        {"sign after the plus", u"\u00E4=a+-3", A_UMLAUT, W(A_UMLAUT, 0)},
        {"first line wins", u"\u00E4=a+1\r\n\u00E4=c+5", A_UMLAUT, W(u'a', 1)},
        {"empty lines between", u"\r\n\n\u00E4=a+1\r\n", A_UMLAUT, W(u'a', 1)},
        {"no plus", u"\u00E4=a1", A_UMLAUT, W(A_UMLAUT, 0)},
        {"no number", u"\u00E4=a+", A_UMLAUT, W(A_UMLAUT, 0)},
        {"no digits", u"\u00E4=a+x", A_UMLAUT, W(A_UMLAUT, 0)},
        {"no equals", u"\u00E4a+1", A_UMLAUT, W(A_UMLAUT, 0)},
        {"only blanks as base", u"\u00E4=  +1", A_UMLAUT, W(A_UMLAUT, 0)},
        {"comment", u"#=a+1", u'#', W(u'#', 0)},
        {"begins with equals", u"==a+1", u'=', W(u'=', 0)},
        {"plus beyond 255 characters", longLine, A_UMLAUT, W(A_UMLAUT, 0)},
        {"text ends at NUL", std::u16string(u"x=y+1\0\u00E4=a+1", 11), A_UMLAUT, W(A_UMLAUT, 0)},
    };
    for (const Case& c : cases) {
        COLLATION_TABLE table;
        table.Add(u'q', 7);  // parsing empties the table first
        table.Parse(c.text);
        EXPECT_EQ(table.Weight(c.character), c.weight) << c.what;
        EXPECT_EQ(table.Weight(u'q'), W(u'q', 0)) << c.what;
    }
}

TEST(CollationTableTest, CacheEntryIsBigEndianAndATruncatedOneIsRefused) {
    COLLATION_TABLE table;
    table.Parse(u"\u00E4=a+1\nb=c+2");
    const std::vector<uint8_t> entry = table.ToCache({0x01020304, 0x05060708});
    // Two stamp words and the entry count take 12 bytes, then each entry takes 6: character, base
    // and offset, 16 bits each. Entries are ordered by character, not by line, so b (0x62)
    // precedes the umlaut (0xE4) although its line came second. Two entries make 24 bytes.
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 2, 0x00, 0x62, 0x00, 0x63, 0x00, 0x02,
                                           0x00, 0xE4, 0x00, 0x61, 0x00, 0x01};
    EXPECT_EQ(entry, expected);

    COLLATION_TABLE read;
    COLLATION_TABLE::STAMP stamp;
    ASSERT_TRUE(read.FromCache(entry.data(), entry.size(), &stamp));
    EXPECT_EQ(stamp, (COLLATION_TABLE::STAMP{0x01020304, 0x05060708}));
    EXPECT_EQ(read.Weight(A_UMLAUT), W(u'a', 1));
    EXPECT_EQ(read.Weight(u'b'), W(u'c', 2));

    // The sizes are no data at all, one byte less than the 12-byte header, and one byte less than
    // the last entry needs. A refused read must leave both the table and the caller's stamp as
    // they were, so a caller can go on using them.
    for (size_t size : {size_t(0), size_t(11), entry.size() - 1}) {
        COLLATION_TABLE truncated;
        truncated.Add(u'z', 1);
        COLLATION_TABLE::STAMP untouched{9, 9};
        EXPECT_FALSE(truncated.FromCache(entry.data(), size, &untouched)) << size;
        EXPECT_EQ(truncated.Weight(u'z'), 1u) << size;
        EXPECT_EQ(untouched, (COLLATION_TABLE::STAMP{9, 9})) << size;
    }
    // A count far beyond the bytes.
    std::vector<uint8_t> huge = entry;
    // Byte 8 is the highest byte of the count, which becomes 0xFF000002 while only two entries
    // follow.
    huge[8] = 0xFF;
    EXPECT_FALSE(read.FromCache(huge.data(), huge.size(), &stamp));
}

TEST(CharMapTableTest, LinesMapSourcesOrSetPhrases) {
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string in;
        std::u16string out;  // looked up without folding
    };
    // Each character right of the equals sign is a source that turns into the first character on
    // the left. Sources are stored in the case they are written in and end at the first blank
    // after they began. Unlike in the collation table, a later line replaces an earlier one for
    // the same source.
    const Case cases[] = {
        {"two sources", u"x=yz", u"yzw", u"xxw"},
        {"comment target", u"*=yz", u"yz", u"yz"},
        {"no equals", u"xyz", u"yz", u"yz"},
        {"begins with equals", u"=yz", u"yz", u"yz"},
        {"later line wins", u"x=y\r\nw=y", u"y", u"w"},
        {"first run only", u"x= y z", u"yz", u"xz"},
        {"first target character", u"xq=y", u"y", u"x"},
        {"upper-case source", u"x=Y", u"Yy", u"xy"},
        {"other page", u"\u0430=\u00E4", u"\u00E4", u"\u0430"},
    };
    for (const Case& c : cases) {
        CHAR_MAP_TABLE table;
        table.Parse(c.text, u" ,");
        std::u16string text = c.in;
        // Works in place. With false as last argument characters are looked up as they are, so the
        // source Y maps Y but leaves y alone.
        table.GetMap().MapChars(&text[0], static_cast<int32_t>(text.size()), false);
        EXPECT_EQ(text, c.out) << c.what;
    }
}

TEST(CharMapTableTest, LastPhraseLineIsSplitAtTheSeparators) {
    CHAR_MAP_TABLE table;
    // The second phrase line replaces the first, so "old" is gone. Separators next to each other
    // give no empty phrase: "saint, st,,mount" has three phrases, not five.
    table.Parse(u"&=old\r\nx=y\r\n&=saint, st,,mount", u" ,");
    EXPECT_EQ(table.GetPhrases(), (std::vector<std::u16string>{u"saint", u"st", u"mount"}));
    EXPECT_EQ(table.GetPhraseLengths(), (std::vector<int32_t>{5, 2, 5}));
    EXPECT_EQ(table.GetMap().MapChar(u'y'), u'x');
    // The character is lower-cased before the lookup.
    EXPECT_EQ(table.GetMap().MapChar(u'Y'), u'x');
}

TEST(TableTextTest, MarkIsSkippedOnlyWhenBothBytesAreThere) {
    const uint8_t one[] = {0xFF};
    EXPECT_EQ(DecodeTableText(one, 1), u"");
    // The first two bytes are dropped whatever their order: FE FF is skipped here, yet the rest is
    // still read low byte first. The last byte has no partner and is left out, which gives "ab".
    const uint8_t text[] = {0xFE, 0xFF, 'a', 0, 'b', 0, 'c'};
    EXPECT_EQ(DecodeTableText(text, sizeof text), u"ab");
    EXPECT_EQ(LeadingRun(std::u16string(u"abc\0de", 6), 15), u"abc");
    EXPECT_EQ(LeadingRun(u"abcdef", 4), u"abcd");
}

// Builds the bytes of a table file, low byte first, whatever the byte order of the machine.
std::vector<uint8_t> Utf16(const std::u16string& text, bool mark) {
    std::vector<uint8_t> bytes;
    if (mark) bytes = {0xFF, 0xFE};
    for (char16_t ch : text) {
        bytes.push_back(static_cast<uint8_t>(ch));
        bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    return bytes;
}

using LINES = std::vector<std::vector<std::u16string>>;

TEST(EquivalenceTableTest, GroupsLinesCopiesAndWords) {
    // Words before the first section land in the group "ALL". A word repeated within a line counts
    // once, so "road rd road" keeps two. "+streets" appends the lines of that group to the current
    // one, and "+nothing" names an unknown group and creates none.
    const std::vector<uint8_t> main = Utf16(u"loose words\r\n# a comment\r\n[streets]\r\nstreet st str\r\n"
                                            u"[roads]\nroad rd road\n+streets\n+nothing\r\n",
                                            true);
    EQUIVALENCE_TABLE table;
    table.Parse(JoinEquivalenceTexts(nullptr, main));
    ASSERT_NE(table.Find("streets"), nullptr);
    EXPECT_EQ(table.Find("streets")->lines, (LINES{{u"street", u"st", u"str"}}));
    ASSERT_NE(table.Find("roads"), nullptr);
    EXPECT_EQ(table.Find("roads")->lines, (LINES{{u"road", u"rd"}, {u"street", u"st", u"str"}}));
    const auto& index = table.Find("roads")->index;
    ASSERT_EQ(index.count(u"str"), 1u);
    EXPECT_EQ(index.at(u"str").line, 1);
    EXPECT_EQ(index.at(u"str").position, 2);
    ASSERT_NE(table.Find("ALL"), nullptr);
    EXPECT_EQ(table.Find("ALL")->lines, (LINES{{u"loose", u"words"}}));
    EXPECT_EQ(table.Find("nothing"), nullptr);
}

TEST(EquivalenceTableTest, ExtensionComesFirstAndAGroupMayCopyItself) {
    const std::vector<uint8_t> extension = Utf16(u"[g]\r\nx y", true);
    const std::vector<uint8_t> main = Utf16(u"[g]\r\n+g\r\n", true);
    EQUIVALENCE_TABLE table;
    // The extension is put before the main text, so g already holds "x y" when the main text opens
    // it again and copies it into itself. The copy must take the lines present at that moment,
    // which gives two and not an endless growth.
    table.Parse(JoinEquivalenceTexts(&extension, main));
    ASSERT_NE(table.Find("g"), nullptr);
    EXPECT_EQ(table.Find("g")->lines, (LINES{{u"x", u"y"}, {u"x", u"y"}}));
    // An extension shorter than a mark adds nothing.
    const std::vector<uint8_t> tiny = {0xFF};
    table.Parse(JoinEquivalenceTexts(&tiny, main));
    // Parsing again discards the earlier groups. With no extension text, "+g" copies a group that
    // has no lines yet, so g exists but is empty.
    EXPECT_TRUE(table.Find("g")->lines.empty());
}

}  // namespace

}  // namespace collator_tables_test
