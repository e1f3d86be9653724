/*
 * Tests the debug drawing over a picture: glyphs and text, the frame rate, the load bar, and the
 * counter and queued lines. Time comes from two injected sources, g_now for the clock and
 * g_userTime for the thread, so a test moves time by hand and can work out the expected figures.
 * The text pictures are prefilled with 0x1111, which is neither foreground nor background, so
 * untouched pixels can be told from drawn ones. Some state outlives a test, which is why the
 * set-up jumps the clock, resets the frame rate and clears the counter names.
 */
#include "graphics/core/performance_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/core/debug_font.h"
#include "graphics/core/dirty_grid.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/thread_time.h"
#include "tests/graphics/core/memory_surface.h"
#include "tests/support/test_config.h"

namespace overlay_test {

namespace {

using graphics_test::MEMORY_SURFACE;

// The injected clocks: milliseconds and the thread's user time. The clock
// only moves forward, across tests too, because the frame-rate and load-bar
// state live for the process.
uint64_t g_now = 1000000;
// Counted in units of 100 nanoseconds: 30000000 is 3 seconds.
uint64_t g_userTime = 0;
uint64_t Now() { return g_now; }
bool UserTime(uint64_t* time) {
    *time = g_userTime;
    return true;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 1000 seconds ahead, far beyond the five-second sampling interval, so a time kept from
        // the test before cannot hold back a sample.
        g_now += 1000000;
        SetKernelClockSource(&Now);
        platform::SetThreadUserTimeSource(&UserTime);
        ResetFrameRateClock();
        GetIdleStatistics().ClearNames();
    }
    void TearDown() override {
        GetIdleStatistics().ClearNames();
        platform::SetThreadUserTimeSource(nullptr);
        SetKernelClockSource(nullptr);
    }
};

// The 8 x 8 pixels a glyph draws, as text rows ('#' foreground).
std::vector<std::string> Glyph(char c, int32_t room = 8) {
    std::vector<uint16_t> cell(8 * 8, 0x1111);
    // The return value is the number of columns drawn, the smaller of the room and 8.
    EXPECT_EQ(DrawDebugChar(c, cell.data(), 8, room, 0xFFFF, 0x0000, true), std::min(room, 8));
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 8; ++y) {
        std::string row;
        // A space stands for a pixel the glyph did not write.
        for (int32_t x = 0; x < 8; ++x) row += cell[y * 8 + x] == 0xFFFF ? '#' : cell[y * 8 + x] == 0 ? '.' : ' ';
        rows.push_back(row);
    }
    return rows;
}

// Whether any foreground pixel lies in the rows [top, top + 8) from column x.
bool InkAt(const std::vector<uint16_t>& picture, int32_t width, int32_t x, int32_t top) {
    for (int32_t y = top; y < top + 8; ++y) {
        // Stops at the right edge, so the search does not run on into the next row.
        for (int32_t c = x; c < x + 8 && c < width; ++c) {
            if (picture[y * width + c] == 0xFFFF) return true;
        }
    }
    return false;
}

TEST_F(OverlayTest, GlyphsFollowTheCharacterMapAndTheRoom) {
    EXPECT_NE(Glyph('x'), Glyph('X'));
    // This character has no glyph of its own and is drawn as a blank.
    EXPECT_EQ(Glyph('{'), Glyph(' '));
    EXPECT_EQ(Glyph(' '), std::vector<std::string>(8, "........"));
    EXPECT_NE(Glyph('A'), Glyph(' '));
    EXPECT_NE(Glyph('@'), Glyph('['));
    EXPECT_NE(Glyph('0'), Glyph('8'));
    // Room 5: only the 5 leftmost columns are written.
    const std::vector<std::string> full = Glyph('M');
    const std::vector<std::string> cut = Glyph('M', 5);
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(cut[y].substr(0, 5), full[y].substr(0, 5));
        EXPECT_EQ(cut[y].substr(5), "   ");
    }
    std::vector<uint16_t> cell(64, 0x1111);
    EXPECT_EQ(DrawDebugChar('M', cell.data(), 8, 0, 0xFFFF, 0, true), 0);
    EXPECT_EQ(cell, std::vector<uint16_t>(64, 0x1111));
    // Transparent drawing leaves the background.
    DrawDebugChar('M', cell.data(), 8, 8, 0xFFFF, 0, false);
    // The cell was still untouched before this call, as room 0 wrote nothing. An opaque call would
    // have put the background 0 here.
    EXPECT_EQ(cell[0], 0x1111);
}

