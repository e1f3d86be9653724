// The disabled-effect byte of an element: how a disabled element is drawn.
// Bits 0-6 the kind, bit 7 decreased opacity.
#pragma once

#include <cstdint>

class COMMON;
class LAYER_SPRITE;
class VARIANT;

constexpr uint8_t DISABLED_EFFECT_NONE = 0;
constexpr uint8_t DISABLED_EFFECT_OVERLAY = 1;
constexpr uint8_t DISABLED_EFFECT_REPLACE = 2;
constexpr uint8_t DISABLED_EFFECT_GREYSCALE = 3;
constexpr uint8_t DISABLED_EFFECT_DECREASE_OPACITY = 0x80;

// DISABLED_COLOR_EFFECT: a text of words separated by commas or blanks, or
// a list of texts. The byte starts at 0; unless the only word is "none",
// each word in turn applies: "overlay", "replace" and "greyscale" set the
// kind (keeping bit 7), "decrease_opacity" sets bit 7, others are ignored.
// Any other value gives 0.
uint8_t ParseDisabledColorEffect(const VARIANT& value);

// The disabled look of an element's image sprite: the pixels filtered by
// the effect kind (overlay or replace with the disabled colour, else the
// element's colour; greyscale), and the alpha level a quarter of the
// element's with decreased opacity while disabled.
void BuildElementBitmapNode(COMMON& element, LAYER_SPRITE& sprite);
