/*
 * Ties a button to one key of the soft keyboard service, with which it registers for its whole
 * life. Setting any of the three key properties runs UpdateCaption, which asks the keyboard for
 * the label and availability of the key in use and passes them to the button and to an optional
 * second label in the same layer. Presses and repeats both end in SendKey, which sends either a
 * key position or, when the index is -1, the special key's command. Without the keyboard service
 * the element remains an ordinary button that types nothing.
 */
#include "ui/elements/button/key_button.h"

#include "basic/variant.h"

#include <cstring>
#include <new>
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/input_text/input_text_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

// The service may be unavailable, so the methods below test keyboard_ before using it.
KEYBUTTON::KEYBUTTON(KVUI_LAYER* ownerLayer) : BUTTON(ownerLayer) {
    if (keyboard_.Acquire()) keyboard_->RegisterKeyButton(this);
}

KEYBUTTON::~KEYBUTTON() {
    // The keyboard was given the bare pointer, so it has to be told before the button goes.
    if (keyboard_) keyboard_->UnregisterKeyButton(this);
}

const char* KEYBUTTON::GetClassName() { return "KEYBUTTON"; }

bool KEYBUTTON::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || BUTTON::SetProperty(member, value);
}

const PROPERTY_TABLE<KEYBUTTON>& KEYBUTTON::Properties() {
    using K = KEYBUTTON;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    constexpr auto updateCaption = [](K& e) { e.UpdateCaption(e.GetOwnerLayer()); };

    static const PROPERTY<K> entries[] = {
        {"KEYBOARDELEMENT", ATOM_KB_KEYBOARDELEMENT, T::INT, nullptr,
         [](K& e, uint32_t, V v) {
             // A value that is not an integer means no key (-1), which makes SendKey turn to the
             // special key.
             e.keyIndex = v.GetType() == VT_INT ? v.AsInt() : -1;
             return true;
         },
         updateCaption},
        {"KEYBOARDELEMENTR2L", ATOM_KB_KEYBOARDELEMENTR2L, T::INT, nullptr,
         [](K& e, uint32_t, V v) {
             e.rightToLeftKeyIndex = v.GetType() == VT_INT ? v.AsInt() : -1;
             return true;
         },
         updateCaption},
        {"KEYBOARDSPECELEMENT", ATOM_KB_KEYBOARDSPECELEMENT, T::TEXT, nullptr,
         [](K& e, uint32_t, V v) {
             if (v.GetType() == VT_TEXT && v.GetText() != nullptr) {
                 e.specialKey = WSTRING::ConstructFromNarrow(v.GetText(), int32_t(std::strlen(v.GetText())));
             } else {
                 e.specialKey.Clear();
             }
             return true;
         },
         updateCaption},
    };
    static const PROPERTY_TABLE<K> table(entries);
    return table;
}

int32_t KEYBUTTON::OnLongClick(uint8_t* suppressRelease, int32_t spare) {
    return repeatDelay == 0 ? BUTTON::OnLongClick(suppressRelease, spare) : 0;
}

int32_t KEYBUTTON::OnPointerUp(int32_t x, int32_t y) {
    // A negative x marks the release that ends a long click, and that one types nothing.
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
    // The search goes by keyIndex even while the right-to-left key is in use, so a button without
    // a keyIndex never gets a second label.
    if (layer == nullptr || keyIndex == -1) return;
    for (int32_t i = 0; i < layer->GetChildCount(); ++i) {
        auto* label = dynamic_cast<TEXT*>(layer->GetChild(i));
        if (label == nullptr || label == this) continue;
        const VARIANT* ref = label->FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT);
        if (ref != nullptr && ref->GetType() == VT_INT && ref->AsInt() == keyIndex) {
            // The first match wins. linked_ stays set even after the label is destroyed, so the
            // layer is not searched again; GetAlternateLabel then relies on the weak reference.
            alternateLabel_.Set(label);
            linked_ = true;
            return;
        }
    }
}

void KEYBUTTON::UpdateCaption(KVUI_LAYER* layer) {
    // Properties may be set before the button has joined its layer, in which case the caption
    // waits for a later call.
    if (!keyboard_ || layer == nullptr || !layer->Contains(this)) return;
    if (!linked_) FindAlternateLabel();
    const int32_t key = KeyInUse();
    // A special key has no entry to ask for, so its own text and enabled state stay.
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
        // Overwrites caption and available, which the button itself has already used by now.
        keyboard_->GetKeyAltLabel(key, caption, available);
        label->SetText(caption);
        if (available != label->IsEnabled()) label->SetEnabled(available);
    }
}

// Returns null when memory runs out.
DYNAMIC_OBJECT* CreateKeyButtonElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) KEYBUTTON(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_keyButtonEntry("KEYBUTTON", CreateKeyButtonElement);

}  // namespace
