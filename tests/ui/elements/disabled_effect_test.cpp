// The disabled-effect words of DISABLED_COLOR_EFFECT.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/elements/element_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/disabled_effect.h"

#include <gtest/gtest.h>

namespace disabled_effect_test {
namespace {

// The low bits hold one filter: overlay is 1, replace 2 and greyscale 3. decrease_opacity adds
// 0x80 on top, so greyscale with it gives 0x83. Filters do not add up: "overlay replace" gives the
// later word's 2, not 3.
TEST(DisabledColorEffect, WordsBuildTheEffectByte) {
    struct CASE {
        const char* text;
        uint8_t effect;
    };
    const CASE cases[] = {
        {"greyscale, decrease_opacity", 0x83},
        {"none", 0},
        {"overlay replace", 2},
        {"decrease_opacity,overlay", 0x81},
        {"  , overlay ,, ", 1},
        {"none, overlay", 1},
        {"sparkle", 0},
        {"", 0},
    };
    for (const CASE& c : cases) {
        VARIANT value;
        value.SetString(c.text);
        EXPECT_EQ(ParseDisabledColorEffect(value), c.effect) << c.text;
        value.Clear();
    }
}

// A list is read item by item and items that are not text are passed over: replace gives 2, the 7
// nothing, decrease_opacity 0x80, together 0x82. A plain number is not taken as a ready effect
// byte, so 0x83 gives 0.
TEST(DisabledColorEffect, ListsGiveTheirTextItemsAndOtherValuesZero) {
    VARIANT_ARRAY items;
    items.AddEmpty()->SetString("replace");
    items.AddEmpty()->SetInt(7);
    items.AddEmpty()->SetString("decrease_opacity");
    VARIANT list = ui_test::List(items);
    EXPECT_EQ(ParseDisabledColorEffect(list), 0x82);
    list.Clear();

    VARIANT number;
    number.SetInt(0x83);
    EXPECT_EQ(ParseDisabledColorEffect(number), 0);
    VARIANT nil;
    EXPECT_EQ(ParseDisabledColorEffect(nil), 0);
}

// The disabled look of an image: its one pixel and the alpha level after
// the look is applied to a disabled element.
TEST(DisabledLook, TheEffectFiltersThePixelsAndLowersTheOpacity) {
    struct CASE {
        const char* name;
        uint8_t effect;
        bool hasDisabledColor;
        uint16_t disabledColor;
        uint16_t elementColor;
        uint16_t pixel;
        uint16_t expected;
        uint8_t alpha;
    };
    // Pixels are RGB565. Grey made from white is 0xFFDF because green ends up as 62 of 63. Overlay
    // keeps the hue and scales it: the red field 31 becomes 30 over white and 7 over black, so
    // black areas stay visible. The 0x80 bit lowers the alpha level from 32 to 8, a quarter, and
    // leaves the pixels alone.
    const CASE cases[] = {
        {"greyscale of white", 3, false, 0, 0, 0xFFFF, 0xFFDF, 32},
        {"greyscale, decreased", 0x83, false, 0, 0, 0xFFFF, 0xFFDF, 8},
        {"none keeps the pixels", 0, false, 0, 0, 0x1234, 0x1234, 32},
        {"decrease_opacity alone", 0x80, false, 0, 0, 0x1234, 0x1234, 8},
        {"replace with the disabled colour", 2, true, 0xF800, 0x07E0, 0x1234, 0xF800, 32},
        {"replace without one takes COLOR", 2, false, 0, 0x07E0, 0x1234, 0x07E0, 32},
        {"overlay scales the colour by the pixel's luminance", 1, true, 0xF800, 0, 0xFFFF, 0xF000, 32},
        {"overlay lifts darker pixels", 1, true, 0xF800, 0, 0x0000, 0x3800, 32},
    };
    KVUI_LAYER* layer = element_test::MakeLayer(100, 100);
    for (const CASE& c : cases) {
        COMMON* element = element_test::AddElement(*layer);
        element->disabledEffect = c.effect;
        element->disabledColorSet = c.hasDisabledColor ? 1 : 0;
        element->disabledColor = c.disabledColor;
        element->color = c.elementColor;
        element->SetStateBits(COMMON::OWN_COLOR);
        // The colours and the effect are in place before this, and the sprite is built after it,
        // because the look applies to a disabled element.
        element->Disable();
        LAYER_SPRITE sprite(true);
        auto* bitmap = new KVBITMAP();
        bitmap->CreateFilled(2, 1, c.pixel, 32);
        sprite.SetBitmap(bitmap, false, true);
        BuildElementBitmapNode(*element, sprite);
        // Read through the sprite and not through the local pointer, so the check holds whether
        // the filter works in place or puts another bitmap there. The image has one colour, so its
        // first pixel is enough.
        EXPECT_EQ(sprite.GetBitmap()->GetColorPlane()[0], c.expected) << c.name;
        EXPECT_EQ(sprite.GetAlpha(), c.alpha) << c.name;
        // The translucent flag has to follow the alpha level: set at 8, clear at 32, whatever the
        // filter did to the pixels.
        EXPECT_EQ((sprite.GetFlags() & LAYER_SPRITE::FLAG_TRANSLUCENT) != 0, c.alpha != 32) << c.name;
    }
    layer->Release();
}

}  // namespace
}  // namespace disabled_effect_test
