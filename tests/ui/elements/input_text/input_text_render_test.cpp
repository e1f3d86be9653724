// The text input over a font of fixed 10-pixel advances: cursor stops
// from the font's advances, the title and the typed text in their colours
// (probed in the text sprite), translated titles, the default blinking
// cursor, and the cursor's place by touch in a right-to-left language.
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "tests/ui/elements/text/text_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_text_render_test {
namespace {

using ui_test::Int;
using ui_test::Narrow;
using ui_test::Set;

std::string Text(const WSTRING& text) { return text.ToNarrow().GetText(); }

// The colour of the first drawn (opaque) pixel of the sprite, or -1.
int32_t InkColour(const LAYER_SPRITE* sprite) {
    if (sprite == nullptr || sprite->GetBitmap() == nullptr) return -1;
    KVBITMAP* bitmap = sprite->GetBitmap();
    // The loop below reads one alpha byte per pixel, so a compressed bitmap is unpacked first.
    // This changes the sprite's own bitmap.
    if (bitmap->IsCompressed()) bitmap->Decompress();
    // Rows are walked as one run, so the count uses the pitch, which may exceed the width; the
    // width stands in when the pitch is not positive. Alpha and colour share the same index.
    const int32_t count = int32_t(bitmap->GetPitch() > 0 ? bitmap->GetPitch() : bitmap->GetWidth()) * bitmap->GetHeight();
    const uint8_t* alpha = bitmap->GetAlphaPlane();
    for (int32_t i = 0; alpha != nullptr && i < count; ++i) {
        if (alpha[i] != 0) return bitmap->GetColorPlane()[i];
    }
    return -1;
}

// Puts one input of 200 by 20 pixels at (10, 10) in the layer of the base fixture. The layer holds
// the element's reference, so input_ is valid only while the layer lives, unless a test adds a
// reference of its own.
class InputTextRenderTest : public text_test::TEXT_LAYER_TEST {
protected:
    explicit InputTextRenderTest(bool rightToLeft = false) : TEXT_LAYER_TEST(rightToLeft) {}
    void SetUp() override {
        TEXT_LAYER_TEST::SetUp();
        input_ = new INPUTTEXT(layer_);
        layer_->AddChild(input_);
        // Position and size are written by hand, each together with its drawing or content
        // counterpart, so the two agree.
        input_->x = input_->drawX = 10;
        input_->y = input_->drawY = 10;
        input_->w = input_->contentW = 200;
        input_->h = input_->contentH = 20;
        Set(*input_, ATOM_EL_FONTSIZE, Int(10));
    }
    INPUTTEXT* input_ = nullptr;
};

class RightToLeftInputTest : public InputTextRenderTest {
protected:
    RightToLeftInputTest() : InputTextRenderTest(true) {}
};

TEST(InputTextStops, AdvancesInSixtyFourthsRoundToWholePixelsAndMarkersTakeNoStop) {
    struct CASE {
        std::u16string laidOut;
        std::vector<int32_t> advances;
        int32_t count;
        std::vector<int32_t> stops;
    };
    // The running sum is rounded, not each advance: 415 / 64 is 6.48 and gives 6, but 830 / 64 is
    // 12.97 and gives 13, where two rounded advances would give 12. 416 / 64 is exactly 6.5 and
    // rounds up to 7. A negative advance counts by its size. In the marker case the marker uses up
    // one of the two counted characters without adding a stop, which leaves 0 and 10. An empty
    // text still has the stop at 0.
    const CASE cases[] = {
        {u"a", {416}, 1, {0, 7}},
        {u"ab", {415, 415}, 2, {0, 6, 13}},
        {u"ab", {-640, 640}, 2, {0, 10, 20}},
        {u"a\u20FFb\u20FF", {640, 640}, 2, {0, 10}},
        {u"ab", {640, 640}, 1, {0, 10}},
        {u"", {}, 0, {0}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(INPUTTEXT::MeasureStops(c.laidOut, c.advances, c.count), c.stops);
    }
}

TEST_F(InputTextRenderTest, TheStopsOfATypedTextFollowTheFontsAdvances) {
    Set(*input_, INPUTTEXT::Properties().AtomNamed("MAXLENGTH"), Int(40));
    input_->SetText(WSTRING::ConstructLiteral(u"abc"));
    // Three characters have four stops, one before each and one after the last; the last one
    // equals the text width.
    EXPECT_EQ(input_->CursorStops(), (std::vector<int32_t>{0, 10, 20, 30}));
    EXPECT_EQ(input_->GetTextWidth(), 30);
}

TEST_F(InputTextRenderTest, AnEmptyFieldDrawsItsTitleInTheEmptyColourAndTypedTextInTheValueColour) {
    // The two colours differ, so a sprite drawn with the wrong property is noticed.
    Set(*input_, ATOM_EL_EMPTYCOLOR, Int(0x001F));
    Set(*input_, ATOM_EL_VALUECOLOR, Int(0xF800));
    Set(*input_, INPUTTEXT::Properties().AtomNamed("TITLE"), ui_test::Wide(u"Town"));
    input_->UpdateFocusHighlight();
    EXPECT_EQ(Text(input_->GetDisplayText()), "Town");
    EXPECT_EQ(InkColour(input_->GetTextSprite()), 0x001F);

    input_->OnCharacter(u'x');
    // The highlight is updated again after the key, so the probe below looks at the typed text and
    // not at the title drawn before.
    input_->UpdateFocusHighlight();
    EXPECT_EQ(Text(input_->GetDisplayText()), "x");
    EXPECT_EQ(InkColour(input_->GetTextSprite()), 0xF800);
}

TEST_F(InputTextRenderTest, ANarrowTitleIsTranslatedAndAWideOneKept) {
    services_.AddTranslation("TXT_TOWN", u"Stadt");
    Set(*input_, INPUTTEXT::Properties().AtomNamed("TITLE"), Narrow("TXT_TOWN"));
    EXPECT_EQ(Text(input_->GetTitle()), "Stadt");
    // The wide text spells the same key that was just translated, so a lookup would answer "Stadt"
    // again. Reading the key back unchanged shows that wide texts are not looked up. It is set
    // through EMPTYTITLE, yet the same GetTitle returns it.
    Set(*input_, INPUTTEXT::Properties().AtomNamed("EMPTYTITLE"), ui_test::Wide(u"TXT_TOWN"));
    EXPECT_EQ(Text(input_->GetTitle()), "TXT_TOWN");
}

TEST_F(InputTextRenderTest, TheDefaultCursorIsTwoFramesThatBlinkWhileShown) {
    input_->UpdateFocusHighlight();
    LAYER_SPRITE* cursor = input_->GetCursorSprite();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetFrameCount(), 2);
    ASSERT_NE(cursor->GetImage(), nullptr);
    // The size is asserted, not just expected, because the next line takes the first animation by
    // index.
    ASSERT_EQ(cursor->GetImage()->animations.size(), 1u);
    const SPRITE_ANIMATION& blink = cursor->GetImage()->animations[0];
    EXPECT_EQ(std::string(blink.name.GetText()), "cursor");
    EXPECT_EQ(blink.speed, 10);
    for (const CSTRING& part : blink.texts) EXPECT_EQ(std::string(part.GetText()), "AB");
    EXPECT_TRUE(cursor->IsHidden()) << "not edited yet";

    input_->OnKeyboardTarget(true);
    EXPECT_FALSE(cursor->IsHidden());
    ASSERT_NE(cursor->GetAnimationState(), nullptr);
    const uint8_t before = cursor->GetFrameIndex();
    // The step of 11 is one more than the blink's speed of 10, enough to move on. With two frames,
    // a changed index must be the other frame.
    input_->Animate(11);
    EXPECT_NE(cursor->GetFrameIndex(), before);

    // The cursor hides as soon as the property is set; no further highlight update is needed.
    Set(*input_, INPUTTEXT::Properties().AtomNamed("CURSOR_VISIBLE"), Int(0));
    EXPECT_TRUE(cursor->IsHidden());
}

TEST_F(InputTextRenderTest, AnEditedInputWithoutAVisibleCursorDrawsNone) {
    // Here the cursor is switched off before editing starts, the reverse of the order in the blink
    // test. The sprite still exists after the updates and merely stays hidden.
    Set(*input_, INPUTTEXT::Properties().AtomNamed("CURSOR_VISIBLE"), Int(0));
    input_->OnKeyboardTarget(true);
    input_->UpdateFocusHighlight();
    input_->SyncGraphicNode();
    ASSERT_NE(input_->GetCursorSprite(), nullptr);
    EXPECT_TRUE(input_->GetCursorSprite()->IsHidden());
}

// A script may hold the element after its layer went: the cursor sprite
// goes with the layer's other sprites, not later against a freed layer.
TEST_F(InputTextRenderTest, AnInputHeldPastItsLayerReleasesItsCursorWithTheLayer) {
    input_->UpdateFocusHighlight();
    ASSERT_NE(input_->GetCursorSprite(), nullptr);
    ASSERT_NE(input_->GetCursorSprite()->GetLayer(), nullptr);
    // The test's own reference keeps the element alive when the layer lets go of it, so the cursor
    // can still be asked for afterwards. layer_ is then cleared so that nothing uses the released
    // layer, and the last step gives the reference back.
    input_->AddRef();
    layer_->Release();
    layer_ = nullptr;
    EXPECT_EQ(input_->GetCursorSprite(), nullptr);
    input_->Release();
}

TEST_F(RightToLeftInputTest, TouchPicksTheFirstStopNotBelowThePoint) {
    ASSERT_TRUE(input_->IsRightToLeft());
    // The stops are written directly, so the result depends on no font. Point 5 lies below stop 10
    // and gives index 1; point 10 falls on that stop and gives 1 too; point 25 lies beyond the
    // last stop and gives the last index, 2.
    input_->CursorStops() = {0, 10, 20};
    const struct {
        int32_t x;
        int32_t index;
    } cases[] = {{5, 1}, {10, 1}, {25, 2}};
    for (const auto& c : cases) {
        input_->MoveCursor(c.x, 0);
        EXPECT_EQ(input_->GetCursorIndex(), c.index) << c.x;
    }
    input_->l2r = 1;
    // The same point 10 gave 1 above, so the two directions resolve a point that falls exactly on
    // a stop differently.
    input_->MoveCursor(10, 0);
    EXPECT_EQ(input_->GetCursorIndex(), 2) << "L2R forces left to right";
}

// One row of an alignment table. The align and alignment fields use the same codes: 0 left, 1
// centre, 2 right.
struct ALIGNMENT_CASE {
    const char* what;
    uint32_t align;   // the ALIGN bits
    int32_t textWidth;
    uint8_t l2r;
    int32_t alignment;
};

void ExpectAlignments(INPUTTEXT& input, const std::vector<ALIGNMENT_CASE>& cases) {
    for (const ALIGNMENT_CASE& c : cases) {
        // The input is reused for every row, so the bits of the row before are cleared first;
        // otherwise 1 from a centred row could mix with 2 from a right-aligned one.
        input.ClearStateBits(COMMON::ALIGN_MASK);
        input.SetStateBits(c.align << COMMON::ALIGN_SHIFT);
        // The width is set directly, so no text of that size has to be laid out.
        input.SetTextWidthForCursor(c.textWidth);
        input.l2r = c.l2r;
        EXPECT_EQ(input.GetAlignment(), c.alignment) << c.what;
    }
}

// The field is 200 wide.
TEST_F(InputTextRenderTest, TextsAlignByTheirBitsAndWideOnesStartLeft) {
    // Only a text wider than the field loses its alignment: 200 in 200 still aligns right, while
    // 201 falls back to left, so that its beginning shows.
    ExpectAlignments(*input_, {
                                  {"left", 0, 50, 0, 0},
                                  {"centre", 1, 50, 0, 1},
                                  {"right", 2, 50, 0, 2},
                                  {"as wide as the field", 2, 200, 0, 2},
                                  {"wider than the field", 2, 201, 0, 0},
                              });
}

TEST_F(RightToLeftInputTest, RightToLeftTextsMirrorUnlessTheFieldFixesTheDirection) {
    // Mirroring swaps 0 and 2 and leaves 1 alone. A text too wide for the field ignores the bits
    // and starts at the side where reading begins: 2 from right to left, 0 once l2r is set.
    ExpectAlignments(*input_, {
                                  {"right becomes left", 2, 50, 0, 0},
                                  {"left becomes right", 0, 50, 0, 2},
                                  {"centre stays", 1, 50, 0, 1},
                                  {"L2R keeps right", 2, 50, 1, 2},
                                  {"wider than the field starts right", 0, 201, 0, 2},
                                  {"wider with L2R starts left", 2, 201, 1, 0},
                              });
}

}  // namespace
}  // namespace input_text_render_test
