/*
 * Describes a surface's picture, without copying where it has a drawing buffer and otherwise
 * through a newly allocated copy.
 */
#include "graphics/screen_pixels.h"

#include <new>

#include "graphics/core/isurface.h"

bool GetScreenPixels(ISURFACE* surface, SCREEN_PIXELS* pixels) {
    if (surface == nullptr) return false;
    pixels->width = surface->GetWidth();
    pixels->height = surface->GetHeight();
    pixels->data = surface->GetBuffer();
    pixels->isRgba = pixels->data == nullptr;
    if (!pixels->isRgba) return true;
    if (pixels->width <= 0 || pixels->height <= 0) return false;
    pixels->copy.reset(new (std::nothrow)
                           uint32_t[static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height)]);
    if (!pixels->copy || !surface->GetRGBABuffer(pixels->copy.get())) return false;
    // Points into the copy, so it is valid only while the SCREEN_PIXELS keeps that array.
    pixels->data = pixels->copy.get();
    return true;
}
