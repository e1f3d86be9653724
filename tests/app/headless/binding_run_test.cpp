// Binding elements reached by the program: a skin whose UI file shows a
// user-defined element (DEFINE_ELEMENT), one whose template reads a user
// property of its element, and a DYNAMICELEMENT built from a template at
// its first layout pass. Their texts are styled by a sheet whose
// condition follows the theme; beside them the file draws the expected
// texts as literals with the same style, so an element shows the right
// text in the right colour exactly when its pixels equal its literal's.
// The user property's definition names LABEL in its head: inside a layer
// the reader keeps an attribute only under a name it already knows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"

namespace binding_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the literals and of the elements: the user element 0, the
// dynamic element 1, the element with a user property 2.
constexpr uint32_t CARD = 0, DYNAMIC = 1, LABELLED = 2;

struct CELL_COLOURS {
    int32_t red = 0;
    int32_t blue = 0;
};

// The pixels of the cell strong in the caption's red or blue.
CELL_COLOURS ColoursOf(const SCREENSHOT& shot, uint32_t column, uint32_t row) {
    CELL_COLOURS colours;
    for (uint32_t y = row * headless_run::CELL_H; y < (row + 1) * headless_run::CELL_H; ++y) {
        for (uint32_t x = column * headless_run::CELL_W; x < (column + 1) * headless_run::CELL_W; ++x) {
            const auto pixel = shot.Pixel(x, y);
            // Small texts are smoothed into the green: the strongest
            // pixels reach about three quarters of the colour.
            if (pixel[0] >= 128 && pixel[2] < 32) ++colours.red;
            if (pixel[2] >= 128 && pixel[0] < 32) ++colours.blue;
        }
    }
    return colours;
}

void ExpectRowsShowTheirLiterals(const SCREENSHOT& shot, bool blue) {
    for (uint32_t row : {CARD, DYNAMIC, LABELLED}) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_GT(shot.Ink(2, row), 20) << "the literal is drawn";
        EXPECT_TRUE(shot.Cell(0, row) == shot.Cell(2, row)) << "the element shows its literal";
        const CELL_COLOURS colours = ColoursOf(shot, 0, row);
        EXPECT_GT(blue ? colours.blue : colours.red, 10);
        EXPECT_EQ(blue ? colours.red : colours.blue, 0);
    }
}

TEST(BindingRunTest, BindingElementsShowTheirTemplatesInTheSheetsColour) {
    UI_DEVICE device(Fixture("binding/mergebox.ui"));
    const SCREENSHOT shot = device.Run("binding");
    ASSERT_TRUE(shot.Whole());
    ExpectRowsShowTheirLiterals(shot, false);
}

// A theme change at run time switches the sheet's conditional rule on: the
// generated elements are restyled with everything else.
TEST(BindingRunTest, ARestyledSheetReachesTheGeneratedElements) {
    UI_DEVICE device(Fixture("binding/mergebox.ui"), MERGEBOX_FAULTY_EXE);
    device.Device().AppendToSysSync("[interface]\nbuiltin_themes = night\n");
    const SCREENSHOT shot = device.RunWithSettings("themed", {"MERGEBOX_TEST_THEME_AT_RUNNING=night"});
    ASSERT_TRUE(shot.Whole());
    EXPECT_NE(device.Device().LastRunLog().find("Change theme to: night  FINISHED"), std::string::npos);
    ExpectRowsShowTheirLiterals(shot, true);
}

}  // namespace
}  // namespace binding_run_test
