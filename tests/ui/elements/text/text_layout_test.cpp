// Laying a text out in lines through the text font state, over a font of
// fixed advances, and the format escapes of element texts.
#include "tests/ui/elements/text/text_test_support.h"

#include "graphics/core/layer_sprite.h"
#include "services/textdraw/text_font_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace text_layout_test {
namespace {

using text_test::TEXT_SERVICES;
using text_test::Units;
using text_test::Wide;

// Each test gets a fresh state of size 10, and one character advances 10 pixels, so the widths
// expected below are character counts times 10.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = std::make_unique<TEXT_FONT_STATE>(false);
        state_->fontSize = 10;
        state_->alignment = 0;
    }
    // The font's record grows with each line measured or drawn, so a test that makes several
    // passes has to clear it in between or it reads the sizes of earlier passes too.
    std::vector<int32_t> MeasuredSizes() {
        std::vector<int32_t> sizes;
        for (const auto& line : services_.font.lines) sizes.push_back(line.size);
        return sizes;
    }

    // Declared ahead of state_ so that the font outlives the layout state: members are destroyed
    // in reverse order.
    TEXT_SERVICES services_;
    std::unique_ptr<TEXT_FONT_STATE> state_;
};

// Only lines with something visible count. Of A, an empty line and B two remain, the widest 10 for
// its single character; a text made up of direction marks, soft hyphens or format markers leaves
// no line and a width of 0.
TEST_F(TextLayoutTest, EmptyAndInvisibleLinesAreDropped) {
    const struct {
        std::u16string text;
        int32_t lines;
        int32_t widest;
    } cases[] = {
        {u"A\n\nB", 2, 10},
        {u"A\r\n\r\nB", 2, 10},
        {u"\nAB\n", 1, 20},
        {u"\u200E\u00AD\r\n\u20FF\u202C\u109F", 0, 0},
        {u"\x0C\u0C42\u0C6E", 0, 0},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        state_->MeasureText(Wide(c.text));
        EXPECT_EQ(state_->lineCount, c.lines) << Units(Wide(c.text)).size();
        EXPECT_EQ(state_->widestLine, c.widest);
    }
}

// With a second size of 0 the small lines take three quarters of the font size, 20 * 3 / 4 = 15; a
// second size of 12 is used as it stands. With neither flag the three lines keep 20.
TEST_F(TextLayoutTest, TwoLineSmallChoosesWhichLinesTakeTheSecondSize) {
    const struct {
        uint32_t flags;
        int32_t secondSize;
        std::vector<int32_t> sizes;
    } cases[] = {
        {TEXT_FONT_STATE::FIRST_LINE_SMALL, 0, {15, 20, 20}},
        {TEXT_FONT_STATE::LATER_LINES_SMALL, 0, {20, 15, 15}},
        {TEXT_FONT_STATE::LATER_LINES_SMALL, 12, {20, 12, 12}},
        {0, 0, {20, 20, 20}},
    };
    for (const auto& c : cases) {
        services_.font.lines.clear();
        state_->fontSize = 20;
        state_->secondSize = c.secondSize;
        // Assigned rather than or-ed in, so the flag of the previous case does not linger.
        state_->flags = TEXT_FONT_STATE::CUT_END | c.flags;
        state_->MeasureText(Wide(u"one\ntwo\nthree"));
        EXPECT_EQ(MeasuredSizes(), c.sizes) << c.flags;
    }
}

TEST_F(TextLayoutTest, LinesMoveDownByTheLineHeightTimesTheLeading) {
    state_->lineSpacing = 1.5f;
    state_->MeasureText(Wide(u"a\nb\nc"));
    ASSERT_EQ(services_.font.lines.size(), 3u);
    // Size 10: baseline 10 below the pen, line height 12, times 1.5.
    EXPECT_EQ(services_.font.lines[0].baseline, 10);
    // 10 + 12 * 1.5 = 28, and the third line lies another 18 below at 46.
    EXPECT_EQ(services_.font.lines[1].baseline, 28);
    EXPECT_EQ(services_.font.lines[2].baseline, 46);
    EXPECT_EQ(state_->textHeight, 10 + 18 + 18);
    EXPECT_EQ(state_->topExtent, 2);
    // The last ink ends at 46 + 2 = 48; without the 2 empty rows above the first ink, 46 remain.
    EXPECT_EQ(state_->totalHeight, 46 + 2 - 2);
    EXPECT_EQ(state_->startBaseline, 10);
    EXPECT_EQ(state_->firstAscent, 8);
}

