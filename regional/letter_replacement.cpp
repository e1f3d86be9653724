/*
 * Collects letter pairs from the sections of a settings file, both per section and as one merged
 * list without repeats. Sorted maps are filled first, so the result does not depend on the order
 * in which the file lists its names.
 */
#include "regional/letter_replacement.h"

#include <algorithm>

#include "basic/settings_store.h"
#include "basic/text_types.h"

void LETTER_REPLACEMENT::Read(SETTINGS_STORE* file) {
    sections_.clear();
    // The reference stays good while sections are added, because a std::map does not move its
    // elements.
    PAIRS& all = sections_[u""];
    if (!file) return;
    WSTRING_SET names;
    file->ListSubSectionNames(names);
    std::map<std::u16string, SETTINGS_STORE*> ordered;
    for (const WSTRING& name : names) {
        if (SETTINGS_STORE* section = file->GetSubSection(name, true)) ordered[ToStd(name)] = section;
    }
    for (const auto& [name, section] : ordered) {
        WSTRING_SET keys;
        section->ListValueNames(keys);
        std::map<std::u16string, std::u16string> pairs;
        for (const WSTRING& key : keys) {
            WSTRING value;
            if (section->GetString(key, value)) pairs[ToStd(key)] = ToStd(value);
        }
        PAIRS& entry = sections_[name];
        for (const auto& [key, value] : pairs) {
            const std::pair<std::u16string, std::u16string> pair(key, value);
            entry.push_back(pair);
            // If two sections both hold {a, b}, each keeps it but the merged list gets it once;
            // {a, c} counts as another pair.
            if (std::find(all.begin(), all.end(), pair) == all.end()) all.push_back(pair);
        }
    }
}
