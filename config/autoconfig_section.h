// AUTOCONFIG_SECTION: a section of the in-memory automatic configuration
// layer, a plain map from key to text. Only the automatic layer's own
// store fills it; the generic writes of the settings interface change
// nothing and it has no sub-sections.
#pragma once

#include "basic/settings_store.h"

#include <map>

class AUTOCONFIG_SECTION : public SETTINGS_STORE {
public:
    using VALUE_MAP = std::map<WSTRING, WSTRING, WStringLess>;

    AUTOCONFIG_SECTION() = default;

    void ListValueNames(WSTRING_SET& names) override;
    void ListSubSectionNames(WSTRING_SET& names) override;
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;
    bool GetString(const WSTRING& name, WSTRING& out) override;
    void SetString(const WSTRING& name, const WSTRING& text) override;
    void DeleteValue(const WSTRING& name) override;

    // The map, written directly by the automatic layer's store.
    VALUE_MAP& GetValues() { return values_; }
    const VALUE_MAP& GetValues() const { return values_; }

private:
    VALUE_MAP values_;
};
