// The split of a "%root%" path into the root's name and the path inside it.
#pragma once

#include "basic/kvstring.h"

// For "%app%/config/tzinfo.bin": root "app", rest "config\tzinfo.bin". The
// path is cleaned first (every run of '\' or '/' becomes one '\'); the rest
// starts after the second '%' and the separator that follows it. False,
// with root and rest untouched, when the cleaned path is empty, does not
// begin with '%' or holds no second '%'. The root name keeps the low byte
// of each character.
bool SplitRootPath(const WSTRING& path, CSTRING& root, WSTRING& rest);
