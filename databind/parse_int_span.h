// ParseIntSpan: the decimal integer of a text span, as model paths write
// numbers ("my@7", "@-1").
#pragma once

#include <cstdint>

// Blanks, tabs, CR and LF are skipped wherever they stand; the first '-'
// before any digit makes the number negative; any other character is
// skipped before the first digit and ends the number after one. False (out
// unchanged) when there is no digit. Values beyond 32 bits wrap.
bool ParseIntSpan(const char* text, int32_t length, int32_t* out);
