// MAINWINDOW_IMP: the one object that owns the application's top-level
// window. A start-up hook (registry 0, order 101) makes it in every pass of
// the restart loop; a shut-down function destroys it. It creates the window
// at ConfigReady (cloaked: it reaches the desktop with the first frame
// presented once the program runs, never black before the program has
// drawn its screen), presents the GUI's frames into it, keeps it in front (or
// in the background when so configured), turns the reactor's mouse messages
// into touch and wheel events and holds the state that the window procedure
// (MainWindowProc) and the key handling work on.
//
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvcore/implementation/application/hardware_key_map.h"
#include "kvcore/implementation/application/registry_actions.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/system_suspend_state.h"
#include "kvcore/implementation/windows_message_handler.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/mouse_sink.h"
#include "platform/removable_media.h"
#include "platform/window_types.h"

class IAPPLICATION;
class IGPSTMC_LOGGER;
class IGUI;
class IMAIN_THREAD_REACTOR;
class IWINMAIN;
class IWINSYSHOOK;
class MAIN_THREAD;
struct EMPTY_EVENT_PAYLOAD;
struct SHUTDOWN_INITIATED_PAYLOAD;
struct TIMER_PAYLOAD;
class TOUCH_EVENT;
class WHEEL_EVENT;

class MAINWINDOW_IMP : public MOUSE_SINK, public MAIN_WINDOW_PORT {
public:
    static constexpr uint32_t FOCUS_TIMER_MS = 5000;
    // Message numbers of the shell.
    static constexpr uint32_t MSG_CLOSE_REQUEST = 11025;   // wParam: the kind of close
    static constexpr uint32_t MSG_TRAY_CALLBACK = 55556;   // from the notification icon
    static constexpr uint32_t MSG_CLOSE = 2258;            // handled as WM_CLOSE
    static constexpr uint32_t TRAY_ICON_ID = 55555;
    static constexpr uintptr_t COPYDATA_COMMAND_LINE = 6;  // a second start's command line
    static constexpr uintptr_t DEVICE_ARRIVAL = 0x8000;
    static constexpr uintptr_t DEVICE_REMOVE_COMPLETE = 0x8004;
    static constexpr intptr_t IME_SETCONTEXT_ALL = static_cast<intptr_t>(0xC000000F);

    // Looks up the application, the GUI and IWINMAIN, connects the key and
    // demo-video listeners, holds phase Startup until WM_CREATE and
    // registers the PreInit, ConfigReady, Startup and Running steps.
    MAINWINDOW_IMP();
    // Destroys a window still there and gives back what it holds.
    ~MAINWINDOW_IMP() override;
    MAINWINDOW_IMP(const MAINWINDOW_IMP&) = delete;
    MAINWINDOW_IMP& operator=(const MAINWINDOW_IMP&) = delete;

    // --- Phase steps ---
    // PreInit: frame listener, reactor, restart mode, the process command
    // line and the registry configuration layer 1080.
    void PreInitStep();
    // ConfigReady: creates the window, reads "ignore_pause", loads the
    // hardware key map.
    void WindowStep();
    // Startup: settings, GPS port, mouse sink.
    void StartupStep();
    // Running: the application counts as initialised from now on.
    void RunningStep();
    // Lets the window reach the desktop (SetWindowCloaked).
    void Uncloak();

    // Registers the class and creates the window.
    void InitTheWindow();
    // Presents the GUI's frame into the window; true when presented.
    bool PresentFrame(bool fromRepaint);
    // Shows or removes the notification-area icon.
    void SetTrayIcon(bool on);
    // Every 5000 ms: brings the window forward unless it stays back.
    void OnFocusTimer(const TIMER_PAYLOAD* payload);

    // The window procedure's work (MainWindowProc calls it).
    platform::LRESULT HandleMessage(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);

    // --- Mouse sink (called by the reactor) ---
    void OnButtonDown(const platform::MSG& message) override;
    void OnButtonUp(const platform::MSG& message) override;
    void OnMouseMove(const platform::MSG& message) override;
    void OnWheel(const platform::MSG& message) override;

    // --- Keys ---
    // With double-key management on, handles the Windows keys, F3 and F6;
    // true when the message passes on, false when it is swallowed.
    bool FilterKeyMessage(const platform::MSG& message);
    // Fire the keyboard events; 1 when no listener marked them handled.
    platform::LRESULT Do_WM_KEYDOWN(const platform::MSG& message);
    platform::LRESULT Do_WM_KEYUP(const platform::MSG& message);
    platform::LRESULT Do_WM_CHAR(const platform::MSG& message);
    platform::LRESULT Do_WM_IME_SETCONTEXT(const platform::MSG& message);

    // --- State ---
    platform::HWND GetWindowHandle() override { return window_; }
    bool IsInitialised() const { return initialised_; }
    bool IsClosing() const { return closing_; }
    // The fatal-error path marks the window as closing.
    void SetClosing() { closing_ = true; }
    bool IsFocused() const { return focused_; }
    bool IsMinimised() const { return minimised_; }
    bool IsBackgroundStartup() const { return backgroundStartup_; }
    bool IsStayInBackground() const { return stayInBackground_; }
    bool IsTrayIconShown() const { return trayIconShown_; }
    bool IsPaintGuardSet() const { return paintGuard_; }
    void SetPaintGuard(bool on) override { paintGuard_ = on; }
    bool IsFullScreenLeftByKey() const { return fullScreenLeftByKey_; }
    bool IsFullScreenDone() const { return fullScreenDone_; }

