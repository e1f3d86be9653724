// The soft keyboard with a text input as its target: the manager of the
// repository (the one elements find), a screen with the panel layer
// "kb_alpha", an input on the layer "form" and the multi-tap timer of the
// test.
#pragma once

#include <string>

#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/keyboard/keyboard_test_support.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/screen/kvui_screen.h"

namespace keyboard_test {

// Latin: abc / ABC / 123 with offset 1; Plain: no alt keys; Greek: a
// second alphabetic panel; Composer: an input method with dynamic
// candidates.
extern const char* const TYPING_PANELS;

class KeyboardTypingTest : public KeyboardTest {
protected:
    // A capitalisation rule that leaves the modifiers alone.
    static constexpr uint8_t KEEP_MODIFIERS = 2;

    void TearDown() override;
    // The panels (TYPING_PANELS by default) and configuration, the screen,
    // the manager with the panel of that name current and, unless
    // withInput is false, the input attached.
    SOFTKEYMANAGER& Begin(const char* panel, const std::string& config = "", bool withInput = true,
                          const std::string& panels = TYPING_PANELS);
    void Use(const char16_t* panel);
    std::u16string Typed() const;
    void Clear();

    SOFTKEYMANAGER* keyboard_ = nullptr;
    KVUI_LAYER* keys_ = nullptr;
    KVUI_LAYER* form_ = nullptr;
    INPUTTEXT* input_ = nullptr;
    animation_test::MANUAL_TIMER_HOST timers_{1000};
};

}  // namespace keyboard_test
