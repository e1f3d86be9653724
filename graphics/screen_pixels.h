// The picture of a surface for the screenshot writers: its 16-bit drawing
// buffer, or, when it has none, the R, G, B, A copy it fills.
#pragma once

#include <cstdint>
#include <memory>

class ISURFACE;

struct SCREEN_PIXELS {
    int32_t width = 0;
    int32_t height = 0;
    const void* data = nullptr;
    bool isRgba = false;
    std::unique_ptr<uint32_t[]> copy;  // the RGBA picture, when made
};

// False when the surface has neither picture.
bool GetScreenPixels(ISURFACE* surface, SCREEN_PIXELS* pixels);
