// SOFTKEYMANAGER: which keys are available, the labels key buttons show,
// the smart-key model and the key states the target input decides.
#include <algorithm>
#include <string>

#include "basic/text_types.h"
#include "databind/callback_viewer.h"
#include "databind/model_path.h"
#include "kvcore/interface/idime.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/keyboard/softkeymanager.h"
#include "ui/screen/kvui_screen.h"

namespace {

constexpr int32_t SHIFT = 0x01;
constexpr int32_t ALT = 0x02;
constexpr int32_t OFFSET = 0x10;

// Refreshes the smart keys whenever its model changes.
class SMART_KEY_VIEWER : public ANY_MODEL_VIEWER {
public:
    explicit SMART_KEY_VIEWER(SOFTKEYMANAGER& manager) : manager_(manager) {}
    void Update() override {
        // Updates that arrive while the viewer is still being attached are dropped here.
        if (watching_) manager_.RefreshSmartKeys();
    }
    // Attaches without the refresh of the attach itself: the caller
    // refreshes once when both viewers are in place.
    void Watch(IMODEL* model) {
        BindAndAttach(model);
        watching_ = true;
    }

private:
    SOFTKEYMANAGER& manager_;
    bool watching_ = false;
};

// A button whose enable attribute is data-bound belongs to its binding; the callers leave its
// enabled state alone.
bool EnableIsBound(KEYBUTTON& button) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    return bindings != nullptr && bindings->Find(&button, ATOM_EL_ENABLE) != nullptr;
}

bool IsSpace(const WSTRING& label) { return label.GetLength() == 1 && label.GetText()[0] == u' '; }

}  // namespace

int32_t SOFTKEYMANAGER::KeyPosition(KEYBUTTON& button) const {
    return current_ != nullptr && current_->IsRightToLeft() ? button.rightToLeftKeyIndex : button.keyIndex;
}

// A null layer means no filter: the buttons of all layers are returned.
std::vector<KEYBUTTON*> SOFTKEYMANAGER::KeyButtonsOn(KVUI_LAYER* layer) const {
    std::vector<KEYBUTTON*> buttons;
    for (DYNAMIC_OBJECT* object : keyButtons_) {
        auto* button = dynamic_cast<KEYBUTTON*>(object);
        if (button != nullptr && (layer == nullptr || layer->Contains(button))) buttons.push_back(button);
    }
    return buttons;
}

// --- Labels ---

void SOFTKEYMANAGER::GetLabel(int32_t position, bool alternate, WSTRING& text, bool& available) {
    // Both results are reset first, so each early return below reports an empty label that is not
    // available.
    text = WSTRING();
    available = false;
    if (current_ == nullptr) return;
    const int32_t word = modifiers_.Get();
    const bool altActive = current_->altCount > 0 && (word & ALT) != 0;
    int32_t index = position;
    // The key string holds the plain keys, then the shift keys, then the alt keys. With 10 plain
    // and 10 shift keys, position 3 reads index 3, with shift 13 and with alt 23. The alternate
    // label swaps the alt choice: while alt is active it shows the plain or shift key instead.
    // Shift has no effect on the alt block.
    if (altActive != alternate) index += current_->shiftCount + current_->plainCount;
    else if (current_->shiftCount > 0 && (word & SHIFT) != 0) index += current_->plainCount;
    // The offset is added on top of the block chosen above, so the sum can leave the key string;
    // the range check that follows catches this.
    if ((word & OFFSET) != 0) index += current_->offset;
    if (index < 0 || index >= current_->keys.GetLength()) return;
    const char16_t character = current_->keys.GetText()[index];
    if (character == EMPTY_KEY) return;
    text = WSTRING::ConstructFromChars(&character, 1);
    // The text is returned even for an unavailable key, so a button can still show it. An index
    // past the availability table counts as unavailable.
    available = size_t(index) < current_->availability.size() && current_->availability[size_t(index)] != 0;
}

void SOFTKEYMANAGER::GetKeyLabel(int32_t position, WSTRING& text, bool& available) {
    GetLabel(position, false, text, available);
}

void SOFTKEYMANAGER::GetKeyAltLabel(int32_t position, WSTRING& text, bool& available) {
    GetLabel(position, true, text, available);
}

// --- Availability ---

void SOFTKEYMANAGER::SetAllKeysAvailable(bool available, bool setDisabled) {
    for (const auto& panel : panels_) {
        // Panels without smart keys keep their availability table and their disabled state.
        if (!panel->HasSmartKeys()) continue;
        std::fill(panel->availability.begin(), panel->availability.end(), available ? 1 : 0);
        if (setDisabled) panel->SetKeysDisabled(available ? 0 : 1);
    }
}

