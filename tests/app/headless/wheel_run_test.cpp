// The wheel of a skin's UI file in the running program: a circular wheel
// from 0 to 10 bound to an int model holding 13 takes the model's value,
// rests at 3 and writes it back, so a caption of the model shows
// "Turn: 3" (drawn beside it as a literal) and the wheel's ONCHANGE runs
// once; a drag on the main window turns it on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace wheel_run_test {
namespace {

using namespace headless_run;
using testing_support::ReadFile;

// The pixels of a box of an 800 x 480 screenshot (BMP rows bottom up).
std::string Box(const std::string& picture, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::string pixels;
    for (uint32_t row = y; row < y + h; ++row) {
        pixels += picture.substr(54 + size_t(480 - 1 - row) * 800 * 3 + size_t(x) * 3, size_t(w) * 3);
    }
    return pixels;
}

// The fixture's files become the skin's "ui" folder.
void InstallWheelUi(const SAMPLE_DEVICE& device) {
    const std::string folder = device.Path("mergebox/ovu/800_480/ui");
    std::filesystem::create_directories(folder);
    for (const char* file : {"mergebox.ui", "models.lua"}) {
        testing_support::WriteFile(folder + "/" + file,
                                   ReadFile(testing_support::FixturePath(std::string("ui/wheel/") + file)));
    }
}

// How many times the wheel's ONCHANGE logged.
size_t Changes(const std::string& log) {
    size_t count = 0;
    for (size_t at = log.find("wheel: "); at != std::string::npos; at = log.find("wheel: ", at + 1)) ++count;
    return count;
}

// Pixels of the box that are not the background's green.
int32_t Ink(const std::string& pixels) {
    int32_t inked = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        if (uint8_t(pixels[i]) != 0 || uint8_t(pixels[i + 1]) != 255 || uint8_t(pixels[i + 2]) != 0) ++inked;
    }
    return inked;
}

TEST(WheelRunTest, AWheelBoundToAModelRestsAtTheModelsValueAndWritesItBack) {
    SAMPLE_DEVICE device({});
    InstallWheelUi(device);
    const std::string bmp = device.Scratch("wheel.bmp");
    const RUN_RESULT run = device.RunWith({"--screenshot", bmp}, "wheel");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_NE(log.find("Switch state to main"), std::string::npos) << log;
    // One change: from 0 to the wrapped 3.
    EXPECT_EQ(Changes(log), 1u) << log;
    const std::string picture = ReadFile(bmp);
    ASSERT_EQ(picture.size(), 54u + 800u * 3u * 480u) << log;
    const std::string caption = Box(picture, 0, 0, 200, 40);
    EXPECT_GT(Ink(caption), 40);
    EXPECT_EQ(caption, Box(picture, 400, 0, 200, 40));
    EXPECT_NE(caption, Box(picture, 400, 40, 200, 40));
}

// A drag of 100 pixels down over the wheel, injected on the main window
// once the UI shows, turns it: its ONCHANGE runs again. The mode auto waits
// for the medium meanwhile; a SIGINT ends the run.
TEST(WheelRunTest, ADragOnTheMainWindowTurnsTheWheel) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallWheelUi(device);
    std::unique_ptr<CHILD> child = StartPressRun(device, "100,150,0,100", "drag");
    ASSERT_NE(child, nullptr) << "the wait never began";
    auto logHas = [&](const std::function<bool(const std::string&)>& test) { return WaitForLog(device, *child, test); };
    ASSERT_TRUE(logHas([](const std::string& log) { return log.find("Screenshot written to") != std::string::npos; }))
        << device.LastRunLog();
    EXPECT_EQ(Changes(device.LastRunLog()), 1u) << device.LastRunLog();
    child->Signal("USR2");
    ASSERT_TRUE(child->WaitForOutput("pointer press: injected", true)) << "the drag was not taken";
    EXPECT_TRUE(logHas([](const std::string& log) { return Changes(log) > 1; })) << device.LastRunLog();
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
}

}  // namespace
}  // namespace wheel_run_test
