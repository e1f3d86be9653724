// The line layout: Arabic shaping, break and direction classes, lines at a
// width and a line limit, visual order of right-to-left text, and the map
// back to the source.
#include "services/textlayout/bidi_layout.h"

#include <filesystem>
#include <string>
#include <vector>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "services/chartables/char_tables.h"
#include "tests/services/support/services_fixture.h"
#include "tests/services/textlayout/fixed_font.h"

namespace services_test {
namespace bidi_layout_test {
namespace {

WSTRING Text(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.c_str(), static_cast<int32_t>(text.size()));
}

// ShapeArabic works in place and leaves an end 0 behind the text, so the vector is taken by value
// and the case's own text stays as it was.
std::vector<uint32_t> Shaped(std::vector<uint32_t> text) {
    BIDI_LAYOUT::ShapeArabic(text);
    text.pop_back();  // the end 0
    return text;
}

TEST(ArabicShapingTest, LettersTakeTheirContextualForms) {
    struct CASE {
        std::vector<uint32_t> text;
        std::vector<uint32_t> shaped;
    };
    // The form depends on the neighbours: three behs give the initial, medial and final form,
    // FE91, FE92 and FE90, and a single one the isolated FE8F. The vowel sign 064E and the inline
    // code 20FF are looked through, so the letters around them still join, and the joiner 200D
    // counts as a neighbour. Hamza joins to neither side and alef not to the letter after it, so a
    // beh after them starts afresh. Lam and alef stay two characters and are not merged into a
    // ligature.
    const CASE cases[] = {
        {{0x0628, 0x0628, 0x0628}, {0xFE91, 0xFE92, 0xFE90}},
        {{0x0644, 0x0627}, {0xFEDF, 0xFE8E}},
        {{0x0628, 0x064E, 0x0628}, {0xFE91, 0x064E, 0xFE90}},
        {{0x0628, 0x200D}, {0xFE91, 0x200D}},
        {{0x06CC, 0x06CC, 0x06CC}, {0xFBFE, 0xFBFF, 0xFBFD}},
        {{0x0628}, {0xFE8F}},
        {{0x0621, 0x0628}, {0xFE80, 0xFE8F}},
        {{0x0627, 0x0628, 0x0020, 0x0628}, {0xFE8D, 0xFE91 - 2, 0x0020, 0xFE8F}},
        {{0x0628, 0x20FF, 0x0628}, {0xFE91, 0x20FF, 0xFE90}},
        {{u'a', u'b'}, {u'a', u'b'}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(Shaped(c.text), c.shaped);
    }
}

// The character tables are built from config files and kept between layouts. They are dropped
// before and after each test, so that a file written by one test does not act on the next; a test
// has to write its files before its first layout.
class BidiLayoutTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        DestroyTextLayoutTables();
    }
    void TearDown() override {
        DestroyTextLayoutTables();
        ServicesFixture::TearDown();
    }
    BIDI_PARAMS Params(int32_t direction = 1, uint8_t flags = BIDI_PARAMS::WRAP) {
        BIDI_PARAMS params;
        // Init resets the direction, the flags and the font pointer, so it has to come before the
        // assignments. The font is a member of the fixture and outlives the layouts that point to
        // it.
        params.Init();
        params.direction = direction;
        params.flags = flags;
        params.font = &font_;
        return params;
    }
    std::u16string Layout(const std::u16string& text, const BIDI_PARAMS& params, int32_t width, int32_t lines = 0,
                          std::vector<int32_t>* map = nullptr) {
        std::u16string output;
        // A width of -1 sets no width limit and a line count of 0 no line limit; the map is
        // optional.
        LayoutTextRun(Text(text), output, params, width, lines, map);
        return output;
    }
    FIXED_FONT font_;
};

TEST_F(BidiLayoutTest, ParametersInitKeepTheCallersTopBits) {
    BIDI_PARAMS params;
    // The direction is a signed 29-bit number in the low bits, with three bits of the caller's
    // above it. The value here is 0xBFFFFFFF: all 29 low bits set reads as -1. Init writes 1 into
    // the low part only, which leaves 0xA0000001, and clears the low three flag bits, so 0xFF
    // becomes 0xF8.
    params.direction = static_cast<int32_t>(0xA0000000u | 0x1FFFFFFFu);  // -1 with top bits 101
    params.flags = 0xFF;
    params.font = &font_;
    EXPECT_EQ(params.BaseDirection(), -1);
    params.Init();
    EXPECT_EQ(static_cast<uint32_t>(params.direction), 0xA0000001u);
    EXPECT_EQ(params.BaseDirection(), 1);
    EXPECT_EQ(params.flags, 0xF8);
    EXPECT_EQ(params.font, nullptr);
}

TEST_F(BidiLayoutTest, ShapingOnlyWithItsFlagAndNeverChangingTheLength) {
    const std::u16string text = u"\u0628\u0628\u0628";
    // The base direction is right to left, so the shaped letters come out reversed: FE91, FE92,
    // FE90 in reading order become FE90, FE92, FE91.
    EXPECT_EQ(Layout(text, Params(-1, BIDI_PARAMS::SHAPE_ARABIC), -1), u"\uFE90\uFE92\uFE91");
    EXPECT_EQ(Layout(text, Params(-1, 0), -1), u"\u0628\u0628\u0628");
}

TEST_F(BidiLayoutTest, ThaiWordsMarksAndTheParagraphDirection) {
    WriteAppFile("config/linebreak.txt", "0E00..0E7F;SA\n0020;SP\n");
    BIDI_LAYOUT thai(Text(u"\u0E01 \u0E01"), Params());
    ASSERT_EQ(thai.GetRecords().size(), 3u);
    // A Thai character that can start a syllable gets class 3, and a blank gets 0.
    EXPECT_EQ(thai.GetRecords()[0].breakClass, 3);
    EXPECT_EQ(thai.GetRecords()[1].breakClass, 0);

    struct CASE {
        std::u16string text;
        std::vector<uint16_t> classes;
    };
    const CASE words[] = {
        // A leading vowel keeps its consonant: no break after it.
        {u"\u0E40\u0E01 ", {1, 3, 0}},
        // Each consonant after a consonant starts a syllable.
        {u"\u0E01\u0E02", {3, 3}},
        // A following vowel takes class 2 (no break before it).
        {u"\u0E01\u0E34", {1, 2}},
    };
    for (const CASE& c : words) {
        BIDI_LAYOUT layout(Text(c.text), Params());
        std::vector<uint16_t> classes;
        for (const auto& record : layout.GetRecords()) classes.push_back(record.breakClass);
        EXPECT_EQ(classes, c.classes) << c.text.size();
    }

    // Inline codes keep a record of their own, so record indexes match the source, but they take
    // no width, have no direction and allow no break.
    BIDI_LAYOUT marks(Text(u"a\u109Fb\u20FFc"), Params());
    EXPECT_EQ(marks.GetRecords()[1].breakClass, BIDI_LAYOUT::NO_BREAK);
    EXPECT_EQ(marks.GetRecords()[1].direction, 0);
    EXPECT_EQ(marks.GetRecords()[3].breakClass, BIDI_LAYOUT::NO_BREAK);
    EXPECT_EQ(marks.GetRecords()[3].direction, 0);
    EXPECT_EQ(marks.GetRecords()[0].advance, FIXED_FONT::ADVANCE);
    EXPECT_EQ(marks.GetRecords()[1].advance, 0);
    EXPECT_EQ(marks.GetRecords()[2].advance, FIXED_FONT::ADVANCE);

    // The tables in memory still hold the earlier state, so they are dropped to make the next
    // layout read the new file.
    DestroyTextLayoutTables();
    WriteAppFile("config/directions.txt", "0020;WS\n002E;CS\n");
    // Blanks and separators have no strong direction, so the paragraph falls back to the direction
    // of the parameters.
    EXPECT_EQ(BIDI_LAYOUT(Text(u" . "), Params(-1)).GetParagraphDirection(), -1);
    EXPECT_EQ(BIDI_LAYOUT(Text(u" . "), Params(1)).GetParagraphDirection(), 1);
}

TEST_F(BidiLayoutTest, LinesBreakAtTheWidthWithinTheLineLimit) {
    struct CASE {
        std::u16string text;
        uint8_t flags;
        int32_t width;
        int32_t lines;
        std::u16string output;
        std::vector<int32_t> map;
    };
    // At ten pixels a character "abc def" takes 70. At width 50 it breaks at the blank, which
    // turns into a line feed; 80 leaves it whole, and so does a limit of one line or a missing
    // WRAP flag. A line feed in the source survives only with BREAK_ENDS_PARAGRAPH and otherwise
    // becomes a blank. The map gives the source index of each output character, with 0 for blanks
    // and line feeds.
    const CASE cases[] = {
        {u"abc def", BIDI_PARAMS::WRAP, 50, 0, u"abc\ndef", {0, 1, 2, 0, 4, 5, 6}},
        {u"abc def", BIDI_PARAMS::WRAP, 80, 0, u"abc def", {0, 1, 2, 0, 4, 5, 6}},
        {u"abc def", BIDI_PARAMS::WRAP, -1, 0, u"abc def", {0, 1, 2, 0, 4, 5, 6}},
        {u"abc def", BIDI_PARAMS::WRAP, 50, 1, u"abc def", {0, 1, 2, 0, 4, 5, 6}},
        {u"abc def", 0, 50, 0, u"abc def", {0, 1, 2, 0, 4, 5, 6}},
        {u"ab\ncd", BIDI_PARAMS::BREAK_ENDS_PARAGRAPH, -1, 0, u"ab\ncd", {0, 1, 0, 3, 4}},
        {u"ab\ncd", BIDI_PARAMS::WRAP, -1, 0, u"ab cd", {0, 1, 0, 3, 4}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.lines) + " " + std::to_string(c.flags));
        std::vector<int32_t> map;
        EXPECT_EQ(Layout(c.text, Params(1, c.flags), c.width, c.lines, &map), c.output);
        EXPECT_EQ(map, c.map);
    }
    BIDI_LAYOUT paragraphs(Text(u"ab\ncd"), Params(1, BIDI_PARAMS::BREAK_ENDS_PARAGRAPH));
    // The source line feed alone makes two lines here, with no width to force a break.
    paragraphs.BreakLines(0, -1);
    EXPECT_EQ(paragraphs.GetLineCount(), 2);
}

