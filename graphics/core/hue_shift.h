// Hue shifts of RGB565 colours. 200 hue units make one full turn.
#pragma once

#include <cstdint>

// The colour turned by amount units (negative amounts turn back); greys
// and amount 0 give the colour unchanged.
uint16_t ShiftHue565(uint16_t colour, int32_t amount);
// The same turn expressed in -100..100.
int32_t NormalizeHue(int32_t amount);
