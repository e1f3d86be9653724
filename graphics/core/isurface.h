// ISURFACE: a display surface, the owner of the picture the scene is drawn
// into. It knows how the picture reaches the screen and which parts of it
// changed. Operations are listed in the order of the surface table; the
// spare ones have no effect or a constant answer in every surface.
// SURFACE_BASE (surface_base.h) holds what all surfaces share.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "graphics/core/frame_view.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

struct DIRTY_GRID;
class DIRTY_RECT_LIST;
struct RENDER_CONTEXT;  // the blit target record the renderer passes down
class LAYER_LIST;
class LAYER_SPRITE;
class SPRITE_HOLDER;

struct SURFACE_SIZE {
    int32_t width;
    int32_t height;
};

struct SURFACE_PITCH {
    int32_t xPitch;
    int32_t yPitch;
};

// {sx, 0, 0, 0, 0, sy, sx, sy} in 16.16 fixed point.
struct SCALE_TRANSFORM {
    int32_t words[8];
};

class ISURFACE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // First set-up of the picture.
    virtual void Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                           int32_t stretchHeight, bool doubleMode, platform::HWND window, uintptr_t extra) = 0;
    // A new size or rotation, keeping double mode and window.
    virtual void Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                             int32_t stretchHeight) = 0;
    virtual void Spare5() = 0;
    // The size the picture is stretched to on the screen.
    virtual void SetStretchSize(int32_t width, int32_t height) = 0;
    virtual const SURFACE_SIZE* GetStretchSize() = 0;
    // Called before every frame; false skips the frame.
    virtual bool BeginFrame(platform::HDC dc, uint32_t word) = 0;
    // Shows the frame; the grid says what changed (null: no grid).
    virtual void Present(DIRTY_GRID* grid) = 0;
    virtual int32_t Spare10() = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    // Layers call it before drawing into a context.
    virtual void PrepareBlitTarget(RENDER_CONTEXT* context) = 0;
    // True makes the renderer redraw everything.
    virtual bool IsFullRedrawForced() = 0;
    // The drawing buffer in pixels.
    virtual const SURFACE_SIZE* GetSize() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual const SURFACE_PITCH* GetPitch() = 0;
    virtual const SURFACE_SIZE* Spare18() = 0;
    virtual const SURFACE_SIZE* Spare19() = 0;
    virtual DIRTY_GRID* GetDirtyGrid() = 0;
    virtual void InvalidateRect(const platform::RECT* rect) = 0;
    // Resizes the grid and marks the whole area dirty.
    virtual void ResetDirtyGrid(int32_t width, int32_t height) = 0;
    // The rectangle list built from the grid, cut to clip; null when the
    // list could not grow.
    virtual const DIRTY_RECT_LIST* GetDirtyRects(const platform::RECT& clip) = 0;
    virtual void InvalidateAll() = 0;
    // True: after each Present mask A moves into mask B instead of both
    // being cleared.
    virtual bool RedrawsPreviousDirty() = 0;
    // Pixel (0, 0) of the drawing buffer, or null.
    virtual uint16_t* GetBuffer() = 0;
    // Fills width x height 32-bit pixels when GetBuffer gives null.
    virtual bool GetRGBABuffer(uint32_t* pixels) = 0;
    // False makes the GUI service try the next surface.
    virtual bool IsUsable() = 0;
    virtual int32_t AdjustRotation(int32_t angle) = 0;
    // 0, 90, 180 or 270.
    virtual int32_t GetRotation() = 0;
    virtual int32_t Spare31() = 0;
    virtual bool SupportsDynamicRotation() = 0;
    virtual bool IsOverlay() = 0;
    virtual int32_t Spare34() = 0;
    // Puts a description of the buffer into text.
    virtual void GetDebugInfo(CSTRING& text) = 0;
    virtual void Spare36() = 0;
    virtual void Spare37() = 0;
    // False makes the renderer skip the frame.
    virtual bool BeginRender(RENDER_CONTEXT* context, const platform::RECT* area, LAYER_LIST* layers) = 0;
    virtual void OnSuspend() = 0;
    // False keeps the surface suspended.
    virtual bool OnResume() = 0;
    virtual void Spare41(intptr_t argument) = 0;
    virtual void Spare42(intptr_t argument) = 0;
    virtual void GetRendererName(CSTRING& name) = 0;
    // A new sprite of width x height for the caller; false (and *sprite
    // untouched) when it cannot be made.
    virtual bool CreateSprite(int32_t width, int32_t height, std::unique_ptr<SPRITE_HOLDER>* sprite) = 0;
    // The same, with view describing the sprite's pixels.
    virtual bool CreateCaptureBuffer(FRAME_VIEW* view, int32_t width, int32_t height,
                                     std::unique_ptr<SPRITE_HOLDER>* sprite) = 0;
    virtual void Spare46() = 0;
    // Copies the sprite (null: clears) into the context's buffer.
    virtual void DrawImage(RENDER_CONTEXT* context, LAYER_SPRITE* sprite) = 0;
    // One frame of a screen transition at percent.
    virtual void DrawVertScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawHorzScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawHorzSlide(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawHorzSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawVertSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawFlowBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawFlowFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    virtual void DrawWhiteFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to,
                               bool night) = 0;
    virtual void Spare58() = 0;
    // Scale from size a to size b (the second argument is not used).
    virtual void MakeScaleTransform(const SURFACE_SIZE& a, int32_t ignored, const SURFACE_SIZE& b,
                                    SCALE_TRANSFORM* out) = 0;
    virtual void Spare60(uint32_t colour) = 0;
    virtual int32_t Spare61() = 0;
    // Draws the load bar into the drawing buffer.
    virtual void DrawLoadBar() = 0;
};

// The current surface (theSurface): the surface installed as the kernel's
// current display surface, or null. Main thread only.
ISURFACE* GetTheSurface();
