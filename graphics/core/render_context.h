// RENDER_CONTEXT: the blit target record. The caller builds one per frame
// from the surface's drawing buffer and passes it down to every Draw.
#pragma once

#include <cstdint>

#include "graphics/core/frame_view.h"
#include "platform/window_types.h"

class KVLAYER;

struct RENDER_CONTEXT {
    FRAME_VIEW view{16, 0, 0, nullptr};
    // The pixels the current Draw may write (right and bottom exclusive).
    platform::RECT draw{0, 0, 0, 0};
    // The intersection of the rectangles of the nodes above.
    platform::RECT clip{0, 0, 0, 0};
    // The layer being drawn (set by the layer kinds).
    KVLAYER* currentLayer = nullptr;
    // 1 while drawing into an off-screen target.
    int32_t offScreen = 0;
};
