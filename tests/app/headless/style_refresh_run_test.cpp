// Style variables reached by the program: a sheet's params block computes
// the text colour from the theme's name, and a rule takes its colour from
// that variable. A theme change at run time refreshes the sheet, so the
// styled text turns from the red of its literal beside it to the blue of
// the literal below that.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"

namespace style_refresh_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// The styled text in column 0 of row 0; the red literal in column 2 of
// row 0, the blue one in column 2 of row 1.
constexpr uint32_t STYLED = 0, RED = 0, BLUE = 1, LITERALS = 2;

TEST(StyleRefreshRunTest, ARuleTakesItsColourFromTheStyleVariable) {
    UI_DEVICE device(Fixture("style_refresh/mergebox.ui"));
    const SCREENSHOT shot = device.Run("style_refresh");
    ASSERT_TRUE(shot.Whole());
    EXPECT_GT(shot.Ink(LITERALS, RED), 20) << "the literal is drawn";
    EXPECT_TRUE(shot.Cell(0, STYLED) == shot.Cell(LITERALS, RED));
    EXPECT_FALSE(shot.Cell(0, STYLED) == shot.Cell(LITERALS, BLUE));
}

TEST(StyleRefreshRunTest, AThemeChangeRefreshesTheVariableAndRestylesTheRule) {
    UI_DEVICE device(Fixture("style_refresh/mergebox.ui"), MERGEBOX_FAULTY_EXE);
    device.Device().AppendToSysSync("[interface]\nbuiltin_themes = night\n");
    const SCREENSHOT shot = device.RunWithSettings("style_refresh_themed", {"MERGEBOX_TEST_THEME_AT_RUNNING=night"});
    ASSERT_TRUE(shot.Whole());
    EXPECT_NE(device.Device().LastRunLog().find("Change theme to: night  FINISHED"), std::string::npos);
    EXPECT_GT(shot.Ink(LITERALS, BLUE), 20) << "the literal is drawn";
    EXPECT_TRUE(shot.Cell(0, STYLED) == shot.Cell(LITERALS, BLUE));
    EXPECT_FALSE(shot.Cell(0, STYLED) == shot.Cell(LITERALS, RED));
}

}  // namespace
}  // namespace style_refresh_run_test
