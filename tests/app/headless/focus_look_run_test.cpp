// The colour focus look in the running program: with "focus_type" color
// the focused button of the focus order fixture (red, on green) is covered
// by a highlight of "focus_color" drawn at the colour's alpha level, while
// the buttons without the focus stay red.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"

namespace focus_look_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

using RGB = std::array<uint8_t, 3>;

bool Near(uint8_t value, int32_t wanted) { return value + 12 >= wanted && value <= wanted + 12; }

TEST(FocusLookRunTest, TheFocusedButtonIsCoveredAtTheFocusColoursAlphaLevel) {
    const struct {
        const char* what;
        uint32_t color;   // 0xRRGGBBAA
        RGB drawn;        // over the red button, as 8-bit channels
    } cases[] = {
        // Blue at level 16: half blue, half red.
        {"blue, alpha byte 0x80", 0x0000FF80u, {127, 0, 127}},
        // An alpha byte below 8 gives level 16 as well.
        {"blue, alpha byte 0x05", 0x0000FF05u, {127, 0, 127}},
        // Blue at level 31: hardly any red left.
        {"blue, alpha byte 0xFF", 0x0000FFFFu, {8, 0, 247}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UI_DEVICE device(Fixture("focus_order/mergebox.ui"), MERGEBOX_FAULTY_EXE);
        device.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\nfocus_color = " +
                                        std::to_string(c.color) + "\n");
        // A key no element takes: one more frame after the focus was set.
        const SCREENSHOT shot = device.Run("focus_look", "0x41");
        ASSERT_TRUE(shot.Whole());
        const std::string log = device.Device().LastRunLog();
        EXPECT_NE(log.find("focus on middle"), std::string::npos) << log;

        // The middle button (300, 200) has the focus; a corner away from
        // its caption.
        const RGB focused = shot.Pixel(305, 205);
        EXPECT_TRUE(Near(focused[0], c.drawn[0]) && focused[1] < 12 && Near(focused[2], c.drawn[2]))
            << int(focused[0]) << "," << int(focused[1]) << "," << int(focused[2]);
        EXPECT_EQ(shot.Pixel(55, 305), (RGB{255, 0, 0})) << "the left button has no focus";
        EXPECT_EQ(shot.Pixel(295, 205), (RGB{0, 255, 0})) << "nothing outside the focused button";
    }
}

}  // namespace
}  // namespace focus_look_run_test
