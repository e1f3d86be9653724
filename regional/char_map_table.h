// CHAR_MAP_TABLE: the character map file ("config/charmap.txt") as the
// collator holds it: the pages of a CHAR_MAP, owned here, and the phrase
// list of the file's last "&" line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/char_map.h"

class CHAR_MAP_TABLE {
public:
    CHAR_MAP_TABLE() = default;
    CHAR_MAP_TABLE(const CHAR_MAP_TABLE&) = delete;
    CHAR_MAP_TABLE& operator=(const CHAR_MAP_TABLE&) = delete;

    // Reads the lines of a character map text (after its mark). Each line
    // is "<target>=<sources>": every source character of the first
    // blank-free run after "=" maps to the target's first character, a
    // later line overriding an earlier one. A target "*" is a comment; a
    // target "&" makes the text after "=" the phrase list, split at the
    // separators. Lines without "=" or beginning with "=" are ignored.
    void Parse(const std::u16string& text, const std::u16string& separators);
    // Maps one character; its page is made on first use as the identity.
    void Set(char16_t source, char16_t target);

    const CHAR_MAP& GetMap() const { return map_; }
    const std::vector<std::u16string>& GetPhrases() const { return phrases_; }
    const std::vector<int32_t>& GetPhraseLengths() const { return phraseLengths_; }

private:
    CHAR_MAP map_;
    std::unique_ptr<char16_t[]> pages_[256];
    std::vector<std::u16string> phrases_;
    std::vector<int32_t> phraseLengths_;
};
