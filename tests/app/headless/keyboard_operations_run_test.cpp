// Keyboard operations in the running program: the skin's UI file watches a
// script-made wide text as the keyboard's smart-key model, so only the keys
// of its text ("w") are available; the key button of "q" keeps its ENABLE
// bound, so it still takes its hot key, but the keyboard types nothing for
// a key that is not available. The script also asks for the panel of no
// language name, which without a current language is the default one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace keyboard_operations_run_test {
namespace {

using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;
using testing_support::CountOf;

const std::array<uint8_t, 3> WHITE{255, 255, 255};   // the input's VALUECOLOR

// White pixels of the box.
int32_t WhiteIn(const SCREENSHOT& shot, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return int32_t(w * h) - shot.Inked(x, y, w, h, WHITE);
}

TEST(KeyboardOperationsRunTest, OnlyAvailableKeysTypeAndNoLanguageNameGivesTheDefaultPanel) {
    UI_DEVICE device(Fixture("keyboard_operations/mergebox.ui"), MERGEBOX_FAULTY_EXE);
    testing_support::WriteFile(device.Device().Path("mergebox/keyboard.ini"),
                               Fixture("keyboard_operations/keyboard.ini"));
    const struct {
        const char* keys;
        size_t changes;
    } cases[] = {
        {"", 0},
        {"81", 0},      // key_q: enabled by its binding, but "q" is not available
        {"87", 1},      // key_w types "w"
        {"81,87", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const SCREENSHOT shot = device.Run("keys", c.keys);
        const std::string log = device.Device().LastRunLog();
        ASSERT_TRUE(shot.Whole()) << log;
        EXPECT_EQ(CountOf(log, "the input changed"), c.changes) << log;
        EXPECT_EQ(CountOf(log, "panel without a language: US English (QWERTY)"), 1u) << log;
        EXPECT_EQ(WhiteIn(shot, 100, 40, 400, 60) > 20, c.changes > 0);
        // Both key buttons show their captions.
        EXPECT_GT(WhiteIn(shot, 100, 200, 100, 80), 20) << "key_q";
        EXPECT_GT(WhiteIn(shot, 220, 200, 100, 80), 20) << "key_w";
    }
}

}  // namespace
}  // namespace keyboard_operations_run_test
