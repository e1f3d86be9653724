// GUI_DOUBLE_BASE: an IGUI for tests that answers every operation as a GUI
// without a display would; a test's double overrides what it watches.
#pragma once

#include "kvcore/interface/igui.h"

// Adds no state: a method does nothing, returns a constant or hands back its argument, so the
// answers do not depend on the order of calls. A derived double can therefore override a few
// methods without having to keep the others consistent. Because each one is marked override, a
// changed signature in IGUI stops the build here instead of silently leaving a method unconnected.
class GUI_DOUBLE_BASE : public IGUI {
public:
    // Returns its argument unchanged, as MapX and MapY do, so coordinates map one to one: 37 stays
    // 37.
    int32_t OnMainWindowCreated(int32_t value, void*) override { return value; }
    void InvalidateAll() override {}
    void OnAppDeactivated() override {}
    void SetOrientationState(int32_t, int32_t) override {}
    void OnWindowSize(int32_t, int32_t) override {}
    // Null here, as from GetRenderLock and CreateSurface, so a test whose code draws or locks has
    // to override these.
    ISURFACE* GetSurface() override { return nullptr; }
    RENDER_LOCK* GetRenderLock() override { return nullptr; }
    // The structure is left unwritten. GetScreenSize, ScreenToGui and SurfacePaintsItself treat
    // their pointers the same way, so a caller must set its variables beforehand.
    void GetConfiguration(DISPLAY_CONFIGURATION*) override {}
    int32_t MapX(int32_t value) override { return value; }
    int32_t MapY(int32_t value) override { return value; }
    // Reports failure and leaves the sink untouched, as do WriteJpeg and CaptureScreenshot.
    bool WriteBmp(int32_t, int32_t, const void*, STREAM_SINK*, bool) override { return false; }
    bool WriteJpeg(int32_t, int32_t, const void*, STREAM_SINK*, int32_t, bool) override { return false; }
    bool CaptureScreenshot(STREAM_SINK*, bool, int32_t) override { return false; }
    int32_t GetGuiWidth() override { return 0; }
    int32_t GetGuiHeight() override { return 0; }
    // Not zero, unlike the width and height, so code that scales or divides by it still gets a
    // usable number.
    uint32_t GetDpi() override { return 120; }
    int32_t GetHudMode() override { return 0; }
    bool IsHudFlipped() override { return false; }
    int32_t OSFullScreen(platform::HWND, bool) override { return 0; }
    void Resize(int32_t, int32_t) override {}
    void RenderFrame(platform::HDC) override {}
    bool GetScreenSize(int32_t*, int32_t*) override { return false; }
    void FitWindowToSurface() override {}
    void SyncInputRotation() override {}
    bool InitDisplay() override { return false; }
    void PlaceWindow() override {}
    void ShowMainWindow(bool) override {}
    ISURFACE* CreateSurface(CSTRING*) override { return nullptr; }
    // The driver names are real strings even though InitDisplay reports failure.
    const char* GetDefaultDriver() override { return "GX"; }
    const char* GetFallbackDriver() override { return "GDI"; }
    void OnHudModeChanged(int32_t) override {}
    int32_t ComputeRotationAngle(bool, bool) override { return 0; }
    bool DetectReverseLandscape(int32_t, int32_t) override { return false; }
    bool ShouldRenderFrame(bool) override { return false; }
    void SetWindow(platform::HWND) override {}
    uint32_t GetWindowStyle() override { return 0; }
    void SetFullScreen(bool) override {}
    bool SupportsShellFullScreen() override { return false; }
    bool UpdateCursor() override { return false; }
    int32_t Render(platform::HDC, bool) override { return 0; }
    bool ShouldRender() override { return false; }
    int32_t ScreenToGui(int32_t*, int32_t*) override { return 0; }
    bool OnReceiveFocus() override { return false; }
    // True, while OnReceiveFocus answers false, so a double that follows focus should override
    // both.
    bool OnLoseFocus() override { return true; }
    void OnAppActivated() override {}
    bool SurfacePaintsItself(bool*) override { return false; }
    void OnOrientationChange() override {}
    // Null for every index, including the 0 that GetCurrentOrientationMode and
    // FindModeForResolution return.
    const ORIENTATION_MODE* GetModeRecord(int32_t) override { return nullptr; }
    void SetCurrentOrientationMode(int32_t) override {}
    int32_t GetCurrentOrientationMode() override { return 0; }
    int32_t FindModeForResolution(int32_t, int32_t) override { return 0; }
    bool SetDynamicOrientationEnabled(bool) override { return false; }
    bool IsDynamicOrientationEnabled() override { return false; }
    bool CanRotateDynamically() override { return false; }
    bool IsOrientationLocked() override { return false; }
    bool HasUnlockedOrientationMode() override { return false; }
    int32_t GetPreferredOrientation() override { return 0; }
    void SetPreferredOrientation(uint32_t) override {}
    void NotifyOrientationChanged() override {}
    int32_t ChangeDeviceOrientation() override { return 1; }
    int32_t OnPreferredOrientationChanged() override { return 1; }
    void OnPreferredOrientationSetting() override {}
    void LoadModes() override {}
    bool IsHalfSize() override { return false; }
};
