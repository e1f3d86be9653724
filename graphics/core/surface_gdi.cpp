/*
 * Shows the picture through GDI: drawing goes into a bitmap whose pixels are directly addressable,
 * and Present blits from a memory context to the context given to BeginFrame. ConfigureGdi builds
 * the bitmaps and decides between two layouts. Without rotation and stretching, one screen-sized
 * bitmap serves as drawing buffer and blit source; otherwise a second bitmap of the logical size
 * takes the drawing. The nested SCREEN lives for one Present and turns the pipeline's rectangles
 * into blits.
 */
#include "graphics/core/surface_gdi.h"

#include <cstring>

#include "graphics/core/display_settings.h"
#include "graphics/core/performance_overlay.h"
#include "platform/window.h"

namespace {

// Bytes in a row of 16-bit pixels, rounded up to a multiple of 4 as GDI bitmaps require. Width 3
// gives 8, width 4 also 8, width 5 gives 12.
int32_t RowPitch(int32_t width) { return ((width + 1) * 2) & ~3; }

// A 16-bit top-down 5-6-5 bitmap of width x height, cleared.
platform::HBITMAP CreatePictureBitmap(platform::HDC dc, int32_t width, int32_t height, uint16_t** pixels) {
    platform::BITMAPINFO_MASKS info{};
    info.header.biSize = 40;
    info.header.biWidth = width;
    // A negative height makes the bitmap top-down, so the first row in memory is the top row of
    // the picture.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    // Makes GDI read the three masks; a plain 16-bit bitmap would be taken as 5-5-5.
    info.header.biCompression = platform::BI_BITFIELDS;
    info.header.biSizeImage = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    platform::HBITMAP bitmap = platform::CreateDIBSection(dc, &info, platform::DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<uint16_t*>(bits);
    // When creation fails, bits stays null, the caller's pixel pointer becomes null too and
    // nothing is cleared.
    if (bits) std::memset(bits, 0, static_cast<size_t>(RowPitch(width)) * height);
    return bitmap;
}

}  // namespace

// The GDI part of Present: the screen bitmap is the copy target of a
// rotated picture, and every rectangle is blitted to the target context.
class SURFACE_GDI::SCREEN : public PRESENT_SCREEN {
public:
    explicit SCREEN(SURFACE_GDI& surface) : surface_(surface) {}

    // The copy target is the screen bitmap. False when that bitmap or the memory context could not
    // be created, as there is then nothing to blit from.
    bool BeginShow(FRAME_VIEW* screen) override {
        *screen = FRAME_VIEW{16, 2, surface_.screenRowPitch_, reinterpret_cast<uint8_t*>(surface_.realBuffer_)};
        return surface_.realBuffer_ != nullptr && surface_.memoryDc_ != nullptr;
    }

    // Called once for a rectangle of the frame. A stretched picture is blitted from the logical
    // bitmap, so it needs the logical rectangle rather than the screen one.
    void ShowRect(const platform::RECT& screenRect, bool fullUpdate) override {
        SURFACE_GDI& s = surface_;
        const DIRTY_RECT_LIST& rects = s.pipeline_.GetLastRects();
        // Pairs calls with the pipeline's last list by position, so this relies on the calls
        // coming in list order. Past the end of the list the screen rectangle itself is used.
        const platform::RECT logical = index_ < rects.GetCount() ? rects[index_] : screenRect;
        ++index_;
        const int32_t w = s.size_.width, h = s.size_.height;
        if (s.stretched_) {
            if (fullUpdate || !grid_) {
                platform::StretchBlt(s.targetDc_, 0, 0, s.stretch_.width, s.stretch_.height, s.memoryDc_, 0, 0, w, h,
                                     platform::SRCCOPY);
            } else if (w > 0 && h > 0) {
                // Scales position and size from logical to stretched coordinates. With a logical
                // width of 400 and a stretch width of 800, the columns 100 to 200 land at 200 with
                // a width of 200. The condition above keeps the divisions from a zero size.
                platform::StretchBlt(s.targetDc_, logical.left * s.stretch_.width / w,
                                     logical.top * s.stretch_.height / h,
                                     (logical.right - logical.left) * s.stretch_.width / w,
                                     (logical.bottom - logical.top) * s.stretch_.height / h, s.memoryDc_, logical.left,
                                     logical.top, logical.right - logical.left, logical.bottom - logical.top,
                                     platform::SRCCOPY);
            }
            return;
        }
        // Without a dirty grid there are no single areas to show, so the whole picture is blitted.
        if (!grid_) {
            platform::BitBlt(s.targetDc_, 0, 0, s.stretch_.width, s.stretch_.height, s.memoryDc_, 0, 0,
                             platform::SRCCOPY);
            return;
        }
        // Source and target use the same coordinates here, because the screen bitmap already holds
        // the picture as it is to appear.
        platform::BitBlt(s.targetDc_, screenRect.left, screenRect.top, screenRect.right - screenRect.left,
                         screenRect.bottom - screenRect.top, s.memoryDc_, screenRect.left, screenRect.top,
                         platform::SRCCOPY);
    }

