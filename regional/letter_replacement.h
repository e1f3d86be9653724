// LETTER_REPLACEMENT: the letter pairs of "config/letter_replace.txt" by
// section. The entry of the empty name holds every distinct pair of all
// sections, in the order they were first met.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class SETTINGS_STORE;

class LETTER_REPLACEMENT {
public:
    using PAIRS = std::vector<std::pair<std::u16string, std::u16string>>;

    // Empties the table, makes the entry "" and reads every section of the
    // file, in ascending order of the names, with its keys in ascending
    // order: {key, value} is appended to the section's entry and, unless
    // there already, to the entry "". A null file leaves only "".
    void Read(SETTINGS_STORE* file);

    const std::map<std::u16string, PAIRS>& GetSections() const { return sections_; }

private:
    std::map<std::u16string, PAIRS> sections_;
};
