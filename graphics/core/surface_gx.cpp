/*
 * Keeps the picture in a 16-bit memory buffer and copies its changed parts to display memory,
 * reached either by a raw address or between GXBeginDraw and GXEndDraw. The constructor settles on
 * one of the two ways and probes the layout. Configure must follow before drawing, since it
 * allocates the buffer and, with GAPI, opens the display until the destructor closes it. For each
 * Present the pipeline gets a SCREEN, whose target view Destination takes from the detected layout
 * or, without a valid one, from the reported values.
 */
#include "graphics/core/surface_gx.h"

#include "basic/debug_logger.h"
#include "graphics/core/display_settings.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"
#include "platform/gdi.h"
#include "platform/screen_memory.h"
#include "platform/window.h"

bool ShellFullScreenSupported() {
    REPOSITORY* repository = GetRepository();
    if (repository == nullptr) return false;
    SERVICE_OBJECT* service = repository->PeekService(IGUI::NAME());
    if (service == nullptr) return false;
    const bool supported = static_cast<IGUI*>(service)->SupportsShellFullScreen();
    // Balances PeekService. The answer is stored first, because the service must not be touched
    // after its release.
    repository->ReleaseService(IGUI::NAME(), service);
    return supported;
}

platform::HWND ApplicationMainWindow() {
    SERVICE_REF<IWINMAIN> winMain;
    return winMain.Acquire() ? winMain->GetMainWindowHandle() : nullptr;
}

// Where Present copies to: the frame buffer itself in raw mode, else the
// GAPI display between GXBeginDraw and GXEndDraw.
class SURFACE_GX::SCREEN : public PRESENT_SCREEN {
public:
    explicit SCREEN(SURFACE_GX& surface) : surface_(surface) {}

    bool BeginShow(FRAME_VIEW* screen) override {
        uint8_t* frame = nullptr;
        if (!surface_.rawMode_) {
            if (surface_.gxBeginDraw_ == nullptr) return false;
            // With a valid detection Destination ignores this address and uses detection_.origin,
            // but the call is still needed: GAPI lets the display memory be written only between
            // GXBeginDraw and GXEndDraw.
            frame = static_cast<uint8_t*>(surface_.gxBeginDraw_());
            began_ = true;
        }
        *screen = surface_.Destination(frame);
        return screen->pixels != nullptr;
    }

    // Nothing is copied here; the call is only noted, so that EndShow knows whether the raw
    // display has something new to show.
    void ShowRect(const platform::RECT&, bool) override { wrote_ = true; }

    void EndShow() override {
        if (surface_.rawMode_) {
            // The display shows what was written into its memory; a frame
            // that wrote nothing leaves the display as it is.
            if (wrote_) platform::ShowScreenMemory();
        } else if (began_ && surface_.gxEndDraw_ != nullptr) {
            surface_.gxEndDraw_();
        }
    }

    // Keeps EndShow from calling GXEndDraw without a GXBeginDraw before it.
    bool began_ = false;
    bool wrote_ = false;  // a rectangle reached the screen memory

private:
    SURFACE_GX& surface_;
};

