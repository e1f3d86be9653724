// PANEL_LANGUAGE_MAP: which keyboard panel serves a language. Panels name
// their languages in a comma-separated list ("lang"); the codes are
// collected while the panel files are read and then sorted by code (byte
// order) for lookups. Codes are kept as written apart from ASCII
// lower-casing: "EN, de" gives "en" and " de".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"

class PANEL_LANGUAGE_MAP {
public:
    // Collects the codes of a "lang" value (each character's low byte;
    // empty parts dropped) for the panel.
    void AddLanguages(const WSTRING& languages, const WSTRING& panelName);
    // Sorts the collected codes; among panels naming one code, the one
    // read first keeps it.
    void Install();
    // The panel of the code (compared exactly after ASCII lower-casing),
    // else the fallback.
    WSTRING Find(const char* language, const WSTRING& fallback) const;
    // The same, false when the code has no panel (panel left alone).
    bool Lookup(const char* language, WSTRING& panel) const;
    size_t GetCount() const { return entries_.size(); }

private:
    std::vector<std::pair<std::string, WSTRING>> entries_;
};
