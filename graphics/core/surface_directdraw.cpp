/*
 * Keeps a 16-bit drawing buffer in memory and hands it to the present pipeline, with the display's
 * primary surface as the destination. Construction opens the library and notes the screen's
 * geometry and pixel format; a configure call must follow before GetBuffer has anything to draw
 * in. Each frame then runs BeginFrame, drawing, Present, and locked_ carries the outcome of the
 * lock from the first to the last. Two sizes live side by side: size_ is the logical picture,
 * while the screen size decides the buffer's extent and pitch.
 */
#include "graphics/core/surface_directdraw.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "graphics/core/display_settings.h"
#include "graphics/core/surface_gx.h"
#include "platform/window.h"

// The primary surface, locked by BeginFrame, as Present's destination.
class SURFACE_DIRECTDRAW::SCREEN : public PRESENT_SCREEN {
public:
    explicit SCREEN(SURFACE_DIRECTDRAW& surface) : surface_(surface) {}

    // Describes the primary surface with the depth, pitches and address noted by OpenDirectDraw,
    // after the settings were applied. False when no address was obtained.
    bool BeginShow(FRAME_VIEW* screen) override {
        *screen = FRAME_VIEW{surface_.bitsPerPixel_, surface_.xPitch_, surface_.yPitch_, surface_.frame_};
        return surface_.frame_ != nullptr;
    }

private:
    SURFACE_DIRECTDRAW& surface_;
};

SURFACE_DIRECTDRAW::SURFACE_DIRECTDRAW() { opened_ = OpenDirectDraw(); }

// The library goes last: the code behind the two objects' Release methods lives in ddraw.dll, so
// unloading it earlier would make those calls jump into unmapped memory.
SURFACE_DIRECTDRAW::~SURFACE_DIRECTDRAW() {
    pipeline_.ForgetShadow();
    buffer_.reset();
    ReleaseObjects();
    if (library_ != nullptr) platform::FreeLibrary(library_);
}

// Shared by the destructor and the failure paths of OpenDirectDraw. It unlocks before releasing,
// releases the surface before the object that created it, and clears the pointers, so a second
// call does nothing. The library stays loaded until the destructor.
void SURFACE_DIRECTDRAW::ReleaseObjects() {
    if (primary_ != nullptr) {
        if (locked_) primary_->Unlock(nullptr);
        primary_->Release();
    }
    if (directDraw_ != nullptr) directDraw_->Release();
    primary_ = nullptr;
    directDraw_ = nullptr;
    locked_ = false;
}

