// A smooth LIST2 of the running program whose rows take the focus, with
// the focus shown on: its rows show plain until something has the focus.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace list2_focus_run_test {
namespace {

using headless_run::ExpectColumnShows;
using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the fixture's literals: pear 0, apple 1, fig 2 (kiwi 3).
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2;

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

}  // namespace
}  // namespace list2_focus_run_test
