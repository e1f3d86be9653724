// GUI and GUI_IMP: the GUI service (IGUI). GUI holds the shared state and
// the default behaviour; GUI_IMP adds the platform's window calls, the
// display set-up and the frame. The service keeps two sizes: the GUI size
// (the UI's coordinate space) and the surface size (the screen), the
// rotation between them and the double-size factor, and publishes
// "current_orientation", "width", "height" and "hud_mode" under "screen".
// Main thread only, except the render lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "config/config_models.h"
#include "databind/value_models.h"
#include "graphics/core/isurface.h"
#include "graphics/orientation_modes.h"
#include "graphics/render_timing.h"
#include "graphics/screenshot_state.h"
#include "kvcore/implementation/event_connections.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/implementation/typed_event.h"
#include "kvcore/interface/igui.h"
#include "platform/critical_section.h"

class IAPPLICATION;
class IWINMAIN;

struct GUI_RESIZED {
    int32_t guiWidth;
    int32_t guiHeight;
    int32_t surfaceWidth;
    int32_t surfaceHeight;
};
DECLARE_EVENT_TYPE(GUI_RESIZED_EVENT, GUI_RESIZED)
// An orientation change cannot be made while running (byte 0).
DECLARE_EVENT_TYPE(GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT, uint8_t)
// The program restarts to show the new orientation (byte 0).
DECLARE_EVENT_TYPE(GUI_ORIENTATION_CHANGE_RESTARTING_EVENT, uint8_t)

// The process-wide double-size flag: the UI is drawn at twice its GUI size
// (set by the display configuration on highres displays).
void SetUiDoubleSize(bool on);
bool IsUiDoubleSize();
// The DPI the UI's input handling reads (120 unless configured).
void SetUiDpi(uint32_t dpi);
uint32_t GetUiDpi();

class GUI : public IGUI {
public:
    GUI();
    ~GUI() override;

    SERVICE_OBJECT* Self() override { return this; }
    void Destroy() override { delete this; }

    int32_t OnMainWindowCreated(int32_t value, void* data) override;
    bool UpdateCursor() override { return false; }
    void InvalidateAll() override;
    void SetFullScreen(bool) override {}
    bool SupportsShellFullScreen() override { return false; }
    void OnAppDeactivated() override { SyncInputRotation(); }
    void OnAppActivated() override { SyncInputRotation(); }
    void SetOrientationState(int32_t orientation, int32_t doubleMode) override;
    void OnWindowSize(int32_t, int32_t) override {}
    ISURFACE* GetSurface() override;
    void SetWindow(platform::HWND window) override { window_ = window; }
    int32_t Render(platform::HDC dc, bool force) override;
    bool ShouldRender() override { return ShouldRenderFrame(false); }
    RENDER_LOCK* GetRenderLock() override { return &renderLock_; }
    uint32_t GetWindowStyle() override { return 0; }
    int32_t ScreenToGui(int32_t* x, int32_t* y) override;
    int32_t MapX(int32_t value) override { return value; }
    int32_t MapY(int32_t value) override { return value; }
    // The arrow key turned by the input rotation when key input rotates.
    uint32_t RotateKey(uint32_t virtualKey);
    // Logs that this platform keeps no input control queue.
    void FlushInputControlQueue();
    bool WriteBmp(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba) override;
    bool WriteJpeg(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                   bool isRgba) override;
    bool CaptureScreenshot(STREAM_SINK* stream, bool asJpeg, int32_t quality) override;
    // Keeps the rotation at focus loss.
    bool OnLoseFocus() override;
    // On a PDA whose screen turned while the program was away: the change
    // is made, or (without dynamic orientation) the program restarts.
    bool OnReceiveFocus() override;
    int32_t GetGuiWidth() override { return guiSize_[0]; }
    int32_t GetGuiHeight() override { return guiSize_[1]; }
    uint32_t GetDpi() override { return dpi_; }
    int32_t GetHudMode() override;
    bool IsHudFlipped() override { return hudMode_.Get() < 0; }
    int32_t OSFullScreen(platform::HWND, bool) override { return 0; }
    void Resize(int32_t width, int32_t height) override;
    void FitWindowToSurface() override {}
    void SyncInputRotation() override {}
    bool InitDisplay() override;
    void PlaceWindow() override {}
    void ShowMainWindow(bool) override {}
    ISURFACE* CreateSurface(CSTRING* name) override;
    const char* GetDefaultDriver() override { return "GX"; }
    const char* GetFallbackDriver() override { return "GDI"; }
    void OnHudModeChanged(int32_t) override {}
    int32_t ComputeRotationAngle(bool portrait, bool reverseLandscape) override;
    bool ShouldRenderFrame(bool force) override;
    bool SurfacePaintsItself(bool* paints) override;