// Tries the sources in a fixed order: the raw buffer of the IZEPHAL service, the display driver,
// then gx.dll, each only when the ones before gave nothing. A raw display whose probe fails leaves
// the surface unusable, because gx.dll was not looked at in that case and gapiUsable_ is still
// false.
SURFACE_GX::SURFACE_GX() {
    pipeline_.GetGamma().Load();
    SERVICE_REF<IZEPHAL> zephal;
    if (zephal.Acquire() && zephal->IsAvailable() && (zephal->GetSupportFlags() & IZEPHAL::SUPPORTS_RAW_FRAMEBUFFER) &&
        zephal->IsRawFrameBufferSupported()) {
        rawAvailable_ = zephal->GetRawFrameBufferInfo(&raw_.format, &raw_.bitsPerPixel, &raw_.frame, &raw_.xStride,
                                                      &raw_.yStride, &raw_.width, &raw_.height);
    }
    const RAW_DISPLAY_SWITCHES switches = ReadRawDisplaySwitches();
    // forceUsingDll skips only the driver query; a raw buffer from the service still comes before
    // gx.dll.
    if (!rawAvailable_ && !switches.forceUsingDll) rawAvailable_ = QueryDisplayDriver();
    if (!rawAvailable_) ProbeGapiLibrary();

    stretch_ = SURFACE_SIZE{raw_.width, raw_.height};
    rawMode_ = false;
    if (rawAvailable_) {
        rawMode_ = true;
        if (switches.disableDetect || display32_) {
            // The report is taken as it is: the raw description first,
            // then the "gx" keys.
            properties_ = DISPLAY_PROPERTIES{raw_.width, raw_.height, raw_.xStride, raw_.yStride, raw_.bitsPerPixel,
                                             raw_.format};
            // Must be set before ApplyOverrides, which passes probe_ through the overrides and may
            // replace it.
            probe_ = raw_.frame;
            ApplyOverrides(true);
            detection_ = FRAME_BUFFER_LAYOUT{probe_,           properties_.width,  properties_.height,
                                             properties_.bitsPerPixel, properties_.xPitch, properties_.yPitch,
                                             properties_.format, false};
            // Makes Destination use this layout, overrides included, instead of the plain raw_
            // values.
            detectionValid_ = true;
        } else if (!ProbeFrameBuffer(false)) {
            rawMode_ = false;
            rawAvailable_ = false;
        }
    }
    // Up to here gapiUsable_ only means that gx.dll handed out a frame address; a failed layout
    // probe withdraws it.
    if (gapiUsable_ && !rawMode_) {
        ReadGapiProperties();
        if (!ProbeFrameBuffer(false)) gapiUsable_ = false;
        // Without a raw description the stretch size would stay 0 x 0 and
        // nothing would be shown until the GUI sets one: the GAPI display's
        // size stands in.
        if (gapiUsable_ && stretch_.width == 0 && stretch_.height == 0) {
            stretch_ = SURFACE_SIZE{properties_.width, properties_.height};
        }
    }
    offsetX_ = switches.offsetX;
    offsetY_ = switches.offsetY;
}

SURFACE_GX::~SURFACE_GX() {
    pipeline_.ForgetShadow();
    buffer_ = platform::PLANE_PAGES();
    // The display is closed before the library is unloaded, since gxCloseDisplay_ points into it.
    if (!rawMode_ && gapiUsable_ && gxCloseDisplay_ != nullptr) gxCloseDisplay_();
    if (gxLibrary_ != nullptr) platform::FreeLibrary(gxLibrary_);
    // Otherwise the global pointer would outlive this object. A different surface that has become
    // current is left alone.
    if (GetTheSurface() == this) {
        LOG(gui, 3, "~SURFACE_GX theSurface = NULL");
        SetCurrentDisplaySurface(nullptr);
    }
}

bool SURFACE_GX::QueryDisplayDriver() {
    platform::HDC dc = platform::GetDC(nullptr);
    // Zeroed because ExtEscape answers 0 for an escape the driver does not implement, and 0 passes
    // the test below; the null frame then shows that nothing was filled in.
    platform::RAW_FRAME_BUFFER_INFO info{};
    const int32_t answer =
        platform::ExtEscape(dc, platform::ESCAPE_RAW_FRAME_BUFFER, 0, nullptr, sizeof info, &info);
    bool found = false;
    if (answer >= 0 && info.frame != nullptr) {
        // Only a complete 16-bit report is accepted from this escape. With any other depth, or a
        // zero stride or size, the driver is asked again for its GAPI record.
        if (info.xStride != 0 && info.yStride != 0 && info.width != 0 && info.height != 0 && info.bitsPerPixel == 16) {
            raw_ = RAW_DESCRIPTION{info.format, info.bitsPerPixel, info.frame, info.xStride, info.yStride, info.width,
                                   info.height};
            found = true;
        } else {
            platform::GAPI_INFO_RECORD record{};
            record.version = 100;
            if (platform::ExtEscape(dc, platform::ESCAPE_GAPI_INFO, 0, nullptr, sizeof record, &record) >= 0 &&
                record.frame != nullptr) {
                // The pixel stride is derived from the depth: 16 bits give 2 bytes, 32 bits give
                // 4.
                raw_ = RAW_DESCRIPTION{record.format, static_cast<uint16_t>(record.bitsPerPixel), record.frame,
                                       record.bitsPerPixel / 8, record.stride, record.width, record.height};
                properties_ = DISPLAY_PROPERTIES{record.width, record.height, raw_.xStride, record.stride,
                                                 record.bitsPerPixel, record.format};
                // Makes the constructor accept this layout without searching for markers.
                display32_ = record.bitsPerPixel == 32;
                found = true;
            }
        }
    }
    platform::ReleaseDC(nullptr, dc);
    return found;
}

