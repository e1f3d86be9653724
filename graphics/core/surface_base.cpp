/*
 * Keeps the state and the default behaviour that the concrete display surfaces build on. The
 * Invalidate methods mark areas in one dirty grid, and GetDirtyRects turns that grid into a
 * rectangle list for a clip area. Suspend and Resume share one flag and fire events around the
 * OnSuspend and OnResume hooks. The pixel work here (capture buffers, DrawImage, the load bar)
 * counts two bytes for a pixel, so bitmap pitches, which are in pixels, are doubled wherever bytes
 * are needed.
 */
#include "graphics/core/surface_base.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/core/frame_view.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_holder.h"

#include "graphics/core/sprite_drawing.h"
#include "graphics/core/surface_events.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(ISURFACE)

ISURFACE* GetTheSurface() { return dynamic_cast<ISURFACE*>(GetCurrentDisplaySurface()); }

namespace {

// Looks up EVENT's signal on the global event server at each call, so a surface keeps no signal
// itself. The payload is a local and ends with the call.
template <typename EVENT>
void FireSurfaceEvent() {
    const EMPTY_EVENT_PAYLOAD payload;
    EVENT::Fire(EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

// 64-bit 16.16 quotient; 0 for an empty source size.
int32_t Scale(int32_t to, int32_t from) {
    if (from == 0) return 0;
    // The product needs 64 bits: from a size of 32768 on, to * 65536 no longer fits an int32_t.
    // Scale(480, 240) gives 131072, which is 2.0 in 16.16.
    return static_cast<int32_t>((static_cast<int64_t>(to) * 65536) / from);
}

}  // namespace

// Every surface can draw sprites: the process's drawer is there from the
// first surface on and outlives them all.
SURFACE_BASE::SURFACE_BASE() { SPRITE_DRAWER::EnsureInstalled(); }

SURFACE_BASE::~SURFACE_BASE() {
    // Without this the kernel would keep a pointer to a destroyed surface. If another surface has
    // become current in the meantime, it stays installed.
    if (GetCurrentDisplaySurface() == static_cast<IDISPLAY_SURFACE*>(this)) SetCurrentDisplaySurface(nullptr);
}

void SURFACE_BASE::MakeCurrent() { SetCurrentDisplaySurface(this); }

void SURFACE_BASE::Suspend() {
    if (suspended_) return;
    // Set before the event, so a handler already sees IsSuspended() as true and a nested Suspend
    // returns at once.
    suspended_ = true;
    FireSurfaceEvent<SURFACE_SUSPENDED>();
    OnSuspend();
}

bool SURFACE_BASE::Resume() {
    if (!suspended_) return true;
    // Cleared before OnResume, so the hook runs with the surface counting as running. A failure
    // puts the flag back before the event, so handlers can tell the outcome from IsSuspended().
    suspended_ = false;
    const bool resumed = OnResume();
    if (!resumed) suspended_ = true;
    FireSurfaceEvent<SURFACE_RESUMED>();
    return resumed;
}

RENDER_REQUEST SURFACE_BASE::GetRenderArea() { return RENDER_REQUEST{0, 0, GetWidth(), GetHeight()}; }

// The picture the application hands back to present is the dirty grid.
DISPLAY_FRAME_IMAGE* SURFACE_BASE::GetFrameImage() { return reinterpret_cast<DISPLAY_FRAME_IMAGE*>(GetDirtyGrid()); }

void SURFACE_BASE::Spare5() {}
int32_t SURFACE_BASE::Spare10() { return 0; }
void SURFACE_BASE::PrepareBlitTarget(RENDER_CONTEXT*) {}
bool SURFACE_BASE::IsFullRedrawForced() { return false; }

const SURFACE_SIZE* SURFACE_BASE::Spare18() {
    // Static, so the returned pointer stays valid after the call; all callers share the one pair.
    static const SURFACE_SIZE pair{0, 0};
    return &pair;
}

const SURFACE_SIZE* SURFACE_BASE::Spare19() {
    static const SURFACE_SIZE pair{0, 0};
    return &pair;
}

DIRTY_GRID* SURFACE_BASE::GetDirtyGrid() { return &grid_; }

void SURFACE_BASE::InvalidateRect(const platform::RECT* rect) {
    if (rect) grid_.AddRect(*rect);
}

// Sizes the grid first and then marks the whole new area, so the next GetDirtyRects covers the
// full picture.
void SURFACE_BASE::ResetDirtyGrid(int32_t width, int32_t height) {
    grid_.Resize(width, height);
    const platform::RECT all{0, 0, width, height};
    InvalidateRect(&all);
}

const DIRTY_RECT_LIST* SURFACE_BASE::GetDirtyRects(const platform::RECT& clip) {
    // The list is a member that each call builds into again, so a caller must be done with the
    // returned pointer before asking anew. Null means that BuildRects answered false.
    return grid_.BuildRects(clip, &rects_) ? &rects_ : nullptr;
}

void SURFACE_BASE::InvalidateAll() {
    // Uses the virtual GetWidth and GetHeight. A surface whose answers there differ from its
    // logical size has to override this method, as SURFACE_DIRECTDRAW does.
    const platform::RECT all{0, 0, GetWidth(), GetHeight()};
    InvalidateRect(&all);
}

bool SURFACE_BASE::RedrawsPreviousDirty() { return false; }
bool SURFACE_BASE::GetRGBABuffer(uint32_t*) { return false; }
int32_t SURFACE_BASE::Spare31() { return 0; }
bool SURFACE_BASE::IsOverlay() { return false; }
int32_t SURFACE_BASE::Spare34() { return 0; }
void SURFACE_BASE::GetDebugInfo(CSTRING&) {}
void SURFACE_BASE::Spare36() {}
void SURFACE_BASE::Spare37() {}
bool SURFACE_BASE::BeginRender(RENDER_CONTEXT*, const platform::RECT*, LAYER_LIST*) { return true; }
void SURFACE_BASE::OnSuspend() {}
bool SURFACE_BASE::OnResume() { return true; }
void SURFACE_BASE::Spare41(intptr_t) {}
void SURFACE_BASE::Spare42(intptr_t) {}
void SURFACE_BASE::GetRendererName(CSTRING& name) { name.AssignLiteral("RENDER_TULK"); }
void SURFACE_BASE::Spare46() {}
bool SURFACE_BASE::CreateSprite(int32_t width, int32_t height, std::unique_ptr<SPRITE_HOLDER>* sprite) {
    // The upper limit belongs to the int16_t casts below: a width of 40000 would turn into -25536.
    // On each failure *sprite is left as it was.
    if (sprite == nullptr || width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return false;
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    bitmap->CreateColor(static_cast<int16_t>(width), static_cast<int16_t>(height), 0);
    // A missing colour plane is how a failed CreateColor shows; the unique_ptr then frees the
    // bitmap.
    if (bitmap->GetColorPlane() == nullptr) return false;
    std::unique_ptr<SPRITE_HOLDER> holder(new SPRITE_HOLDER());
    holder->GetSprite()->SetBitmap(bitmap.release(), false, true);
    *sprite = std::move(holder);
    return true;
}

bool SURFACE_BASE::CreateCaptureBuffer(FRAME_VIEW* view, int32_t width, int32_t height,
                                       std::unique_ptr<SPRITE_HOLDER>* sprite) {
    // The view is filled in only on success. Its pixels point into the bitmap held through
    // *sprite, so the view must not be used after that holder is gone.
    if (view == nullptr || !CreateSprite(width, height, sprite)) return false;
    KVBITMAP* bitmap = (*sprite)->GetSprite()->GetBitmap();
    view->bitsPerPixel = GetBitsPerPixel();
    view->xPitch = 2;
    view->yPitch = 2 * bitmap->GetPitch();
    view->pixels = reinterpret_cast<uint8_t*>(bitmap->GetColorPlane());
    return true;
}

void SURFACE_BASE::DrawImage(RENDER_CONTEXT* context, LAYER_SPRITE* sprite) {
    if (context == nullptr || context->view.pixels == nullptr) return;
    // Negative edges become 0 before the cast; as size_t, -1 would be an enormous length.
    const size_t width = static_cast<size_t>(std::max(0, context->draw.right));
    const size_t height = static_cast<size_t>(std::max(0, context->draw.bottom));
    uint8_t* target = context->view.pixels;
    KVBITMAP* bitmap = sprite ? sprite->GetBitmap() : nullptr;
    if (sprite == nullptr) {
        std::memset(target, 0, width * height * 2);
        return;
    }
    if (bitmap == nullptr) return;
    // Must come before GetColorPlane, since the copy below reads plain pixels from that plane.
    bitmap->Decompress();
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bitmap->GetColorPlane());
    if (source == nullptr) return;
    const size_t rowBytes = static_cast<size_t>(bitmap->GetPitch()) * 2;
    // Equal row lengths mean the rows lie in step in both buffers, so one memcpy does. For a 100 x
    // 50 draw area and a bitmap of pitch 100 and height 40, it copies min(10000, 8000) = 8000
    // bytes and so does not read past the bitmap.
    if (context->view.yPitch == static_cast<int32_t>(rowBytes)) {
        // One block, kept inside the bitmap.
        const size_t bytes = std::min(width * height * 2, rowBytes * static_cast<size_t>(bitmap->GetHeight()));
        std::memcpy(target, source, bytes);
        return;
    }
    const size_t rows = std::min<size_t>(static_cast<size_t>(std::max<int32_t>(0, sprite->GetDrawnHeight())),
                                         static_cast<size_t>(bitmap->GetHeight()));
    // With different pitches each row is copied separately: the drawn width, cut to the bitmap's
    // pitch, is copied, and then each side advances by its own row length.
    const size_t columnBytes =
        std::min<size_t>(static_cast<size_t>(std::max<int32_t>(0, sprite->GetDrawnWidth())), bitmap->GetPitch()) * 2;
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(target, source, columnBytes);
        target += context->view.yPitch;
        source += rowBytes;
    }
}
void SURFACE_BASE::Spare58() {}

// Maps size a onto size b. From 320 x 240 to 640 x 240, sx is 131072 and sy is 65536; both appear
// twice in the result, on the matrix diagonal and in the last two entries. A zero side in a gives
// factor 0.
void SURFACE_BASE::MakeScaleTransform(const SURFACE_SIZE& a, int32_t, const SURFACE_SIZE& b, SCALE_TRANSFORM* out) {
    const int32_t sx = Scale(b.width, a.width);
    const int32_t sy = Scale(b.height, a.height);
    *out = SCALE_TRANSFORM{{sx, 0, 0, 0, 0, sy, sx, sy}};
}

void SURFACE_BASE::Spare60(uint32_t) {}
int32_t SURFACE_BASE::Spare61() { return 0; }

void SURFACE_BASE::DrawLoadBar() {
    // Kept between calls and shared by all surfaces that use this implementation.
    static LOAD_BAR_STATE state;
    uint16_t* buffer = GetBuffer();
    const SURFACE_SIZE* size = GetSize();
    if (buffer == nullptr || size == nullptr || size->width <= 0 || size->height < 6) return;
    const int32_t width = size->width;
    const SURFACE_PITCH* pitch = GetPitch();
    // Row length in pixels, taken from the pitch when that describes 16-bit rows of at least the
    // width, else the width itself. A width of 5 with a yPitch of 12 steps 6 pixels, so padding
    // does not skew the bar.
    const int32_t rowLength = pitch && pitch->xPitch == 2 && pitch->yPitch >= 2 * width ? pitch->yPitch / 2 : width;
    const int32_t share = CpuShareMeter(&state, width);
    for (int32_t y = 0; y < 6; ++y) {
        uint16_t* row = buffer + static_cast<size_t>(y) * rowLength;
        for (int32_t x = 0; x < width; ++x) row[x] = y >= 3 ? 0x001F : x < share ? 0x07E0 : 0xF800;
    }
}
