// KEYBUTTON: a button that stands for one key of the soft keyboard. Its
// caption and enabled state come from the keyboard's key table, and its
// release types the key into the keyboard's target (a held button with a
// repeat delay types it again at each repeat). It lists itself with the
// keyboard while it exists. Main thread only.
#pragma once

#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/button/button.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>

class KEYBUTTON : public BUTTON {
public:
    explicit KEYBUTTON(KVUI_LAYER* ownerLayer);
    ~KEYBUTTON() override;

    // KEYBOARDELEMENT, KEYBOARDELEMENTR2L and KEYBOARDSPECELEMENT, each
    // followed by a caption refresh; the others as BUTTON.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<KEYBUTTON>& Properties();
    // Only without a repeat delay; a repeating key has no long click.
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t spare) override;
    // The button's release, then the key (not for a long click's).
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    const char* GetClassName() override;
    // One repeat types the key again.
    void RepeatClick() override;
    // "effects.ui.key.button", or the button's SOUND.
    void PlayButtonSound() override;

    // When the layer holds the button: the caption and enabled state of
    // the key in use from the keyboard (a bound ENABLE keeps its own), and
    // those of the alternate label (a TEXT of the layer whose
    // KEYBOARDELEMENTREF_ALT is the key index, looked for until found).
    void UpdateCaption(KVUI_LAYER* layer);
    // The key in use (right to left while the keyboard's panel is) as a
    // press for the keyboard, or with index -1 the special key's command.
    int32_t SendKey();

    int32_t keyIndex = -1;
    int32_t rightToLeftKeyIndex = -1;
    WSTRING specialKey;
    TEXT* GetAlternateLabel() const { return static_cast<TEXT*>(alternateLabel_.Get()); }

private:
    int32_t KeyInUse();
    void FindAlternateLabel();

    SERVICE_REF<ISOFTKEYMANAGER> keyboard_;
    WEAK_OBJECT_REF alternateLabel_;   // a TEXT of the same layer, while it lives
    bool linked_ = false;              // the alternate label was found
};

DYNAMIC_OBJECT* CreateKeyButtonElement(KVUI_LAYER& layer, uint32_t type);
