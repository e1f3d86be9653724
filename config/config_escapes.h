// CONFIG_ESCAPES: the escapes of configuration values, shared by the reader
// (which undoes them) and the writer (which applies them): the escape
// character U+00A4 stands before 'n' for a line feed and before itself for
// itself.
#pragma once

#include "basic/kvstring.h"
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
// Applies the escapes in place, left to right: each escaped character
// becomes the escape character followed by its letter (U+00A4 gives
// U+00A4 U+00A4, LF gives U+00A4 'n'); the scan resumes after each pair.
void ConfigEscapeValue(const CONFIG_ESCAPES& escapes, WSTRING& text);
