// The keyboard's panels: reading the panel files, choosing the current
// panel and the list "panels".
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "config/config_getters.h"
#include "config/wide_ini_store.h"
#include "kvcore/interface/idime.h"
#include "regional/collator.h"
#include "regional/language_record.h"
#include "regional/slots.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/keyboard/softkeymanager.h"
#include "ui/screen/kvui_screen.h"

namespace {

bool SameNameIgnoringCase(const WSTRING& a, const WSTRING& b) {
    return WcsCompareNoCase(a.GetText(), b.GetText()) == 0;
}

// A whole text as a decimal 32-bit integer (an optional sign, then digits).
bool ParseIndex(const CSTRING& text, int32_t* value) {
    const std::string digits = ToStd(text);
    size_t at = 0;
    bool negative = false;
    if (at < digits.size() && (digits[at] == '-' || digits[at] == '+')) negative = digits[at++] == '-';
    // Empty text or a lone sign has no digits and fails.
    if (at == digits.size()) return false;
    int64_t magnitude = 0;
    for (; at < digits.size(); ++at) {
        if (digits[at] < '0' || digits[at] > '9') return false;
        magnitude = magnitude * 10 + (digits[at] - '0');
        // The bound lets 2147483648 through, since with a minus sign it is the smallest int32_t;
        // the check after the loop rejects it as a positive number. Stopping here also keeps the
        // 64-bit sum from overflowing on long input.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX) return false;
    *value = int32_t(result);
    return true;
}

}  // namespace

// The order matters: ParsePanel turns down a name that is already loaded, so a panel of the first
// file wins over one of the same name in the second. The languages are installed once both files
// have added theirs.
void SOFTKEYMANAGER::LoadPanelFiles() {
    LoadPanelFile(GetConfigStringOr("keyboard", "default_panels", u"keyboard.ini"));
    LoadPanelFile(GetConfigStringOr("keyboard", "panels", u"config/keyboard.ini"));
    languages_.Install();
}

void SOFTKEYMANAGER::LoadPanelFile(const WSTRING& fileName, std::vector<WSTRING>* names) {
    const CSTRING path = WideToLatin1(fileName);
    WIDE_INI_STORE store(false, false);
    // A file that cannot be loaded is skipped without a message; the panels loaded before stay.
    if (!store.LoadFile(path.GetText(), nullptr)) return;
    for (uint32_t index = 0;; ++index) {
        INI_GROUP* section = store.FindGroup(u"panel", index);
        if (section == nullptr) break;
        const INI_VALUE* name = WIDE_INI_STORE::FindKey(section, u"name", 0);
        const WSTRING panelName =
            name != nullptr && name->type == INI_ITEM_TEXT ? FromStd(name->wideText) : WSTRING();
        // The name of each section is recorded, also when the section is excluded or turned down
        // below.
        if (names != nullptr) names->push_back(panelName);
        bool excluded = false;
        for (const WSTRING& skipped : excluded_) excluded = excluded || ValueEquals(skipped, panelName);
        if (excluded) continue;
        std::unique_ptr<SOFTKEY_PANEL> panel = ParsePanel(section);
        if (!panel) continue;
        const INI_VALUE* lang = WIDE_INI_STORE::FindKey(section, u"lang", 0);
        // Only an accepted panel claims its languages. This must happen before the move on the
        // next line, after which the pointer is empty.
        if (lang != nullptr && lang->type == INI_ITEM_TEXT) languages_.AddLanguages(FromStd(lang->wideText), panel->name);
        panels_.push_back(std::move(panel));
    }
}

void SOFTKEYMANAGER::ReloadPanelFiles(const WSTRING& first, const WSTRING& second) {
    std::vector<WSTRING> names;
    // Loading only adds panels whose names are new. Existing ones stay in place, so the pointer to
    // the current panel remains valid.
    LoadPanelFile(first, &names);
    LoadPanelFile(second, &names);
    std::sort(names.begin(), names.end(), [](const WSTRING& a, const WSTRING& b) {
        // The comparison is by UTF-16 code unit and not by language rules, so "Z" sorts before
        // "a".
        return std::u16string_view(a.GetText(), size_t(a.GetLength())) <
               std::u16string_view(b.GetText(), size_t(b.GetLength()));
    });
    panelList_.Clear();
    for (const WSTRING& name : names) panelList_.Append(name);
    panelsValid_.Set(panelList_.GetSize() > 1);
    panelList_.NotifyAllItemsChanged();
}

std::unique_ptr<SOFTKEY_PANEL> SOFTKEYMANAGER::ParsePanel(INI_GROUP* section) {
    std::unique_ptr<SOFTKEY_PANEL> panel = ReadPanelSection(section, GetCollator().GetCharMap());
    // Names are compared without regard to case, so "Qwerty" and "QWERTY" are the same panel and
    // the later one is dropped.
    if (FindPanelByName(panel->name) != nullptr) {
        const CSTRING name = WideToUtf8(panel->name);
        LOG(ui_common, 3, "Panel with same name already exists, will be ignored: %s", name.GetText());
        return nullptr;
    }
    // Only an input method that was acquired and then fails to initialise costs the panel its
    // place. If the method cannot be acquired, the panel is still returned.
    if (!panel->inputMethodName.IsEmpty() &&
        panel->inputMethod.Acquire(WideToLatin1(panel->inputMethodName).GetText()) &&
        !panel->inputMethod.Get()->Init(panel->inputMethodParam)) {
        return nullptr;
    }
    return panel;
}

SOFTKEY_PANEL* SOFTKEYMANAGER::FindPanelByName(const WSTRING& name) const {
    for (const auto& panel : panels_) {
        if (SameNameIgnoringCase(panel->name, name)) return panel.get();
    }
    return nullptr;
}

WSTRING SOFTKEYMANAGER::GetPanelNameForLang(const char* language) const {
    // A named language is looked up directly, with the default alpha panel as the fallback.
    if (language != nullptr && language[0] != 0) return languages_.Find(language, defaultAlphaPanel_);
    // No name: the current language's ISO code, then its key.
    LANGUAGE_RECORD* current = GetCurrentLanguageRecord();
    if (current == nullptr) return defaultAlphaPanel_;
    current->EnsureLoaded();
    WSTRING panel;
    for (const CSTRING& code : {current->GetIsoLang(), current->GetKey()}) {
        if (!code.IsEmpty() && languages_.Lookup(code.GetText(), panel)) return panel;
    }
    return defaultAlphaPanel_;
}

// The result is null without a screen, for a panel that names no layer, and when the path leads to
// an object that is not a layer.
KVUI_LAYER* SOFTKEYMANAGER::ResolvePanelLayer(const SOFTKEY_PANEL& panel) const {
    KVUI_SCREEN* screen = GetCurrentScreen();
    KVUI_NAMESPACE* global = screen != nullptr ? screen->GetGlobalNamespace() : nullptr;
    if (global == nullptr || panel.layer.IsEmpty()) return nullptr;
    DYNAMIC_OBJECT* object = global->ResolvePath(panel.layer.GetText(), panel.layer.GetLength(), false);
    return object != nullptr && object->GetKind() == KVUI_LAYER::KIND ? static_cast<KVUI_LAYER*>(object) : nullptr;
}

// This is the layer remembered by the last activation, not one resolved anew from the current
// panel. ClosePanel clears it.
KVUI_LAYER* SOFTKEYMANAGER::GetPanelLayer() const {
    DYNAMIC_OBJECT* object = panelLayer_.GetObject();
    return object != nullptr && object->GetKind() == KVUI_LAYER::KIND ? static_cast<KVUI_LAYER*>(object) : nullptr;
}

void SOFTKEYMANAGER::ClearModifierBits(int32_t bits) { modifiers_.Set(modifiers_.Get() & ~bits); }

void SOFTKEYMANAGER::LoadPanelByType(int32_t type, bool resetAvailability, bool exactType) {
    switch (type) {
        case PANEL_ALPHA:
        case PANEL_NUMERIC:
        case PANEL_PHONE:
        case PANEL_EXT_NUMERIC:
        case PANEL_DIAL:
        case PANEL_CUSTOM:
        case PANEL_GEO:
            break;
        default:
            // Anything that is not exactly one of the listed values, a combination of them
            // included, is handled as PANEL_CUSTOM.
            type = PANEL_CUSTOM;
    }
    const WSTRING name = SavedPanelOf(type)->Get();
    const CSTRING logged = WideToUtf8(name);
    LOG(ui_common, 3, "Loading panel : %s", logged.GetText());

    SOFTKEY_PANEL* panel = name.IsEmpty() ? nullptr : FindPanelByName(name);
    // With exactType the saved panel is used only if its type is equal, else the first panel of
    // exactly that type. Without it a saved panel is taken whatever its type, and only when there
    // is none does the first panel sharing a type bit step in.
    if (exactType && (panel == nullptr || panel->type != type)) {
        panel = nullptr;
        for (const auto& candidate : panels_) {
            if (candidate->type == type) {
                panel = candidate.get();
                break;
            }
        }
    } else if (panel == nullptr) {
        for (const auto& candidate : panels_) {
            if ((candidate->type & type) != 0) {
                panel = candidate.get();
                break;
            }
        }
    }
    // When nothing fits, the current panel, the type and the modifiers stay as they were.
    if (panel == nullptr) return;

    if (type != type_.Get()) {
        modifiers_.Set(0);
        // The type must be set before the activation, because ActivatePanel compares the panel
        // against it and stores the saved name under it.
        SetTypeQuietly(type);
        if (INPUTTEXT* input = GetInput()) {
            // The handler run below may change the target input, so a reference holds this one
            // until the calls on it are done.
            DYNAMIC_OBJECT_REF keep(input);
            ActivatePanel(panel, false, true);
            input->SyncKeyboardPanel();
            if (DYNAMIC_OBJECT* handler = input->GetObjectAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONPANELCHANGE))) {
                VARIANT_ARRAY arguments;
                input->RunHandler(handler, arguments);
            }
        }
        RefreshAllKeyCaptions();
    }
    // This runs with or without a type change. If the panel was activated just above and is still
    // current, closing and attaching are skipped, and what this call adds is the saved name.
    ActivatePanel(panel, true, true);
    // The reset comes before RefreshInputState, which then narrows the keys to what the input
    // takes; the other way round its result would be lost.
    if (resetAvailability) SetAllKeysAvailable(true, true);
    RefreshInputState();
    RefreshCandidateLayer();
    UpdatePanelList();
}

