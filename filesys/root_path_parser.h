// The one parser of "%root%" paths: a root name between two '%' at the
// start of the text, then the path inside that root ("%app%/config/x.ini").
// Callers differ only in how they take the text after the closing '%',
// which the form names.
#pragma once

#include "basic/kvstring.h"

enum class ROOT_PATH_FORM {
    // The text is cleaned first (WSTRING::NormalizePath: every run of '\'
    // or '/' becomes one '\'); one '\' right after the closing '%' is
    // dropped, any other character is kept ("%app%x" gives "x").
    CLEANED,
    // The text is taken as given: the one character after the closing '%'
    // is the separator and is dropped whatever it is ("%app%x" gives "");
    // separators, "." and ".." of the rest pass unchanged.
    AS_GIVEN,
};

// Splits `path` into the root name (each character narrowed to its low
// byte) and the rest. False, with root and rest untouched, when the text
// (cleaned, for CLEANED) is empty, does not begin with '%' or holds no
// second '%'.
[[nodiscard]] bool ParseRootPath(const WSTRING& path, ROOT_PATH_FORM form, CSTRING& root, WSTRING& rest);
