// The double-size rule of element geometry: on a double-size display every
// pixel value a script or the mark-up gives is stored doubled, and every
// pixel value read back is halved toward zero.
#pragma once

#include "graphics/gui.h"

#include <cstdint>

inline int32_t ToDisplayPixels(int32_t logical) { return IsUiDoubleSize() ? logical * 2 : logical; }
inline int32_t ToLogicalPixels(int32_t display) { return IsUiDoubleSize() ? display / 2 : display; }
