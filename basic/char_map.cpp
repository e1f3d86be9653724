/*
 * Replaces 16-bit characters through tables that the owner supplies, one per high byte, and can
 * fold case around the lookup so that texts differing only in case give the same key.
 */
#include "basic/char_map.h"

#include "basic/char_case.h"

CHAR_MAP::CHAR_MAP() {
    for (const char16_t*& page : pages_) page = nullptr;
}

void CHAR_MAP::SetPage(uint8_t page, const char16_t* replacements) { pages_[page] = replacements; }

char16_t CHAR_MAP::Replace(char16_t ch) const {
    // 0x0416 reads entry 0x16 of page 4.
    const char16_t* page = pages_[ch >> 8];
    return page ? page[ch & 0xFF] : ch;
}

// The second fold catches a page that holds upper-case replacements.
char16_t CHAR_MAP::MapChar(char16_t ch) const { return ToLowerChar(Replace(ToLowerChar(ch))); }

void CHAR_MAP::MapChars(char16_t* chars, int32_t count, bool lowerCase) const {
    for (int32_t i = 0; i < count; ++i) chars[i] = lowerCase ? MapChar(chars[i]) : Replace(chars[i]);
}

void CHAR_MAP::MapWString(WSTRING& text, bool lowerCase) const {
    const int32_t n = text.GetLength();
    if (n == 0) return;
    MapChars(text.GetBuffer(n), n, lowerCase);
    text.ReleaseBuffer(n);
}
