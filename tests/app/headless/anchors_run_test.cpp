// Anchored elements reached by the program: a skin whose UI file puts four
// anchored buttons into a parent button is run headless. An observer that
// runs at the start widens the parent from 200 to 300 pixels; the children
// follow their anchors, which the screenshot and the log of their geometry
// show.
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace anchors_run_test {
namespace {

using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::FixturePath;
using testing_support::ReadFile;

using RGB = std::array<uint8_t, 3>;

bool IsRed(const RGB& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; }
bool IsBlue(const RGB& p) { return p[0] < 40 && p[1] < 40 && p[2] > 200; }

// The pixels of the 40 x 40 square at (x0, y0) that have the colour.
int32_t Covered(const SCREENSHOT& shot, uint32_t x0, uint32_t y0, bool (*colour)(const RGB&)) {
    int32_t count = 0;
    for (uint32_t y = y0; y < y0 + 40; ++y) {
        for (uint32_t x = x0; x < x0 + 40; ++x) count += colour(shot.Pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// The parent stands at (100, 100) and is widened to 300 at the start:
// the red child, 10 from the parent's right edge, moves from x 250 to 350;
// the blue child at half of the parent's width moves from 200 to 250; the
// child anchored 10 from both edges grows from 180 to 280; the one at a
// quarter from both edges goes from (150, 100) to (175, 150).
TEST(AnchorsRunTest, AnchoredChildrenFollowTheirParentsNewWidth) {
    UI_DEVICE device(ReadFile(FixturePath("ui/anchors/mergebox.ui")));
    const SCREENSHOT shot = device.Run("anchors");
    ASSERT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_NE(log.find("anchors before: 250 200 180 150 100"), std::string::npos) << log;
    EXPECT_NE(log.find("anchors after: 350 250 280 175 150"), std::string::npos) << log;

    EXPECT_EQ(Covered(shot, 350, 110, IsRed), 40 * 40) << "the far-edge child at its new place";
    EXPECT_EQ(Covered(shot, 250, 110, IsRed), 0) << "and not at its old one";
    EXPECT_EQ(Covered(shot, 250, 160, IsBlue), 40 * 40) << "the centred child at its new place";
    EXPECT_EQ(Covered(shot, 200, 160, IsBlue), 0) << "and not at its old one";
}

}  // namespace
}  // namespace anchors_run_test
