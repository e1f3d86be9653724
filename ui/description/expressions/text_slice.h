// Slices of narrow and wide texts, and the callback of commands that have
// nothing to do.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

// The characters at start, start + step, ... below end of a text of
// `length` characters. Start and end are clamped to 0..length; nothing when
// start >= end or the step is not positive.
CSTRING TextSlice(const char* text, int32_t length, int32_t start, int32_t end, int32_t step);
WSTRING TextSlice(const char16_t* text, int32_t length, int32_t start, int32_t end, int32_t step);

// The callback of a command that has nothing to do: stores 0.
void EmptyCallback(int32_t& result);
