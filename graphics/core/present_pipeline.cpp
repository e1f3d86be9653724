/*
 * Takes a drawn frame to the screen: overlay, choice of rectangles, pixel corrections, then the
 * copy. Present runs the steps in order and Show does the copying, viewing the drawing buffer
 * through signed pitches so that a rotation needs no intermediate picture. The rectangle list and
 * the full flag are rebuilt by each Present that gets past the foreground test, and stay readable
 * afterwards. In double mode a shadow of the previous frame lets CopyDoubled skip unchanged
 * pixels, so it must be refreshed after the copies.
 */
#include "graphics/core/present_pipeline.h"

#include <algorithm>
#include <cstring>

#include "graphics/core/frame_copy.h"
#include "graphics/core/frame_statistics.h"
#include "graphics/core/surface_base.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/window.h"

namespace {

inline uint8_t* At(const FRAME_VIEW& view, int32_t x, int32_t y) {
    // Pitches are in bytes and may be negative, which lets a rotated view walk the same memory.
    return view.pixels + static_cast<intptr_t>(x) * view.xPitch + static_cast<intptr_t>(y) * view.yPitch;
}

int64_t Area(const platform::RECT& r) {
    return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

// A packed 16-bit buffer of width x height (rows exactly width apart).
bool IsPacked(const FRAME_VIEW& view, int32_t width) { return view.xPitch == 2 && view.yPitch == 2 * width; }

bool SameView(const FRAME_VIEW& a, const FRAME_VIEW& b) {
    return a.pixels == b.pixels && a.xPitch == b.xPitch && a.yPitch == b.yPitch;
}

bool IsStretched(const PRESENT_FRAME& frame) {
    const bool straight = frame.stretchWidth == frame.width && frame.stretchHeight == frame.height;
    // A quarter turn swaps the sides, so 240 x 320 shown as 320 x 240 is not a stretch.
    const bool turned = frame.stretchWidth == frame.height && frame.stretchHeight == frame.width;
    return !straight && !turned;
}

// Rewrites every pixel of the rectangle from 5-6-5 to 5-5-5.
void To555(const FRAME_VIEW& view, const platform::RECT& rect) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint8_t* at = At(view, x, y);
            uint16_t p;
            std::memcpy(&p, at, 2);
            // Blue stays, red and green move down one bit and green loses its lowest: 0xFFFF
            // becomes 0x7FFF.
            p = static_cast<uint16_t>((p & 0x1F) | ((p >> 1) & 0x7FE0));
            std::memcpy(at, &p, 2);
        }
    }
}

}  // namespace

void PRESENT_SCREEN::ShowRect(const platform::RECT&, bool) {}
void PRESENT_SCREEN::EndShow() {}
void PRESENT_SCREEN::DrawGdiLoadBar() {}

bool MapRectToScreen(const platform::RECT& r, int32_t rotation, int32_t w, int32_t h, platform::RECT* s) {
    switch (rotation) {
        case 0: *s = r; return true;
        // w and h are the picture's size, not the screen's. With w 240, the rectangle (0, 0, 10,
        // 20) becomes (0, 230, 20, 240), still with left below right and top below bottom.
        case 90: *s = platform::RECT{r.top, w - r.right, r.bottom, w - r.left}; return true;
        case 180: *s = platform::RECT{w - r.right, h - r.bottom, w - r.left, h - r.top}; return true;
        case 270: *s = platform::RECT{h - r.bottom, r.left, h - r.top, r.right}; return true;
        default: return false;
    }
}

bool RotatedSourceView(const FRAME_VIEW& buffer, int32_t rotation, int32_t w, int32_t h, FRAME_VIEW* view) {
    const int32_t xp = buffer.xPitch, yp = buffer.yPitch;
    *view = buffer;
    switch (rotation) {
        case 0: return true;
        case 90:
            // The screen's first pixel is the picture's top right one. A step right on the screen
            // goes down one picture row, and a step down goes one pixel left. This must agree with
            // MapRectToScreen.
            view->pixels = At(buffer, w - 1, 0);
            view->xPitch = yp, view->yPitch = -xp;
            return true;
        case 180:
            view->pixels = At(buffer, w - 1, h - 1);
            view->xPitch = -xp, view->yPitch = -yp;
            return true;
        case 270:
            view->pixels = At(buffer, 0, h - 1);
            view->xPitch = -yp, view->yPitch = xp;
            return true;
        default:
            view->pixels = nullptr;
            return false;
    }
}

uint32_t& DoubleModeFrameCounter(SURFACE_KIND kind) {
    static uint32_t gx = 0;
    static uint32_t directDraw = 0;
    return kind == SURFACE_KIND::DIRECTDRAW ? directDraw : gx;
}

PRESENT_PIPELINE::PRESENT_PIPELINE(SURFACE_KIND kind) : kind_(kind) {}

void PRESENT_PIPELINE::ForgetShadow() {
    shadow_.reset();
    shadowPixels_ = 0;
}

