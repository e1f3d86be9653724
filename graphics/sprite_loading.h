// Loading a sprite's image by name: a bitmap file (with an optional "#n"
// frame count) or a sprite description (".spr"), through the sprite-image
// cache, with the sprite's hue and the UI's double-size flag.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class LAYER_SPRITE;
struct IMAGE_NAME;

// Gives the sprite's present image back and shows the bitmap of the name
// (SPRITE_IMAGE_CACHE::CreateImage with the sprite's hue). False, with
// "Can't load bitmap '%s'" logged, when it does not load.
bool LoadImageIntoSprite(LAYER_SPRITE* sprite, const WSTRING& name, bool doubled, bool option,
                         int32_t frameCount);
// The try function of a sprite's theme search: a bitmap name is loaded
// with the name's frame count (frames of height / count); a ".spr" name
// gives the sprite the shared record of that description.
bool LoadNamedImage(IMAGE_NAME& name, LAYER_SPRITE* sprite);
// Opens a sprite's image by name: the name is parsed and tried in the
// theme's folders (LoadNamedImage), and the image's frame height is fitted
// to whole frames of the bitmap. A name found nowhere logs "Failed to open
// bitmap file: %s" and ends the program through the file-open failure exit.
bool OpenSpriteImage(LAYER_SPRITE* sprite, const WSTRING& name);
// The frame height that cuts a bitmap of the height into whole frames of
// about the given one: 0 when the bitmap is empty or lower than a frame,
// the bitmap height for frame height 0.
uint16_t FitFrameHeight(int32_t bitmapHeight, int32_t frameHeight);