TEST_F(OverlayTest, TextStopsWhenAGlyphFillsTheRoom) {
    std::vector<uint16_t> row(8 * 40, 0x1111);
    DrawDebugText("ABCDE", row.data(), 40, 20, 0xFFFF, 0, true);
    // Two whole glyphs and four columns of the third; nothing after.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 20; x < 40; ++x) ASSERT_EQ(row[y * 40 + x], 0x1111) << x;
    }
    // 8 + 8 + 4 = 20, so column 19 is the last one written.
    EXPECT_NE(row[0 * 40 + 19], 0x1111);
}

TEST_F(OverlayTest, TheFrameRateCountsTheLastSecondOfFrames) {
    test_support::TEST_CONFIG config;
    MEMORY_SURFACE surface(480, 272);
    EXPECT_EQ(surface.FramesPerSecond(), 0.0f) << "the first call only starts the clock";
    // Ten intervals of 40 ms give 1000 / 40 = 25 frames per second.
    for (int32_t i = 0; i < 10; ++i) {
        g_now += 40;
        surface.FramesPerSecond();
    }
    EXPECT_FLOAT_EQ(surface.FramesPerSecond(), 25.0f) << "no interval: the same intervals";
    // 120 frames take 4.8 seconds, well past the one-second window, so old intervals have to drop
    // out along the way.
    for (int32_t i = 0; i < 120; ++i) {
        g_now += 40;
        surface.FramesPerSecond();
    }
    g_now += 40;
    EXPECT_FLOAT_EQ(surface.FramesPerSecond(), 25.0f);
    g_now += 1040;
    // A single interval longer than the window pushes out the others, so the rate comes from it
    // alone.
    EXPECT_FLOAT_EQ(surface.FramesPerSecond(), 1000.0f / 1040.0f);
}

TEST_F(OverlayTest, TheLoadMeterSamplesAtMostEveryFiveSeconds) {
    LOAD_BAR_STATE state;
    g_userTime = 0;
    // Sets the starting point for the next sample; its result is not checked.
    CpuShareMeter(&state, 100);
    g_now += 6000;
    g_userTime += 30000000;  // 3 of the 6 seconds in user mode
    EXPECT_EQ(CpuShareMeter(&state, 100), 50);
    g_now += 4000;
    g_userTime += 40000000;
    // Four seconds since the last sample is below five, so the old 50 is returned although user
    // time has moved on.
    EXPECT_EQ(CpuShareMeter(&state, 100), 50) << "too early for a new sample";
    g_now += 2000;
    // Measured from the last real sample: 4 + 2 = 6 seconds have passed, 4 of them in user mode,
    // and 66.7 is cut to 66.
    EXPECT_EQ(CpuShareMeter(&state, 100), 66) << "4 of 6 seconds";
}

TEST_F(OverlayTest, AnIdleThreadDrawsAnAllRedBarAboveABlueBand) {
    MEMORY_SURFACE surface(40, 10);
    surface.DrawLoadBar();
    g_now += 6000;  // a sample with no user time since the last one
    surface.DrawLoadBar();
    const uint16_t* pixels = surface.GetBuffer();
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(pixels[y * 40 + x], y < 3 ? 0xF800 : 0x001F) << x << "," << y;
    }
    EXPECT_EQ(pixels[6 * 40], 0) << "row 6 is left alone";

    g_now += 6000;
    g_userTime += 30000000;
    surface.DrawLoadBar();
    // Three of six seconds in user mode fill half of the 40 columns: 0 to 19 are green, and red
    // starts at 20.
    EXPECT_EQ(pixels[19], 0x07E0);
    EXPECT_EQ(pixels[20], 0xF800);
}

