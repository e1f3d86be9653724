/*
 * Keeps named sections and hands them out as plain pointers, while the map goes on owning them.
 * SetValue is the one way in: it makes the section when needed, stores the text and, for a new
 * section, rebuilds the merged tree.
 */
#include "config/autoconfig_store.h"

#include "config/config_tree_node.h"

AUTOCONFIG_STORE::~AUTOCONFIG_STORE() = default;

void AUTOCONFIG_STORE::ListValueNames(WSTRING_SET&) {}

void AUTOCONFIG_STORE::ListSubSectionNames(WSTRING_SET& names) {
    for (const auto& section : sections_) names.insert(section.first);
}

SETTINGS_STORE* AUTOCONFIG_STORE::GetSubSection(const WSTRING& name, bool) {
    const auto found = sections_.find(name);
    return found == sections_.end() ? nullptr : found->second.get();
}

bool AUTOCONFIG_STORE::GetString(const WSTRING&, WSTRING&) { return false; }

void AUTOCONFIG_STORE::SetString(const WSTRING&, const WSTRING&) {}

void AUTOCONFIG_STORE::DeleteValue(const WSTRING&) {}

void AUTOCONFIG_STORE::SetValue(const WSTRING& section, const WSTRING& key, const WSTRING& text) {
    std::unique_ptr<AUTOCONFIG_SECTION>& slot = sections_[WSTRING::CloneText(section)];
    const bool made = !slot;
    if (made) slot.reset(new AUTOCONFIG_SECTION());
    // Stored before the rebuild below, so the tree finds the new section already holding its first
    // value.
    slot->GetValues()[WSTRING::CloneText(key)] = WSTRING::CloneText(text);
    // Merged nodes of that name asked this store before the section existed.
    if (made && tree_ != nullptr) tree_->Rebuild();
}
