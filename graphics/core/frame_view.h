// FRAME_VIEW: a pixel buffer as every copy routine sees it. Pixel (x, y)
// lies at pixels + x * xPitch + y * yPitch (bytes); a rotated or mirrored
// view has a negative pitch or an x pitch larger than the pixel.
#pragma once

#include <cstdint>

struct FRAME_VIEW {
    int32_t bitsPerPixel;  // 16 for drawing buffers; 32 possible for a screen
    int32_t xPitch;
    int32_t yPitch;
    uint8_t* pixels;  // pixel (0, 0)
};