TEST_F(OverlayTest, TheCounterLinesAndTheFrameRateFollowTheSwitch) {
    test_support::TEST_CONFIG config;
    config.Set("debug", "show_performance", "1");
    IDLE_STATISTICS& counters = GetIdleStatistics();
    counters.names[2] = "first";
    counters.milliseconds[2] = 12;
    // The slots in between have no name and take no line, so slot 5 lands on the second line.
    counters.names[5] = "second";
    counters.milliseconds[5] = 7;
    for (bool gdi : {false, true}) {
        // Drawing clears the names, so the second pass must set them again.
        counters.names[2] = "first";
        counters.names[5] = "second";
        MEMORY_SURFACE surface(480, 272);
        ASSERT_TRUE(surface.GetOverlaySwitches().showPerformance);
        DIRTY_GRID grid;
        grid.Resize(480, 272);
        std::vector<uint16_t> picture(480 * 272, 0x1111);
        surface.DrawOverlay(OVERLAY_PICTURE{picture.data(), 480, 272, 480}, &grid, gdi);
        EXPECT_EQ(grid.maskA[31], 0xFFFFFFFFu);
        EXPECT_TRUE(InkAt(picture, 480, 0, 10)) << "first line at row 10";
        EXPECT_TRUE(InkAt(picture, 480, 0, 20)) << "second line at row 20";
        EXPECT_EQ(picture[10 * 480 + 0], 0) << "opaque black background";
        EXPECT_FALSE(InkAt(picture, 480, 0, 30));
        EXPECT_EQ(counters.names[2], nullptr);
        EXPECT_EQ(counters.names[5], nullptr);
        EXPECT_EQ(counters.milliseconds[2], 12) << "the values stay";
        // The frame rate: GX at row 2, GDI at row 22, both from column 2.
        const int32_t rateRow = gdi ? 22 : 2;
        EXPECT_TRUE(InkAt(picture, 480, 2, rateRow));
        if (!gdi) {
            EXPECT_EQ(picture[2 * 480 + 1], 0x1111);
            // Row 22 also crosses the second counter line at the left, so the check that no GDI
            // line was drawn looks at column 200.
            EXPECT_EQ(picture[22 * 480 + 200], 0x1111);
        } else {
            EXPECT_FALSE(InkAt(picture, 480, 2, 2)) << "nothing at the GX line's place";
        }
    }

    // Without the switch nothing but queued texts is drawn.
    config.Set("debug", "show_performance", "0");
    // With the switch off, this name is neither drawn nor cleared.
    counters.names[0] = "idle";
    MEMORY_SURFACE quiet(480, 272);
    DIRTY_GRID grid;
    grid.Resize(480, 272);
    std::vector<uint16_t> picture(480 * 272, 0x1111);
    quiet.DrawOverlay(OVERLAY_PICTURE{picture.data(), 480, 272, 480}, &grid, false);
    EXPECT_EQ(picture, std::vector<uint16_t>(480 * 272, 0x1111));
    EXPECT_EQ(grid.maskA[0], 0u);
    EXPECT_NE(counters.names[0], nullptr);
}

TEST_F(OverlayTest, QueuedTextsAreClampedIntoThePictureAndThenDropped) {
    test_support::TEST_CONFIG config;
    MEMORY_SURFACE surface(480, 272);
    ASSERT_TRUE(surface.QueueOverlayText(1000, 300, "abc"));
    std::vector<uint16_t> picture(480 * 272, 0x1111);
    // No dirty grid is passed here; the text is drawn all the same.
    surface.DrawOverlay(OVERLAY_PICTURE{picture.data(), 480, 272, 480}, nullptr, false);
    EXPECT_EQ(surface.GetOverlayTextCount(), 0);
    // Drawn at x = 480 - 24 = 456, y = 264.
    EXPECT_EQ(picture[264 * 480 + 455], 0x1111);
    EXPECT_EQ(picture[264 * 480 + 456], 0) << "opaque glyph background";
    EXPECT_TRUE(InkAt(picture, 480, 456, 264));
    // Drawing has emptied the queue, so it takes MAX_TEXTS entries again, and one more is refused
    // with false.
    for (int32_t i = 0; i < PERFORMANCE_OVERLAY::MAX_TEXTS; ++i) ASSERT_TRUE(surface.QueueOverlayText(0, 0, "x"));
    EXPECT_FALSE(surface.QueueOverlayText(0, 0, "x"));
}

}  // namespace

}  // namespace overlay_test
