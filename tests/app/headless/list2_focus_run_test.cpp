// The focus in a LIST2 of the running program: keys on the main window
// move the focus down a smooth list whose rows take the focus, and past
// the page's last row the list scrolls the next row in. The focused row
// carries the focus look, so its cell differs from its literal while the
// other rows equal theirs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace list2_focus_run_test {
namespace {

using ui_device::ExpectCellShows;
using ui_device::ExpectColumnShows;
using ui_device::Fixture;
using ui_device::SCREENSHOT;
using ui_device::UI_DEVICE;

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;
const std::vector<uint32_t> kFruits{PEAR, APPLE, FIG, KIWI};

// A row cell with the focus look: inked, and unlike every plain literal.
void ExpectFocusedCell(const SCREENSHOT& shot, uint32_t row) {
    SCOPED_TRACE("focused row " + std::to_string(row));
    EXPECT_GT(shot.Ink(0, row), 20);
    for (uint32_t other : kFruits) EXPECT_NE(shot.Cell(0, row), shot.Cell(2, other)) << "against " << other;
}

class List2FocusRunTest : public testing::Test {
protected:
    List2FocusRunTest() : device(Fixture("list2_focus/mergebox.ui"), MERGEBOX_FAULTY_EXE) {
        device.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
    }
    UI_DEVICE device;
};

// Without a key nothing has the focus: the list shows its first three
// rows as they are.
TEST_F(List2FocusRunTest, WithoutAKeyTheRowsShowPlain) {
    const SCREENSHOT shot = device.Run("plain", "0x41");   // a key nothing takes
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {PEAR, APPLE, FIG});
    EXPECT_EQ(shot.Ink(0, 3), 0) << "the fourth row is below the list";
}

// The first DOWN puts the focus on a row, two more move it to "fig", the
// page's last row; the fourth finds no element on screen and the list
// brings "kiwi" in: the list scrolled by one row and "kiwi", focused, is
// its last row.
TEST_F(List2FocusRunTest, DownKeysMoveTheFocusDownTheListAndScrollTheNextRowIn) {
    const SCREENSHOT onFig = device.Run("fig", "0x28,0x28,0x28");
    ASSERT_TRUE(onFig.Whole());
    ExpectCellShows(onFig, 0, 0, PEAR, kFruits);
    ExpectCellShows(onFig, 0, 1, APPLE, kFruits);
    ExpectFocusedCell(onFig, 2);   // fig

    const SCREENSHOT onKiwi = device.Run("kiwi", "0x28,0x28,0x28,0x28");
    ASSERT_TRUE(onKiwi.Whole());
    ExpectCellShows(onKiwi, 0, 0, APPLE, kFruits);
    ExpectCellShows(onKiwi, 0, 1, FIG, kFruits);
    ExpectFocusedCell(onKiwi, 2);   // kiwi
    EXPECT_EQ(onKiwi.Ink(0, 3), 0) << "nothing below the list";
}

}  // namespace
}  // namespace list2_focus_run_test
