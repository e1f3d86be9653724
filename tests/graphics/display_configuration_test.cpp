/*
 * Starts a display of a given size, sets "rawdisplay" keys and checks the size, the resolution
 * class and the log line that GetDisplayConfiguration() produces.
 */
#include "graphics/display_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"

namespace {

TEST(DisplayConfigurationTest, SizeAndResolutionClass) {
    struct CASE {
        int32_t width, height;
        std::vector<std::pair<std::string, std::string>> keys;  // "rawdisplay"
        int32_t expectWidth, expectHeight;
        bool highres;
        const char* logged;
    };
    // The keys act on the detected size: a status bar of 26 leaves 272 - 26 = 246 rows. The class
    // is judged on the resulting size, so 320 x 240 overridden to 480 x 640 counts as high
    // resolution. An explicit "highres" wins over the size in both directions.
    const std::vector<CASE> cases = {
        {320, 240, {}, 320, 240, false, "GUI_IMP::GetConfiguration(): Returning highres = 0"},
        {640, 480, {}, 640, 480, true, "GUI_IMP::GetConfiguration(): Returning highres = 1"},
        {480, 640, {}, 480, 640, true, "GUI_IMP::GetConfiguration(): Returning highres = 1"},
        {800, 480, {}, 800, 480, false, "GUI_IMP::GetConfiguration(): Returning highres = 0"},
        {480, 272, {{"statusbar_h", "26"}}, 480, 246, false,
         "GUI_IMP::GetConfiguration(): SysConfig modified display size (480,246)"},
        {800, 480, {{"highres", "1"}}, 800, 480, true, "GUI_IMP::GetConfiguration(): SysConfig modified highres value: 1"},
        {640, 480, {{"highres", "0"}}, 640, 480, false, "GUI_IMP::GetConfiguration(): Returning highres = 0"},
        {320, 240, {{"screen_x", "480"}, {"screen_y", "640"}}, 480, 640, true,
         "GUI_IMP::GetConfiguration(): Detected display size (320,240)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, c.width, c.height});
        // Created anew for each row, so the keys of one case do not reach the next.
        test_support::TEST_CONFIG config;
        for (const auto& key : c.keys) config.Set("rawdisplay", key.first, key.second);
        test_support::LOG_CAPTURE log("gui");
        DISPLAY_CONFIGURATION found{};
        GetDisplayConfiguration(&found);
        EXPECT_EQ(found.width, c.expectWidth);
        EXPECT_EQ(found.height, c.expectHeight);
        EXPECT_EQ(found.highres, c.highres);
        EXPECT_EQ(log.Count("gui", 3, c.logged), 1) << log.Dump();
    }
    // The display is global state; the last row would otherwise leave 320 x 240 behind.
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
}

}  // namespace
