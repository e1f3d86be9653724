// IGUI: the GUI service. It binds the main window to a display surface,
// keeps the GUI size (the UI's coordinate space) and the surface size (the
// screen), places the window, switches full screen, hides the cursor,
// draws each due frame and writes screenshots. The graphics layer
// implements it; the main window holds it for its life. The operations
// keep their fixed order.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class ISURFACE;
class STREAM_SINK;
struct DISPLAY_CONFIGURATION;
namespace platform {
class CRITICAL_SECTION;
}

// Decides whether every frame is drawn regardless of focus: when countMode
// is non-zero the count decides, else the flag. Nothing in the program sets
// them; they stay 0.
struct RENDER_LOCK {
    platform::CRITICAL_SECTION* section = nullptr;
    uint8_t force = 0;
    int32_t forceCount = 0;
    int32_t countMode = 0;
};

class IGUI : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The shell's notice that the main window exists; answers `value`.
    virtual int32_t OnMainWindowCreated(int32_t value, void* data) = 0;
    // Hides the pointer before Startup or with "hide_mouse", else shows the
    // arrow. Answers whether a cursor was shown before.
    virtual bool UpdateCursor() = 0;
    // Marks the whole surface for the next frame.
    virtual void InvalidateAll() = 0;
    virtual void SetFullScreen(bool on) = 0;
    // Whether the shell's full-screen switch exists on this system.
    virtual bool SupportsShellFullScreen() = 0;
    virtual void OnAppDeactivated() = 0;
    virtual void OnAppActivated() = 0;
    virtual void SetOrientationState(int32_t orientation, int32_t doubleMode) = 0;
    virtual void OnWindowSize(int32_t x, int32_t y) = 0;
    // The display surface, set up on the first call. Null when none opened.
    virtual ISURFACE* GetSurface() = 0;
    // The window the GUI draws into (set at WM_CREATE).
    virtual void SetWindow(platform::HWND window) = 0;
    // Draws a frame through `dc` when forced or due; 1 when drawn, else 0.
    virtual int32_t Render(platform::HDC dc, bool force) = 0;
    // Whether a frame is due now.
    virtual bool ShouldRender() = 0;
    virtual RENDER_LOCK* GetRenderLock() = 0;
    // Style bits of the main window (WS_*).
    virtual uint32_t GetWindowStyle() = 0;
    // The display size and resolution class.
    virtual void GetConfiguration(DISPLAY_CONFIGURATION* configuration) = 0;
    // Screen (window) coordinates to GUI coordinates, in place; answers 0.
    virtual int32_t ScreenToGui(int32_t* x, int32_t* y) = 0;
    virtual int32_t MapX(int32_t value) = 0;
    virtual int32_t MapY(int32_t value) = 0;
    virtual bool WriteBmp(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba) = 0;
    virtual bool WriteJpeg(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                           bool isRgba) = 0;
    // The surface's picture into the stream, as JPEG at `quality` or BMP.
    virtual bool CaptureScreenshot(STREAM_SINK* stream, bool asJpeg, int32_t quality) = 0;
    // The focus went away; answers true.
    virtual bool OnLoseFocus() = 0;
    // The window got the focus. True when an orientation restart is
    // pending (the GUI announces it itself).
    virtual bool OnReceiveFocus() = 0;
    virtual int32_t GetGuiWidth() = 0;
    virtual int32_t GetGuiHeight() = 0;
    virtual uint32_t GetDpi() = 0;
    virtual int32_t GetHudMode() = 0;
    virtual bool IsHudFlipped() = 0;
    // The system's full-screen switch for another window; answers the
    // unload's result.
    virtual int32_t OSFullScreen(platform::HWND window, bool on) = 0;
    // The display changed size: reconfigures the surface and fires
    // GUI_RESIZED_EVENT.
    virtual void Resize(int32_t width, int32_t height) = 0;
    // One frame: the application's render, present, screenshot check.
    virtual void RenderFrame(platform::HDC dc) = 0;
    virtual bool GetScreenSize(int32_t* width, int32_t* height) = 0;
    virtual void FitWindowToSurface() = 0;
    virtual void SyncInputRotation() = 0;
    // The whole display set-up; answers "debug" "show_fps".
    virtual bool InitDisplay() = 0;
    virtual void PlaceWindow() = 0;
    virtual void ShowMainWindow(bool minimize) = 0;
    // Chooses and opens the surface; its implementation name in *name.
    virtual ISURFACE* CreateSurface(CSTRING* name) = 0;
    virtual const char* GetDefaultDriver() = 0;
    virtual const char* GetFallbackDriver() = 0;
    virtual void OnHudModeChanged(int32_t value) = 0;
    virtual int32_t ComputeRotationAngle(bool portrait, bool reverseLandscape) = 0;
    virtual bool DetectReverseLandscape(int32_t first, int32_t second) = 0;
    virtual bool ShouldRenderFrame(bool force) = 0;
    // The shell's paint question: false when no surface exists; else true
    // with *paints set when the surface paints the window itself (the
    // window then leaves WM_PAINT and WM_ERASEBKGND to the default
    // handling).
    virtual bool SurfacePaintsItself(bool* paints) = 0;


    // The skin's questions: whether the UI is laid out at half size and
    // the current orientation mode. Until the GUI service reports them:
    // full size, mode 0.
    virtual bool IsHalfSize() { return false; }
    virtual int32_t GetOrientationMode() { return 0; }
};
