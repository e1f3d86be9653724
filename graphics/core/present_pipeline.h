// PRESENT_PIPELINE: the steps between a drawn frame and the screen that the
// three picture-owning surfaces share. Present(grid):
//   1. GX, DirectDraw: nothing while another window is in the foreground.
//   2. GDI, GX: the performance overlay and the queued texts.
//   3. GX: the load bar with "debug"."show_performance_memory".
//   4. GX, DirectDraw in double mode on a 320 x 240 picture: every 300th
//      frame spoils the shadow (0x11 bytes) and marks the whole grid.
//   5. The dirty rectangles from the grid (none without a grid).
//   6. Full or partial update (never full with gamma correction).
//   7. Gamma correction of the listed rectangles (checkerboard of sets).
//   8. GDI with "rawdisplay"."force_15_bpp": the rectangles become 5-5-5.
//   9. Each rectangle mapped by the rotation and copied to the screen (1:1,
//      stretched, or doubled with the shadow-compared fast paths).
//  10. GDI: its own load bar.  11. GDI: the grid is reset.
//  12. The presented-frame counter.  13. The frame timing record.
#pragma once

#include <cstdint>

#include "graphics/core/dirty_grid.h"
#include "graphics/core/frame_view.h"
#include "graphics/core/gamma_tables.h"
#include "graphics/core/plane_memory.h"
#include "platform/window_types.h"

class SURFACE_BASE;

enum class SURFACE_KIND { GDI, GX, DIRECTDRAW };

// The picture of one Present, as the surface sees it.
struct PRESENT_FRAME {
    FRAME_VIEW buffer;  // the drawing buffer: 16 bits, its pitches, pixel (0, 0)
    int32_t width;      // logical size
    int32_t height;
    int32_t stretchWidth;  // size on the screen (at the logical resolution in double mode)
    int32_t stretchHeight;
    int32_t rotation;  // 0, 90, 180 or 270; anything else shows nothing
    bool doubleMode;   // the screen has twice the resolution both ways
    bool force15Bpp;   // GDI: "rawdisplay"."force_15_bpp" as the surface read it (IsForce15BppOn)
    platform::HWND window;  // the window given to Configure
};

// Where a surface's pixels go.
class PRESENT_SCREEN {
public:
    virtual ~PRESENT_SCREEN() = default;
    // The screen's view for this Present (a lock, for DirectDraw); false
    // shows nothing this time.
    virtual bool BeginShow(FRAME_VIEW* screen) = 0;
    // A rectangle (screen coordinates at the logical resolution) reached
    // the screen view; GDI blits it to the window.
    virtual void ShowRect(const platform::RECT& screenRect, bool fullUpdate);
    virtual void EndShow();
    // GDI's own load bar, drawn after the copies.
    virtual void DrawGdiLoadBar();
};

// The rectangle in screen coordinates for a picture of width x height
// logical pixels shown at the rotation; false for another rotation.
bool MapRectToScreen(const platform::RECT& rect, int32_t rotation, int32_t width, int32_t height,
                     platform::RECT* screen);
// The drawing buffer seen in screen coordinates; false for another rotation.
bool RotatedSourceView(const FRAME_VIEW& buffer, int32_t rotation, int32_t width, int32_t height, FRAME_VIEW* view);

class PRESENT_PIPELINE {
public:
    static constexpr int32_t DOUBLE_MODE_PIXELS = 320 * 240;
    static constexpr int32_t SPOIL_INTERVAL = 300;
    static constexpr uint8_t SPOIL_BYTE = 0x11;

    explicit PRESENT_PIPELINE(SURFACE_KIND kind);

    SURFACE_KIND GetKind() const { return kind_; }
    GAMMA_TABLES& GetGamma() { return gamma_; }
    // The double-mode shadow (width x height pixels of the previous frame),
    // null before its first use.
    const uint16_t* GetShadow() const { return shadow_.get(); }
    // Drops the shadow (a new configuration).
    void ForgetShadow();

    void Present(SURFACE_BASE& surface, const PRESENT_FRAME& frame, DIRTY_GRID* grid, PRESENT_SCREEN& screen);

    // What the last Present copied: its rectangles (logical coordinates)
    // and whether it was a full update.
    const DIRTY_RECT_LIST& GetLastRects() const { return rects_; }
    bool WasFullUpdate() const { return full_; }

private:
    bool ChooseFull(const PRESENT_FRAME& frame, const DIRTY_GRID* grid) const;
    void Show(const PRESENT_FRAME& frame, PRESENT_SCREEN& screen);
    bool UsesDoubledPath(const PRESENT_FRAME& frame, const FRAME_VIEW& source, const FRAME_VIEW& screen) const;
    void CopyDoubled(const PRESENT_FRAME& frame, const FRAME_VIEW& source, const FRAME_VIEW& screen,
                     const platform::RECT& rect);

    SURFACE_KIND kind_;
    GAMMA_TABLES gamma_;
    DIRTY_RECT_LIST rects_;
    bool full_ = false;
    PLANE_PTR<uint16_t> shadow_;
    size_t shadowPixels_ = 0;
};

// The process-wide double-mode frame counter of a surface kind (GX and
// DirectDraw each have one).
uint32_t& DoubleModeFrameCounter(SURFACE_KIND kind);
