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
            char16_t produced = escapes.escapeChar;
            for (int i = 0; i < 2; ++i) {
                if (letter == escapes.letters[i]) produced = escapes.escaped[i];
            }
            text[write++] = produced;
            read += 2;
        } else {
            text[write++] = unit;
            ++read;
        }
    }
    value.length = write;
}
