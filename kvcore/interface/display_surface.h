// IDISPLAY_SURFACE: the current display surface as the kernel sees it. The
// graphics layer installs its surface here while one exists; the
// application object suspends and resumes drawing on it and renders the
// scene onto it.
#pragma once

#include <cstdint>

#include "kvcore/slots.h"

// The picture a surface presents; only passed on by the kernel.
class DISPLAY_FRAME_IMAGE;

// What a scene render covers.
struct RENDER_REQUEST {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class IDISPLAY_SURFACE {
public:
    virtual ~IDISPLAY_SURFACE() = default;
    // Stop and restart drawing. Resume answers false when the surface could
    // not restart and stays suspended.
    virtual void Suspend() = 0;
    virtual bool Resume() = 0;
    // The area a render covers.
    virtual RENDER_REQUEST GetRenderArea() = 0;
    virtual DISPLAY_FRAME_IMAGE* GetFrameImage() = 0;
};

// Draws the changed parts of the scene.
class ISCENE_RENDERER {
public:
    virtual ~ISCENE_RENDERER() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Render(const RENDER_REQUEST& request) = 0;
};

// The framework key code of a virtual key, as the graphics layer defines
// it; 0xffff for a key without a code (and while no translator is
// installed).
uint32_t TranslateVirtualKey(uint32_t virtualKey);
