// The range items of ".vfont" files: "a" or "a-b" (either order), a number
// hexadecimal after "0x"/"0X", octal after a leading "0", else decimal (a
// number that is not wholly digits counts as 0), and "!" before an item
// for everything outside it.
#pragma once

#include <cstdint>
#include <string>

#include "services/fonts/freetype_font.h"

std::u16string TrimBlanks(const std::u16string& text);
int32_t ParseRangeNumber(const std::u16string& text);
// Adds the item's range (an exclusion adds 0..a-1 and b+1..2147483647,
// each only when not empty) to the font's ranges. Three or more parts
// give 0..0.
void ParseRangeItem(FONT_BASE& font, const std::u16string& item);
