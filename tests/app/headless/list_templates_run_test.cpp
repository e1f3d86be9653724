// Row templates chosen per row in the running program: the skin's UI file
// gives its LIST2 a default template that draws a row's name in the first
// column and a "widerow" template that draws it in the second, and lets
// each row's "kind" choose ("TEMPLATE_TYPE_MODEL"). Beside the list the
// file draws the names as literals, so a row is drawn from the template it
// chose exactly when its name shows in that template's column.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace list_templates_run_test {
namespace {

using headless_run::ExpectCellShows;
using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;

// pear names "widerow"; apple lists "nosuchrow;widerow;*", of which only
// the second exists; fig gives no kind and kiwi lists none that exists:
// both take the list's default.
TEST(ListTemplatesRunTest, EachRowIsDrawnFromTheTemplateItsKindChooses) {
    UI_DEVICE device(Fixture("list_templates/mergebox.ui"));
    const SCREENSHOT shot = device.Run("list_templates");
    ASSERT_TRUE(shot.Whole());
    const std::vector<uint32_t> literals = {PEAR, APPLE, FIG, KIWI};
    const struct {
        uint32_t row;
        uint32_t column;   // where the chosen template draws the name
    } rows[] = {{PEAR, 1}, {APPLE, 1}, {FIG, 0}, {KIWI, 0}};
    for (const auto& r : rows) {
        ExpectCellShows(shot, r.column, r.row, r.row, literals);
        EXPECT_EQ(shot.Ink(1 - r.column, r.row), 0) << "row " << r.row << " draws nothing in the other column";
    }
}

}  // namespace
}  // namespace list_templates_run_test
