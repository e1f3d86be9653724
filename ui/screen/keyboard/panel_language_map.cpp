/*
 * Collects pairs of language code and panel name and answers lookups by binary search. Install has
 * to run after the last AddLanguages and before Find or Lookup, because the search relies on
 * sorted entries.
 */
#include "ui/screen/keyboard/panel_language_map.h"

#include <algorithm>

#include "basic/text_types.h"

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

void PANEL_LANGUAGE_MAP::AddLanguages(const WSTRING& languages, const WSTRING& panelName) {
    const std::string narrow = WideToLatin1(ToStd(languages));
    size_t start = 0;
    // "en,,de" adds "en" from 0 to 2, drops the empty part at 3, adds "de" from 4 to 6 and ends
    // with start at 7.
    while (start <= narrow.size()) {
        size_t end = narrow.find(',', start);
        if (end == std::string::npos) end = narrow.size();
        if (end > start) entries_.emplace_back(AsciiLower(narrow.substr(start, end - start)), panelName);
        start = end + 1;
    }
}

void PANEL_LANGUAGE_MAP::Install() {
    // Stable: the panel read first stays in front of its code.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

WSTRING PANEL_LANGUAGE_MAP::Find(const char* language, const WSTRING& fallback) const {
    WSTRING panel;
    return Lookup(language, panel) ? panel : fallback;
}

bool PANEL_LANGUAGE_MAP::Lookup(const char* language, WSTRING& panel) const {
    const std::string code = AsciiLower(language ? language : "");
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), code,
                                        [](const auto& entry, const std::string& key) { return entry.first < key; });
    // The search stops at the first code not below the one sought, which may be another: "de" can
    // land on "de-at".
    if (found == entries_.end() || found->first != code) return false;
    panel = found->second;
    return true;
}