    void DrawGdiLoadBar() override { surface_.DrawLoadBar(); }

    // Whether Present was given a grid; it must be set before the pipeline runs.
    bool grid_ = true;

private:
    SURFACE_GDI& surface_;
    int32_t index_ = 0;
};

SURFACE_GDI::SURFACE_GDI() = default;

SURFACE_GDI::~SURFACE_GDI() { DeleteObjects(); }

void SURFACE_GDI::DeleteObjects() {
    if (memoryDc_ != nullptr) {
        // GDI does not delete a bitmap that is still selected into a context, so the original
        // object goes back in first.
        if (previousObject_ != nullptr) platform::SelectObject(memoryDc_, previousObject_);
        platform::DeleteDC(memoryDc_);
    }
    if (screenBitmap_ != nullptr) platform::DeleteObject(screenBitmap_);
    if (workBitmap_ != nullptr) platform::DeleteObject(workBitmap_);
    memoryDc_ = nullptr, previousObject_ = nullptr, screenBitmap_ = nullptr, workBitmap_ = nullptr;
    // These pointers lead into the memory of the bitmaps just deleted and own nothing; workBuffer_
    // may equal realBuffer_. With all members cleared, a second call does nothing.
    realBuffer_ = nullptr, workBuffer_ = nullptr, origin_ = nullptr;
}

// Stores the geometry, then builds the bitmaps and the memory context for it. The first call also
// loads the gamma, makes the surface current and takes over the double mode; later calls keep that
// mode and replace the existing objects.
void SURFACE_GDI::ConfigureGdi(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                               int32_t stretchHeight, bool doubleMode, bool first) {
    if (first) {
        pipeline_.GetGamma().Load();
        MakeCurrent();
    }
    rotation_ = rotation;
    screenWidth_ = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    screenHeight_ = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    screenRowPitch_ = RowPitch(screenWidth_);
    if (first) doubleMode_ = stretched_ = doubleMode;
    size_ = SURFACE_SIZE{width, height};
    stretch_ = SURFACE_SIZE{stretchWidth, stretchHeight};
    pitch_ = SURFACE_PITCH{2, RowPitch(width)};
    // A depth of 15 does not change the bitmaps, which stay 5-6-5; Present passes it on as
    // force15Bpp.
    bitsPerPixel_ = IsForce15BppOn() ? 15 : 16;
    // Has to happen before the handles below are overwritten, or the old bitmaps and context would
    // leak.
    if (!first) DeleteObjects();

    platform::HDC screenDc = platform::GetDC(nullptr);
    screenBitmap_ = CreatePictureBitmap(screenDc, screenWidth_, screenHeight_, &realBuffer_);
    // Compares pixel counts, not sides, so a picture turned by 90 degrees does not count as
    // stretched: 240 x 320 and 320 x 240 both have 76800 pixels. Shown at 800 x 480, with 384000
    // pixels, it does. The products are 64-bit to avoid overflow.
    stretched_ = stretched_ || static_cast<int64_t>(width) * height != static_cast<int64_t>(stretchWidth) * stretchHeight;
    const bool separate = rotation != 0 || stretched_;
    if (separate) {
        workBitmap_ = CreatePictureBitmap(screenDc, width, height, &workBuffer_);
    } else {
        // Nothing has to be turned or scaled, so drawing goes straight into the bitmap the blits
        // read.
        workBuffer_ = realBuffer_;
    }
    origin_ = workBuffer_;
    memoryDc_ = platform::CreateCompatibleDC(screenDc);
    // A rotated picture that is not stretched is copied into the screen
    // bitmap, so that is the one the blits read.
    previousObject_ = platform::SelectObject(memoryDc_, stretched_ ? workBitmap_ : screenBitmap_);
    // A context from GetDC must be given back; the bitmaps and the memory context do not depend on
    // it any longer.
    platform::ReleaseDC(nullptr, screenDc);
}

void SURFACE_GDI::Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                            int32_t stretchHeight, bool doubleMode, platform::HWND, uintptr_t) {
    ConfigureGdi(rotation, width, height, stretchWidth, stretchHeight, doubleMode, true);
}

