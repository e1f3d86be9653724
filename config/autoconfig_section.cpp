/*
 * Answers lookups and listings from one map, which is filled from outside through GetValues; the
 * interface's own writes are empty.
 */
#include "config/autoconfig_section.h"

void AUTOCONFIG_SECTION::ListValueNames(WSTRING_SET& names) {
    for (const auto& value : values_) names.insert(value.first);
}

void AUTOCONFIG_SECTION::ListSubSectionNames(WSTRING_SET&) {}

SETTINGS_STORE* AUTOCONFIG_SECTION::GetSubSection(const WSTRING&, bool) { return nullptr; }

bool AUTOCONFIG_SECTION::GetString(const WSTRING& name, WSTRING& out) {
    const auto found = values_.find(name);
    // A missing key leaves out as the caller set it.
    if (found == values_.end()) return false;
    out = found->second;
    return true;
}

void AUTOCONFIG_SECTION::SetString(const WSTRING&, const WSTRING&) {}

void AUTOCONFIG_SECTION::DeleteValue(const WSTRING&) {}
