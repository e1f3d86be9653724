// The bytes of a wide file content: UTF-8 without a byte-order mark.
#pragma once

#include "basic/kvstring.h"

// Surrogate pairs become one four-byte form; an unpaired surrogate becomes
// U+FFFD.
CSTRING EncodeWideContent(const WSTRING& content);
