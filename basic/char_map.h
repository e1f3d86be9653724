// CHAR_MAP: a page-table mapping of 16-bit characters, used to build
// search keys. Each of the 256 pages (by the high byte) is either absent,
// mapping its characters to themselves, or 256 replacement characters.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class CHAR_MAP {
public:
    CHAR_MAP();

    // Sets the replacements of page (the high byte of a character): 256
    // characters the owner keeps alive, or null for the identity.
    void SetPage(uint8_t page, const char16_t* replacements);

    // Lower-cases ch, replaces it through its page and lower-cases the
    // result.
    char16_t MapChar(char16_t ch) const;
    // In place: each character as MapChar with lowerCase, else replaced
    // through its page only.
    void MapChars(char16_t* chars, int32_t count, bool lowerCase) const;
    // MapChars over the whole text, in place.
    void MapWString(WSTRING& text, bool lowerCase) const;

private:
    char16_t Replace(char16_t ch) const;

    const char16_t* pages_[256];
};
