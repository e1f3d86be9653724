// Text elements drawn in DejaVu Sans at 20 pixels into their layer's
// sprites, and the layer drawn onto a frame buffer of the test: where the
// glyphs land, the background rectangle and the disabled look.
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/support/dejavu_canvas.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/text/text_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace text_pixels_test {
namespace {

using ui_test::Int;
using ui_test::Narrow;
using ui_test::Set;

// Renders text elements with a real font and checks where their pixels land on a small 16-bit
// screen. AddText sets up an element in the layer, Draw renders, places and paints it, and BoxOf
// reduces the screen to the bounding box of the pixels a predicate accepts. Sprites and screen
// pixels are meaningful only after Draw, so properties are set before it and set again before
// another Draw.
constexpr int32_t SCREEN_W = 320;
constexpr int32_t SCREEN_H = 120;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t BLUE = 0x001F;

// The box of the pixels a test picks, {left, top, right, bottom} exclusive;
// all 0 when none.
struct BOX {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Tells a box without pixels from real coordinates, since 0 is a valid column and row.
    bool empty = true;

    void Add(int32_t x, int32_t y) {
        // The first pixel replaces the zeros; taking the minimum with them would pin left and top
        // to 0. Adding (12, 15) and then (10, 20) gives {10, 15, 13, 21}.
        if (empty) {
            *this = BOX{x, y, x + 1, y + 1, false};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

// The pixel has 5 bits of red, 6 of green and 5 of blue from the top down, so RED gives 31 here
// and 0 from the other two.
int32_t Red(uint16_t pixel) { return pixel >> 11; }
int32_t Green(uint16_t pixel) { return (pixel >> 5) & 63; }
int32_t Blue(uint16_t pixel) { return pixel & 31; }

class TextPixelsTest : public ui_test::DEJAVU_CANVAS_TEST {
protected:
    TextPixelsTest() : DEJAVU_CANVAS_TEST(SCREEN_W, SCREEN_H) {}
    // A text element of 20 pixels in the colour, declared w x h at (x, y).
    TEXT* AddText(const char16_t* text, uint16_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* element = new TEXT(layer_);
        layer_->AddChild(element);
        Set(*element, ATOM_EL_FONTSIZE, Int(20));
        element->SetColor(colour);
        element->SetPosition(x, y);
        element->w = int16_t(w);
        element->h = int16_t(h);
        element->SetText(WSTRING::ConstructCopy(text));
        return element;
    }
    // Renders and places the element, then draws the layer on black.
    void Draw(TEXT& element) {
        // The text is rendered first, so that the sync places the sprite of the current text and
        // properties.
        element.RebuildText();
        element.SyncGraphicNode();
        canvas_->Draw(BLACK);
    }
    template <typename PICK>
    BOX BoxOf(PICK pick) const {
        BOX box;
        for (int32_t y = 0; y < SCREEN_H; ++y) {
            for (int32_t x = 0; x < SCREEN_W; ++x) {
                // The predicate gets the raw 16-bit pixel, so a test can pick by exact colour or
                // by channel.
                if (pick(At(x, y))) box.Add(x, y);
            }
        }
        return box;
    }

};

TEST_F(TextPixelsTest, GlyphsLandInsideTheElementsBoxByItsAlignment) {
    TEXT* text = AddText(u"Hello", RED, 10, 10, 200, 40);
    int32_t rightmost[2] = {0, 0};
    const char* aligns[2] = {"left", "right"};
    for (int i = 0; i < 2; ++i) {
        Set(*text, ATOM_EL_ALIGN, Narrow(aligns[i]));
        Draw(*text);
        const BOX drawn = BoxOf([](uint16_t p) { return p != BLACK; });
        ASSERT_FALSE(drawn.empty) << aligns[i];
        EXPECT_GE(drawn.left, 10) << aligns[i];
        EXPECT_GE(drawn.top, 10) << aligns[i];
        // The box ends at 10 + 200 and 10 + 40. Both edges are exclusive, so equality is still
        // inside.
        EXPECT_LE(drawn.right, 210) << aligns[i];
        EXPECT_LE(drawn.bottom, 50) << aligns[i];
        // Nothing but shades of red.
        const BOX other = BoxOf([](uint16_t p) { return Green(p) != 0 || Blue(p) != 0; });
        EXPECT_TRUE(other.empty) << aligns[i];
        // Blended edges are darker reds; at least one pixel must be fully covered and show the
        // exact colour.
        EXPECT_FALSE(BoxOf([](uint16_t p) { return p == RED; }).empty) << aligns[i];
        rightmost[i] = drawn.right;
    }
    // The right-aligned word must move by more than half of the 200 pixel box, which a short word
    // at this size leaves free.
    EXPECT_GT(rightmost[1], rightmost[0] + 100);
}

TEST_F(TextPixelsTest, TheBackgroundCoversTheTextAndBothPaddings) {
    TEXT* text = AddText(u"Hello", RED, 20, 30, -1, -1);
    // The two paddings differ, so swapping them would show in the left edge below.
    Set(*text, ATOM_TX_PADDINGLEFT, Int(5));
    Set(*text, ATOM_TX_PADDINGRIGHT, Int(7));
    Set(*text, ATOM_EL_COLOR3, Int(BLUE));
    Set(*text, ATOM_TX_USECOLOR3ASBACKGROUND, Int(1));
    Draw(*text);
    const LAYER_SPRITE* glyphs = text->GetTextSprite();
    ASSERT_NE(glyphs, nullptr);
    ASSERT_NE(text->GetBackgroundSprite(), nullptr);
    // On a black screen this box takes in background and glyphs alike; its size is the
    // background's as long as no glyph sticks out.
    const BOX background = BoxOf([](uint16_t p) { return p != BLACK; });
    ASSERT_FALSE(background.empty);
    EXPECT_EQ(background.left, glyphs->GetX() - 5);
    EXPECT_EQ(background.top, glyphs->GetY());
    // Both paddings widen the rectangle, 12 pixels in all, while the height stays that of the
    // glyph sprite.
    EXPECT_EQ(background.right - background.left, 5 + 7 + glyphs->GetDrawnWidth());
    EXPECT_EQ(background.bottom - background.top, glyphs->GetDrawnHeight());
    // The corner lies in the left padding, where no glyph covers the background.
    EXPECT_EQ(At(background.left, background.top), BLUE);
    EXPECT_FALSE(BoxOf([](uint16_t p) { return p == RED; }).empty);
}

TEST_F(TextPixelsTest, ADisabledTextWithReplaceShowsOnlyTheDisabledColour) {
    TEXT* text = AddText(u"Hello", RED, 10, 10, -1, -1);
    Set(*text, ATOM_EL_DISABLEDCOLOR, Int(GREEN));
    Set(*text, ATOM_EL_DISABLED_COLOR_EFFECT, Narrow("replace"));
    text->Disable();
    Draw(*text);
    KVBITMAP* bitmap = text->GetTextSprite() != nullptr ? text->GetTextSprite()->GetBitmap() : nullptr;
    ASSERT_NE(bitmap, nullptr);
    // The planes are read pixel by pixel below, so the bitmap has to be unpacked first.
    if (bitmap->IsCompressed()) bitmap->Decompress();
    const int32_t pitch = bitmap->GetPitch() > 0 ? bitmap->GetPitch() : bitmap->GetWidth();
    int32_t glyphPixels = 0;
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
        for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
            const size_t at = size_t(y) * pitch + x;
            // A pixel with alpha 0 does not show, so its stored colour does not matter.
            if (bitmap->GetAlphaPlane()[at] == 0) continue;
            ++glyphPixels;
            // The exact colour is expected even on soft edges, because their shading is in the
            // alpha plane and not in the colour.
            ASSERT_EQ(bitmap->GetColorPlane()[at], GREEN) << x << "," << y;
        }
    }
    // Keeps the loop from passing on a bitmap that is entirely transparent.
    EXPECT_GT(glyphPixels, 50);
    // On the screen: shades of the disabled colour only.
    EXPECT_TRUE(BoxOf([](uint16_t p) { return Red(p) != 0 || Blue(p) != 0; }).empty);
    EXPECT_FALSE(BoxOf([](uint16_t p) { return p == GREEN; }).empty);
}

}  // namespace
}  // namespace text_pixels_test