// Works through library, DirectDraw object, cooperative level, capabilities, primary surface and a
// trial lock that reveals the screen's format. Each step needs the ones before it. A failing step
// releases what was opened so far, logs and answers false, which the constructor keeps in opened_.
bool SURFACE_DIRECTDRAW::OpenDirectDraw() {
    library_ = platform::LoadLibrary("ddraw.dll");
    if (library_ == nullptr) {
        LOG(gui, 1, "ERROR: ddraw.dll can not be loaded.");
        return false;
    }
    // Looked up at run time, so the program also starts on a system without the library; only this
    // surface is then unusable.
    const auto create = reinterpret_cast<platform::DIRECT_DRAW_CREATE_FUNCTION>(
        platform::GetProcAddress(library_, platform::DIRECT_DRAW_CREATE));
    if (create == nullptr || create(nullptr, &directDraw_, nullptr) != 0 || directDraw_ == nullptr) {
        // Drops whatever a failed call may have stored, so that ReleaseObjects does not later call
        // Release on it.
        directDraw_ = nullptr;
        LOG(gui, 1, "ERROR: DirectDrawCreate() failed.");
        return false;
    }
    // The normal level leaves the display mode alone and shares the screen with other windows.
    if (directDraw_->SetCooperativeLevel(ApplicationMainWindow(), platform::DDSCL_NORMAL) != 0) {
        ReleaseObjects();
        LOG(gui, 1, "ERROR: SetCooperativeLevel() failed.");
        return false;
    }
    platform::DDCAPS driver{};
    platform::DDCAPS emulation{};
    if (directDraw_->GetCaps(&driver, &emulation) != 0) {
        ReleaseObjects();
        LOG(gui, 1, "ERROR: GetCaps() failed.");
        return false;
    }
    singleBuffer_ = true;
    platform::DDSURFACEDESC description{};
    description.dwFlags = platform::DDSD_CAPS;
    description.ddsCaps = platform::DDSCAPS_PRIMARYSURFACE;
    if (directDraw_->CreateSurface(&description, &primary_, nullptr) != 0 || primary_ == nullptr) {
        primary_ = nullptr;
        ReleaseObjects();
        LOG(gui, 1, "ERROR: CreateSurface() failed.");
        return false;
    }
    platform::DDSURFACEDESC locked{};
    if (primary_->Lock(nullptr, &locked, 0, nullptr) != 0) {
        ReleaseObjects();
        LOG(gui, 1, "ERROR: Cannot lock primary surface.");
        return false;
    }
    // From here on ReleaseObjects also has to unlock, which it decides by this flag.
    locked_ = true;
    // Starts from what the lock reported, with 2 bytes from pixel to pixel.
    // ApplyDirectDrawSettings gets a pointer and may replace the values, so the members are filled
    // from settings afterwards and not from locked.
    DIRECTDRAW_DESCRIPTION settings{static_cast<int32_t>(locked.ddpfPixelFormat.dwRGBBitCount),
                                    static_cast<int32_t>(locked.dwWidth), static_cast<int32_t>(locked.dwHeight), 2,
                                    locked.lPitch};
    ApplyDirectDrawSettings(&settings);
    bitsPerPixel_ = settings.bitsPerPixel;
    screenWidth_ = settings.screenWidth;
    screenHeight_ = settings.screenHeight;
    xPitch_ = settings.xPitch;
    yPitch_ = settings.yPitch;
    frame_ = static_cast<uint8_t*>(locked.lpSurface);
    const platform::DDPIXELFORMAT& format = locked.ddpfPixelFormat;
    if (!(format.dwFlags & platform::DDPF_RGB)) {
        // Left neither locked nor held: the surface cannot be used.
        ReleaseObjects();
        LOG(gui, 1, "ERROR: DirectDraw surface does not support RGB");
        return false;
    }
    const uint32_t r = format.dwRBitMask, g = format.dwGBitMask, b = format.dwBBitMask;
    // All three masks must match one row of this table. A 16-bit screen with red and blue
    // exchanged (0x001F, 0x07E0, 0xF800) matches none and is refused.
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) {
        formatCode_ = 1;
    } else if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
        formatCode_ = 2;
    } else if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
        formatCode_ = 3;
    } else {
        ReleaseObjects();
        LOG(gui, 1, "ERROR: DirectDraw RGB pixel format not supported");
        return false;
    }
    // The trial lock ends here; later locks last from BeginFrame to Present.
    primary_->Unlock(nullptr);
    locked_ = false;
    pipeline_.GetGamma().Load();
    // The stretch size starts as the whole screen and changes only through SetStretchSize.
    stretch_ = SURFACE_SIZE{screenWidth_, screenHeight_};
    return true;
}

// Common part of Configure and Reconfigure. The buffer covers the whole screen, not width x
// height: on an 800 x 480 screen a row takes 1600 bytes and the buffer 384000 pixels, whatever the
// logical size is. Does nothing on a surface that failed to open.
void SURFACE_DIRECTDRAW::ConfigureDirectDraw(int32_t rotation, int32_t width, int32_t height, bool doubleMode,
                                             platform::HWND window) {
    if (!IsUsable()) return;
    window_ = window;
    doubleMode_ = doubleMode;
    MakeCurrent();
    pipeline_.ForgetShadow();
    size_ = SURFACE_SIZE{width, height};
    pitch_ = SURFACE_PITCH{2, screenWidth_ * 2};
    rotation_ = rotation;
    // Frees the old buffer before the new one is allocated, so both are not held at once.
    buffer_.reset();
    const size_t pixels = static_cast<size_t>(screenWidth_ > 0 ? screenWidth_ : 0) *
                          static_cast<size_t>(screenHeight_ > 0 ? screenHeight_ : 0);
    buffer_ = AllocPlane<uint16_t>(pixels);
    // A failed allocation leaves buffer_ null; GetBuffer then answers null and Present only
    // unlocks.
    if (buffer_) std::memset(buffer_.get(), 0, pixels * 2);
}

// The stretch size, passed in the two unnamed integers, is ignored here and in Reconfigure.
void SURFACE_DIRECTDRAW::Configure(int32_t rotation, int32_t width, int32_t height, int32_t, int32_t,
                                   bool doubleMode, platform::HWND window, uintptr_t) {
    ConfigureDirectDraw(rotation, width, height, doubleMode, window);
}