void SURFACE_GX::ProbeGapiLibrary() {
    gxLibrary_ = platform::LoadLibrary("gx.dll");
    if (gxLibrary_ == nullptr) return;
    gxOpenDisplay_ = reinterpret_cast<platform::GX_OPEN_DISPLAY_FUNCTION>(
        platform::GetProcAddress(gxLibrary_, platform::GX_OPEN_DISPLAY));
    gxCloseDisplay_ = reinterpret_cast<platform::GX_CLOSE_DISPLAY_FUNCTION>(
        platform::GetProcAddress(gxLibrary_, platform::GX_CLOSE_DISPLAY));
    gxBeginDraw_ = reinterpret_cast<platform::GX_BEGIN_DRAW_FUNCTION>(
        platform::GetProcAddress(gxLibrary_, platform::GX_BEGIN_DRAW));
    gxEndDraw_ =
        reinterpret_cast<platform::GX_END_DRAW_FUNCTION>(platform::GetProcAddress(gxLibrary_, platform::GX_END_DRAW));
    gxGetDisplayProperties_ = reinterpret_cast<platform::GX_GET_DISPLAY_PROPERTIES_FUNCTION>(
        platform::GetProcAddress(gxLibrary_, platform::GX_GET_DISPLAY_PROPERTIES));
    if (!gxOpenDisplay_ || !gxCloseDisplay_ || !gxBeginDraw_ || !gxEndDraw_ || !gxGetDisplayProperties_) {
        // All five or none: ProbeGapiDisplay tests gxOpenDisplay_ alone and then calls the others.
        // The library stays loaded until the destructor, with gapiUsable_ still false.
        gxOpenDisplay_ = nullptr, gxCloseDisplay_ = nullptr, gxBeginDraw_ = nullptr, gxEndDraw_ = nullptr;
        gxGetDisplayProperties_ = nullptr;
        return;
    }
    // A trial run without a window, which only finds out whether GXBeginDraw returns an address.
    // The display is closed again at once; ProbeGapiDisplay and ConfigureGx open it for
    // themselves.
    gxOpenDisplay_(nullptr, 0);
    void* frame = gxBeginDraw_();
    gxEndDraw_();
    gxCloseDisplay_();
    gapiUsable_ = frame != nullptr;
}

// Converts properties_ and probe_ into the description that the override reader works on, and back
// again. Without readBuffer an overridden address is dropped and probe_ stays as it was.
void SURFACE_GX::ApplyOverrides(bool readBuffer) {
    GX_DISPLAY_DESCRIPTION description{properties_.bitsPerPixel,
                                       properties_.xPitch,
                                       properties_.yPitch,
                                       static_cast<uint32_t>(properties_.width),
                                       static_cast<uint32_t>(properties_.height),
                                       properties_.format,
                                       reinterpret_cast<uintptr_t>(probe_)};
    ApplyGxOverrides(&description, readBuffer);
    properties_ = DISPLAY_PROPERTIES{static_cast<int32_t>(description.width), static_cast<int32_t>(description.height),
                                     description.xPitch, description.yPitch, description.bitsPerPixel,
                                     description.pixelFormat};
    if (readBuffer) probe_ = reinterpret_cast<uint8_t*>(description.buffer);
}

// Replaces properties_ with the library's report plus the overrides, including values a probe had
// put there. detection_ is not touched, so Destination keeps using a probed layout.
void SURFACE_GX::ReadGapiProperties() {
    if (gxGetDisplayProperties_ == nullptr) return;
    const platform::GXDisplayProperties read = gxGetDisplayProperties_();
    properties_ = DISPLAY_PROPERTIES{static_cast<int32_t>(read.cxWidth), static_cast<int32_t>(read.cyHeight),
                                     read.cbxPitch, read.cbyPitch, read.cBPP, read.ffFormat};
    ApplyOverrides(false);
}