void SURFACE_GDI::Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                              int32_t stretchHeight) {
    ConfigureGdi(rotation, width, height, stretchWidth, stretchHeight, doubleMode_, false);
}

void SURFACE_GDI::SetStretchSize(int32_t width, int32_t height) {
    stretch_ = SURFACE_SIZE{width, height};
    stretched_ = static_cast<int64_t>(size_.width) * size_.height != static_cast<int64_t>(width) * height;
}

const SURFACE_SIZE* SURFACE_GDI::GetStretchSize() { return &stretch_; }

// Only remembers the context. The blits and the load bar use it during Present, so the caller must
// keep it valid until then.
bool SURFACE_GDI::BeginFrame(platform::HDC dc, uint32_t) {
    targetDc_ = dc;
    origin_ = workBuffer_;
    return true;
}

// Describes the work bitmap as the source and leaves the order of copying and showing to the
// pipeline, which calls back into SCREEN. A null grid shows the whole picture.
void SURFACE_GDI::Present(DIRTY_GRID* grid) {
    PRESENT_FRAME frame;
    frame.buffer = FRAME_VIEW{16, pitch_.xPitch, pitch_.yPitch, reinterpret_cast<uint8_t*>(workBuffer_)};
    frame.width = size_.width;
    frame.height = size_.height;
    frame.stretchWidth = stretch_.width;
    frame.stretchHeight = stretch_.height;
    frame.rotation = rotation_;
    frame.doubleMode = doubleMode_;
    frame.force15Bpp = bitsPerPixel_ == 15;
    frame.window = nullptr;
    SCREEN screen(*this);
    screen.grid_ = grid != nullptr;
    pipeline_.Present(*this, frame, grid, screen);
}

int32_t SURFACE_GDI::GetBitsPerPixel() { return bitsPerPixel_; }
const SURFACE_SIZE* SURFACE_GDI::GetSize() { return &size_; }
int32_t SURFACE_GDI::GetWidth() { return size_.width; }
int32_t SURFACE_GDI::GetHeight() { return size_.height; }
const SURFACE_PITCH* SURFACE_GDI::GetPitch() { return &pitch_; }

void SURFACE_GDI::InvalidateAll() {
    const platform::RECT all{0, 0, size_.width, size_.height};
    InvalidateRect(&all);
}

uint16_t* SURFACE_GDI::GetBuffer() { return origin_; }
bool SURFACE_GDI::IsUsable() { return true; }
int32_t SURFACE_GDI::AdjustRotation(int32_t angle) { return angle; }
int32_t SURFACE_GDI::GetRotation() { return 0; }
bool SURFACE_GDI::SupportsDynamicRotation() { return true; }

void SURFACE_GDI::GetDebugInfo(CSTRING& text) {
    text.Format("pBuffer: 0x%08llx\npRealBuffer: 0x%08llx\nSizeX:%d   SizeY: %d\nPitchX:%d   PitchY: %d\nDoublemode: "
                "%d\nBPP: %d",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(origin_)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(realBuffer_)), size_.width, size_.height,
                pitch_.xPitch, pitch_.yPitch, doubleMode_ ? 1 : 0, bitsPerPixel_);
}

// Paints on the target context instead of the drawing buffer, so the bar keeps its six rows even
// when the picture is stretched.
void SURFACE_GDI::DrawLoadBar() {
    static LOAD_BAR_STATE state;
    const int32_t share = CpuShareMeter(&state, size_.width);
    // GDI colours hold red in the lowest byte: 65280 is 0x00FF00, green; 255 is red; 16711680 is
    // 0xFF0000, blue.
    platform::HBRUSH green = platform::CreateSolidBrush(65280);
    platform::HBRUSH red = platform::CreateSolidBrush(255);
    platform::HBRUSH blue = platform::CreateSolidBrush(16711680);
    if (share > 0) {
        const platform::RECT done{0, 0, share, 3};
        platform::FillRect(targetDc_, &done, green);
    }
    // FillRect leaves out the right and bottom edges, so both parts meet without overlapping. With
    // a share of 80 and a stretch width of 320, green fills columns 0 to 79 and red 80 to 319.
    if (stretch_.width >= share) {
        const platform::RECT rest{share, 0, stretch_.width, 3};
        platform::FillRect(targetDc_, &rest, red);
    }
    const platform::RECT lower{0, 3, stretch_.width, 6};
    platform::FillRect(targetDc_, &lower, blue);
    // Brushes are created anew at each call, so they must be deleted here or every frame would use
    // up GDI handles.
    platform::DeleteObject(green);
    platform::DeleteObject(red);
    platform::DeleteObject(blue);
}
