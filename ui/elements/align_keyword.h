// Alignment keywords of the UI language (ALIGN, VALIGN, BOX_ALIGN and the
// layer groups' ALIGN): a keyword and an optional pixel offset.
#pragma once

#include <cstdint>

class VARIANT;

constexpr int32_t ALIGN_CODE_START = 0;     // "left", "top"
constexpr int32_t ALIGN_CODE_CENTRE = 1;    // "center", and words of no keyword's letter
constexpr int32_t ALIGN_CODE_END = 2;       // "right", "bottom"
constexpr int32_t ALIGN_CODE_BASELINE = 3;  // "baseline", "justified"
constexpr int32_t ALIGN_CODE_STRETCH = 4;   // "stretch"

// The alignment code of a narrow text: leading blanks and control
// characters skipped, the keyword compared without regard to case; a word
// that starts like a keyword (b, c, j, l, r, s, t) without being one gives
// 0, any other start 1. The decimal number after the keyword (0 when none)
// goes to *offset (when given), doubled on a double-size display. Nil gives
// 0; any other value reports "Invalid (v)align data. Should be string
// type." to the UI error report and gives 0.
int32_t ParseAlignKeyword(const VARIANT& value, int16_t* offset);
// The same for a counted narrow text (no report).
int32_t ParseAlignText(const char* text, int32_t length, int16_t* offset);
