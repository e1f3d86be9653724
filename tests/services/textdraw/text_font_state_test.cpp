// Fitting, cutting and drawing text lines through the text font state, over
// the font manager's DejaVu Sans at 20 pixels.
#include "services/textdraw/text_font_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "services/textdraw/text_bitmap.h"
#include "tests/services/fonts/font_test_support.h"
#include "tests/support/log_capture.h"

namespace services_test {
namespace text_font_state_test {
namespace {

// The horizontal ellipsis that a cut puts in place of the dropped characters; it takes a single
// UTF-16 unit, which the length arithmetic in the tests relies on.
constexpr char16_t ELLIPSIS = 0x2026;

WSTRING Text(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.c_str(), static_cast<int32_t>(text.size()));
}

std::u16string Units(const WSTRING& text) { return std::u16string(text.GetText(), text.GetText() + text.GetLength()); }

// StartSans creates state_, so each test calls it before touching the state; until then the
// pointer is null.
class TextFontStateTest : public FontManagerTest {
protected:
    // The font file is put in place before Start, so that the manager can find it under the name
    // tahoma.ttf. The aspect debug settings belong to the class and not to an object, so they are
    // reread after Start to take this test's config instead of values left by an earlier test.
    void StartSans(const std::string& config = "") {
        CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
        Start(config);
        TEXT_ASPECT_DEBUG::Reload();
        state_.reset(new TEXT_FONT_STATE(manager_, false));
        ASSERT_NE(state_->font, nullptr);
        manager_->SetCurrentFont(state_->font);
        // The font's own size and the state's fontSize get the same value, so that measuring
        // through the font and fitting through the state agree.
        state_->font->SetSize(20);
        state_->fontSize = 20;
        state_->alignment = 0;
    }
    // The ink width of a line at scale 1.
    int32_t WidthOf(const std::u16string& line) {
        // FitLine leaves the font at the scale it has chosen, so the scale is set back before
        // measuring; otherwise a width taken after a fit would be too small.
        state_->font->SetScale(1.0);
        TEXT_LAYOUT layout;
        layout.text = Text(line);
        state_->font->MeasureGlyphs(layout, nullptr, nullptr, 0);
        return layout.right - layout.left;
    }
    // Per-character advances of ten pixels and the index map of a line.
    static void FixedAdvances(const std::u16string& line, std::vector<int32_t>& advances, std::vector<int32_t>& map) {
        advances.clear();
        map.clear();
        for (char16_t ch : line) {
            if (IsNonPrintingChar(ch)) {
                map.push_back(static_cast<int32_t>(line.size()));
            } else {
                map.push_back(static_cast<int32_t>(advances.size()));
                // Advances count in 1/64 pixel, so 640 is ten pixels.
                advances.push_back(640);
            }
        }
    }