void SOFTKEYMANAGER::LoadPanelByName(const WSTRING& name, bool available, bool save, bool showLayer) {
    SOFTKEY_PANEL* panel = FindPanelByName(name);
    if (panel == nullptr) return;
    // The blanket value is set before the activation, which ends in RefreshSmartKeys and may
    // replace it with what the model says.
    SetAllKeysAvailable(available, false);
    ActivatePanel(panel, save, showLayer);
    if (INPUTTEXT* input = GetInput()) {
        RefreshInputState();
        input->SyncKeyboardPanel();
        RefreshAllKeyCaptions();
    }
}

void SOFTKEYMANAGER::ActivatePanel(SOFTKEY_PANEL* panel, bool save, bool forceLayer) {
    if (panel == nullptr) return;
    KVUI_LAYER* shownLayer = GetPanelLayer();
    // Whether the layer was shown and whether there was an input method must be read before
    // ClosePanel, which hides the layer and clears the current panel.
    const bool wasShown = shownLayer != nullptr && shownLayer->ShowState() != 0;
    const bool hadMethod = GetInputMethod() != nullptr;
    SOFTKEY_PANEL* previous = current_;
    // Activating the current panel again does not close it, so its input method keeps its
    // composition and stays attached.
    if (panel != current_) ClosePanel();
    current_ = panel;
    panel->SetKeysDisabled(0);
    if (IDIME* method = panel->inputMethod.Get(); method != nullptr && panel != previous) {
        INPUTTEXT* input = GetInput();
        // Coming from a panel without an input method, the buffer may lag behind what was typed.
        // It takes over the input's text before the method is attached, so composing starts from
        // the real line.
        if (!hadMethod && input != nullptr && !ValueEquals(input->GetValue(), currentInputLine_.Get())) {
            currentInputLine_.Set(input->GetValue());
            imeBuffer_.SetLine(input->GetValue());
            imeBuffer_.Publish();
        }
        method->Attach(0, &imeBuffer_);
    }

    // The type gives way only when it shares no bit with the panel; a type the panel covers is
    // kept.
    if ((type_.Get() & panel->type) == 0) SetTypeQuietly(panel->type);
    if ((panel->type & PANEL_DIAL) != 0) {
        if (type_.Get() == PANEL_NUMERIC) recogType_.Set(WSTRING::ConstructLiteral(u"recog:num"));
        SpecialKey(recogType_.Get());
        // The special key may have closed the panel, in which case there is nothing left to
        // publish.
        if (current_ == nullptr) return;
    }

    // Unless the caller forces it, a panel change does not bring up a keyboard that was not
    // showing.
    if (GetCurrentScreen() != nullptr && (forceLayer || wasShown)) {
        KVUI_LAYER* layer = ResolvePanelLayer(*panel);
        if (layer != nullptr && !externalLayerVisibility_.Get()) layer->OnActiveChanged(true);
        // The layer is remembered even when its visibility is controlled from outside and it was
        // not activated here.
        panelLayer_.SetObject(layer);
    }

    // The comparison uses the untranslated name, as name_ holds the translated one and may differ
    // from the panel's.
    if (!ValueEquals(nameOrig_.Get(), panel->name)) {
        nameOrig_.Set(panel->name);
        name_.Set(TranslatePanelText(panel->name));
        layout_.Set(panel->layout);
    }
    icon_.Set(panel->icon);
    lblShift_.Set(panel->shiftLabel.IsEmpty() ? TranslatePanelText(WSTRING::ConstructLiteral(u"Shift"))
                                              : panel->shiftLabel);
    lblAlt_.Set(panel->altLabel.IsEmpty() ? TranslatePanelText(WSTRING::ConstructLiteral(u"Alt")) : panel->altLabel);
    lbl_.Set(panel->label.IsEmpty() ? TranslatePanelText(WSTRING::ConstructLiteral(u"Qwe")) : panel->label);
    const std::u16string keys = ToStd(panel->keys);
    // Example: "abcABC123" with three keys of each sort gives the shift keys "ABC" and the alt
    // keys "123". The counts must fit the key string, because substr throws when its start lies
    // past the end.
    shiftKeys_.Set(FromStd(keys.substr(size_t(panel->plainCount), size_t(panel->shiftCount))));
    altKeys_.Set(FromStd(keys.substr(size_t(panel->plainCount + panel->shiftCount), size_t(panel->altCount))));

    // Modifiers the panel cannot show go.
    constexpr int32_t SHIFT_BITS = 0x01 | 0x04 | 0x08;
    constexpr int32_t ALT_BIT = 0x02;
    constexpr int32_t OFFSET_BIT = 0x10;
    // Done before keys_ is set, so that whatever reacts to the new keys does not meet a shift or
    // alt state the panel lacks.
    if (panel->shiftCount == 0) ClearModifierBits(SHIFT_BITS);
    if (panel->altCount == 0) ClearModifierBits(ALT_BIT);
    keys_.Set(panel->keys);
    if (panel->shiftCount == 0) ClearModifierBits(SHIFT_BITS);
    // Alt also goes for a panel that has alt keys but no smart keys, if disableAltWhenNoSmartKey_
    // is set.
    if (panel->altCount == 0 || (!panel->HasSmartKeys() && disableAltWhenNoSmartKey_.Get())) {
        ClearModifierBits(ALT_BIT);
    }
    if (panel->offset == 0) ClearModifierBits(OFFSET_BIT);
    // Set before the refreshes below, which read it to decide whether the candidate layer stays
    // up.
    imeBuffer_.SetStaticCandidates(panel->HasStaticCandidates());
    OnModifiersChanged();
    RefreshLayerKeys(panel->layer);

    // The name is saved under the type in use, not the panel's own, so a panel that serves several
    // types is remembered for just this one.
    if (save) SavedPanelOf(type_.Get())->Set(panel->name);
    RefreshSmartKeys();
}

