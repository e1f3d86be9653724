// EQUIVALENCE_TABLE: groups of words that a search treats as equal, read
// from "config/equivalence.txt" (and its extension). A group holds lines
// of distinct words and an index from every word to where it stands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct EQUIVALENCE_GROUP {
    struct PLACE {
        int32_t line;
        int32_t position;
    };
    std::vector<std::vector<std::u16string>> lines;
    // A word found in several lines stands where it was found first.
    std::map<std::u16string, PLACE> index;
};

class EQUIVALENCE_TABLE {
public:
    // Replaces the groups by those of the text (its lines end at CR, LF or
    // NUL). Lines before any "[name]" go to the group "ALL"; "#" starts a
    // comment; "+name" copies the lines the named group has by then to the
    // end of the current group.
    void Parse(const std::u16string& text);

    // The group of that name, or null.
    const EQUIVALENCE_GROUP* Find(const std::string& name) const;
    const std::map<std::string, EQUIVALENCE_GROUP>& GetGroups() const { return groups_; }

private:
    std::map<std::string, EQUIVALENCE_GROUP> groups_;
};

// The text the table is parsed from: the extension's text when it is used
// and at least 2 bytes long (its characters as they come), CR LF, then
// the main file's characters after its mark; the first character of the
// joined text (the first file's mark) is skipped.
std::u16string JoinEquivalenceTexts(const std::vector<uint8_t>* extension, const std::vector<uint8_t>& main);
