/*
 * Reads a decimal integer out of surrounding text in one pass: "my@7" gives 7, "@-1" gives -1.
 */
#include "databind/parse_int_span.h"

bool ParseIntSpan(const char* text, int32_t length, int32_t* out) {
    bool negative = false;
    bool digits = false;
    uint32_t value = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char ch = text[i];
        // Skipped even between digits, so "1 2" reads as 12.
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        if (ch >= '0' && ch <= '9') {
            // Unsigned arithmetic keeps overflow defined.
            value = value * 10u + uint32_t(ch - '0');
            digits = true;
            continue;
        }
        if (digits) break;
        if (ch == '-') negative = true;
    }
    if (!digits) return false;
    *out = int32_t(negative ? 0u - value : value);
    return true;
}
