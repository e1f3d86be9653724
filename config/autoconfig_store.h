// AUTOCONFIG_STORE: the in-memory automatic configuration layer, with the
// values the program finds out at run time (folders, device kind, ...). A
// map from section name to AUTOCONFIG_SECTION. It never makes a section on
// request, holds no keys of its own, and the generic writes of the settings
// interface change nothing: only SetValue writes, under the configuration
// server's automatic-layer guard. A section it makes after the merged tree
// has a node of that name is attached to that node at once.
#pragma once

#include "basic/settings_store.h"
#include "config/autoconfig_section.h"

#include <map>
#include <memory>

class CONFIG_TREE_NODE;

class AUTOCONFIG_STORE : public SETTINGS_STORE {
public:
    AUTOCONFIG_STORE() = default;
    ~AUTOCONFIG_STORE() override;

    // Nothing: its top level holds no keys.
    void ListValueNames(WSTRING_SET& names) override;
    // Every section name, in order.
    void ListSubSectionNames(WSTRING_SET& names) override;
    // The stored section, or null; never makes one.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;
    // False: no keys at the top level.
    bool GetString(const WSTRING& name, WSTRING& out) override;
    // Nothing.
    void SetString(const WSTRING& name, const WSTRING& text) override;
    void DeleteValue(const WSTRING& name) override;

    // Stores the text under the key of the section (made when missing),
    // replacing an earlier text.
    void SetValue(const WSTRING& section, const WSTRING& key, const WSTRING& text);

    // The merged tree the store is a layer of (null: none), rebuilt when
    // SetValue makes a section.
    void SetMergedTree(CONFIG_TREE_NODE* root) { tree_ = root; }

private:
    CONFIG_TREE_NODE* tree_ = nullptr;
    std::map<WSTRING, std::unique_ptr<AUTOCONFIG_SECTION>, WStringLess> sections_;
};