void SOFTKEYMANAGER::ClosePanel() {
    // The cancel command and the hiding of layers can call back into the manager; the flag makes a
    // nested close do nothing.
    if (closing_) return;
    closing_ = true;
    HideCandidateLayer();
    if (current_ != nullptr) {
        if (IDIME* method = current_->inputMethod.Get()) {
            // The cancel goes out while the method is still attached, so it can still clear its
            // composition in the buffer.
            method->OnCommand(WSTRING::ConstructLiteral(u"cancel"), WSTRING());
            method->Detach();
        }
        if (GetCurrentScreen() != nullptr) {
            KVUI_LAYER* layer = ResolvePanelLayer(*current_);
            if (layer != nullptr && !externalLayerVisibility_.Get()) layer->OnActiveChanged(false);
        }
        if (panelLayer_.GetObject() != nullptr) panelLayer_.SetObject(nullptr);
        // Cleared last, since both the input method and the layer are found through the current
        // panel.
        current_ = nullptr;
    }
    closing_ = false;
}

void SOFTKEYMANAGER::CyclePanels() {
    if (current_ == nullptr || panels_.empty()) return;
    size_t at = 0;
    while (at < panels_.size() && !SameNameIgnoringCase(panels_[at]->name, current_->name)) ++at;
    if (at == panels_.size()) return;
    // The search starts after the current panel and wraps: with four panels and the current one at
    // index 2 it tries 3, 0 and 1. If none is visible and fits the type, the current panel stays.
    for (size_t step = 1; step < panels_.size(); ++step) {
        SOFTKEY_PANEL* panel = panels_[(at + step) % panels_.size()].get();
        if ((panel->type & type_.Get()) != 0 && !panel->IsHidden()) {
            ActivatePanel(panel, true, true);
            return;
        }
    }
}