void SOFTKEYMANAGER::SetKeyAvailable(char16_t character, bool available) {
    for (const auto& panel : panels_) {
        if (!panel->HasSmartKeys()) continue;
        const std::u16string keys = ToStd(panel->keys);
        for (size_t i = 0; i < keys.size() && i < panel->availability.size(); ++i) {
            // Each occurrence of the character is marked, on every panel with smart keys and not
            // just on the current one.
            if (keys[i] == character) panel->availability[i] = available ? 1 : 0;
        }
    }
}

void SOFTKEYMANAGER::MarkAvailableKeys(const WSTRING& text, bool inputMethodPanels) {
    const std::u16string wanted = ToStd(text);
    for (const auto& panel : panels_) {
        // The flag picks either the panels with an input method or those without. This keeps the
        // characters an input method allows and the text of the smart-key model from overwriting
        // each other's panels.
        if (!panel->HasSmartKeys() || (panel->inputMethod.Get() != nullptr) != inputMethodPanels) continue;
        const std::u16string keys = ToStd(panel->keys);
        const std::u16string searchKeys = ToStd(panel->searchKeys);
        for (size_t i = 0; i < keys.size() && i < panel->availability.size(); ++i) {
            // A key also counts when the search key at the same index is wanted. With keys "ÄB",
            // search keys "AB" and the text "A", the first key is available and the second is not.
            // An empty text makes every key unavailable.
            const bool bySearchKey = i < searchKeys.size() && wanted.find(searchKeys[i]) != std::u16string::npos;
            panel->availability[i] = bySearchKey || wanted.find(keys[i]) != std::u16string::npos ? 1 : 0;
        }
    }
}

void SOFTKEYMANAGER::DisableKeys(bool setDisabled) {
    SetAllKeysAvailable(false, setDisabled);
    // This refresh also passes a changed disabled state on to the buttons, by way of
    // RefreshLayerKeys.
    RefreshCandidateLayer();
}

// --- The smart-key model ---

void SOFTKEYMANAGER::DropSmartKeyViewers() {
    smartKeyValid_.reset();
    smartKeyText_.reset();
}

void SOFTKEYMANAGER::SetSmartKeyModel(const char* path) {
    // The old viewers go first, so a null or empty path, or a model of another kind, leaves the
    // manager with no smart-key model at all.
    DropSmartKeyViewers();
    IMODEL* text = path != nullptr && path[0] != 0 ? FindModelByPath(path, MODEL_KIND_WSTRING, 0) : nullptr;
    if (text != nullptr && text->GetKind() == MODEL_KIND_WSTRING) {
        auto textViewer = std::make_unique<SMART_KEY_VIEWER>(*this);
        textViewer->Watch(text);
        smartKeyText_ = std::move(textViewer);
        // The member "valid" is optional. Without it RefreshSmartKeys leaves the availability
        // alone, and RefreshInputState derives it from the input's format instead.
        if (IMODEL* valid = text->GetMember(MODEL_KIND_BOOL, "valid", 5)) {
            auto validViewer = std::make_unique<SMART_KEY_VIEWER>(*this);
            validViewer->Watch(valid);
            smartKeyValid_ = std::move(validViewer);
        }
        RefreshSmartKeys();
    }
    RefreshCandidateLayer();
}

void SOFTKEYMANAGER::RefreshSmartKeys() {
    if (smartKeyValid_ == nullptr) {
        RefreshCandidateLayer();
        return;
    }
    if (smartKeyText_ == nullptr) return;
    IMODEL* text = smartKeyText_->GetModel();
    IMODEL* valid = smartKeyValid_->GetModel();
    const bool isValid = valid != nullptr && valid->GetKind() == MODEL_KIND_BOOL &&
                         static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(valid)->Get();
    if (isValid && text != nullptr) {
        // The cast relies on SetSmartKeyModel, which watches a text model only after checking its
        // kind.
        MarkAvailableKeys(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(text)->Get(), false);
    } else {
        // While the model is not valid, no key is held back.
        SetAllKeysAvailable(true, false);
    }
    RefreshCandidateLayer();
}

bool SOFTKEYMANAGER::UsesSmartKeyModel() {
    return current_ != nullptr && current_->HasSmartKeys() && current_->inputMethod.Get() == nullptr &&
           smartKeyText_ != nullptr && smartKeyValid_ != nullptr;
}

// --- What the target input decides ---

