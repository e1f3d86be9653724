// The value element reached by the program: a skin whose UI file binds a
// slider and a progress bar (HSMARTSCROLL) to an int model of a UI list
// is run headless, and its screenshot shows the slider's thumb and the
// progress bar's length at the model's value.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace value_elements_run_test {
namespace {

using headless_run::RUN_RESULT;
using headless_run::SAMPLE_DEVICE;
using testing_support::ReadFile;

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 480;

enum class INK { RED, BLUE, OTHER };

// The colour class of a pixel of a 24-bit BMP screenshot (rows bottom up,
// blue first).
INK InkAt(const std::string& bmp, uint32_t x, uint32_t y) {
    const size_t at = 54 + size_t(HEIGHT - 1 - y) * WIDTH * 3 + size_t(x) * 3;
    const uint8_t blue = uint8_t(bmp[at]);
    const uint8_t green = uint8_t(bmp[at + 1]);
    const uint8_t red = uint8_t(bmp[at + 2]);
    if (red > 200 && green < 60 && blue < 60) return INK::RED;
    if (blue > 200 && green < 60 && red < 60) return INK::BLUE;
    return INK::OTHER;
}

// The first and last column of the row with that ink, -1 -1 for none.
std::pair<int32_t, int32_t> InkSpan(const std::string& bmp, uint32_t y, INK ink) {
    std::pair<int32_t, int32_t> span{-1, -1};
    for (uint32_t x = 0; x < WIDTH; ++x) {
        if (InkAt(bmp, x, y) != ink) continue;
        if (span.first < 0) span.first = int32_t(x);
        span.second = int32_t(x);
    }
    return span;
}

TEST(ValueElementsRunTest, TheThumbAndTheProgressBarShowTheBoundModelsValue) {
    const std::string fixture = ReadFile(testing_support::FixturePath("ui/value_elements/mergebox.ui"));
    const std::string entry = "ADDLISTENTRY=\"40\"";
    ASSERT_NE(fixture.find(entry), std::string::npos);
    for (int32_t value : {40, 75}) {
        SCOPED_TRACE(value);
        std::string ui = fixture;
        ui.replace(ui.find(entry), entry.size(), "ADDLISTENTRY=\"" + std::to_string(value) + "\"");
        SAMPLE_DEVICE device({}, MERGEBOX_EXE);
        std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
        testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"), ui);
        const std::string bmp = device.Scratch("shot.bmp");
        const RUN_RESULT run = device.RunWith({"--screenshot", bmp}, "value");
        ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("Switch state to main"), std::string::npos) << log;
        const std::string picture = ReadFile(bmp);
        ASSERT_EQ(picture.size(), 54u + WIDTH * 3u * HEIGHT) << log;
        // The slider at x 100: end zones of 10, a thumb of 20 on a track of
        // 200, so the thumb starts 10 + 180 * value / 100 in.
        const int32_t thumb = 100 + 10 + 180 * value / 100;
        EXPECT_EQ(std::make_pair(thumb, thumb + 19), InkSpan(picture, 210, INK::RED)) << log;
        // The progress bar at x 100 is 200 * value / 100 long.
        EXPECT_EQ(std::make_pair(100, 100 + 2 * value - 1), InkSpan(picture, 310, INK::BLUE)) << log;
    }
}

}  // namespace
}  // namespace value_elements_run_test
