/*
 * Reads an alignment setting, a keyword with an optional number after it, into an alignment code
 * and a pixel offset. ParseAlignKeyword sorts out nil and non-text values and hands the characters
 * to ParseAlignText, which walks one index over blanks, keyword, blanks and digits.
 */
#include "ui/elements/align_keyword.h"

#include "basic/variant.h"
#include "kvcore/implementation/ui_error_log.h"
#include "ui/elements/pixel_scale.h"

#include <cstring>

namespace {

struct KEYWORD {
    const char* word;
    int32_t code;
};

// By first letter; a word of these letters that is none of them gives 0.
const KEYWORD kKeywords[] = {
    {"left", ALIGN_CODE_START},      {"top", ALIGN_CODE_START},         {"center", ALIGN_CODE_CENTRE},
    {"right", ALIGN_CODE_END},       {"bottom", ALIGN_CODE_END},        {"baseline", ALIGN_CODE_BASELINE},
    {"justified", ALIGN_CODE_BASELINE}, {"stretch", ALIGN_CODE_STRETCH},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
// control characters.
bool IsBlankOrControl(char c) { return c == ' ' || (static_cast<unsigned char>(c) < 0x20); }

bool IsKeywordLetter(char c) {
    return c == 'b' || c == 'c' || c == 'j' || c == 'l' || c == 'r' || c == 's' || c == 't';
}

// The keyword's length when the text at `at` spells it, else 0.
int32_t Spells(const char* text, int32_t at, int32_t length, const char* word) {
    const int32_t wordLength = int32_t(std::strlen(word));
    // Keeps the comparison inside the counted text, which need not be terminated.
    if (length - at < wordLength) return 0;
    for (int32_t i = 0; i < wordLength; ++i) {
        if (Lower(text[at + i]) != word[i]) return 0;
    }
    // Matches a prefix and asks for no word end, so "center10" is read as the keyword followed by
    // 10.
    return wordLength;
}

}  // namespace

int32_t ParseAlignText(const char* text, int32_t length, int16_t* offset) {
    int32_t at = 0;
    while (at < length && IsBlankOrControl(text[at])) ++at;
    int32_t code = ALIGN_CODE_CENTRE;
    // At the end of the text this is 0, which is no keyword letter, so empty text gives centre.
    const char first = at < length ? Lower(text[at]) : 0;
    if (IsKeywordLetter(first)) {
        code = ALIGN_CODE_START;
        for (const KEYWORD& keyword : kKeywords) {
            // Goes on past a miss because "bottom" and "baseline" share a letter.
            if (keyword.word[0] != first) continue;
            const int32_t consumed = Spells(text, at, length, keyword.word);
            if (consumed == 0) continue;
            code = keyword.code;
            at += consumed;
            break;
        }
    }
    if (offset != nullptr) {
        while (at < length && IsBlankOrControl(text[at])) ++at;
        int32_t number = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            // Masking at each digit also keeps a long number from overflowing: 70000 becomes 4464.
            // An unmatched word is not skipped, so the digits after it are not reached and the
            // offset is 0.
            number = (number * 10 + (text[at] - '0')) & 0xFFFF;   // a 16-bit offset
            ++at;
        }
        *offset = int16_t(ToDisplayPixels(number));
    }
    return code;
}

int32_t ParseAlignKeyword(const VARIANT& value, int16_t* offset) {
    // Set first, so that the early returns leave a defined offset.
    if (offset != nullptr) *offset = 0;
    if (value.GetType() == VT_NIL) return ALIGN_CODE_START;
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) {
        UIAssertionFailed("", -1, u"Invalid (v)align data. Should be string type.", nullptr, nullptr);
        return ALIGN_CODE_START;
    }
    const char* text = value.GetText();
    return ParseAlignText(text, int32_t(std::strlen(text)), offset);
}
