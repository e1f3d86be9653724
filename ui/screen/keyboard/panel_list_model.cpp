/*
 * Builds the keyboard's panel entries and translates their names. An entry stores the plain name
 * once and derives the translation from it on demand, so the two cannot drift apart. Append,
 * RemoveAt and Clear notify nobody; that is left to the caller.
 */
#include "ui/screen/keyboard/panel_list_model.h"

#include "basic/text_types.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

WSTRING TranslatePanelText(const WSTRING& key) {
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return key;
    const CSTRING narrow = WideToLatin1(key);
    const char16_t* text = localization->Translate(narrow.GetText(), ILOCALIZATION::TYPE_LANGUAGE);
    return text != nullptr ? WSTRING::ConstructCopy(text) : key;
}

// translated_ keeps a pointer to name_, which works because both are members of one entry and
// name_ is declared first.
PANEL_LIST_ENTRY::PANEL_LIST_ENTRY(const WSTRING& name) : translated_(&name_) {
    name_.Set(name);
    SetChild(&name_, "name");
    SetChild(&translated_, "name_trans");
}

PANEL_LIST_ENTRY::~PANEL_LIST_ENTRY() { ClearEntries(); }

int32_t PANEL_LIST_MODEL::Find(const WSTRING& name) const {
    for (size_t i = 0; i < Items().size(); ++i) {
        if (ValueEquals(Items()[i]->GetName(), name)) return int32_t(i);
    }
    return -1;
}

int32_t PANEL_LIST_MODEL::Append(const WSTRING& name) {
    Items().push_back(std::make_unique<PANEL_LIST_ENTRY>(name));
    return int32_t(Items().size()) - 1;
}

// Later entries move down by one, so indices kept from Find or Append may no longer fit.
void PANEL_LIST_MODEL::RemoveAt(int32_t index) { Items().erase(Items().begin() + index); }

void PANEL_LIST_MODEL::Clear() { Items().clear(); }