bool SURFACE_GX::Detect(uint8_t* buffer) {
    FRAME_BUFFER_LAYOUT found;
    if (!DetectFrameBufferLayout(buffer, properties_.width, properties_.height, properties_.bitsPerPixel,
                                 properties_.xPitch, properties_.yPitch, properties_.format,
                                 ReadRawDisplaySwitches().allowGaps, &found)) {
        return false;
    }
    // Stored only on success; after a failure detection_ stays the empty layout that
    // ProbeFrameBuffer put there.
    detection_ = found;
    return true;
}

// Clears the old detection first, so a failed probe cannot leave a stale layout marked valid. On
// success the detected values replace the reported ones in properties_.
bool SURFACE_GX::ProbeFrameBuffer(bool skipBlanking) {
    detection_ = FRAME_BUFFER_LAYOUT{};
    detectionValid_ = false;
    bool found;
    if (rawMode_) {
        // Copied afresh from raw_, because an earlier successful probe replaced properties_ with
        // its findings and the search has to start from the report.
        properties_ = DISPLAY_PROPERTIES{raw_.width, raw_.height, raw_.xStride, raw_.yStride, raw_.bitsPerPixel,
                                         raw_.format};
        probe_ = raw_.frame;
        DrawCornerMarkers(skipBlanking);
        found = Detect(probe_);
    } else {
        found = ProbeGapiDisplay();
    }
    if (!found) return false;
    properties_ = DISPLAY_PROPERTIES{detection_.width,  detection_.height,       detection_.xPitch,
                                     detection_.yPitch, detection_.bitsPerPixel, detection_.format};
    detectionValid_ = true;
    return true;
}

// Opens the display for the probe alone and closes it before returning. The first GXBeginDraw only
// shows whether there is a frame; the markers are painted after its GXEndDraw, and the second
// GXBeginDraw gives the address to search.
bool SURFACE_GX::ProbeGapiDisplay() {
    if (gxOpenDisplay_ == nullptr) return false;
    gxOpenDisplay_(ApplicationMainWindow(), ShellFullScreenSupported() ? platform::GX_FULLSCREEN : 0);
    ReadGapiProperties();
    probe_ = static_cast<uint8_t*>(gxBeginDraw_());
    bool found = false;
    if (probe_ != nullptr) {
        gxEndDraw_();
        DrawCornerMarkers(false);
        uint8_t* frame = static_cast<uint8_t*>(gxBeginDraw_());
        found = frame != nullptr && Detect(frame);
        gxEndDraw_();
    }
    gxCloseDisplay_();
    return found;
}

void SURFACE_GX::ConfigureGx(int32_t rotation, int32_t width, int32_t height, bool doubleMode, platform::HWND window,
                             bool first) {
    // Reconfigure passes false: the window and double mode stay, and the surface is not made
    // current again.
    if (first) {
        window_ = window;
        doubleMode_ = doubleMode;
        MakeCurrent();
    }
    if (!rawMode_ && gapiUsable_) {
        ReadGapiProperties();
        const bool fullScreen = ShellFullScreenSupported() && ReadGxFullscreen() != 0;
        gxOpenDisplay_(window_, fullScreen ? platform::GX_FULLSCREEN : 0);
    }
    size_ = SURFACE_SIZE{width, height};
    // Two bytes per pixel and no padding: a width of 240 gives rows of 480 bytes.
    pitch_ = SURFACE_PITCH{2, 2 * width};
    rotation_ = rotation;
    buffer_ = platform::PLANE_PAGES();  // freed first, so the new one may take its place
    // A zero or negative size leaves the buffer empty; a negative one would turn into a huge count
    // when converted to size_t.
    if (width > 0 && height > 0) buffer_ = platform::PLANE_PAGES(static_cast<size_t>(width) * height * 2);
    pipeline_.ForgetShadow();
    // size_ must be set by now, since GetWidth and GetHeight read it.
    ResetDirtyGrid(GetWidth(), GetHeight());
}

