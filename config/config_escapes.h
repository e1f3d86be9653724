// CONFIG_ESCAPES: the escapes of configuration values, shared by the reader
// (which undoes them) and the writer (which applies them): the escape
// character U+00A4 stands before 'n' for a line feed and before itself for
// itself.
#pragma once

#include "config/text_ref.h"

struct CONFIG_ESCAPES {
    char16_t escapeChar;
    // escaped[i] is written as escapeChar followed by letters[i].
    char16_t escaped[2];
    char16_t letters[2];
};

// The process-wide escapes, made on first use.
const CONFIG_ESCAPES& GetConfigEscapes();

// Undoes the escapes in place, left to right, and shortens the value: each
// escape character that is not the last unit forms a pair with the unit
// after it, which becomes one unit (the escaped character of a known letter,
// else the escape character itself). A trailing escape character stays.
void ConfigUnescapeValue(const CONFIG_ESCAPES& escapes, TEXT_SPAN& value);
