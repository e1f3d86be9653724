// PUSHBUTTON (the tags PUSHBUTTON and RADIO) and CHECKBOX: buttons that
// keep a checked state, the element's pressed flag. A push button stands
// for a value (by default the element itself, held without a reference)
// and may share a group model with others: checking one stores its value,
// and every button of the group is checked exactly while the model holds
// its value. A toggle flips at each release; a radio button is checked by
// its own release. A check box follows a boolean model or UI variable
// (VAR, BOOLMODEL; "!" inverts) through its VALUE binding and writes its
// state back when clicked. Main thread only.
#pragma once

#include "basic/variant.h"
#include "ui/elements/button/button.h"

#include <cstdint>

class IMODEL;
template <class KIND>
class PROPERTY_TABLE;

class PUSHBUTTON : public BUTTON {
public:
    // Mode byte.
    static constexpr uint8_t RADIO = 0x01;
    static constexpr uint8_t SHOWPRESSED_SHIFT = 1;
    static constexpr uint8_t SHOWPRESSED_MASK = 0x06;
    static constexpr uint8_t GROUPED = 0x08;
    static constexpr uint8_t NO_RELEASE_ACTION = 0x10;
    static constexpr uint8_t SHOWPRESSEDCOLORING = 0x20;
    static constexpr uint8_t ACTIVATEBYARROWS = 0x40;
    static constexpr uint8_t INVERTED = 0x80;
    // Initial mode bytes of the three tags.
    static constexpr uint8_t PUSHBUTTON_MODE = 0x02;
    static constexpr uint8_t RADIO_MODE = 0x03;
    static constexpr uint8_t CHECKBOX_MODE = 0x10;

    PUSHBUTTON(KVUI_LAYER* ownerLayer, uint8_t initialMode);
    // Clears the value.
    ~PUSHBUTTON() override;

    // "value" and VALUE, GROUP and GROUPMODEL (the model or nil), "checked"
    // (1 or 0); others as BUTTON.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before BUTTON.
    static const PROPERTY_TABLE<PUSHBUTTON>& Properties();
    // Binds the group first when it is grouped and not yet bound.
    void SubscribeBindings() override;
    // Forgets the group model unless it is grouped.
    void RemoveAllBindings() override;
    int32_t OnPointerDown(int32_t x, int32_t y) override;
    int32_t OnPointerCancel(int32_t x, int32_t y) override;
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    const char* GetClassName() override;
    void UpdatePhase() override;
    int32_t PhaseColourIndex() override;

    // Writes the group model (the value when checked or in radio mode, nil
    // for an unchecked toggle), then checks or unchecks; radio mode always
    // checks.
    virtual void SetChecked(bool checked);

    // The group viewer becomes the GROUPMODEL binding; without a group
    // model that binding goes.
    void BindGroup();
    // Checked exactly when the value equals the group model's content.
    void SyncWithGroup();
    // The group model died.
    void ForgetGroupModel(IMODEL* model);

    bool IsChecked() const { return (GetState() & PRESSED) != 0; }
    bool IsRadio() const { return (mode & RADIO) != 0; }
    const VARIANT& GetValue() const { return value_; }
    IMODEL* GetGroupModel() const { return groupModel_; }

    uint8_t mode;

protected:
    // A reference to the element itself is adopted without one; anything
    // else copied. With a group model the checked state follows at once.
    void SetValue(const VARIANT& value);
    // The element's SOUND when it is a narrow text, else the checking
    // effect: "effects.ui.radio" in radio mode, checkoff or checkon.
    void PlayCheckSound(bool unchecking);
    bool IgnoresInput();

private:
    void SetGroup(const VARIANT& value);
    void SetGroupModel(const VARIANT& value);

    VARIANT value_;
    IMODEL* groupModel_ = nullptr;   // borrowed; forgotten when it dies
};

class CHECKBOX : public PUSHBUTTON {
public:
    explicit CHECKBOX(KVUI_LAYER* ownerLayer);

    // VALUE checks (XOR inverted); VAR and BOOLMODEL bind VALUE; "value" is
    // not handled.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties SetProperty takes before PUSHBUTTON.
    static const PROPERTY_TABLE<CHECKBOX>& Properties();
    // Also clears the inverted bit.
    void RemoveAllBindings() override;
    // Key 4, and keys 0 and 1 with ACTIVATEBYARROWS, tap the box.
    int32_t OnKeyDown(uint32_t key, uint32_t rawKey) override;
    const char* GetClassName() override;
    // 1 checks; others uncheck, and 2 disables while others enable.
    void SetPhase(int32_t phase) override;
    void UpdatePhase() override;
    // Checks or unchecks, then writes (checked XOR inverted) to the model
    // of the VALUE binding.
    void SetChecked(bool checked) override;

private:
    // The model becomes the source of VALUE (a MODEL_BINDING).
    void BindValueTo(IMODEL* model);
    void SetVariable(const VARIANT& value);
    void SetBoolModel(const VARIANT& value);
};

DYNAMIC_OBJECT* CreatePushButtonElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateRadioElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateCheckbox(KVUI_LAYER& layer, uint32_t type);