    // Orientation modes: the skin's "multimode.ini" read once, on the
    // first operation that needs them, then the models
    // "current_orientation_mode", "enable_dynamic_orientation" and the
    // five support models published under "screen" (also without file).
    void LoadModes() override;
    // The modes of a "modes" section, then the models (LoadModes' second
    // half).
    void LoadModesFrom(SETTINGS_STORE* section);
    const ORIENTATION_MODE* GetModeRecord(int32_t mode) override;
    int32_t FindModeForResolution(int32_t x, int32_t y) override;
    void SetCurrentOrientationMode(int32_t mode) override;
    int32_t GetCurrentOrientationMode() override;
    bool HasUnlockedOrientationMode() override;
    bool CanRotateDynamically() override;
    bool IsDynamicOrientationEnabled() override;
    bool IsOrientationLocked() override;
    // The five support models (1 now, 2 with a restart, 0 not), at the
    // end of the display set-up.
    void UpdateOrientationSupport();
    int32_t GetOrientationSupport(int index) { return orientationSupport_[index].Get(); }
    bool SetDynamicOrientationEnabled(bool on) override;
    // "screen" "preferred_orientation", bound at the display set-up.
    int32_t GetPreferredOrientation() override { return preferredOrientation_.Get(); }
    void SetPreferredOrientation(uint32_t orientation) override;
    void OnOrientationChange() override;
    void NotifyOrientationChanged() override;
    int32_t ChangeDeviceOrientation() override;
    int32_t OnPreferredOrientationChanged() override;
    void OnPreferredOrientationSetting() override;
    bool IsHalfSize() override { return IsUiDoubleSize(); }

    // "width" and "height" of "screen": the GUI size times the double-size
    // factor.
    void UpdateSizeModels();
    int32_t GetSurfaceWidth() const { return surfaceSize_[0]; }
    int32_t GetSurfaceHeight() const { return surfaceSize_[1]; }
    int32_t GetRotationAngle() const { return rotationAngle_; }
    int32_t GetHwOrientation() const { return hwOrientation_; }
    int32_t GetCurrentOrientation() { return currentOrientation_.Get(); }
    bool IsReverseLandscape() const { return reverseLandscape_; }
    bool IsDoubleMode() const { return doubleMode_ != 0; }
    SCREENSHOT_STATE& Screenshots() { return screenshots_; }
    INT_VALUE_MODEL& WidthModel() { return width_; }
    INT_VALUE_MODEL& HeightModel() { return height_; }
    INT_VALUE_MODEL& HudModeModel() { return hudMode_; }

protected:
    // Whether key and pointer input follow the rotation.
    virtual bool RotatesKeyInput() { return false; }
    virtual bool RotatesPointerInput() { return false; }
    // The key events' listeners (priority 40, before the application's key
    // map): the arrow keys turned like the picture.
    void OnKeyDown(KEYDOWN_EVENT_RECORD* const* record);
    void OnKeyUp(KEYUP_EVENT_RECORD* const* record);
    // The "Rawdisplay Info" box: driver, reverse landscape, the surface's
    // own text ("debug" "show_rawdisplay_info").
    void ShowDriverInformation(const CSTRING& driver);
    // The ConfigReady settings of the frame decision.
    void ReadRenderFocusSettings();
    void WithdrawModeModels();
    // The surface turned for the current orientation, keeping the GUI
    // size; with `exitLine` the preferred-orientation exit is logged.
    void RotateSurface(bool exitLine);
    // After a change of size or shape: the current surface's grid reset to
    // the surface's size, and everything drawn again.
    void RedrawAll();
    // Binds "preferred_orientation" once; its changes run
    // OnPreferredOrientationSetting.
    void BindPreferredOrientation();
    int32_t SizeFactor() const { return IsUiDoubleSize() ? 2 : 1; }

