// SURFACE_BASE: what every display surface shares: the dirty grid and the
// rectangle list built from it, the performance overlay, suspend and
// resume, being the current surface, and the default answers of the
// surface table. It is also the
// kernel's IDISPLAY_SURFACE, which the application object suspends and
// resumes on focus changes; MakeCurrent installs it there as theSurface.
#pragma once

#include "graphics/core/dirty_grid.h"
#include "graphics/core/isurface.h"
#include "graphics/core/performance_overlay.h"
#include "kvcore/interface/display_surface.h"

class SURFACE_BASE : public ISURFACE, public PERFORMANCE_OVERLAY, public IDISPLAY_SURFACE {
public:
    SURFACE_BASE();
    // Clears theSurface when it is this surface.
    ~SURFACE_BASE() override;

    // Makes this surface theSurface (the implementations' first Configure).
    void MakeCurrent();
    bool IsSuspended() const { return suspended_; }

    // From running to suspended: fires SURFACE_SUSPENDED, then OnSuspend.
    // Nothing when already suspended.
    void Suspend() final;
    // True at once when running. Else runs OnResume (staying suspended when
    // it answers false), fires SURFACE_RESUMED and answers OnResume's answer.
    bool Resume() final;
    // The whole picture.
    RENDER_REQUEST GetRenderArea() override;
    // Surfaces show their own pictures in Present; the kernel gets none.
    DISPLAY_FRAME_IMAGE* GetFrameImage() override;

    void Spare5() override;
    int32_t Spare10() override;
    void PrepareBlitTarget(RENDER_CONTEXT* context) override;
    bool IsFullRedrawForced() override;
    const SURFACE_SIZE* Spare18() override;
    const SURFACE_SIZE* Spare19() override;
    DIRTY_GRID* GetDirtyGrid() override;
    void InvalidateRect(const platform::RECT* rect) override;
    void ResetDirtyGrid(int32_t width, int32_t height) override;
    const DIRTY_RECT_LIST* GetDirtyRects(const platform::RECT& clip) override;
    void InvalidateAll() override;
    bool RedrawsPreviousDirty() override;
    bool GetRGBABuffer(uint32_t* pixels) override;
    int32_t Spare31() override;
    bool IsOverlay() override;
    int32_t Spare34() override;
    void GetDebugInfo(CSTRING& text) override;
    void Spare36() override;
    void Spare37() override;
    bool BeginRender(RENDER_CONTEXT* context, const platform::RECT* area, LAYER_LIST* layers) override;
    void OnSuspend() override;
    bool OnResume() override;
    void Spare41(intptr_t argument) override;
    void Spare42(intptr_t argument) override;
    void GetRendererName(CSTRING& name) override;
    void Spare46() override;
    // A holder of an opaque black width x height sprite without alpha plane.
    // The capture buffer also describes its colour plane in the view.
    bool CreateSprite(int32_t width, int32_t height, std::unique_ptr<SPRITE_HOLDER>* sprite) override;
    bool CreateCaptureBuffer(FRAME_VIEW* view, int32_t width, int32_t height,
                             std::unique_ptr<SPRITE_HOLDER>* sprite) override;
    // Copies the sprite's pixels to the context's view (from its origin to
    // the draw rectangle's right and bottom edges); no sprite clears them.
    void DrawImage(RENDER_CONTEXT* context, LAYER_SPRITE* sprite) override;
    // One frame of a screen transition (transition_drawing.cpp): the two
    // sprites' bitmaps must be exactly the draw rectangle's size.
    void DrawVertScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawHorzScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawHorzSlide(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawHorzSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawVertSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawFlowBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawFlowFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) override;
    void DrawWhiteFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to,
                       bool night) override;
    void Spare58() override;
    void MakeScaleTransform(const SURFACE_SIZE& a, int32_t ignored, const SURFACE_SIZE& b,
                            SCALE_TRANSFORM* out) override;
    void Spare60(uint32_t colour) override;
    int32_t Spare61() override;
    // Rows 0-2: green up to the main thread's processor share of the width,
    // red after it; rows 3-5 blue. Nothing without a drawing buffer.
    void DrawLoadBar() override;

protected:
    bool suspended_ = false;
    DIRTY_GRID grid_;
    DIRTY_RECT_LIST rects_;
};