void SOFTKEYMANAGER::RefreshInputState() {
    INPUTTEXT* input = GetInput();
    if (input == nullptr || current_ == nullptr) return;
    const WSTRING value = input->GetValue();
    backspaceEnabled_.Set(!value.IsEmpty());
    // Whether the input's format takes the character at its end (the
    // format may change the character).
    auto accepts = [input, &value](char16_t& character) {
        // The trial insertion works on a copy, so asking does not change the input's value.
        WSTRING text = WSTRING::CloneText(value);
        return input->InsertCharacter(text, character, INPUTTEXT::END_MARKER);
    };
    if (type_.Get() == PANEL_GEO) {
        char16_t dot = u'.';
        char16_t separator = u'\'';
        geoDotEnabled_.Set(accepts(dot));
        geoSeparatorEnabled_.Set(accepts(separator));
    }
    // One source decides the availability: the input method if the panel has one and smart keys,
    // else a smart-key model with a "valid" member, which RefreshSmartKeys handles, else the
    // input's format, asked key by key below.
    if (IDIME* method = GetInputMethod(); method != nullptr && current_->HasSmartKeys()) {
        MarkAvailableKeys(imeBuffer_.GetAllowedChars(method, allowCapital_), true);
        RefreshCandidateLayer();
    } else if (smartKeyValid_ == nullptr && current_->count > 0) {
        const std::u16string keys = ToStd(current_->keys);
        for (char16_t key : keys) {
            // The test gets a copy because it may change the character; the availability must be
            // stored under the key as the panel spells it.
            char16_t character = key;
            const bool accepted = accepts(character);
            SetKeyAvailable(character, accepted);
        }
    }
    UpdateSpecialKeyStates();
}

void SOFTKEYMANAGER::SetSpecialKeysEnabled(const WSTRING& command, bool enabled) {
    for (KEYBUTTON* button : KeyButtonsOn(nullptr)) {
        if (ValueEquals(button->specialKey, command) && !EnableIsBound(*button)) button->SetEnabled(enabled);
    }
}

void SOFTKEYMANAGER::UpdateSpecialKeyStates() {
    if (INPUTTEXT* input = GetInput()) {
        // Without a target input the "del" buttons keep the state they have.
        SetSpecialKeysEnabled(WSTRING::ConstructLiteral(u"del"), !input->GetValue().IsEmpty());
    }
    if (current_ != nullptr) SetSpecialKeysEnabled(WSTRING::ConstructLiteral(u"shift"), current_->shiftCount > 0);
}

// --- Key buttons ---

void SOFTKEYMANAGER::RefreshAllKeyCaptions() {
    // Each button is captioned for the layer that owns it, so layers other than the current
    // panel's are refreshed too.
    for (KEYBUTTON* button : KeyButtonsOn(nullptr)) button->UpdateCaption(button->GetOwnerLayer());
    UpdateSpecialKeyStates();
}

void SOFTKEYMANAGER::RefreshLayerKeys(const CSTRING& layerPath) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    KVUI_NAMESPACE* global = screen != nullptr ? screen->GetGlobalNamespace() : nullptr;
    if (current_ == nullptr || global == nullptr || layerPath.IsEmpty()) return;
    DYNAMIC_OBJECT* object = global->ResolvePath(layerPath.GetText(), layerPath.GetLength(), false);
    if (object == nullptr || object->GetKind() != KVUI_LAYER::KIND) return;
    KVUI_LAYER* layer = static_cast<KVUI_LAYER*>(object);
    const bool enabled = current_->GetKeysDisabled() == 0;
    for (KEYBUTTON* button : KeyButtonsOn(nullptr)) {
        // This sets all buttons alike, on every layer, while only those on the given layer get new
        // captions. UpdateSpecialKeyStates must come afterwards, or "del" and "shift" would stay
        // enabled with nothing to delete or no shift keys.
        if (!EnableIsBound(*button)) button->SetEnabled(enabled);
    }
    for (KEYBUTTON* button : KeyButtonsOn(layer)) button->UpdateCaption(layer);
    UpdateSpecialKeyStates();
}

void SOFTKEYMANAGER::RefreshPanelKeys() {
    // The availability has to be settled first, since the captions are drawn from it.
    RefreshInputState();
    if (current_ != nullptr) RefreshLayerKeys(current_->layer);
}

void SOFTKEYMANAGER::AutoSelectAltKeys() {
    KVUI_LAYER* layer = current_ != nullptr && GetCurrentScreen() != nullptr ? ResolvePanelLayer(*current_) : nullptr;
    if (layer == nullptr) return;
    bool shownVisible = false;    // A
    bool shownSpace = false;      // B
    bool otherVisible = false;    // C
    bool otherSpace = false;      // D
    for (KEYBUTTON* button : KeyButtonsOn(layer)) {
        const int32_t position = KeyPosition(*button);
        // A negative position means the button stands for no character of the panel.
        if (position < 0) continue;
        WSTRING label;
        bool available = false;
        GetKeyLabel(position, label, available);
        if (available) (IsSpace(label) ? shownSpace : shownVisible) = true;
        GetKeyAltLabel(position, label, available);
        if (available) (IsSpace(label) ? otherSpace : otherVisible) = true;
    }
    // Alt is pressed when the keys now shown offer no visible character but the other set does, or
    // when only the other set offers even a space. Example: a space shown against a digit on the
    // other side switches; a space on both sides does not.
    if (!shownVisible && (otherVisible || (!shownSpace && otherSpace))) SpecialKey(WSTRING::ConstructLiteral(u"alt"));
}