void SOFTKEYMANAGER::UpdatePanelList() {
    int32_t currentIndex = -1;
    bool changed = false;
    for (const auto& panel : panels_) {
        // One shared bit is enough, so a panel that serves several types remains in the list when
        // the type changes among them.
        const bool offered = (type_.Get() & panel->type) != 0;
        const int32_t found = panelList_.Find(panel->name);
        if (found >= 0) {
            if (offered) {
                if (panel.get() == current_) currentIndex = found;
            } else {
                panelList_.RemoveAt(found);
                currentIndex = -1;
                changed = true;
            }
        } else if (offered) {
            const int32_t added = panelList_.Append(panel->name);
            changed = true;
            if (panel.get() == current_) currentIndex = added;
        }
    }
    // If the current panel was not found among the offered ones, the list's selection is not set
    // here.
    if (currentIndex >= 0) panelList_.SetCurrentIndex(currentIndex);
    panelsValid_.Set(panelList_.GetSize() > 1);
    if (changed) panelList_.NotifyAllItemsChanged();
}

void SOFTKEYMANAGER::SelectPanel(const CSTRING& text, bool save) {
    int32_t index = 0;
    // Text that is not a whole number selects nothing, rather than falling back to the first
    // entry.
    if (!ParseIndex(text, &index)) return;
    PANEL_LIST_ENTRY* entry = panelList_.At(index);
    if (entry == nullptr) return;
    // A listed name may have no loaded panel, for example an excluded one; the lookup then gives
    // null, which ActivatePanel ignores.
    ActivatePanel(FindPanelByName(entry->GetName()), save, true);
}
