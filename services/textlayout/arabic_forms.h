// The form table of Arabic shaping and the Thai property table of the
// line layout.
#pragma once

#include <cstdint>

// {transparent, isolated, final, medial, initial}; 0 where a form does not exist.
struct ARABIC_FORMS {
    uint16_t transparent;
    uint16_t isolated;
    uint16_t final;
    uint16_t medial;
    uint16_t initial;
};

// The row of U+0621 to U+06EF, else null.
const ARABIC_FORMS* ArabicFormsOf(uint32_t ch);

// Bit 2 a consonant that can begin a syllable, bit 3 a leading vowel,
// bits 4-6 a following vowel or mark, bit 7 a character that stands alone.
bool IsThaiProperty(uint32_t ch);
uint8_t ThaiProperty(uint32_t ch);
