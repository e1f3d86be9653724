// The system's own case tables for 16-bit characters.
//
// These fold ASCII, Cyrillic, Greek, full-width Latin and a table of
// further pairs; they are deliberately not the full Unicode mapping (see
// towlower16/towupper16 in wide_runtime.h for that).
#pragma once

char16_t ToLowerChar(char16_t ch);
char16_t ToUpperChar(char16_t ch);
