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
struct ORIENTATION_MODE;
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
    [[nodiscard]] virtual bool WriteBmp(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba) = 0;
    [[nodiscard]] virtual bool WriteJpeg(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                           bool isRgba) = 0;
    // The surface's picture into the stream, as JPEG at `quality` or BMP.
    [[nodiscard]] virtual bool CaptureScreenshot(STREAM_SINK* stream, bool asJpeg, int32_t quality) = 0;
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
    [[nodiscard]] virtual bool InitDisplay() = 0;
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

    // Orientation. Values of "current_orientation" and
    // "preferred_orientation": 0 auto, 1 portrait, 2 landscape turned the
    // other way, 3 portrait upside down, 4 landscape. A change either only
    // rotates the surface or switches to the sister mode (the layout for
    // the other shape); when neither works the GUI fires
    // GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT.

    // The device turned: ChangeDeviceOrientation, then the change is
    // announced or a restart asked for.
    virtual void OnOrientationChange() = 0;
    // The skin's mode records (multimode.ini); null for an unknown mode.
    virtual const ORIENTATION_MODE* GetModeRecord(int32_t mode) = 0;
    virtual void SetCurrentOrientationMode(int32_t mode) = 0;
    // The current orientation mode; 0 for none.
    virtual int32_t GetCurrentOrientationMode() = 0;
    // The first mode by number whose ranges hold (x, y); 0 when none.
    virtual int32_t FindModeForResolution(int32_t x, int32_t y) = 0;
    // Switches dynamic orientation; answers OnReceiveFocus.
    virtual bool SetDynamicOrientationEnabled(bool on) = 0;
    virtual bool IsDynamicOrientationEnabled() = 0;
    virtual bool CanRotateDynamically() = 0;
    virtual bool IsOrientationLocked() = 0;
    virtual bool HasUnlockedOrientationMode() = 0;
    virtual int32_t GetPreferredOrientation() = 0;
    // 0..4; the same value again, or another, is ignored.
    virtual void SetPreferredOrientation(uint32_t orientation) = 0;
    // Fires ORIENTATION_CHANGED_EVENT with the current mode and redraws.
    virtual void NotifyOrientationChanged() = 0;
    // 0 done, 1 not done.
    virtual int32_t ChangeDeviceOrientation() = 0;
    virtual int32_t OnPreferredOrientationChanged() = 0;
    // The preferred orientation changed: applied, or the mode restored and
    // a restart asked for.
    virtual void OnPreferredOrientationSetting() = 0;
    // Reads the skin's modes once and publishes the orientation models.
    virtual void LoadModes() = 0;
    // The UI is laid out at half the screen size (drawn doubled).
    virtual bool IsHalfSize() = 0;
};
