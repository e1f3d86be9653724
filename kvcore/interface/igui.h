// IGUI: the GUI service as the main window sees it: the window it draws
// into, full screen, presenting frames, cursor, focus and orientation. The
// graphics layer implements it; the main window holds it for its life.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class IGUI : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The window the GUI draws into (set at WM_CREATE).
    virtual void SetWindow(platform::HWND window) = 0;
    // Style bits of the main window (WS_*).
    virtual uint32_t GetWindowStyle() = 0;
    virtual void SetFullScreen(bool on) = 0;
    // Whether the shell's full-screen switch exists on this system.
    virtual bool SupportsShellFullScreen() = 0;
    // Shows or hides the pointer as the configuration asks.
    virtual void ApplyCursor() = 0;
    // Copies the current frame into the window through `dc`.
    virtual void Present(platform::HDC dc, bool fromRepaint) = 0;
    // True when a frame was rendered since the last Present.
    virtual bool HasNewFrame() = 0;
    virtual void EraseBackground() = 0;
    // Screen (window) coordinates to GUI coordinates, in place.
    virtual void ScreenToGui(int32_t* x, int32_t* y) = 0;
    // The window got the focus. True when an orientation restart is
    // pending (the GUI announces it itself).
    virtual bool OnReceiveFocus() = 0;
    virtual void OnFocusLost() = 0;
    virtual void ApplyPendingRotation() = 0;
    // False when no surface exists; else true with *paints set when the
    // surface paints the window itself (the window then leaves WM_PAINT
    // and WM_ERASEBKGND to the default handling).
    virtual bool SurfacePaintsItself(bool* paints) = 0;

    // The screen as the skin sees it. Until the GUI service reports it: no
    // size, full size, orientation mode 0.
    virtual void GetScreenSize(int32_t* width, int32_t* height) {
        *width = 0;
        *height = 0;
    }
    virtual bool IsHalfSize() { return false; }
    virtual int32_t GetOrientationMode() { return 0; }
};
