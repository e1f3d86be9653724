// The value kinds of the UI and their text rules (value_kinds.cpp).
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class VALUE_KIND_REGISTRY;

// Enters the 23 standard names, each kind owned by exactly one entry.
void RegisterStandardValueKinds(VALUE_KIND_REGISTRY& registry);

// The "int" text rule: "0x..." hexadecimal, "#RRGGBB" a colour packed to
// 16-bit RGB 5-6-5, else decimal; numbers beyond 32 bits are clamped.
int32_t ParseIntKindText(const CSTRING_REF& text);
// True when the text is an optional sign and decimal digits, nothing else.
bool IsWholeDecimal(const CSTRING_REF& text);