bool PRESENT_PIPELINE::ChooseFull(const PRESENT_FRAME& frame, const DIRTY_GRID* grid) const {
    // The correction is written into the drawing buffer, so widening the update to clean areas
    // would correct their pixels again.
    if (gamma_.loaded) return false;
    // Without a grid the list is empty, and a true answer is what makes Present add the whole
    // picture.
    if (grid == nullptr) return kind_ != SURFACE_KIND::DIRECTDRAW;
    const int64_t whole = static_cast<int64_t>(frame.width) * frame.height;
    const int32_t count = rects_.GetCount();
    const int64_t dirty = grid->DirtyArea();
    const bool oneCoveringAll = count == 1 && Area(rects_[0]) == whole;
    // For 320 x 240, GDI goes full above 61440 dirty pixels; the other kinds need more than 57600
    // and at least three rectangles.
    if (kind_ == SURFACE_KIND::GDI) return oneCoveringAll || dirty > (whole * 4) / 5 || count > 10;
    return oneCoveringAll || count > 10 || (count > 2 && dirty > (whole * 3) / 4);
}

// The overlay and the spoiling come before BuildRects because both may mark the grid, and the
// corrections come before Show because it copies the corrected buffer. The early return touches
// neither the grid nor the queued texts, so both wait for a later Present.
void PRESENT_PIPELINE::Present(SURFACE_BASE& surface, const PRESENT_FRAME& frame, DIRTY_GRID* grid,
                               PRESENT_SCREEN& screen) {
    const int32_t w = frame.width, h = frame.height;
    // 1. Nothing while another window is in front.
    if (kind_ != SURFACE_KIND::GDI && platform::GetForegroundWindow() != frame.window) return;

    // 2, 3. Overlay and load bar.
    if (kind_ != SURFACE_KIND::DIRECTDRAW && frame.buffer.xPitch == 2 && frame.buffer.yPitch >= 2 * w) {
        // The overlay counts rows in pixels, hence half the byte pitch: 480 bytes are 240 pixels.
        const OVERLAY_PICTURE picture{reinterpret_cast<uint16_t*>(frame.buffer.pixels), w, h, frame.buffer.yPitch / 2};
        surface.DrawOverlay(picture, grid, kind_ == SURFACE_KIND::GDI);
    }
    if (kind_ == SURFACE_KIND::GX && surface.GetOverlaySwitches().showPerformanceMemory) surface.DrawLoadBar();

    // 4. Spoil the double-mode shadow now and then.
    if (kind_ != SURFACE_KIND::GDI && frame.doubleMode && shadow_ && w * h == DOUBLE_MODE_PIXELS) {
        uint32_t& counter = DoubleModeFrameCounter(kind_);
        if (++counter % SPOIL_INTERVAL == 0) {
            std::memset(shadow_.get(), SPOIL_BYTE, shadowPixels_ * 2);
            // Spoiling alone would not be enough, since the shadow is compared only inside listed
            // rectangles.
            if (grid) std::fill(grid->maskA, grid->maskA + DIRTY_GRID::CELLS, 0xFFFFFFFFu);
        }
    }

    // 5, 6. The rectangles and the kind of update.
    rects_.Clear();
    bool listed = true;
    if (grid) listed = grid->BuildRects(platform::RECT{0, 0, w, h}, &rects_);
    // A false from BuildRects forces a full update before ChooseFull is asked, even with gamma
    // loaded.
    full_ = !listed || ChooseFull(frame, grid);
    // DIRECTDRAW keeps its listed rectangles; for it, full only changes the flag handed to the
    // copy and to ShowRect.
    if (full_ && kind_ != SURFACE_KIND::DIRECTDRAW) {
        rects_.Clear();
        rects_.Append(platform::RECT{0, 0, w, h});
    }

    // 7, 8. Pixel corrections in the drawing buffer.
    for (int32_t i = 0; i < rects_.GetCount(); ++i) {
        gamma_.Apply(frame.buffer, rects_[i]);
        if (kind_ == SURFACE_KIND::GDI && frame.force15Bpp) To555(frame.buffer, rects_[i]);
    }

    // 9. Copy and show.
    Show(frame, screen);

    // 10, 11.
    if (kind_ == SURFACE_KIND::GDI) {
        if (surface.GetOverlaySwitches().showPerformanceMemory) screen.DrawGdiLoadBar();
        if (grid) grid->Resize(w, h);
    }

    // 12, 13. Statistics.
    PRESENTED_FRAMES& frames = GetPresentedFrames();
    ++frames.count;
    std::fill(frames.words, frames.words + 10, 0u);
    if (FRAME_TIMING_STATS* stats = GetFrameTimingStats()) stats->Record(static_cast<uint32_t>(KernelTickCount64()));
}

