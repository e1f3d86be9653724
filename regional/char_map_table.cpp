/*
 * Turns character map text into pages of 256 characters, each registered with the CHAR_MAP when
 * first needed, and into a phrase list with the length of each phrase at the same index.
 */
#include "regional/char_map_table.h"

#include "basic/text_split.h"
#include "regional/table_text.h"

void CHAR_MAP_TABLE::Set(char16_t source, char16_t target) {
    const uint8_t page = static_cast<uint8_t>(source >> 8);
    if (!pages_[page]) {
        pages_[page] = std::make_unique<char16_t[]>(256);
        // Characters of the page that no line names must map to themselves, so the identity is
        // filled in before the one slot changes.
        for (int i = 0; i < 256; ++i) pages_[page][i] = static_cast<char16_t>(page << 8 | i);
        map_.SetPage(page, pages_[page].get());
    }
    pages_[page][source & 0xFF] = target;
}

void CHAR_MAP_TABLE::Parse(const std::u16string& text, const std::u16string& separators) {
    for (const std::u16string& line : SplitTableLines(text)) {
        const size_t equals = line.find(u'=');
        if (equals == 0 || equals == std::u16string::npos) continue;
        const char16_t target = line[0];
        if (target == u'*') continue;
        const std::u16string rest = line.substr(equals + 1);
        if (target == u'&') {
            phrases_ = SplitAtAnyOf(rest, separators);
            phraseLengths_.clear();
            for (const std::u16string& phrase : phrases_) phraseLengths_.push_back(static_cast<int32_t>(phrase.size()));
            continue;
        }
        size_t pos = 0;
        while (pos < rest.size() && IsTableBlank(rest[pos])) ++pos;
        // With "e=xy z", x and y map to e and z is left out.
        for (; pos < rest.size() && !IsTableBlank(rest[pos]); ++pos) Set(rest[pos], target);
    }
}
