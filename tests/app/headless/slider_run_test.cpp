// Sliders reached by the program: a skin whose UI file shows sliders bound
// to a bool model and to an index model (set up by a Lua file), beside
// sliders of one fixed item each, is run headless and its screenshot read.
// A bound slider shows its model's choice exactly when its cell equals the
// cell of the one-item slider with that label.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace slider_run_test {
namespace {

using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::ReadFile;

bool IsRed(uint32_t pixel) { return (pixel >> 16) > 0xC0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40; }
bool IsBlue(uint32_t pixel) { return (pixel >> 16) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) > 0xC0; }

uint32_t Rgb(const std::array<uint8_t, 3>& pixel) { return uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2]; }

// The pixels of the 200 x 40 cell that pass the test.
int32_t Count(const SCREENSHOT& shot, uint32_t column, uint32_t row, bool (*test)(uint32_t)) {
    int32_t count = 0;
    for (uint32_t y = row * 40; y < row * 40 + 40; ++y) {
        for (uint32_t x = column * 200; x < column * 200 + 200; ++x) count += test(Rgb(shot.Pixel(x, y))) ? 1 : 0;
    }
    return count;
}

TEST(SliderRunTest, ASliderShowsItsModelsChoiceBetweenItsArrows) {
    UI_DEVICE device(ReadFile(testing_support::FixturePath("ui/slider/mergebox.ui")));
    testing_support::WriteFile(device.Device().Path("mergebox/ovu/800_480/ui/models.lua"),
                               ReadFile(testing_support::FixturePath("ui/slider/models.lua")));
    const SCREENSHOT shot = device.Run("slider");
    ASSERT_TRUE(shot.Whole());
    // Row 0: the bool model holds true ("On"); row 1: the index model 2 ("C").
    for (uint32_t row : {0u, 1u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Both 16-pixel arrows are drawn, side by side in the slider's box
        // (aligned to its right end); the label is laid out in that box and
        // drawn over them.
        EXPECT_EQ(Count(shot, 0, row, IsRed), 16 * 16);
        EXPECT_GT(Count(shot, 0, row, IsBlue), 16 * 16 / 2);
        EXPECT_LT(Count(shot, 0, row, IsBlue), 16 * 16) << "the label's ink covers part of the right arrow";
        EXPECT_NE(shot.Cell(1, row), shot.Cell(2, row)) << "the two labels differ";
        EXPECT_EQ(shot.Cell(0, row), shot.Cell(1, row)) << "the bound slider shows the model's choice";
    }
}

}  // namespace
}  // namespace slider_run_test
