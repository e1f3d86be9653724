// The soft keyboard's candidate list in the running program: the skin's UI
// file binds texts and a flag to "regional.keyboard.candidates" (its size,
// current index and emptiness) and logs them as the first state starts.
// The list is there, empty and without a current item, while a path to a
// list the keyboard does not publish reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/headless/ui_device.h"

namespace keyboard_candidates_run_test {
namespace {

using headless_run::Fixture;
using headless_run::LoggedAfter;
using headless_run::UI_DEVICE;

TEST(KeyboardCandidatesRunTest, TheUiReadsTheKeyboardsCandidateList) {
    UI_DEVICE device(Fixture("keyboard_candidates/mergebox.ui"));
    const headless_run::SCREENSHOT shot = device.Run("candidates");
    EXPECT_TRUE(shot.Whole());
    const std::string log = device.Device().LastRunLog();
    EXPECT_EQ(LoggedAfter(log, "candidates: "), std::vector<std::string>{"0 -1|1| "}) << log;
}

}  // namespace
}  // namespace keyboard_candidates_run_test
