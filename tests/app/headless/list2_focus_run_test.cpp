// The focus in a LIST2 of the running program, shown on by the section
// "screen": the first state gives a button beside the list the focus; keys
// on the main window move it into the list (GAIN_FOCUS: the rows live in
// the list's own layer, which no focus search of the screen reaches) and
// down its rows.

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

// Rows of the fixture's literals: pear 0, apple 1, fig 2, kiwi 3.
constexpr uint32_t PEAR = 0, APPLE = 1, FIG = 2, KIWI = 3;

class List2FocusRunTest : public testing::Test {
protected:
    List2FocusRunTest() : device(Fixture("list2_focus/mergebox.ui"), MERGEBOX_FAULTY_EXE) {
        device.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
    }
    UI_DEVICE device;
};

// Without a key nothing in the list has the focus: it shows its first
// three rows as they are.
TEST_F(List2FocusRunTest, WithoutAKeyTheRowsShowPlain) {
    const SCREENSHOT shot = device.Run("plain", "0x41");   // a key nothing takes
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {PEAR, APPLE, FIG});
    EXPECT_EQ(shot.Ink(0, 3), 0) << "the fourth row is below the list";
}

// The focus moves the program logged, in order.
std::vector<std::string> FocusMoves(const std::string& log) {
    std::vector<std::string> moves;
    for (size_t at = log.find("focus on "); at != std::string::npos; at = log.find("focus on ", at + 1)) {
        moves.push_back(log.substr(at + 9, log.find('\n', at) - at - 9));
    }
    return moves;
}

// The first DOWN takes the focus from the button into the list, to the
// row of its first entry; each further DOWN moves it one row down, within
// the page, which stays where it is.
TEST_F(List2FocusRunTest, DownKeysMoveTheFocusFromAButtonIntoTheListsRows) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> moves;
    } cases[] = {
        {"one", "0x28", {"start", "label"}},
        {"three", "0x28,0x28,0x28", {"start", "label", "label", "label"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SCREENSHOT shot = device.Run(c.name, c.keys);
        ASSERT_TRUE(shot.Whole());
        EXPECT_EQ(FocusMoves(device.Device().LastRunLog()), c.moves);
        ExpectColumnShows(shot, 0, {PEAR, APPLE, FIG});
    }
}

// A DOWN on the last row of the page moves the focus to the entry below
// it, and the list scrolls that row up into the page.
TEST_F(List2FocusRunTest, DownOnThePagesLastRowScrollsTheNextRowIn) {
    const SCREENSHOT shot = device.Run("four", "0x28,0x28,0x28,0x28");
    ASSERT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_EQ(FocusMoves(log), (std::vector<std::string>{"start", "label", "label", "label", "label"})) << log;
    ExpectColumnShows(shot, 0, {APPLE, FIG, KIWI});
}

// With "STOP_POLICY" 3 the focused row comes to the middle of the page:
// the third DOWN, onto the third row, scrolls the list by one row.
TEST(List2CentredFocusRunTest, StopPolicyThreeScrollsTheFocusedRowIntoTheMiddle) {
    std::string ui = Fixture("list2_focus/mergebox.ui");
    const std::string smooth = "SMOOTHSCROLLING=1";
    const size_t at = ui.find(smooth);
    ASSERT_NE(at, std::string::npos);
    ui.replace(at, smooth.size(), smooth + " STOP_POLICY=3");
    UI_DEVICE centred(ui, MERGEBOX_FAULTY_EXE);
    centred.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
    const struct {
        const char* name;
        const char* keys;
        std::vector<uint32_t> rows;
    } cases[] = {
        {"second row", "0x28,0x28", {PEAR, APPLE, FIG}},
        {"third row", "0x28,0x28,0x28", {APPLE, FIG, KIWI}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SCREENSHOT shot = centred.Run(c.name, c.keys);
        ASSERT_TRUE(shot.Whole());
        ExpectColumnShows(shot, 0, c.rows);
    }
}

// A text without a sprite of its own has no focus look; a button row's
// sprite gets the focus colour over it on the focused row only.
TEST(List2FocusLookRunTest, TheFocusedRowsButtonShowsTheFocusColour) {
    std::string ui = Fixture("list2_focus/mergebox.ui");
    const std::string text = "<TEXT label X=0 Y=0 W=200 H=40 TEXT=(item.name) USEFOCUS=1/>";
    const size_t at = ui.find(text);
    ASSERT_NE(at, std::string::npos);
    ui.replace(at, text.size(), "<BUTTON label X=0 Y=0 W=200 H=40 SPR=\"?|200|40|31\" TEXT=(item.name)/>");
    UI_DEVICE buttons(ui, MERGEBOX_FAULTY_EXE);
    buttons.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
    const SCREENSHOT plain = buttons.Run("plain", "0x41");
    const SCREENSHOT focused = buttons.Run("second", "0x28,0x28");
    ASSERT_TRUE(plain.Whole());
    ASSERT_TRUE(focused.Whole());
    EXPECT_EQ(FocusMoves(buttons.Device().LastRunLog()), (std::vector<std::string>{"start", "label", "label"}));
    for (uint32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_GT(plain.Ink(0, row), 20) << "the row's button is drawn";
        EXPECT_EQ(focused.Cell(0, row) != plain.Cell(0, row), row == 1) << "only the focused row looks focused";
    }
}

}  // namespace
}  // namespace list2_focus_run_test