bool PRESENT_PIPELINE::UsesDoubledPath(const PRESENT_FRAME& frame, const FRAME_VIEW& source,
                                       const FRAME_VIEW& screen) const {
    if (kind_ == SURFACE_KIND::GDI || !frame.doubleMode || IsStretched(frame)) return false;
    // 960 bytes are 480 pixels, twice the 240 pixels of a screen row at the logical resolution.
    if (screen.xPitch != 2 || screen.yPitch != 960 || screen.bitsPerPixel != 16) return false;
    if (!IsPacked(frame.buffer, frame.width)) return false;
    // Of the four rotations only 0 gives this pitch; 180 gives -2.
    if (frame.width == 240) return source.xPitch == 2;
    if (frame.width == 320) {
        // The two quarter turns of a packed 320-wide picture: across the screen is one 640-byte
        // picture row, down is one pixel.
        return (source.xPitch == 640 && source.yPitch == -2) || (source.xPitch == -640 && source.yPitch == 2);
    }
    return false;
}

void PRESENT_PIPELINE::CopyDoubled(const PRESENT_FRAME& frame, const FRAME_VIEW& source, const FRAME_VIEW& screen,
                                   const platform::RECT& rect) {
    const uint16_t* shadow = shadow_.get();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* upper = screen.pixels + static_cast<intptr_t>(2 * y) * screen.yPitch;
        uint8_t* lower = upper + screen.yPitch;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const uint8_t* at = At(source, x, y);
            // The shadow is in buffer order whatever the rotation: in a 320-wide picture, pixel
            // (5, 2) is entry 645. This relies on the packed rows that UsesDoubledPath demands.
            const size_t index = static_cast<size_t>(at - frame.buffer.pixels) / 2;
            uint16_t p;
            std::memcpy(&p, at, 2);
            if (p == shadow[index]) continue;
            // One pixel becomes a 2 x 2 block: (10, 7) fills columns 20 and 21 of rows 14 and 15.
            const uint32_t word = p | static_cast<uint32_t>(p) << 16;
            std::memcpy(upper + 4 * x, &word, 4);
            std::memcpy(lower + 4 * x, &word, 4);
        }
    }
}

void PRESENT_PIPELINE::Show(const PRESENT_FRAME& frame, PRESENT_SCREEN& screen) {
    const int32_t w = frame.width, h = frame.height;
    FRAME_VIEW screenView{};
    // EndShow is called only after a successful BeginShow. Present still counts the frame when
    // this returns early.
    if (!screen.BeginShow(&screenView)) return;
    FRAME_VIEW source;
    // An unknown rotation or a null buffer skips the copies but still reaches EndShow.
    if (RotatedSourceView(frame.buffer, frame.rotation, w, h, &source) && frame.buffer.pixels != nullptr) {
        const bool stretched = IsStretched(frame);
        bool doubled = UsesDoubledPath(frame, source, screenView);
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (doubled && !shadow_) {
            // First use: this frame goes through the general copy, and the
            // shadow starts from it.
            shadow_ = AllocPlane<uint16_t>(pixels);
            // If the allocation fails the shadow stays null, the general copy goes on working and
            // the next frame tries again.
            shadowPixels_ = shadow_ ? pixels : 0;
            doubled = false;
        }
        SCALE_GEOMETRY geometry{w, h, frame.stretchWidth, frame.stretchHeight, frame.rotation};
        // The stretch size is given at the logical resolution, so an unstretched 240 x 320 has to
        // become 480 x 640 here.
        if (frame.doubleMode && !stretched) geometry.stretchWidth = 2 * w, geometry.stretchHeight = 2 * h;
        const bool wholeFrame = full_;
        for (int32_t i = 0; i < rects_.GetCount(); ++i) {
            platform::RECT mapped;
            // The result needs no check: RotatedSourceView has already accepted the rotation, and
            // both know the same four.
            MapRectToScreen(rects_[i], frame.rotation, w, h, &mapped);
            if (doubled) {
                CopyDoubled(frame, source, screenView, mapped);
            } else if (kind_ != SURFACE_KIND::GDI && (stretched || frame.doubleMode)) {
                ScaleFrameRect(geometry, source, screenView, mapped);
            } else if (!stretched && !SameView(source, screenView)) {
                // Nothing is copied when the buffer is itself the screen view, or for a stretched
                // GDI frame; ShowRect still gets the rectangle.
                CopyFrameRect(source, screenView, mapped, wholeFrame);
            }
            screen.ShowRect(mapped, full_);
        }
        // Refreshing before the copies would make each pixel equal its shadow, and nothing would
        // be drawn. UsesDoubledPath is asked again for the frame that created the shadow, where
        // doubled was switched off. The size test keeps the copy within the shadow's block.
        if (shadow_ && shadowPixels_ == pixels && (doubled || UsesDoubledPath(frame, source, screenView))) {
            std::memcpy(shadow_.get(), frame.buffer.pixels, pixels * 2);
        }
    }
    screen.EndShow();
}
