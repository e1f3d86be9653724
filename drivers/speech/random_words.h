// RANDOM_WORDS: the random-words table of a voice ("config/random.txt"):
// lines of a key, "=", and alternatives separated by "|". A listed word of
// a sentence is replaced by one of its alternatives at random.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "basic/string_list.h"

class FILE_STREAM;

class RANDOM_WORDS {
public:
    // Word separators of a sentence.
    static constexpr const char16_t* SEPARATORS = u" ,.";

    void Clear() { entries_.clear(); }
    bool IsEmpty() const { return entries_.empty(); }
    size_t GetCount() const { return entries_.size(); }

    // Reads every line of the stream (UTF-16 by its byte-order mark or
    // zero bytes, else UTF-8).
    void Read(FILE_STREAM& stream);
    // One line: split at "=" (empty fields dropped, nothing trimmed); with
    // exactly two fields the first, in lower case, is the key and the
    // second, split at "|" (empty fields dropped), its alternatives. A key
    // seen before gets the new list. Other lines are ignored.
    void AddLine(const WSTRING& line);
    // The alternatives of a lower-case key, or null.
    const WSTRINGLIST* Find(const WSTRING& key) const;
    // Splits the text at the separators, keeping each run of separators as
    // a token, replaces every listed word by alternative (random() modulo
    // their number) and joins the tokens again.
    void Replace(WSTRING* text, uint32_t (*random)()) const;

private:
    typedef std::pair<WSTRING, std::unique_ptr<WSTRINGLIST>> ENTRY;
    std::vector<ENTRY> entries_;  // by key
};