// Takes double mode and window over from the last Configure, so that one has to come first.
void SURFACE_DIRECTDRAW::Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t, int32_t) {
    ConfigureDirectDraw(rotation, width, height, doubleMode_, window_);
}

void SURFACE_DIRECTDRAW::SetStretchSize(int32_t width, int32_t height) { stretch_ = SURFACE_SIZE{width, height}; }
const SURFACE_SIZE* SURFACE_DIRECTDRAW::GetStretchSize() { return &stretch_; }

bool SURFACE_DIRECTDRAW::BeginFrame(platform::HDC dc, uint32_t) {
    if (primary_ == nullptr) return false;
    dc_ = dc;
    platform::DDSURFACEDESC description{};
    // A failed lock still answers true: the frame can be drawn into the buffer, and Present then
    // returns without showing it.
    locked_ = primary_->Lock(nullptr, &description, 0, nullptr) == 0;
    return true;
}

void SURFACE_DIRECTDRAW::Present(DIRTY_GRID* grid) {
    if (primary_ == nullptr || !locked_) return;
    // The primary surface is the whole desktop, so writing while another window is in front would
    // paint over that window. The lock is still given back on this path.
    if (platform::GetForegroundWindow() != window_) {
        primary_->Unlock(nullptr);
        locked_ = false;
        return;
    }
    if (buffer_) {
        PRESENT_FRAME frame;
        // The source is described as 16-bit whatever the screen's depth; the pipeline learns the
        // destination's format from SCREEN::BeginShow.
        frame.buffer = FRAME_VIEW{16, pitch_.xPitch, pitch_.yPitch, reinterpret_cast<uint8_t*>(buffer_.get())};
        frame.width = size_.width;
        frame.height = size_.height;
        frame.stretchWidth = stretch_.width;
        frame.stretchHeight = stretch_.height;
        frame.rotation = rotation_;
        frame.doubleMode = doubleMode_;
        frame.force15Bpp = false;
        frame.window = window_;
        SCREEN screen(*this);
        pipeline_.Present(*this, frame, grid, screen);
    }
    primary_->Unlock(nullptr);
    locked_ = false;
}

int32_t SURFACE_DIRECTDRAW::GetBitsPerPixel() { return bitsPerPixel_; }
const SURFACE_SIZE* SURFACE_DIRECTDRAW::GetSize() { return &size_; }
int32_t SURFACE_DIRECTDRAW::GetWidth() { return screenWidth_; }
int32_t SURFACE_DIRECTDRAW::GetHeight() { return screenHeight_; }
// The drawing buffer's pitch. The screen's own pitches are xPitch_ and yPitch_, which may differ.
const SURFACE_PITCH* SURFACE_DIRECTDRAW::GetPitch() {
    pitch_ = SURFACE_PITCH{2, screenWidth_ * 2};
    return &pitch_;
}

// Marks the logical picture; the base version would mark the screen's size, because GetWidth and
// GetHeight answer that here.
void SURFACE_DIRECTDRAW::InvalidateAll() {
    const platform::RECT all{0, 0, size_.width, size_.height};
    InvalidateRect(&all);
}

uint16_t* SURFACE_DIRECTDRAW::GetBuffer() { return buffer_.get(); }
bool SURFACE_DIRECTDRAW::IsUsable() { return opened_ && primary_ != nullptr; }
int32_t SURFACE_DIRECTDRAW::AdjustRotation(int32_t angle) { return angle; }
int32_t SURFACE_DIRECTDRAW::GetRotation() { return rotation_; }
bool SURFACE_DIRECTDRAW::SupportsDynamicRotation() { return false; }

void SURFACE_DIRECTDRAW::GetDebugInfo(CSTRING& text) {
    // The address is widened to unsigned long long so that it fits %llx with 32-bit and 64-bit
    // pointers alike.
    text.Format("Method: DirectDraw\npPrim. Buffer: 0x%08llx\nSizeX:%d   SizeY: %d\nPitchX:%d   PitchY: %d\nBPP: "
                "%d\nRotAngle: %d",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame_)), screenWidth_, screenHeight_,
                xPitch_, yPitch_, bitsPerPixel_, rotation_);
}

void SURFACE_DIRECTDRAW::Spare63() {}
int32_t SURFACE_DIRECTDRAW::Spare64() { return 0; }
