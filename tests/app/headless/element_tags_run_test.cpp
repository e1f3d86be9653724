// Every element tag in a skin's UI file, run headless: each tag makes its
// element (none becomes the text "Unknown object type: <tag>"), and the
// containers take their settings from the file and from a script: the
// grid's column count, a box child's flex weight kept by its box, the
// box's padding and the layer a USE_LAYER shows.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace element_tags_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::CountOf;
using testing_support::FixturePath;
using testing_support::ReadFile;

using RGB = std::array<uint8_t, 3>;
const RGB RED{255, 0, 0};
const RGB BLUE{0, 0, 255};

constexpr size_t TAG_COUNT = 26;

void AddBitmaps(UI_DEVICE& device) {
    device.AddThemeFile("red.bmp", ReadFile(FixturePath("ui/layout/red.bmp")));
    device.AddThemeFile("blue.bmp", ReadFile(FixturePath("ui/layout/blue.bmp")));
}

// Pixels of the box that have the colour.
int32_t Covered(const SCREENSHOT& shot, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const RGB& colour) {
    return int32_t(w * h) - shot.Inked(x0, y0, w, h, colour);
}

TEST(ElementTagsRunTest, EveryTagMakesItsElement) {
    UI_DEVICE device(Fixture("element_tags/mergebox.ui"));
    AddBitmaps(device);
    const SCREENSHOT shot = device.Run("tags");
    ASSERT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_EQ(TAG_COUNT, CountOf(log, "element t_")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unknown object type")) << log;
    // COL read back from the grid, FLEX from the box that keeps it, and a
    // VBOX turned horizontal by ORIENTATION.
    for (const char* line : {"columns 2\n", "flex 2", "box horizontal\n", "layer set\n"}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    }

    // Two columns of 200 x 50: the second row starts under the first.
    EXPECT_EQ(40 * 30, Covered(shot, 0, 40, 40, 30, RED));
    EXPECT_EQ(60 * 20, Covered(shot, 200, 40, 60, 20, BLUE));
    EXPECT_EQ(40 * 30, Covered(shot, 0, 90, 40, 30, RED));
    EXPECT_EQ(60 * 20, Covered(shot, 200, 90, 60, 20, BLUE));
    // The box's left padding.
    EXPECT_EQ(0, Covered(shot, 0, 200, 50, 60, RED));
    EXPECT_EQ(40 * 30, Covered(shot, 50, 200, 40, 60, RED));
    // The used layer shows through the element's box only.
    EXPECT_EQ(100 * 50, Covered(shot, 500, 300, 100, 50, RED));
    EXPECT_EQ(0, Covered(shot, 500, 350, 100, 50, RED));
}

// The check above can fail: a tag nothing makes is reported.
TEST(ElementTagsRunTest, AnUnknownTagIsReported) {
    std::string ui = Fixture("element_tags/mergebox.ui");
    const std::string div = "<DIV t_div";
    const size_t at = ui.find(div);
    ASSERT_NE(std::string::npos, at);
    ui.replace(at, div.size(), "<FOO t_div");
    UI_DEVICE device(ui);
    AddBitmaps(device);
    const SCREENSHOT shot = device.Run("unknown");
    ASSERT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_EQ(TAG_COUNT, CountOf(log, "element t_")) << log;
    EXPECT_NE(std::string::npos, log.find("element t_div: Unknown object type: FOO")) << log;
}

}  // namespace
}  // namespace element_tags_run_test
