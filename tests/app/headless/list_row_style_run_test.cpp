// Style rules on the members of a LIST2's rows in the running program: a
// class rule places the row template's label 10 pixels down the row, and a
// ":focus" rule gives it Y 0. A row member's Y is written through its row,
// so it counts from the row's top: the focused row's name moves to the top
// of its own row, on any row of the list and after a scroll. Beside the
// list the file draws each name both ways: 10 pixels down its row (column
// 2) and at the row's top (column 3).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace list_row_style_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;
constexpr uint32_t PLAIN = 2, AT_TOP = 3;

TEST(ListRowStyleRunTest, AFocusRulesYCountsFromTheTopOfTheFocusedRow) {
    UI_DEVICE device(Fixture("list_row_style/mergebox.ui"), MERGEBOX_FAULTY_EXE);
    device.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
    struct ROW {
        uint32_t row;   // of the list's three visible rows
        uint32_t literal;
        uint32_t look;   // PLAIN or AT_TOP
    };
    // The first DOWN takes the focus from the button to the first row,
    // each further one moves it a row down; the fourth scrolls the list.
    // The rows the focus has not reached yet keep the plain look.
    const struct {
        const char* name;
        const char* keys;
        std::vector<ROW> rows;
    } cases[] = {
        {"no focus", "0x41", {{0, PEAR, PLAIN}, {1, APPLE, PLAIN}, {2, FIG, PLAIN}}},
        {"first row", "0x28", {{0, PEAR, AT_TOP}, {1, APPLE, PLAIN}, {2, FIG, PLAIN}}},
        {"second row", "0x28,0x28", {{1, APPLE, AT_TOP}, {2, FIG, PLAIN}}},
        {"third row", "0x28,0x28,0x28", {{2, FIG, AT_TOP}}},
        {"scrolled", "0x28,0x28,0x28,0x28", {{2, KIWI, AT_TOP}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SCREENSHOT shot = device.Run(c.name, c.keys);
        ASSERT_TRUE(shot.Whole());
        for (const ROW& expected : c.rows) {
            SCOPED_TRACE("row " + std::to_string(expected.row));
            EXPECT_GT(shot.Ink(expected.look, expected.literal), 20) << "the literal is drawn";
            EXPECT_TRUE(shot.Cell(0, expected.row) == shot.Cell(expected.look, expected.literal));
            EXPECT_FALSE(shot.Cell(0, expected.row) == shot.Cell(PLAIN + AT_TOP - expected.look, expected.literal));
        }
        EXPECT_EQ(shot.Ink(0, 3), 0) << "nothing below the list";
    }
}

// A theme change restyles the whole UI: a class rule whose Y follows the
// theme (10 by day, 0 at night) moves every row's label by its row.
TEST(ListRowStyleRunTest, AThemeChangeRestylesEveryRowsLabelWithinItsRow) {
    std::string ui = Fixture("list_row_style/mergebox.ui");
    const std::string rule = ".row { Y: 10; }";
    const size_t at = ui.find(rule);
    ASSERT_NE(at, std::string::npos);
    ui.replace(at, rule.size(), "@params { rowy: (10 - ((len(%interface.theme) == 5) * 10)) }\n.row { Y: rowy; }");
    UI_DEVICE device(ui, MERGEBOX_FAULTY_EXE);
    device.Device().AppendToSysSync("[interface]\nbuiltin_themes = night\n");
    const struct {
        const char* name;
        std::vector<std::string> settings;
        uint32_t look;
    } cases[] = {
        {"day", {}, PLAIN},
        {"night", {"MERGEBOX_TEST_THEME_AT_RUNNING=night"}, AT_TOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SCREENSHOT shot = device.RunWithSettings(c.name, c.settings);
        ASSERT_TRUE(shot.Whole());
        for (uint32_t row : {PEAR, APPLE, FIG}) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_GT(shot.Ink(c.look, row), 20) << "the literal is drawn";
            EXPECT_TRUE(shot.Cell(0, row) == shot.Cell(c.look, row));
        }
    }
}

}  // namespace
}  // namespace list_row_style_run_test