    platform::HWND window_ = nullptr;
    EVENT_CONNECTIONS connections_;
    IAPPLICATION* application_ = nullptr;
    IWINMAIN* winMain_ = nullptr;
    ISURFACE* surface_ = nullptr;
    SCREENSHOT_STATE screenshots_;
    int32_t guiSize_[2] = {0, 0};
    int32_t surfaceSize_[2] = {0, 0};
    int32_t doubleMode_ = 0;
    uint32_t dpi_ = 120;
    INT_VALUE_MODEL hudMode_;
    int32_t hudModeValue_ = 0;
    int32_t rotationAngle_ = 0;
    int32_t rotationAtFocusLoss_ = 0;
    int32_t inputRotation_ = 0;
    bool stretch_ = false;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    bool orientationRestore_ = false;
    bool orientationFix1_ = false;
    bool reverseLandscape_ = false;
    int32_t hwOrientation_ = 0;
    INT_VALUE_MODEL currentOrientation_;
    INT_VALUE_MODEL width_;
    INT_VALUE_MODEL height_;
    bool renderOnceAfterFocusLost_ = false;
    bool renderOnceRequest_ = false;
    int32_t renderWithoutFocus_ = 0;
    platform::CRITICAL_SECTION renderSection_;
    RENDER_LOCK renderLock_;
    bool modelsPublished_ = false;
    ORIENTATION_MODES modes_;
    bool modesLoaded_ = false;
    bool modeModelsPublished_ = false;
    bool orientationLock_ = false;
    bool dynamicOrientation_ = true;
    INT_VALUE_MODEL currentOrientationMode_;
    // Auto, portrait, reverse landscape, upside down, landscape.
    INT_VALUE_MODEL orientationSupport_[5];
    std::unique_ptr<IMODEL> enableDynamicOrientation_;
    CONFIG_INT_MODEL preferredOrientation_;
    bool preferredBound_ = false;
};

class GUI_IMP : public GUI {
public:
    GUI_IMP() = default;
    ~GUI_IMP() override = default;

    bool UpdateCursor() override;
    void SetFullScreen(bool on) override;
    uint32_t GetWindowStyle() override { return 0x90000000u; }  // WS_POPUP | WS_VISIBLE
    void GetConfiguration(DISPLAY_CONFIGURATION* configuration) override;
    int32_t OSFullScreen(platform::HWND window, bool on) override;
    void RenderFrame(platform::HDC dc) override;
    bool GetScreenSize(int32_t* width, int32_t* height) override;
    void FitWindowToSurface() override;
    void SyncInputRotation() override { inputRotation_ = rotationAngle_; }
    bool InitDisplay() override;
    void PlaceWindow() override;
    void ShowMainWindow(bool minimize) override;
    // Only a PDA can be a reverse-landscape device: "rawdisplay"
    // "default_rlandscape" when set, else the display driver's turn, else
    // the registry's rotation angle of 90.
    bool DetectReverseLandscape(int32_t, int32_t) override;

    RENDER_TIMING& Timing() { return timing_; }
    // Called after each frame's picture check, also when the surface began
    // no frame (`presented` false).
    void SetFrameObserver(std::function<void(ISURFACE*, bool presented)> observer) {
        frameListener_ = std::move(observer);
    }

protected:
    bool RotatesKeyInput() override { return true; }
    bool RotatesPointerInput() override { return true; }

private:
    RENDER_TIMING timing_;
    std::function<void(ISURFACE*, bool)> frameListener_;
};