TEST_F(TextLayoutTest, AForcedLineAdvanceStaysWhateverTheFont) {
    state_->flags |= TEXT_FONT_STATE::FORCED_ADVANCE;
    state_->lineAdvance = 33;
    state_->MeasureText(Wide(u"a"));
    EXPECT_EQ(state_->lineAdvance, 33);
    EXPECT_EQ(state_->startBaseline, 33);
    EXPECT_EQ(services_.font.lines.back().baseline, 33);

    // Without the flag the next measuring overwrites the 33 with the align height of size 10.
    state_->flags &= ~TEXT_FONT_STATE::FORCED_ADVANCE;
    state_->MeasureText(Wide(u"a"));
    EXPECT_EQ(state_->lineAdvance, 10);
}

TEST_F(TextLayoutTest, DrawingShiftsEachLineByItsOffsetAndMissingOffsetsCountAsZero) {
    state_->boxWidth = 100;
    state_->boxHeight = 60;
    // Offsets are taken off the line's x, so 5 gives -5; the third line has no entry.
    state_->lineOffsets = {5, 7};
    std::unique_ptr<LAYER_SPRITE> sprite = state_->ResetAndApply(Wide(u"a\nb\nc"), 0);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(services_.font.lines.size(), 3u);
    EXPECT_EQ(services_.font.lines[0].x, -5);
    EXPECT_EQ(services_.font.lines[1].x, -7);
    EXPECT_EQ(services_.font.lines[2].x, 0);
}

TEST_F(TextLayoutTest, AnEmptyBoxGivesNoSprite) {
    // One side of zero or less is enough to get no sprite, whatever the other side is.
    const struct {
        int32_t width;
        int32_t height;
    } cases[] = {{0, 20}, {50, 0}, {-1, 20}};
    for (const auto& c : cases) {
        state_->boxWidth = c.width;
        state_->boxHeight = c.height;
        EXPECT_EQ(state_->LayoutText(Wide(u"abc"), false, 0), nullptr) << c.width << "x" << c.height;
    }
    state_->boxWidth = 50;
    state_->boxHeight = 20;
    EXPECT_NE(state_->LayoutText(Wide(u"abc"), false, 0), nullptr);
}

TEST_F(TextLayoutTest, MeasuringRecordsOffsetsFromTheLeftmostLine) {
    state_->MeasureText(Wide(u"ab\nc"));
    EXPECT_EQ(state_->lineOffsets, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(state_->leftExtent, 0);
    EXPECT_EQ(state_->widestLine, 20);
}

std::u16string Escaped(const std::u16string& text) { return Units(ConvertFormatEscapes(Wide(text))); }

// A marker is 0x0C00 plus the letter's code: B is 0x42 and gives U+0C42. Case matters for b and B
// but not for i, n and u. The letter e opens with the marker of b and puts the marker of n before
// the next line break only. An unknown letter is swallowed and its form feed stays; a second form
// feed counts as such a letter, so the B after it is plain text. The literals are split because \x
// would take a following B, b or e as a further hex digit.
TEST(ConvertFormatEscapes, FormFeedsWithALetterBecomeMarkers) {
    const struct {
        std::u16string text;
        std::u16string converted;
    } cases[] = {
        {u"\x0C" u"B", u"\u0C42"},
        {u"\x0C" u"i", u"\u0C49"},
        {u"\x0C" u"I", u"\u0C49"},
        {u"\x0C" u"N", u"\u0C6E"},
        {u"\x0C" u"n", u"\u0C6E"},
        {u"\x0C" u"u", u"\u0C75"},
        {u"\x0C" u"U", u"\u0C75"},
        {u"\x0C" u"b", u"\u0C62"},
        {u"\x0C" u"ex\n", u"\u0C62x\u0C6E\n"},
        {u"\x0C" u"ex\ny\n", u"\u0C62x\u0C6E\ny\n"},
        {u"\x0C" u"z", u"\x0C"},
        {u"a\x0C", u"a\x0C"},
        {u"\x0C\x0C" u"B", u"\x0C" u"B"},
        {u"plain\n", u"plain\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.text), c.converted) << c.text.size();
}

}  // namespace
}  // namespace text_layout_test