TEST_F(BidiLayoutTest, RightToLeftTextIsOutputInVisualOrder) {
    // Hebrew letters are right-to-left by the default direction ranges.
    EXPECT_EQ(Layout(u"\u05D0\u05D1 \u05D2\u05D3", Params(-1), -1), u"\u05D3\u05D2 \u05D1\u05D0");
    std::vector<int32_t> map;
    EXPECT_EQ(Layout(u"a \u05D0\u05D1 b", Params(1), -1, 0, &map), u"a \u05D1\u05D0 b");
    // The two Hebrew letters at 2 and 3 come out swapped, while the text around them keeps its
    // order. The blanks map to 0, so a 0 in the map does not always mean the first character.
    EXPECT_EQ(map, (std::vector<int32_t>{0, 0, 3, 2, 0, 5}));
}

TEST_F(BidiLayoutTest, BracketsOfARightToLeftSegmentAreMirrored) {
    // The brackets are listed as neutral (ON), so they take their direction from the text around
    // them: mirrored between Hebrew letters, unchanged in the left-to-right line at the end.
    WriteAppFile("config/directions.txt", "0028;ON\n0029;ON\n05D0..05EA;R\n");
    std::vector<int32_t> map;
    // The segment "(bet)" comes first visually; its brackets are exchanged
    // so that reversing it shows them facing the right way.
    EXPECT_EQ(Layout(u"\u05D0(\u05D1)", Params(-1), -1, 0, &map), u"(\u05D1)\u05D0");
    EXPECT_EQ(map, (std::vector<int32_t>{3, 2, 1, 0}));  // the left bracket stands for the closing one
    EXPECT_EQ(Layout(u"a(b)", Params(1), -1), u"a(b)");
}

TEST_F(BidiLayoutTest, NumbersStayTogetherAndOpenStylesClose) {
    WriteAppFile("config/linebreak.txt", "0020;SP\n002E;IS\n0030..0039;NU\n");
    // "12.5" takes 40 pixels, so at 10 and 20 it overflows and still must not be split, neither at
    // the stop nor between digits. "1 2" at width 10 does break, because its blank allows it.
    for (int32_t width : {10, 20, 1000}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(Layout(u"12.5", Params(), width), u"12.5");
    }
    EXPECT_EQ(Layout(u"1 2", Params(), 10), u"1\n2");
    EXPECT_EQ(Layout(u"a\u0C62b", Params(), -1), u"a\u0C62b\u0C6E");
    EXPECT_EQ(Layout(u"a\u0C62b\u0C6E", Params(), -1), u"a\u0C62b\u0C6E");
}

}  // namespace
}  // namespace bidi_layout_test
}  // namespace services_test
