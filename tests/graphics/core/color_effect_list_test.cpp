/*
 * Fills a colour effect list from INI text and checks what it holds. The text is parsed into a
 * store, LoadEffects picks sections by a name prefix, and the getters show the outcome. Tilt comes
 * from a key ahead of the sections, while colours, points and intensities come from the picked
 * sections.
 */
#include "graphics/core/color_effect_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "config/ini_store.h"

namespace color_effect_list_test {

namespace {

TEST(ColorEffectList, EffectsComeFromTheSectionsOfThePrefix) {
    INI_STORE store;
    // The first section repeats the key p, and both lines must arrive as separate points.
    store.SetRepeatMode(true);
    store.Parse(
        "tilt=50\n"
        "[fx1]\n"
        "color=10, 20, 30\n"
        "alpha=16\n"
        "p=1, 2, 3\n"
        "p=-4, 5\n"
        "intensity_angle_offset=90\n"
        "intensity_base=75\n"
        "[glow_fx]\n"
        "color=1, 1, 1\n"
        "[fx_glow]\n"
        "name=\"glow\"\n");
    COLOR_EFFECT_LIST list;
    EXPECT_EQ(list.GetTilt(), 0);
    list.LoadEffects(store, "fx");
    // The percentage turns into 16.16 fixed point: 50 * 65536 / 100 = 0x8000.
    EXPECT_EQ(list.GetTilt(), 0x8000);
    // fx1 and fx_glow begin with the prefix; glow_fx merely ends with it and is left out.
    ASSERT_EQ(list.GetEffects().size(), 2u);
    const COLOR_EFFECT& first = list.GetEffects().front();
    EXPECT_EQ(first.colour[0], 10);
    EXPECT_EQ(first.colour[2], 30);
    EXPECT_EQ(first.alpha, 16);
    ASSERT_EQ(first.points.size(), 2u);
    // Coordinates are scaled by 256, so -4 becomes -1024, and the third coordinate missing from
    // the second p line reads as 0.
    EXPECT_EQ(first.points[0].x, 256);
    EXPECT_EQ(first.points[0].y, 512);
    EXPECT_EQ(first.points[0].z, 768);
    EXPECT_EQ(first.points[1].x, -1024);
    EXPECT_EQ(first.points[1].z, 0);
    EXPECT_EQ(first.intensityAngleOffset, 90);
    EXPECT_EQ(first.intensityBase, 75);
    // A section without effect keys takes the defaults.
    const COLOR_EFFECT& second = list.GetEffects().back();
    EXPECT_EQ(second.colour[0], 0);
    EXPECT_EQ(second.alpha, 32);
    EXPECT_EQ(second.intensityBase, 255);
    EXPECT_TRUE(second.points.empty());
}

TEST(ColorEffectList, ASecondLoadReplacesTheFirst) {
    INI_STORE first;
    first.Parse("[fx1]\nalpha=1\n[fx2]\nalpha=2\n");
    INI_STORE second;
    second.Parse("[fxa]\nalpha=5\n[other]\n");
    COLOR_EFFECT_LIST list;
    list.LoadEffects(first, "fx");
    EXPECT_EQ(list.GetEffects().size(), 2u);
    list.LoadEffects(second, "fx");
    // Were the effects of the earlier load kept, there would be three here.
    ASSERT_EQ(list.GetEffects().size(), 1u);
    EXPECT_EQ(list.GetEffects().front().alpha, 5);
    EXPECT_EQ(list.GetTilt(), 0x10000);  // no "tilt": 100
    list.SetTilt(0x4000);
    EXPECT_EQ(list.GetTilt(), 0x4000);
    list.ClearEffects();
    EXPECT_TRUE(list.GetEffects().empty());
}

}  // namespace

}  // namespace color_effect_list_test
