/*
 * Sets configuration keys and checks the display settings read from them. The overlay, GX and
 * DirectDraw readers look at the configuration on each call, so a test can change a key and call
 * again, while the 15-bit switch keeps its first answer. The Apply functions change a description
 * in place, and a field whose key is absent keeps the value it came with.
 */
#include "graphics/core/display_settings.h"

#include <gtest/gtest.h>

#include "tests/support/test_config.h"

namespace {

TEST(DisplaySettingsTest, ForcingFifteenBitsIsReadOncePerProcess) {
    test_support::TEST_CONFIG config;
    config.Set("rawdisplay", "force_15_bpp", "1");
    // An earlier call in the same process may already have fixed the answer, so the test compares
    // with whatever comes back here instead of expecting true.
    const bool first = IsForce15BppOn();
    // Set to the opposite of the first answer, so a fresh read would be noticed in either case.
    config.Set("rawdisplay", "force_15_bpp", first ? "0" : "1");
    EXPECT_EQ(IsForce15BppOn(), first);
}

TEST(DisplaySettingsTest, OverlaySwitchesHaveTheirDefaults) {
    {
        // No keys are set in this scope, so the reader has to fall back on its defaults.
        test_support::TEST_CONFIG config;
        const OVERLAY_SWITCHES off = ReadOverlaySwitches();
        EXPECT_FALSE(off.showPerformance);
        EXPECT_FALSE(off.showFpsHistory);
        EXPECT_FALSE(off.showPerformanceMemory);
        EXPECT_EQ(off.showPerformanceTarget, 0);
    }
    test_support::TEST_CONFIG config;
    config.Set("debug", "show_performance", "1");
    config.Set("debug", "show_fpshist", "1");
    config.Set("debug", "show_performance_memory", "1");
    config.Set("debug", "show_performance_target", "25");
    const OVERLAY_SWITCHES on = ReadOverlaySwitches();
    EXPECT_TRUE(on.showPerformance);
    EXPECT_TRUE(on.showFpsHistory);
    EXPECT_TRUE(on.showPerformanceMemory);
    EXPECT_EQ(on.showPerformanceTarget, 25);
}

TEST(DisplaySettingsTest, AbsentDisplayKeysKeepTheReportedValues) {
    test_support::TEST_CONFIG config;
    GX_DISPLAY_DESCRIPTION reported{16, 2, 480, 240, 320, 0x8, 0x1000};
    GX_DISPLAY_DESCRIPTION kept = reported;
    ApplyGxOverrides(&kept, true);
    EXPECT_EQ(kept.yPitch, 480);
    EXPECT_EQ(kept.buffer, 0x1000u);
    config.Set("gx", "y_pitch", "-480");
    config.Set("gx", "width", "320");
    config.Set("gx", "buffer", "8192");
    GX_DISPLAY_DESCRIPTION changed = reported;
    // The false flag means detection was not disabled, so the configured buffer address is ignored
    // although the pitch and width are taken.
    ApplyGxOverrides(&changed, false);
    EXPECT_EQ(changed.yPitch, -480) << "used unchecked";
    EXPECT_EQ(changed.width, 320u);
    EXPECT_EQ(changed.buffer, 0x1000u) << "the address only with detection disabled";
    ApplyGxOverrides(&changed, true);
    EXPECT_EQ(changed.buffer, 8192u);
    // Addresses are pointer-sized, found or configured.
    GX_DISPLAY_DESCRIPTION high = reported;
    // The value needs more than 32 bits, so passing it through a 32-bit integer would change it.
    high.buffer = static_cast<uintptr_t>(0x7F1234567890ull);
    // Without this the 8192 set earlier would replace the high address, because the next call
    // allows a configured buffer.
    config.Remove("gx", "buffer");
    ApplyGxOverrides(&high, true);
    EXPECT_EQ(high.buffer, static_cast<uintptr_t>(0x7F1234567890ull));
    // The address is also accepted in hexadecimal with a 0x prefix.
    config.Set("gx", "buffer", "0x7f0000001000");
    ApplyGxOverrides(&high, true);
    EXPECT_EQ(high.buffer, static_cast<uintptr_t>(0x7F0000001000ull));
    EXPECT_EQ(ReadGxFullscreen(), 1);
    const RAW_DISPLAY_SWITCHES raw = ReadRawDisplaySwitches();
    EXPECT_FALSE(raw.forceUsingDll);
    EXPECT_EQ(raw.offsetX, 0u);
}

TEST(DisplaySettingsTest, DirectDrawPitchKeysFollowTheBitsPerPixel) {
    test_support::TEST_CONFIG config;
    config.Set("directdraw", "pitch_x_16", "-2");
    config.Set("directdraw", "pitch_y_16", "960");
    config.Set("directdraw", "pitch_x_32", "4");
    config.Set("directdraw", "pitch_y_32", "1920");
    DIRECTDRAW_DESCRIPTION sixteen{16, 480, 272, 0, 1000};
    ApplyDirectDrawSettings(&sixteen);
    EXPECT_EQ(sixteen.xPitch, -2);
    EXPECT_EQ(sixteen.yPitch, 960);

    config.Set("directdraw", "bpp", "32");
    // The description says 16 bits, but the bpp key is applied before the pitch keys are chosen,
    // so the _32 pair is used.
    DIRECTDRAW_DESCRIPTION wide{16, 480, 272, 0, 1000};
    ApplyDirectDrawSettings(&wide);
    EXPECT_EQ(wide.bitsPerPixel, 32);
    EXPECT_EQ(wide.xPitch, 4);
    EXPECT_EQ(wide.yPitch, 1920);

    config.Remove("directdraw", "pitch_x_32");
    config.Remove("directdraw", "pitch_y_32");
    // With the _32 keys gone the lookup falls back to the key without a suffix. There is no such
    // key for y, so the y pitch stays at the 1000 passed in.
    config.Set("directdraw", "pitch_x", "8");
    DIRECTDRAW_DESCRIPTION defaults{32, 480, 272, 0, 1000};
    ApplyDirectDrawSettings(&defaults);
    EXPECT_EQ(defaults.xPitch, 8) << "\"pitch_x\" is the default";
    EXPECT_EQ(defaults.yPitch, 1000) << "the primary surface's pitch is the last default";
}

}  // namespace