// The stretch size passed here is ignored: stretch_ keeps the value from the constructor until
// SetStretchSize changes it.
void SURFACE_GX::Configure(int32_t rotation, int32_t width, int32_t height, int32_t, int32_t, bool doubleMode,
                           platform::HWND window, uintptr_t) {
    ConfigureGx(rotation, width, height, doubleMode, window, true);
}

void SURFACE_GX::Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t, int32_t) {
    // Comes first because with GAPI the probe closes the display, which ConfigureGx then opens.
    // The result can be ignored: after a failure detectionValid_ is false and Destination falls
    // back on the reported layout.
    ProbeFrameBuffer(true);
    ConfigureGx(rotation, width, height, doubleMode_, window_, false);
}

FRAME_VIEW SURFACE_GX::Destination(uint8_t* gapiFrame) const {
    FRAME_VIEW view;
    if (detectionValid_) {
        view = FRAME_VIEW{detection_.bitsPerPixel, detection_.xPitch, detection_.yPitch, detection_.origin};
    } else if (rawMode_) {
        view = FRAME_VIEW{properties_.bitsPerPixel, raw_.xStride, raw_.yStride, raw_.frame};
    } else {
        view = FRAME_VIEW{properties_.bitsPerPixel, properties_.xPitch, properties_.yPitch, gapiFrame};
    }
    if (view.pixels != nullptr) {
        // Offsets count pixels and pitches count bytes: offsets 2 and 3 with pitches 2 and 640
        // move the start by 4 + 1920 = 1924 bytes. The signed casts let a negative pitch move it
        // backwards.
        view.pixels += static_cast<intptr_t>(offsetX_) * view.xPitch + static_cast<intptr_t>(offsetY_) * view.yPitch;
    }
    return view;
}

void SURFACE_GX::Present(DIRTY_GRID* grid) {
    PRESENT_FRAME frame;
    frame.buffer = FRAME_VIEW{16, pitch_.xPitch, pitch_.yPitch, buffer_.As<uint8_t>()};
    frame.width = size_.width;
    frame.height = size_.height;
    frame.stretchWidth = stretch_.width;
    frame.stretchHeight = stretch_.height;
    frame.rotation = rotation_;
    frame.doubleMode = doubleMode_;
    frame.force15Bpp = false;
    frame.window = window_;
    // Built anew for each frame, so began_ and wrote_ start out false.
    SCREEN screen(*this);
    pipeline_.Present(*this, frame, grid, screen);
}

void SURFACE_GX::SetStretchSize(int32_t width, int32_t height) { stretch_ = SURFACE_SIZE{width, height}; }
const SURFACE_SIZE* SURFACE_GX::GetStretchSize() { return &stretch_; }

bool SURFACE_GX::BeginFrame(platform::HDC dc, uint32_t) {
    dc_ = dc;
    return true;
}

int32_t SURFACE_GX::GetBitsPerPixel() { return 16; }
const SURFACE_SIZE* SURFACE_GX::GetSize() { return &size_; }
int32_t SURFACE_GX::GetWidth() { return size_.width; }
int32_t SURFACE_GX::GetHeight() { return size_.height; }
const SURFACE_PITCH* SURFACE_GX::GetPitch() { return &pitch_; }
void SURFACE_GX::InvalidateAll() {}
uint16_t* SURFACE_GX::GetBuffer() { return buffer_.As<uint16_t>(); }
// Both flags are settled in the constructor; a probe that fails later in Reconfigure does not
// change the answer.
bool SURFACE_GX::IsUsable() { return rawAvailable_ || gapiUsable_; }
int32_t SURFACE_GX::AdjustRotation(int32_t angle) { return angle; }
int32_t SURFACE_GX::GetRotation() { return rotation_; }
bool SURFACE_GX::SupportsDynamicRotation() { return true; }

void SURFACE_GX::GetDebugInfo(CSTRING& text) {
    CSTRING info;
    info.AssignLiteral(rawMode_ ? "ExtEsc DMA" : "GX");
    // Also appears when the report was accepted without a probe, since that sets detectionValid_
    // too.
    if (detectionValid_) info.AppendCStr(" (Translated)");
    info.AppendCStr(rawMode_ ? "\ngx.dll: NOT used" : "\ngx.dll: USED");
    text = info;
}
