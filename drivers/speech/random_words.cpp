/*
 * Reads lines of a key, "=" and alternatives parted by "|", and swaps words of a text for a
 * randomly chosen alternative. Read() passes each line to AddLine(), which keeps entries_ sorted
 * by lower-case key. Find() searches by that order and compares exactly, so Replace() lowers each
 * word before looking it up.
 */
#include "drivers/speech/random_words.h"

#include <algorithm>

#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "filesys/file_stream.h"

namespace {

bool KeyLess(const std::pair<WSTRING, std::unique_ptr<WSTRINGLIST>>& entry, const WSTRING& key) {
    return entry.first.Less(key);
}

bool IsSeparator(char16_t ch) {
    for (const char16_t* s = RANDOM_WORDS::SEPARATORS; *s; ++s) {
        if (*s == ch) return true;
    }
    return false;
}

}  // namespace

void RANDOM_WORDS::Read(FILE_STREAM& stream) {
    const int encoding = DetectStreamEncoding(stream);
    if (encoding == STREAM_ENCODING_UTF16LE) {
        WSTRING line;
        while (stream.ReadLineW(line) >= 0) AddLine(line);
        return;
    }
    if (encoding == STREAM_ENCODING_UTF16BE) return;  // not a form voice packages use
    CSTRING line;
    while (stream.ReadLine(line) >= 0) AddLine(Utf8ToWString(line.GetText(), line.GetLength()));
}

void RANDOM_WORDS::AddLine(const WSTRING& line) {
    WSTRINGLIST fields(line.GetText(), u"=", 1, false, false, true);
    // Lines that do not split into exactly two fields are ignored.
    if (fields.GetCount() != 2) return;
    WSTRING key = fields.GetAt(0);
    key.MakeLower();
    std::unique_ptr<WSTRINGLIST> alternatives(
        new WSTRINGLIST(fields.GetAt(1).GetText(), u"|", 1, false, false, true));
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
    if (at != entries_.end() && at->first.Equals(key)) {
        // A later line with the same key replaces the earlier alternatives; the two lists are not
        // merged.
        at->second = std::move(alternatives);
    } else {
        entries_.emplace(at, key, std::move(alternatives));
    }
}

// The list stays owned by the table, and a later line with the same key destroys it.
const WSTRINGLIST* RANDOM_WORDS::Find(const WSTRING& key) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
    return (at != entries_.end() && at->first.Equals(key)) ? at->second.get() : nullptr;
}

void RANDOM_WORDS::Replace(WSTRING* text, uint32_t (*random)()) const {
    if (entries_.empty() || !text || text->IsEmpty()) return;
    WSTRINGLIST tokens(text->GetText(), SEPARATORS, 3, false, true, true);
    if (tokens.GetCount() == 0) return;
    // Words are every second token, from the first unless it is a run of
    // separators.
    const int32_t firstWord = IsSeparator(tokens.GetAt(0).GetText()[0]) ? 1 : 0;
    WSTRING result;
    for (int32_t i = 0; i < tokens.GetCount(); ++i) {
        const WSTRING& token = tokens.GetAt(i);
        const WSTRINGLIST* alternatives = nullptr;
        // Tokens alternate between words and separators: words are 0, 2, 4 and so on, or 1, 3, 5
        // when the text opens with separators.
        if (i >= firstWord && (i - firstWord) % 2 == 0) {
            WSTRING key = token;
            key.MakeLower();
            alternatives = Find(key);
        }
        if (alternatives && alternatives->GetCount() > 0) {
            // With 3 alternatives a random value of 7 picks index 1. The test for a count above 0
            // also keeps this division from being by zero.
            const WSTRING& chosen = alternatives->GetAt(static_cast<int32_t>(random() % alternatives->GetCount()));
            result.AppendChars(chosen.GetText(), chosen.GetLength());
        } else {
            // Separators and words without alternatives are copied as they were, in their original
            // case.
            result.AppendChars(token.GetText(), token.GetLength());
        }
    }
    *text = result;
}
