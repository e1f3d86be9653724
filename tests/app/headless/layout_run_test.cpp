// The layout containers reached by the program: a skin whose UI file holds
// a GRID and an HBOX of sprites is run headless and its screenshot read.
// The sprites give no place of their own inside the containers, so each
// shows where its container put it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace layout_run_test {
namespace {

using headless_run::SCREEN_H;
using headless_run::SCREEN_W;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::FixturePath;
using testing_support::ReadFile;

using RGB = std::array<uint8_t, 3>;
const RGB RED{255, 0, 0};
const RGB BLUE{0, 0, 255};

struct BLOCK {
    const char* what;
    int32_t x, y, w, h;
    RGB colour;
};

// The grid (800 x 100 at y 40, one row of four children) gives each child
// a cell of 200; the sprites, anchored to the top left of their cells, are
// red 40 x 30 and blue 60 x 20. The box (400 x 60 at (100, 200), centred)
// lines its three sprites up one after another, 140 wide in all, from
// x 100 + (400 - 140) / 2; they share one baseline: the blue one, 10
// shorter, sits 10 lower, and the line is centred in the box's height.
const std::vector<BLOCK> kBlocks = {
    {"grid cell 0", 0, 40, 40, 30, RED},     {"grid cell 1", 200, 40, 60, 20, BLUE},
    {"grid cell 2", 400, 40, 40, 30, RED},   {"grid cell 3", 600, 40, 60, 20, BLUE},
    {"box child 0", 230, 215, 40, 30, RED},  {"box child 1", 270, 225, 60, 20, BLUE},
    {"box child 2", 330, 215, 40, 30, RED},
};

TEST(LayoutRunTest, TheGridAndTheBoxOfTheSkinsUiFilePlaceTheirChildren) {
    UI_DEVICE device(ReadFile(FixturePath("ui/layout/mergebox.ui")));
    device.AddThemeFile("red.bmp", ReadFile(FixturePath("ui/layout/red.bmp")));
    device.AddThemeFile("blue.bmp", ReadFile(FixturePath("ui/layout/blue.bmp")));
    const SCREENSHOT shot = device.Run("layout");
    ASSERT_TRUE(shot.Whole());
    int32_t expectedRed = 0;
    int32_t expectedBlue = 0;
    for (const BLOCK& block : kBlocks) {
        SCOPED_TRACE(block.what);
        int32_t wrong = 0;
        for (int32_t y = block.y; y < block.y + block.h; ++y) {
            for (int32_t x = block.x; x < block.x + block.w; ++x) {
                wrong += shot.Pixel(uint32_t(x), uint32_t(y)) != block.colour;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels of another colour in the block";
        (block.colour == RED ? expectedRed : expectedBlue) += block.w * block.h;
    }
    // Nothing red or blue outside the blocks.
    int32_t red = 0;
    int32_t blue = 0;
    for (uint32_t y = 0; y < SCREEN_H; ++y) {
        for (uint32_t x = 0; x < SCREEN_W; ++x) {
            red += shot.Pixel(x, y) == RED;
            blue += shot.Pixel(x, y) == BLUE;
        }
    }
    EXPECT_EQ(red, expectedRed);
    EXPECT_EQ(blue, expectedBlue);
}

}  // namespace
}  // namespace layout_run_test
