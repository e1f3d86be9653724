// A scroll bar of a skin's UI file in the running program: bound to an int
// model holding 20, its thumb sits at the model's value; a click on the
// track beside the thumb, injected on the main window, jumps the value to
// the point (ONCHANGE runs), and the release keeps it there and writes it
// to the model (ONRELEASE logs the model's value). The mode auto waits for
// the medium meanwhile; a SIGINT ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace scroll_bar_run_test {
namespace {

using namespace headless_run;
using testing_support::CountOf;
using testing_support::ReadFile;

void InstallScrollBarUi(const SAMPLE_DEVICE& device) {
    const std::string folder = device.Path("mergebox/ovu/800_480/ui");
    std::filesystem::create_directories(folder);
    for (const char* file : {"mergebox.ui", "models.lua"}) {
        testing_support::WriteFile(folder + "/" + file,
                                   ReadFile(testing_support::FixturePath(std::string("ui/scroll_bar/") + file)));
    }
}

// The red thumb's first and last column on row y of an 800 x 480 BMP.
std::pair<int32_t, int32_t> ThumbSpan(const std::string& bmp, uint32_t y) {
    std::pair<int32_t, int32_t> span{-1, -1};
    for (uint32_t x = 0; x < 800; ++x) {
        const size_t at = 54 + size_t(480 - 1 - y) * 800 * 3 + size_t(x) * 3;
        const bool red = uint8_t(bmp[at + 2]) > 200 && uint8_t(bmp[at + 1]) < 60 && uint8_t(bmp[at]) < 60;
        if (!red) continue;
        if (span.first < 0) span.first = int32_t(x);
        span.second = int32_t(x);
    }
    return span;
}

TEST(ScrollBarRunTest, AClickOnTheTrackJumpsTheBoundValueToThePoint) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallScrollBarUi(device);
    // The track runs from 110 to 310 with a thumb of 20: the point 210
    // stands for the value (100 x (2 x 100 - 20) + 180) / 360 = 50.
    std::unique_ptr<CHILD> child = StartPressRun(device, "210,210", "bar");
    ASSERT_NE(child, nullptr) << "the wait never began";
    auto logHas = [&](const std::function<bool(const std::string&)>& test) { return WaitForLog(device, *child, test); };
    ASSERT_TRUE(logHas([](const std::string& log) { return log.find("Screenshot written to") != std::string::npos; }))
        << device.LastRunLog();
    // The first frame: the thumb at 110 + 180 x 20 / 100.
    const std::string picture = ReadFile(device.Scratch("bar.bmp"));
    ASSERT_EQ(picture.size(), 54u + 800u * 3u * 480u) << device.LastRunLog();
    EXPECT_EQ(std::make_pair(146, 165), ThumbSpan(picture, 210)) << device.LastRunLog();
    const size_t changes = CountOf(device.LastRunLog(), "bar: changed");
    EXPECT_EQ(CountOf(device.LastRunLog(), "bar: released"), 0u) << device.LastRunLog();

    child->Signal("USR2");
    ASSERT_TRUE(child->WaitForOutput("pointer press: injected", true)) << "the click was not taken";
    EXPECT_TRUE(logHas([](const std::string& log) { return log.find("bar: released") != std::string::npos; }))
        << device.LastRunLog();
    const std::string log = device.LastRunLog();
    EXPECT_EQ(CountOf(log, "bar: changed"), changes + 1) << log;
    EXPECT_NE(log.find("bar: released at 50"), std::string::npos) << log;
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
}

}  // namespace
}  // namespace scroll_bar_run_test
