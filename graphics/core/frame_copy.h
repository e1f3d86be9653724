// Copies of rectangles between FRAME_VIEWs. Rotation and mirroring come from
// the views' pitches alone.
#pragma once

#include <cstdint>

#include "graphics/core/frame_view.h"
#include "platform/window_types.h"

// For every (x, y) of the rectangle (in the coordinates both views share),
// destination pixel (x, y) = source pixel (x, y); a 16-bit source on a
// 32-bit destination converts each pixel to 0x00RRGGBB. wholeFrame says the
// rectangle is the whole frame, which allows single block copies and the
// fixed-size rotated copies. An empty rectangle copies nothing.
void CopyFrameRect(const FRAME_VIEW& source, const FRAME_VIEW& destination, const platform::RECT& rect,
                   bool wholeFrame);

// The 0x00RRGGBB form of a 5-6-5 pixel, each channel widened by repeating
// its high bits.
uint32_t ExpandPixel565(uint16_t pixel);

// What ScaleFrameRect needs of the surface.
struct SCALE_GEOMETRY {
    int32_t width;          // logical picture
    int32_t height;
    int32_t stretchWidth;   // on the screen
    int32_t stretchHeight;
    int32_t rotation;       // degrees
};

// Nearest-neighbour copy of a stretched picture: the rectangle (screen
// coordinates at the logical resolution) is written scaled to the stretch
// size.
void ScaleFrameRect(const SCALE_GEOMETRY& geometry, const FRAME_VIEW& source, const FRAME_VIEW& destination,
                    const platform::RECT& rect);
