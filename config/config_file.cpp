/*
 * Presents a tree of text nodes as a settings store. The root object owns its node; a section
 * object points at a child node and is kept in its parent's map, so asking again for a section
 * gives the same object. Values are read and written straight in the node.
 */
#include "config/config_file.h"

#include "config/config_text_node.h"

// node_ is set from ownNode_, so ownNode_ must be declared before it in the class.
CONFIG_FILE::CONFIG_FILE(bool caseSensitive)
    : owner_(nullptr), ownNode_(new CONFIG_TEXT_NODE(WSTRING(), caseSensitive)), node_(ownNode_.get()) {}

CONFIG_FILE::CONFIG_FILE(CONFIG_FILE* owner, CONFIG_TEXT_NODE* node)
    : owner_(owner), node_(node) {}

CONFIG_FILE::~CONFIG_FILE() {
    // The sections go before the node they are over.
    sections_.clear();
}

// A node that ignores case gets lower-case names, so "Main" and "MAIN" reach the same section.
WSTRING CONFIG_FILE::SectionKey(const WSTRING& name) const {
    WSTRING key = WSTRING::CloneText(name);
    if (!node_->IsCaseSensitive()) key.MakeLower();
    return key;
}

void CONFIG_FILE::ListValueNames(WSTRING_SET& names) { node_->ListKeys(names); }

void CONFIG_FILE::ListSubSectionNames(WSTRING_SET& names) { node_->ListChildNames(names); }

SETTINGS_STORE* CONFIG_FILE::GetSubSection(const WSTRING& name, bool create) {
    const WSTRING key = SectionKey(name);
    const auto found = sections_.find(key);
    if (found != sections_.end()) return found->second.get();
    if (!create) return nullptr;
    CONFIG_TEXT_NODE* child = node_->GetChild(key);
    // An existing child is reused, so a second node of the same name is not added.
    if (child == nullptr) child = node_->AddChild(key);
    CONFIG_FILE* section = new CONFIG_FILE(this, child);
    sections_[child->GetName()].reset(section);
    return section;
}

bool CONFIG_FILE::GetString(const WSTRING& name, WSTRING& out) {
    const CONFIG_ENTRY* entry = node_->FindEntry(name);
    if (entry == nullptr) return false;
    out = entry->value.ToWString();
    return true;
}

void CONFIG_FILE::SetString(const WSTRING& name, const WSTRING& text) {
    CONFIG_ENTRY* entry = node_->FindEntry(name);
    if (entry != nullptr) entry->value.SetOwned(text);
    else node_->SetEntry(name, text);
}

void CONFIG_FILE::DeleteValue(const WSTRING&) {}

void CONFIG_FILE::NumberDuplicateKeys() { node_->NumberDuplicateKeys(); }
