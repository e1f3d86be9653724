/*
 * Holds the one escape table and the two passes that use it. Unescaping shrinks a span within its
 * own buffer, while escaping can lengthen the text and so builds a new string.
 */
#include "config/config_escapes.h"

const CONFIG_ESCAPES& GetConfigEscapes() {
    static const CONFIG_ESCAPES escapes{0x00A4, {0x00A4, 0x000A}, {0x00A4, u'n'}};
    return escapes;
}

void ConfigUnescapeValue(const CONFIG_ESCAPES& escapes, TEXT_SPAN& value) {
    char16_t* text = value.text;
    int32_t read = 0;
    int32_t write = 0;
    while (read < value.length) {
        const char16_t unit = text[read];
        if (unit == escapes.escapeChar && read + 1 < value.length) {
            const char16_t letter = text[read + 1];
            // An unknown letter is dropped and leaves the escape character: U+00A4 'x' 'b' becomes
            // U+00A4 'b', length 3 to 2.
            char16_t produced = escapes.escapeChar;
            for (int i = 0; i < 2; ++i) {
                if (letter == escapes.letters[i]) produced = escapes.escaped[i];
            }
            // write never passes read, so no unit is overwritten before it is read.
            text[write++] = produced;
            read += 2;
        } else {
            text[write++] = unit;
            ++read;
        }
    }
    value.length = write;
}

void ConfigEscapeValue(const CONFIG_ESCAPES& escapes, WSTRING& text) {
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t first = 0;
    while (first < length && units[first] != escapes.escaped[0] && units[first] != escapes.escaped[1]) ++first;
    if (first == length) return;
    WSTRING escaped = WSTRING::ConstructFromChars(units, first);
    for (int32_t i = first; i < length; ++i) {
        const char16_t unit = units[i];
        int which = -1;
        for (int k = 0; k < 2; ++k) {
            if (unit == escapes.escaped[k]) which = k;
        }
        if (which < 0) {
            escaped.AppendChar(unit);
        } else {
            escaped.AppendChar(escapes.escapeChar);
            escaped.AppendChar(escapes.letters[which]);
        }
    }
    // units points into text, so text is replaced only after the scan.
    text = escaped;
}
