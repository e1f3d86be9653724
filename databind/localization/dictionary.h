// DICTIONARY: one group of texts of the localization service, looked up by
// key. Entries are kept sorted by the key hash (equal hashes in the order
// added) and found by binary search; among equal hashes the first entry
// whose key is byte-equal wins, so of two equal keys in a section the
// first one counts.
//
// Keys are narrow (the low byte of each character); texts are wide. The
// texts answered stay at their address while the dictionary lives.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CONFIG_TEXT_NODE;
class TEXT_REPLACEMENTS;

class DICTIONARY {
public:
    // The key hash: first character x 2^24 + second x 2^16 + last x 2^8 +
    // the length capped at 255, characters as unsigned bytes; a missing
    // second character counts 0.
    static uint32_t KeyHash(const char* key, size_t length);
    // Resolves the escapes in place: backslash n a line feed, f a form
    // feed, backslash a backslash, quotation mark that mark; any other
    // backslash stays.
    static void ResolveEscapes(std::u16string& text);
    static void ResolveEscapes(std::string& text);

    // `replacements` (the service's list) must outlive the dictionary.
    DICTIONARY(const TEXT_REPLACEMENTS* replacements, int32_t type, bool longText);
    DICTIONARY(const DICTIONARY&) = delete;
    DICTIONARY& operator=(const DICTIONARY&) = delete;

    // Fills the dictionary from a section, in file order: a key loses its
    // surrounding double quotes, is narrowed and unescaped; a text is
    // wrapped in the long-text test pattern (then replaced) when the
    // long-text flag is set, else replaced, and unescaped.
    void AddSection(const CONFIG_TEXT_NODE& section);
    // The text of the key, or null.
    const char16_t* Find(const char* key, size_t length) const;
    // Adds the key with the text it stands for (the part after the first
    // "~", or the whole key when it has none or begins with it) and answers
    // that text.
    const char16_t* Learn(const char* key, size_t length);

    int32_t GetType() const { return type_; }
    size_t GetCount() const { return entries_.size(); }

private:
    struct ENTRY {
        uint32_t hash;
        const std::string* key;
        const std::u16string* text;
    };

    void Add(std::string key, std::u16string text);
    void Sort();

    std::vector<ENTRY> entries_;
    const TEXT_REPLACEMENTS* replacements_;
    int32_t type_;
    bool longText_;
    // Stable storage: the entries point here.
    std::deque<std::string> keys_;
    std::deque<std::u16string> texts_;
};
