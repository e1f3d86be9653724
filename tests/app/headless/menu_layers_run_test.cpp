// Menu layers reached by the program: the skin's UI file has a COMPOSITE
// layer whose first page the state's script opens (it shows in the first
// frame), and a right-aligned MENU layer whose second page a delayed call
// opens: its pages slide to their new places.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace menu_layers_run_test {
namespace {

using headless_run::CHILD;
using headless_run::LoggedAfter;
using headless_run::RUN_RESULT;
using headless_run::SAMPLE_DEVICE;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::ReadFile;

constexpr uint64_t RUN_TIMEOUT_MS = 20000;

std::string MenuFixture() { return ReadFile(testing_support::FixturePath("ui/menu/mergebox.ui")); }

// The composite applies the opening at once: its red page stands at the
// layer's left edge in the first frame, the rest of its row is background.
TEST(MenuLayersRunTest, TheFirstPageOfACompositeShowsInTheFirstFrame) {
    UI_DEVICE device(MenuFixture());
    const SCREENSHOT shot = device.Run("menu");
    ASSERT_TRUE(shot.Whole());
    const std::array<uint8_t, 3> red{0xFF, 0x00, 0x00};     // RGB565 63488
    const std::array<uint8_t, 3> green{0x00, 0xFF, 0x00};   // RGB565 2016
    EXPECT_EQ(shot.Pixel(100, 150), red) << "the page at x 0 to 200";
    EXPECT_EQ(shot.Pixel(300, 150), green) << "nothing beside it";
}

// The right-aligned MENU: the first page slid in to 600 when the menu was
// shown; opening the second page starts it beside the strip (800) with the
// first page still at 600, and after the slide the strip of 400 pixels
// ends at the layer's right edge.
TEST(MenuLayersRunTest, OpeningAPageOfAMenuSlidesThePagesToTheirPlaces) {
    // Waiting for a medium keeps the program running while the pages slide.
    SAMPLE_DEVICE sample({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    std::filesystem::create_directories(sample.Path("mergebox/ovu/800_480/ui"));
    testing_support::WriteFile(sample.Path("mergebox/ovu/800_480/ui/mergebox.ui"), MenuFixture());
    std::unique_ptr<CHILD> child(sample.Start("auto", "menu"));
    ASSERT_TRUE(child->WaitForOutput("waiting for the update medium\n")) << "the wait never began";
    for (const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
         platform::GetTickCount64() < end && !child->Ended(); child->WaitForEnd(20)) {
        if (sample.LastRunLog().find("menu: end") != std::string::npos) break;
    }
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    const std::string log = sample.LastRunLog();
    EXPECT_EQ(LoggedAfter(log, "menu: "), (std::vector<std::string>{"start 600 800", "end 400 600"})) << log;
}

}  // namespace
}  // namespace menu_layers_run_test
