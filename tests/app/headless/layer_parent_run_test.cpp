// A layer the program loads has the screen as its parent: a skin whose UI
// file holds a red layer is run headless. An observer that runs at the
// start reads the layer's PARENT, finds the layer again by name through it
// (the screen answers the names of its global namespace) and moves it to
// x 400, which the log and the screenshot show.
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace layer_parent_run_test {
namespace {

using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::FixturePath;
using testing_support::ReadFile;

bool IsRed(const std::array<uint8_t, 3>& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; }

TEST(LayerParentRunTest, ALoadedLayersParentIsTheScreenThatFindsItByName) {
    UI_DEVICE device(ReadFile(FixturePath("ui/layer_parent/mergebox.ui")));
    const SCREENSHOT shot = device.Run("layer_parent");
    ASSERT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_NE(log.find("layer parent: found true"), std::string::npos) << log;
    EXPECT_NE(log.find("layer parent: moved to 400"), std::string::npos) << log;
    EXPECT_TRUE(IsRed(shot.Pixel(450, 150))) << "the layer moved through its parent";
    EXPECT_FALSE(IsRed(shot.Pixel(50, 150))) << "nothing left at its start";
}

}  // namespace
}  // namespace layer_parent_run_test