    // The system suspend and resume steps, the hardware key table and the
    // registry actions of focus changes.
    SYSTEM_SUSPEND_STATE* GetSuspendState() { return &suspendState_; }
    void SystemSuspend(uint32_t value) override;
    void SystemResume(uint32_t value) override;
    HARDWARE_KEY_MAP* GetHardwareKeyMap() { return &keyMap_; }
    REGISTRY_ACTIONS* GetRegistryActions() { return &registryActions_; }

    // Held services (null when absent).
    IAPPLICATION* GetApplication() const { return application_; }
    IGUI* GetGui() const { return gui_; }
    IWINMAIN* GetWinMain() const { return winMain_; }
    IGPSTMC_LOGGER* GetMessageLogger() const { return messageLogger_; }

    // The connections made by this object; WM_CLOSE drops them.
    CONNECTION_LIST* GetConnections() { return &connections_; }

private:
    void OnDemoVideoStarted(const EMPTY_EVENT_PAYLOAD*);
    void OnDemoVideoStopped(const EMPTY_EVENT_PAYLOAD*);
    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*);
    void OnFrame();
    void RegisterPhaseSteps();
    void HideSystemWindows();

    // Window-procedure steps.
    void CreateStep(platform::HWND window);
    void DestroyStep();
    void SizeStep(platform::WPARAM kind);
    void SetFocusStep(platform::WPARAM wParam);
    void FocusLostStep(platform::WPARAM wParam);
    platform::LRESULT CloseStep();
    void PaintStep(platform::HWND window);
    platform::LRESULT CopyDataStep(platform::HWND window, platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT DeviceChangeStep(platform::WPARAM wParam, platform::LPARAM lParam);
    // True when the window leaves painting to the default procedure.
    bool LeavesPaintingToDefault();
    platform::LRESULT CallHooksOrDefault(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
    void ReleaseWindowSystemHook();
    void LogWindowEvent(const char* name, platform::WPARAM wParam);
    void LogInput(const platform::MSG& message);

    // Touch.
    void FireTouch(platform::LPARAM position, uint32_t time, uint8_t kind);

    // Double keys.
    uint16_t* KeyState(uint32_t virtualKey);
    bool AnyApplicationButtonPressed();
    void PostKeyPair(platform::HWND target, uint32_t virtualKey);

    // Settings.
    bool saveScreenOnClick_ = false;
    bool initialised_ = false;
    // The window is kept off the desktop until its first frame at Running.
    bool cloaked_ = false;
    bool closing_ = false;
    bool backgroundStartup_ = false;
    bool stayInBackground_ = false;
    bool trayIconShown_ = false;
    int32_t doubleTapMs_ = 0;
    int32_t doubleTapPx_ = 0;
    bool focused_ = false;
    bool minimised_ = true;
    bool pointerDown_ = false;
    bool paintGuard_ = false;
    bool ignoreFocusLoss_ = false;
    bool focusLossDeferred_ = false;
    bool printAllMessages_ = true;
    bool hadFocus_ = false;

    // Double-key handling.
    bool doubleKeyManage_ = false;
    bool fullScreenLeftByKey_ = false;
    bool fullScreenDone_ = false;
    uint16_t keyStates_[10] = {};

    platform::HWND window_ = nullptr;
    // Reports the configured media coming and going, from Startup until the
    // window is destroyed.
    std::unique_ptr<platform::MEDIA_WATCHER> mediaWatcher_;
    platform::HDC cachedDc_ = nullptr;
    platform::HWND cachedDcWindow_ = nullptr;

    IAPPLICATION* application_ = nullptr;
    IGUI* gui_ = nullptr;
    IWINMAIN* winMain_ = nullptr;
    MAIN_THREAD* mainThread_ = nullptr;
    IMAIN_THREAD_REACTOR* reactor_ = nullptr;
    IWINSYSHOOK* windowSystemHook_ = nullptr;
    IGPSTMC_LOGGER* messageLogger_ = nullptr;
    TOUCH_EVENT* touchSignal_ = nullptr;
    WHEEL_EVENT* wheelSignal_ = nullptr;

    HARDWARE_KEY_MAP keyMap_;
    SYSTEM_SUSPEND_STATE suspendState_;
    REGISTRY_ACTIONS registryActions_;

    CALLBACK_HOLDER frameListener_;
    CALLBACK_HOLDER startupLock_;
    std::vector<CALLBACK_HOLDER> timers_;
    CONNECTION_LIST connections_;
};

// The window procedure of the main window class: hands the message to the
// main window object, or to DefWindowProc when there is none.
platform::LRESULT MainWindowProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// The process-wide main window object (null while there is none).
MAINWINDOW_IMP* GetMainWindowObject();
// The start-up hook's and shut-down function's work.
void CreateMainWindowObject();
void DestroyMainWindowObject();

// The main window's handle, set at WM_CREATE; null before.
platform::HWND GetMainWindowHandle();

// Presents the current frame at once (the UI calls it while it loads);
// nothing while a touch is in progress. Answers 0.
int32_t RepaintMainWindow();

// Process-wide touch flags: a button went down and its release is awaited;
// a move was dropped while more mouse input was queued.
bool IsPointerDown();
void SetPointerDown(bool down);
bool IsMovePending();
void SetMovePending(bool pending);
// Whether the system task bar is hidden by the program (initially true).
bool IsTaskBarHidden();
