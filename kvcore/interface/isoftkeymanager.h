// ISOFTKEYMANAGER: the soft keyboard of the UI. It holds the keyboard
// panels, knows the current one with its modifier state and the text input
// the keyboard types into, and answers the key buttons for their captions.
// Elements (key buttons, text inputs) are passed as the UI objects they
// are; the manager never owns them. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class DYNAMIC_OBJECT;

// One press of a soft key: the key position pressed (its character in the
// current panel and modifier state is typed), or, for a key without a
// position, the text it types. The keyboard marks it handled once it has
// typed it; a press already handled types nothing.
struct SOFT_KEY_PRESS {
    int32_t position = -1;
    WSTRING text;
    bool handled = false;
};

class ISOFTKEYMANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Whether the current panel is written right to left (false without).
    virtual bool IsRightToLeft() = 0;
    // The current panel's distinct search characters.
    virtual void GetPanelSearchChars(WSTRING& text) = 0;
    virtual void SetAllKeysAvailable(bool available, bool setDisabled) = 0;
    virtual void SetKeyAvailable(char16_t character, bool available) = 0;
    // Replaces the name of the default alphabetic panel.
    virtual void SetDefaultAlphaPanel(const WSTRING& name) = 0;
    // A panel of this name is skipped when the panel files are read.
    virtual void ExcludePanel(const WSTRING& name) = 0;
    virtual void AutoSelectAltKeys() = 0;
    virtual void GetKeyLabel(int32_t position, WSTRING& text, bool& available) = 0;
    virtual void GetKeyAltLabel(int32_t position, WSTRING& text, bool& available) = 0;
    // Key buttons list themselves while they exist (borrowed).
    virtual void RegisterKeyButton(DYNAMIC_OBJECT* button) = 0;
    virtual void UnregisterKeyButton(DYNAMIC_OBJECT* button) = 0;
    virtual void RefreshCandidateLayer() = 0;
    virtual void ClearModifiersExceptAlt() = 0;
    virtual void SetModifier(int32_t kind) = 0;
    // The modifier word: 0x01 shift, 0x02 alt, 0x04 caps lock, 0x08 fixed
    // capitals, 0x10 offset.
    virtual int32_t GetModifiers() = 0;
    virtual int32_t MapKeyCode(int32_t code) = 0;
    virtual void ClosePanel() = 0;
    virtual void LoadPanelByType(int32_t type, bool resetAvailability, bool exactType) = 0;
    virtual void LoadPanelByName(const WSTRING& name, bool available, bool save, bool showLayer) = 0;
    virtual void PressKey(int32_t position) = 0;
    // A key button's press: nothing when it was handled, its key is not
    // available, it types nothing or nothing takes text.
    virtual void SoftKeyPressed(SOFT_KEY_PRESS& key) = 0;
    virtual void SpecialKey(const WSTRING& command) = 0;
    virtual void KeyChar(char16_t character) = 0;
    virtual void ClearInput(const WSTRING& command) = 0;
    virtual bool HasInputMethod() = 0;
    virtual bool IsInputMethodOnDuty(int32_t a, int32_t b) = 0;
    virtual bool HasPanel() = 0;
    virtual void SetPhoneKeysAsLetters(bool asLetters) = 0;
    virtual bool GetPhoneKeysAsLetters() = 0;
    virtual bool IsPhoneKeyCycling() = 0;
    // True while the current panel's input method holds an unfinished
    // composition.
    virtual bool IsComposing() = 0;
    // The text input the keyboard types into, or null (borrowed).
    virtual DYNAMIC_OBJECT* GetTargetInput() = 0;
    virtual void SetTargetInput(DYNAMIC_OBJECT* input) = 0;
    virtual void RefreshPanelKeys() = 0;
    virtual void SetSmartKeyModel(const char* path) = 0;
    virtual bool UsesSmartKeyModel() = 0;
    virtual void SetTrapKeys(bool trap) = 0;
    virtual bool GetTrapKeys() = 0;

    // Switches the modifier mode by name ("shift" or "alt"), as the
    // keyboard's own special key of that name does.
    virtual void SetModifierMode(const char* mode) = 0;
};
