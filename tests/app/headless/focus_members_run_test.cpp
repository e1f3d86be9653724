// The "Focus" node in the running program: the first state's script sets
// the search strategy and the initial search order and resets the focus;
// a key then moves it. Three focusable buttons, declared middle first, the
// left one lowest and the right one highest, with FOCUSINDEX 4, 1 and 9.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace focus_members_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Replaces the one quoted word of the fixture.
void ReplaceQuoted(std::string& text, const std::string& word, const std::string& by) {
    const std::string quoted = "\"" + word + "\"";
    const size_t at = text.find(quoted);
    ASSERT_NE(at, std::string::npos) << quoted;
    text.replace(at, quoted.size(), "\"" + by + "\"");
}

// The lines "focus on NAME" of the log, in order.
std::vector<std::string> FocusLines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = log.find("focus on "); at != std::string::npos; at = log.find("focus on ", at + 1)) {
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    return lines;
}

TEST(FocusMembersRunTest, TheFocusNodesSettingsDecideWhereTheFocusGoes) {
    const struct {
        const char* strategy;
        const char* search;
        const char* keys;   // raw key codes sent once the program runs
        std::vector<std::string> focus;
    } cases[] = {
        // Without an order the first declared candidate takes the focus.
        {"zigzag", "none", "", {"focus on middle"}},
        // Rightmost first, then the highest.
        {"zigzag", "left_then_up", "", {"focus on rightHigh"}},
        // Leftmost first.
        {"zigzag", "right_then_down", "", {"focus on leftLow"}},
        // An unknown order changes nothing.
        {"zigzag", "no_such_order", "", {"focus on middle"}},
        // RIGHT from index 1 goes to the smallest index above it, 4.
        {"focusindex", "none", "0x27", {"focus on leftLow", "focus on middle"}},
        // Nothing lies on the left one's row to the right of it.
        {"zigzag", "right_then_down", "0x27", {"focus on leftLow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.strategy) + " " + c.search + " " + c.keys);
        std::string ui = Fixture("focus_order/mergebox.ui");
        ReplaceQuoted(ui, "zigzag", c.strategy);
        ReplaceQuoted(ui, "none", c.search);
        UI_DEVICE device(ui, MERGEBOX_FAULTY_EXE);
        // The focus is shown, so the reset searches for an element.
        device.Device().AppendToSysSync("[screen]\nfocus_visible = 1\nfocus_type = color\n");
        // A key code no element takes when the case sends none.
        const SCREENSHOT shot = device.Run("focus", *c.keys != 0 ? c.keys : "0x41");
        EXPECT_TRUE(shot.Whole());
        const std::string log = device.Device().LastRunLog();
        EXPECT_EQ(FocusLines(log), c.focus) << log;
    }
}

}  // namespace
}  // namespace focus_members_run_test