    std::unique_ptr<TEXT_FONT_STATE> state_;
};

TEST_F(TextFontStateTest, LinesAreNarrowedToTheMinimumAspectAndThenCut) {
    StartSans();
    const std::u16string line = u"abcdefghijklmnop";
    const int32_t width = WidthOf(line);
    // tooWide tells how many times wider than the box the line is. keepsStart is read just for the
    // cases that are cut.
    struct CASE {
        double tooWide;
        uint32_t mode;
        double aspect;
        bool cut;
        bool keepsStart;
    };
    const CASE cases[] = {
        {1.5, TEXT_FONT_STATE::CUT_END, 1 / 1.5, false, true},
        {3.0, TEXT_FONT_STATE::CUT_END, 0.5, true, true},
        {3.0, TEXT_FONT_STATE::CUT_START, 0.5, true, false},
        {3.0, 0, 0.5, false, true},
        {1.0, TEXT_FONT_STATE::CUT_END, 1.0, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tooWide);
        SCOPED_TRACE(c.mode);
        state_->flags = c.mode;
        // For the case that should fit unscaled, one pixel is added so that the outcome does not
        // hang on an exact match of line and box width.
        state_->boxWidth = static_cast<int32_t>(width / c.tooWide) + (c.tooWide == 1.0 ? 1 : 0);
        WSTRING fitted = Text(line);
        double aspect = 0;
        state_->FitLine(fitted, aspect);
        // The box width loses its fraction in the conversion to whole pixels, so the aspect can
        // only come near the quotient.
        EXPECT_NEAR(aspect, c.aspect, 0.04);
        EXPECT_DOUBLE_EQ(state_->font->GetScale(), aspect);
        const std::u16string result = Units(fitted);
        if (!c.cut) {
            EXPECT_EQ(result, line);
            continue;
        }
        // The result has to be shorter even with the ellipsis in it, so at least two characters
        // were dropped. The comparisons below leave out the ellipsis unit and match the other
        // size() - 1 units with the start or the end of the line.
        ASSERT_LT(result.size(), line.size());
        if (c.keepsStart) {
            EXPECT_EQ(result.back(), ELLIPSIS);
            EXPECT_EQ(line.compare(0, result.size() - 1, result, 0, result.size() - 1), 0);
        } else {
            EXPECT_EQ(result.front(), ELLIPSIS);
            EXPECT_EQ(line.compare(line.size() - (result.size() - 1), result.size() - 1, result, 1), 0);
        }
    }
}

TEST_F(TextFontStateTest, ForcedDebugMinimumRaisesTheFirstEstimate) {
    StartSans("[debug]\ntext_aspect_force=1\ntext_aspect_log=1\ntext_aspect_min=80\n");
    // The capture starts after StartSans, so messages from the start of the fonts are not in it;
    // the test reads the first captured text and needs that to be the estimate.
    test_support::LOG_CAPTURE log("fontsys");
    const std::u16string line = u"abcdefghijklmnop";
    // A third of the width calls for an aspect of about 0.33, far below the forced minimum of 80
    // percent, so a result of 0.8 or more can only come from the setting.
    state_->boxWidth = WidthOf(line) / 3;
    WSTRING fitted = Text(line);
    double aspect = 0;
    state_->FitLine(fitted, aspect);
    ASSERT_EQ(log.Count("first aspect"), 1) << log.Dump();
    const std::string text = log.Texts()[0];
    // The number is the last word of the message. Without a blank, rfind gives npos, and adding 1
    // wraps to 0, so the whole text would be parsed.
    EXPECT_GE(std::stod(text.substr(text.rfind(' ') + 1)), 0.8);
}

TEST_F(TextFontStateTest, CutsGiveBackBlanksAndStopsAndCloseAnOpenHighlight) {
    StartSans();
    const int32_t ellipsis = state_->font->GetEllipsisAdvance();
    ASSERT_GT(ellipsis, 0);
    struct CASE {
        std::u16string line;
        int32_t characters;  // the limit lets this many 10-pixel characters in
        bool fromEnd;
        std::u16string result;
    };
    const CASE cases[] = {
        {u"abc. defgh", 5, false, u"abc\u2026"},
        {u"abcdefgh", 3, true, u"\u2026fgh"},
        {u"a\u20FFbcdef", 3, false, u"a\u20FFbc\u2026\u20FF"},
        {u"ab\u20FFc\u20FFdef", 3, false, u"ab\u20FFc\u20FF\u2026"},
        {u"abcd \u20FFef", 2, true, u"\u20FF\u2026\u20FFef"},
        {u". bcd", 1, false, u".\u2026"},
    };
    for (const CASE& c : cases) {
        // Narrowing the UTF-16 units garbles the inline codes, which does no harm in a label for
        // failure messages.
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        std::vector<int32_t> advances, map;
        FixedAdvances(c.line, advances, map);
        int32_t width = 0;
        // The limit is the ellipsis plus the wanted characters plus 1/64 pixel; the extra unit
        // keeps the count the same whether the cut compares with less or with less-or-equal.
        const WSTRING result = TruncateWithEllipsis(*state_, Text(c.line), width, 0, static_cast<int32_t>(c.line.size()),
                                                    advances, map, ellipsis + c.characters * 640 + 1, c.fromEnd);
        EXPECT_EQ(Units(result), c.result);
    }
}

TEST_F(TextFontStateTest, AMarkedLineKeepsItsTailOrIsCutFromTheMark) {
    StartSans();
    const int32_t e = state_->font->GetEllipsisAdvance();
    struct CASE {
        std::u16string line;
        int32_t limit;
        bool rightToLeft;
        std::u16string result;
    };
    const std::u16string marked = u"abcdef\u109Fxyz";
    const CASE cases[] = {
        // The tail fits: as much of the start as fits, the ellipsis, the tail.
        {marked, e + 5 * 640 + 1, false, u"ab\u2026xyz"},
        {u"a\u20FFbcdef\u109Fxyz", e + 5 * 640 + 1, false, u"a\u20FFb\u20FF\u2026xyz"},
        {marked, e + 3 * 640 + 1, false, u"\u2026xyz"},
        // The tail alone is too wide: cut from the mark.
        {u"abc\u109F uvwxyz", e + 2 * 640 + 1, false, u" u\u2026"},
        {u"abc\u109F uvwxyz", e + 2 * 640 + 1, true, u"\u2026yz"},
        // No mark: unchanged.
        {u"abcdef", e + 2 * 640, false, u"abcdef"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        // The one state serves all cases, so the direction is set each time. It picks the end that
        // is cut when the tail is too wide: " uvwxyz" with room for two gives " u" and the
        // ellipsis, or right to left the ellipsis and "yz".
        state_->rightToLeft = c.rightToLeft;
        std::vector<int32_t> advances, map;
        FixedAdvances(c.line, advances, map);
        int32_t width = -1;
        const WSTRING result = TruncateAtMark(*state_, Text(c.line), width, advances, map, c.limit);
        EXPECT_EQ(Units(result), c.result);
    }
}

// The names are matched with their case, and an unknown or empty name gives 0, no overflow mode.
// These functions need no font, so the test runs without the fixture.
TEST(TextOptionsTest, ClipStylesNameTheOverflowModes) {
    EXPECT_EQ(TEXT_OPTIONS::OverflowModeOf(u"left"), 0x10);
    EXPECT_EQ(TEXT_OPTIONS::OverflowModeOf(u"right"), 0x20);
    EXPECT_EQ(TEXT_OPTIONS::OverflowModeOf(u"ellipse"), 0x30);
    EXPECT_EQ(TEXT_OPTIONS::OverflowModeOf(u"Left"), 0);
    EXPECT_EQ(TEXT_OPTIONS::OverflowModeOf(u""), 0);
    const TEXT_SCALE scale = TEXT_SCALE::Construct(3, -4);
    EXPECT_EQ(scale.x, 3);
    EXPECT_EQ(scale.y, -4);
    EXPECT_EQ(scale.factor, 1.0f);
    EXPECT_EQ(scale.owner, nullptr);
}

// A sprite over a new transparent bitmap of the size.
std::unique_ptr<LAYER_SPRITE> SpriteOver(int16_t width, int16_t height) {
    KVBITMAP* bitmap = new KVBITMAP();
    // With a zero size the bitmap is never filled, which gives the empty drawing target that one
    // test needs.
    if (width > 0 && height > 0) bitmap->CreateFilled(width, height, 0, 0);
    std::unique_ptr<LAYER_SPRITE> sprite(new LAYER_SPRITE(true));
    sprite->SetBitmap(bitmap, false, true);
    return sprite;
}

// The columns that hold pixels of a colour with some alpha.
std::vector<int32_t> ColumnsOf(const KVBITMAP& bitmap, uint16_t colour) {
    // The columns come out in ascending order and each at most once, because the inner loop stops
    // at the first match; callers take front() and back() as the left and right edge.
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
        for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
            const size_t at = static_cast<size_t>(y) * bitmap.GetPitch() + x;
            if (bitmap.GetAlphaPlane()[at] > 0 && bitmap.GetColorPlane()[at] == colour) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

TEST_F(TextFontStateTest, HighlightSegmentsTakeTheHighlightColour) {
    StartSans();
    // ColumnsOf finds pixels by their exact colour value, so the normal and the highlight colour
    // must differ.
    state_->normalColour = 0x001F;
    state_->highlightColour = 0xF800;
    const std::u16string line = u"aa\u20FFbb\u20FFcc";
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes);
        state_->flags = boxes ? TEXT_FONT_STATE::HIGHLIGHT_BOXES : 0;
        // Each pass draws on a new sprite, so that columns from the pass without boxes cannot be
        // counted in the next.
        std::unique_ptr<LAYER_SPRITE> sprite = SpriteOver(120, 30);
        const KVBITMAP& bitmap = *sprite->GetBitmap();
        FONT_POINT pen{2, 0};
        const int32_t below = state_->RenderLine(sprite.get(), Text(line), pen, -1.0);
        EXPECT_GE(below, 0);
        EXPECT_GT(pen.x, 2);
        const std::vector<int32_t> normal = ColumnsOf(bitmap, 0x001F);
        const std::vector<int32_t> highlight = ColumnsOf(bitmap, 0xF800);
        ASSERT_FALSE(normal.empty());
        ASSERT_FALSE(highlight.empty());
        // "aa", then "bb", then "cc".
        const auto split = std::find_if(normal.begin(), normal.end(), [&](int32_t x) { return x > highlight.back(); });
        // split is the first normal column right of the highlight. If it were the beginning, "aa"
        // would be absent; if the end, "cc" would be. The column before it must lie left of the
        // whole highlight, so no normal pixel falls between the highlight's edges.
        ASSERT_NE(split, normal.begin());
        ASSERT_NE(split, normal.end());
        EXPECT_LT(*(split - 1), highlight.front());
        if (boxes) {
            // A bar over the whole height, the text cut out of it.
            const int32_t middle = (highlight.front() + highlight.back()) / 2;
            // An index without a row offset lies in the top row, and 29 * 120 is the start of the
            // last row of the 120 by 30 bitmap. Alpha 32 at both shows the bar spanning the full
            // height; without boxes the same top pixel stays empty.
            EXPECT_EQ(bitmap.GetAlphaPlane()[middle], 32);
            EXPECT_EQ(bitmap.GetColorPlane()[middle], 0xF800);
            EXPECT_EQ(bitmap.GetAlphaPlane()[static_cast<size_t>(29) * 120 + middle], 32);
        } else {
            EXPECT_EQ(bitmap.GetAlphaPlane()[(highlight.front() + highlight.back()) / 2], 0);
        }
    }
}

TEST_F(TextFontStateTest, EmptyLinesTargetsAndBoxesDrawNothing) {
    StartSans();
    std::unique_ptr<LAYER_SPRITE> sprite = SpriteOver(40, 20);
    FONT_POINT pen{0, 0};
    EXPECT_EQ(state_->RenderLine(sprite.get(), WSTRING(), pen, -1.0), 0);
    std::unique_ptr<LAYER_SPRITE> empty = SpriteOver(0, 0);
    EXPECT_EQ(state_->RenderLine(empty.get(), Text(u"abc"), pen, -1.0), 0);
    LAYER_SPRITE withoutBitmap;
    EXPECT_EQ(state_->RenderLine(&withoutBitmap, Text(u"abc"), pen, -1.0), 0);
    // A box without height gives no sprite at all, so callers of ResetAndApply must expect null.
    state_->boxWidth = 100;
    state_->boxHeight = 0;
    EXPECT_EQ(state_->ResetAndApply(Text(u"abc"), 0), nullptr);

    // Drawing an empty line still sets the line box and the baseline: the box starts at the pen's
    // x and has the font's line height, so an empty line has a height to lay out by.
    state_->penX = 7;
    state_->penY = 3;
    EXPECT_EQ(state_->DrawLine(sprite.get(), WSTRING()), 0);
    EXPECT_EQ(state_->lineBox.x, 7);
    EXPECT_EQ(state_->lineBox.height, state_->font->GetLineHeight());
    EXPECT_EQ(state_->baseline, state_->lineBox.height);
}

TEST_F(TextFontStateTest, ATextIsLaidOutIntoABitmapOfItsBoxAndCompressed) {
    StartSans();
    state_->boxWidth = 200;
    state_->boxHeight = 60;
    state_->normalColour = 0x07E0;
    state_->highlightColour = 0xFFFF;
    std::unique_ptr<LAYER_SPRITE> sprite = state_->ResetAndApply(Text(u"Hello\nworld"), 0);
    ASSERT_NE(sprite, nullptr);
    const KVBITMAP* bitmap = sprite->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 200);
    const uint8_t* alpha = bitmap->GetAlphaPlane();
    // 32 is full alpha; as a maximum it shows both that some pixel is fully covered and that none
    // goes beyond the range.
    EXPECT_EQ(*std::max_element(alpha, alpha + 200 * 60), 32);
    // The line feed makes two lines, so the height must exceed that of one. It is read before the
    // calls below lay out other texts in the same state.
    EXPECT_GT(state_->GetTextHeight(), state_->font->GetAlignHeight());

