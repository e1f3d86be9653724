// A soft keyboard that records what the text inputs and key buttons ask
// of it: its target (whose editing it switches as the keyboard does), the
// modifier word it is given, the keys it makes available, the key presses
// and special keys, and the key buttons listed with it. Key captions come
// from a table.
#pragma once

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/input_text/input_text.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace input_text_test {

// Stands in for the soft keyboard in tests. Calls that matter to a test are written to public
// fields, which the test reads or fills directly; the other overrides do nothing or give a fixed
// answer.
class RECORDING_KEYBOARD : public ISOFTKEYMANAGER {
public:

    bool IsRightToLeft() override { return rightToLeft; }
    void GetPanelSearchChars(WSTRING& text) override { text.Clear(); }
    // Starts the list afresh: a single "*" means every key, and an empty string means none.
    // SetKeyAvailable then appends the single keys.
    void SetAllKeysAvailable(bool available, bool) override {
        availableKeys.clear();
        if (available) availableKeys = u"*";
    }
    // Only additions are recorded, in call order and with repeats; a call with false leaves the
    // list as it is.
    void SetKeyAvailable(char16_t character, bool available) override {
        if (available) availableKeys.push_back(character);
    }
    void SetDefaultAlphaPanel(const WSTRING&) override {}
    void ExcludePanel(const WSTRING&) override {}
    void AutoSelectAltKeys() override {}
    // A position without a caption gives empty text and counts as unavailable.
    void GetKeyLabel(int32_t position, WSTRING& text, bool& available) override {
        const auto found = captions.find(position);
        text = found != captions.end() ? WidenLatin1(found->second.c_str()) : WSTRING();
        available = found != captions.end();
    }
    // Alternative captions share the table, 100 places further on: the one for key 5 is looked up
    // at 105.
    void GetKeyAltLabel(int32_t position, WSTRING& text, bool& available) override {
        GetKeyLabel(position + 100, text, available);
    }
    void RegisterKeyButton(DYNAMIC_OBJECT* button) override { keyButtons.push_back(button); }
    // Takes out every entry for the button, and does nothing if it was not listed.
    void UnregisterKeyButton(DYNAMIC_OBJECT* button) override {
        keyButtons.erase(std::remove(keyButtons.begin(), keyButtons.end(), button), keyButtons.end());
    }
    void RefreshCandidateLayer() override {}
    void ClearModifiersExceptAlt() override {}
    // Logs repeated values too, while modifiers keeps only the latest.
    void SetModifier(int32_t kind) override {
        modifiers = kind;
        modifierLog.push_back(kind);
    }
    int32_t GetModifiers() override { return modifiers; }
    int32_t MapKeyCode(int32_t code) override { return code; }
    void ClosePanel() override {}
    void LoadPanelByType(int32_t, bool, bool) override {}
    void LoadPanelByName(const WSTRING&, bool, bool, bool) override {}
    void PressKey(int32_t position) override { sent.push_back("key " + std::to_string(position)); }
    // Leaves the same "key N" entry as PressKey, and marks the press as handled for the caller.
    void SoftKeyPressed(SOFT_KEY_PRESS& key) override {
        sent.push_back("key " + std::to_string(key.position));
        key.handled = true;
    }
    void SpecialKey(const WSTRING& command) override { sent.push_back(command.ToNarrow().GetText()); }
    void KeyChar(char16_t) override {}
    void ClearInput(const WSTRING&) override {}
    bool HasInputMethod() override { return false; }
    bool IsInputMethodOnDuty(int32_t, int32_t) override { return false; }
    bool HasPanel() override { return true; }
    void SetPhoneKeysAsLetters(bool) override {}
    bool GetPhoneKeysAsLetters() override { return false; }
    bool IsPhoneKeyCycling() override { return false; }
    bool IsComposing() override { return composing; }
    DYNAMIC_OBJECT* GetTargetInput() override { return target; }
    // Setting the current target again does nothing, so no input is told twice. The new target is
    // stored before either input hears of it, so an input that asks for the target during its
    // notification already gets the new one. The old input is told first. A null target, or one
    // that is not an INPUTTEXT, is stored without a notification.
    void SetTargetInput(DYNAMIC_OBJECT* input) override {
        if (input == target) return;
        DYNAMIC_OBJECT* old = target;
        target = input;
        if (auto* previous = dynamic_cast<INPUTTEXT*>(old)) previous->OnKeyboardTarget(false);
        if (auto* next = dynamic_cast<INPUTTEXT*>(input)) next->OnKeyboardTarget(true);
    }
    void RefreshPanelKeys() override { ++refreshes; }
    void SetSmartKeyModel(const char*) override {}
    bool UsesSmartKeyModel() override { return false; }
    void SetTrapKeys(bool) override {}
    bool GetTrapKeys() override { return false; }
    void SetModifierMode(const char*) override {}

    bool rightToLeft = false;
    bool composing = false;
    int32_t modifiers = 0;
    std::vector<int32_t> modifierLog;
    std::u16string availableKeys;
    std::map<int32_t, std::string> captions;
    // Plain pointers in order of registration; the list takes no reference.
    std::vector<DYNAMIC_OBJECT*> keyButtons;
    std::vector<std::string> sent;
    DYNAMIC_OBJECT* target = nullptr;
    int32_t refreshes = 0;
};

// Every Create gives a new keyboard with empty records, and the pointer is handed to the caller.
class RECORDING_KEYBOARD_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_KEYBOARD(); }
    int IsAvailable() override { return 1; }
};

}  // namespace input_text_test
