// The wheel of a skin's UI file in the running program: a circular wheel
// from 0 to 10 bound to an int model holding 13 takes the model's value,
// rests at 3 and writes it back, so a caption of the model shows
// "Turn: 3" (drawn beside it as a literal) and the wheel's ONCHANGE logs
// the model's new value.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
    const std::string folder = device.Path("mergebox/ovu/800_480/ui");
    std::filesystem::create_directories(folder);
    for (const char* file : {"mergebox.ui", "models.lua"}) {
        testing_support::WriteFile(folder + "/" + file,
                                   ReadFile(testing_support::FixturePath(std::string("ui/wheel/") + file)));
    }
    const std::string bmp = device.Scratch("wheel.bmp");
    const RUN_RESULT run = device.RunWith({"--screenshot", bmp}, "wheel");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_NE(log.find("Switch state to main"), std::string::npos) << log;
    EXPECT_NE(log.find("wheel: 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("wheel: 13"), std::string::npos) << log;
    const std::string picture = ReadFile(bmp);
    ASSERT_EQ(picture.size(), 54u + 800u * 3u * 480u) << log;
    const std::string caption = Box(picture, 0, 0, 200, 40);
    EXPECT_GT(Ink(caption), 40);
    EXPECT_EQ(caption, Box(picture, 400, 0, 200, 40));
    EXPECT_NE(caption, Box(picture, 400, 40, 200, 40));
}

}  // namespace
}  // namespace wheel_run_test
