// A composite menu layer of the program folds its first page behind a back
// page when a third page makes the strip wider than MAXLENGTH, and going
// back uncovers it again.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace menu_folding_run_test {
namespace {

using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Three pages of 300 pixels under MAXLENGTH 700: the first is folded
// behind the 50-pixel white back page; "PREVMENU" removes the third, and
// with 600 pixels the first fits again: red at 0, blue at 300, the back
// page hidden and the rest of the row background.
TEST(MenuFoldingRunTest, GoingBackUncoversTheFoldedPage) {
    UI_DEVICE device(testing_support::ReadFile(testing_support::FixturePath("ui/menu_folding/mergebox.ui")));
    const SCREENSHOT shot = device.Run("folding");
    ASSERT_TRUE(shot.Whole());
    const std::array<uint8_t, 3> red{0xFF, 0x00, 0x00};     // RGB565 63488
    const std::array<uint8_t, 3> blue{0x00, 0x00, 0xFF};    // RGB565 31
    const std::array<uint8_t, 3> green{0x00, 0xFF, 0x00};   // RGB565 2016
    EXPECT_EQ(shot.Pixel(25, 150), red) << "no back page over the first page";
    EXPECT_EQ(shot.Pixel(290, 150), red) << "the first page whole again";
    EXPECT_EQ(shot.Pixel(310, 150), blue);
    EXPECT_EQ(shot.Pixel(590, 150), blue);
    EXPECT_EQ(shot.Pixel(700, 150), green) << "the third page is gone";
}

}  // namespace
}  // namespace menu_folding_run_test
