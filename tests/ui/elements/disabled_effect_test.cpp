// The disabled-effect words of DISABLED_COLOR_EFFECT.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/disabled_effect.h"

#include <gtest/gtest.h>

namespace disabled_effect_test {
namespace {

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

TEST(DisabledColorEffect, ListsGiveTheirTextItemsAndOtherValuesZero) {
    VARIANT_ARRAY items;
    items.AddEmpty()->SetString("replace");
    items.AddEmpty()->SetInt(7);
    items.AddEmpty()->SetString("decrease_opacity");
    VARIANT list;
    list.Reset(VT_LIST);
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    EXPECT_EQ(ParseDisabledColorEffect(list), 0x82);
    list.Clear();

    VARIANT number;
    number.SetInt(0x83);
    EXPECT_EQ(ParseDisabledColorEffect(number), 0);
    VARIANT nil;
    EXPECT_EQ(ParseDisabledColorEffect(nil), 0);
}

}  // namespace
}  // namespace disabled_effect_test