    std::unique_ptr<LAYER_SPRITE> plainSprite = state_->ResetAndApply(Text(u"Hello"), 0);
    std::unique_ptr<LAYER_SPRITE> packedSprite = state_->ResetAndApply(Text(u"Hello"), TEXT_FONT_STATE::COMPRESS);
    ASSERT_NE(plainSprite, nullptr);
    ASSERT_NE(packedSprite, nullptr);
    KVBITMAP* plain = plainSprite->GetBitmap();
    KVBITMAP* packed = packedSprite->GetBitmap();
    EXPECT_EQ(packed->GetFlags(), TEXT_BITMAP_FORMAT);
    // The planes of the packed bitmap can be compared with the plain one only once it is unpacked.
    packed->Decompress();
    for (size_t i = 0; i < static_cast<size_t>(200 * 60); ++i) {
        ASSERT_EQ(packed->GetAlphaPlane()[i], plain->GetAlphaPlane()[i]) << i;
        // Colour is compared just where there is some alpha; under fully transparent pixels the
        // two bitmaps may differ unseen.
        if (plain->GetAlphaPlane()[i] > 0) {
            ASSERT_EQ(packed->GetColorPlane()[i], 0x07E0) << i;
        }
    }
}

}  // namespace
}  // namespace text_font_state_test
}  // namespace services_test
