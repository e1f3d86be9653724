#include "ui/elements/button/key_button.h"

#include "basic/variant.h"

#include <cstring>
#include <new>
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/input_text/input_text_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_atoms.h"

KEYBUTTON::KEYBUTTON(KVUI_LAYER* ownerLayer) : BUTTON(ownerLayer) {
    if (keyboard_.Acquire()) keyboard_->RegisterKeyButton(this);
}

KEYBUTTON::~KEYBUTTON() {
    if (keyboard_) keyboard_->UnregisterKeyButton(this);
}

const char* KEYBUTTON::GetClassName() { return "KEYBUTTON"; }

bool KEYBUTTON::SetProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_KB_KEYBOARDELEMENT: keyIndex = value.GetType() == VT_INT ? value.AsInt() : -1; break;
    case ATOM_KB_KEYBOARDELEMENTR2L: rightToLeftKeyIndex = value.GetType() == VT_INT ? value.AsInt() : -1; break;
    case ATOM_KB_KEYBOARDSPECELEMENT:
        if (value.GetType() == VT_TEXT && value.GetText() != nullptr) specialKey = WSTRING::ConstructFromNarrow(
            value.GetText(), int32_t(std::strlen(value.GetText())));
        else specialKey.Clear();
        break;
    default: return BUTTON::SetProperty(member, value);
    }
    UpdateCaption(GetOwnerLayer());
    return true;
}

int32_t KEYBUTTON::OnLongClick(uint8_t* suppressRelease, int32_t spare) {
    return repeatDelay == 0 ? BUTTON::OnLongClick(suppressRelease, spare) : 0;
}

int32_t KEYBUTTON::OnPointerUp(int32_t x, int32_t y) {
    const int32_t answer = BUTTON::OnPointerUp(x, y);
    // After repeats the release types the key once more.
    if (answer != 0 && x >= 0) SendKey();
    return answer;
}

void KEYBUTTON::RepeatClick() { SendKey(); }

void KEYBUTTON::PlayButtonSound() { PlayClickSound("effects.ui.key.button", GetSoundAttributeAtom(false)); }

int32_t KEYBUTTON::KeyInUse() {
    return keyboard_ && keyboard_->IsRightToLeft() ? rightToLeftKeyIndex : keyIndex;
}

int32_t KEYBUTTON::SendKey() {
    if (!keyboard_) return 1;
    const int32_t key = KeyInUse();
    if (key == -1) {
        if (!specialKey.IsEmpty()) keyboard_->SpecialKey(specialKey);
    } else {
        SOFT_KEY_PRESS press;
        press.position = key;
        keyboard_->SoftKeyPressed(press);
    }
    return 1;
}

void KEYBUTTON::FindAlternateLabel() {
    KVUI_LAYER* layer = GetOwnerLayer();
    if (layer == nullptr || keyIndex == -1) return;
    for (int32_t i = 0; i < layer->GetChildCount(); ++i) {
        auto* label = dynamic_cast<TEXT*>(layer->GetChild(i));
        if (label == nullptr || label == this) continue;
        const VARIANT* ref = label->FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT);
        if (ref != nullptr && ref->GetType() == VT_INT && ref->AsInt() == keyIndex) {
            alternateLabel_.Set(label);
            linked_ = true;
            return;
        }
    }
}

void KEYBUTTON::UpdateCaption(KVUI_LAYER* layer) {
    if (!keyboard_ || layer == nullptr || !layer->Contains(this)) return;
    if (!linked_) FindAlternateLabel();
    const int32_t key = KeyInUse();
    if (key == -1) return;
    WSTRING caption;
    bool available = false;
    keyboard_->GetKeyLabel(key, caption, available);
    SetText(caption);
    // A bound ENABLE decides by itself.
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    const bool enableBound = bindings != nullptr && bindings->Find(this, ATOM_EL_ENABLE) != nullptr;
    if (!enableBound && available != IsEnabled()) SetEnabled(available);
    if (TEXT* label = GetAlternateLabel()) {
        keyboard_->GetKeyAltLabel(key, caption, available);
        label->SetText(caption);
        if (available != label->IsEnabled()) label->SetEnabled(available);
    }
}

DYNAMIC_OBJECT* CreateKeyButtonElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) KEYBUTTON(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_keyButtonEntry("KEYBUTTON", CreateKeyButtonElement);

}  // namespace
