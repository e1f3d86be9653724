/*
 * Runs the soft keyboard against an input field on a test screen. Begin sets everything up, Use
 * switches panels, and Typed and Clear work on the field. Those two need an input, so they are not
 * for tests begun with withInput false.
 */
#include "tests/ui/screen/keyboard/keyboard_typing_support.h"

#include "basic/text_types.h"

namespace keyboard_test {

const char* const TYPING_PANELS =
    "[panel]\nname=\"Latin\"\nlayer=\"kb_alpha\"\ntype=1\nkeys=\"abc\"\nshiftkeys=\"ABC\"\naltkeys=\"123\"\noffset=1\n"
    "[panel]\nname=\"Plain\"\nlayer=\"kb_alpha\"\ntype=2\nkeys=\"xyz\"\nshiftkeys=\"XYZ\"\n"
    "[panel]\nname=\"Greek\"\ntype=1\nkeys=\"xyz\"\n"
    "[panel]\nname=\"Composer\"\nlayer=\"kb_alpha\"\ntype=128\nime=\"TEST_IME\"\nkeys=\"abc\"\ncandidates=\"dynamic\"\n";

void KeyboardTypingTest::TearDown() {
    // The input belongs to the screen, so it is detached before the base teardown destroys that
    // screen.
    if (keyboard_ != nullptr) keyboard_->SetTargetInput(nullptr);
    KeyboardTest::TearDown();
}

SOFTKEYMANAGER& KeyboardTypingTest::Begin(const char* panel, const std::string& config, bool withInput,
                                          const std::string& panels) {
    // Panels and configuration are written before StartService, whose Init reads them, and the
    // layers exist before a panel naming one is activated.
    WritePanels(panels);
    if (!config.empty()) AddConfig(config);
    MakeScreen();
    keys_ = AddLayer("kb_alpha");
    form_ = AddLayer("form");
    keyboard_ = &StartService();
    keyboard_->SetTimers(&timers_);
    Use(W(panel).c_str());
    if (withInput) {
        input_ = AddInput(form_, "field");
        input_->capitalizeMode = KEEP_MODIFIERS;
        keyboard_->SetTargetInput(input_);
    }
    return *keyboard_;
}

void KeyboardTypingTest::Use(const char16_t* panel) {
    keyboard_->LoadPanelByName(WSTRING::ConstructCopy(panel), true, false, true);
}

std::u16string KeyboardTypingTest::Typed() const { return ToStd(input_->GetValue()); }

void KeyboardTypingTest::Clear() { input_->SetText(WSTRING()); }

}  // namespace keyboard_test
