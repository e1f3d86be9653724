// How a sprite opens a named image: the upper graphics library (which
// knows the theme folders, the codecs and the display's double size)
// installs the opener; tests install doubles.
#pragma once

#include "basic/kvstring.h"
#include "graphics/core/slots.h"

class LAYER_SPRITE;

class ISPRITE_IMAGE_OPENER {
public:
    // Gives the sprite the image of the name (a bitmap file or a sprite
    // description) with its frame height fitted to the bitmap; true when
    // it did. A name that must exist and is missing ends the program.
    virtual bool OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) = 0;
    // Whether images are loaded at twice their size.
    virtual bool IsDoubled() = 0;

protected:
    ~ISPRITE_IMAGE_OPENER() = default;
};
