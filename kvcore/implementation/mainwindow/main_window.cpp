/*
 * Runs the program's main window from creation to the end of the message loop: it makes the
 * window, turns its messages into events and service calls, and draws frames into it. The
 * constructor files a step for each of four start-up phases. The second makes the window, whose
 * WM_CREATE arrives while the creating call is still running and lets go of the lock on Startup.
 * Messages enter through MainWindowProc, which finds the single object by g_object and hands them
 * to HandleMessage. Frames come from the main thread's frame listener, from WM_PAINT or from
 * RepaintMainWindow. Closing only asks the program director; the later WM_DESTROY posts the quit
 * message that ends the loop.
 */
#include "kvcore/implementation/mainwindow/main_window.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/ptr_array.h"
#include "basic/registry_functions.h"
#include "basic/registry_settings.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/implementation/close_main_window.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/application/registry_config_layer.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/implementation/win_main.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/icl_server.h"
#include "kvcore/interface/idebug_window.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igps_factory.h"
#include "kvcore/interface/igpstmc_logger.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/iremovable_device_manager.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/iwinsyshook.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"
#include "platform/command_line_text.h"
#include "platform/messages.h"
#include "platform/notification_icon.h"
#include "platform/window.h"

using namespace platform;

namespace {

// Set by the constructor and cleared by the destructor. While it is null, MainWindowProc falls
// back to the default procedure and the free functions below do without the object.
MAINWINDOW_IMP* g_object = nullptr;

// Published by CreateStep, before CreateWindowEx returns, and cleared by the destructor, not by
// WM_DESTROY.
std::atomic<HWND> g_windowHandle{nullptr};
std::atomic<bool> g_pointerDown{false};
std::atomic<bool> g_movePending{false};
// True means a restore is still owed, not that the bar was really hidden: it starts true, and
// InitTheWindow sets it whether or not hide_win_taskbar is on.
std::atomic<bool> g_taskBarHidden{true};
std::atomic<bool> g_repaintInProgress{false};
// Tells whether repaint_fg_wnd has been read. A repaint can come before the configuration is
// there, and the setting must then be tried again later.
bool g_repaintForegroundRead = false;
bool g_repaintForeground = false;

constexpr const char16_t* TASK_BAR_CLASS = u"HHTaskBar";
constexpr const char16_t* INPUT_PANEL_CLASS = u"SipWndClass";
constexpr const char16_t* GLES_DRIVER = u"GLES_2_0_WIN32";
constexpr uint32_t SETTING_CHANGE_DISPLAY_RESET = 0x3002;

WSTRING Literal(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

// A missing setting counts as no, and the name must match exactly, including case.
bool ConfiguredDriverIsGles() {
    WSTRING driver;
    if (!ReadConfigText(u"rawdisplay", u"driver", &driver)) return false;
    return ToStd(driver) == GLES_DRIVER;
}

// Fires an event that carries no data, so listeners get a null payload. The signal is looked up at
// each firing, not cached.
template <typename EVENT>
void FireWindowEvent() {
    EVENT::Fire(EVENT::GetSignal(GetGlobalEventServer()), nullptr);
}

// Returns null for a kind it doesn't know, and SizeStep then logs nothing.
const char* SizeName(WPARAM kind) {
    switch (kind) {
    case 0: return "Window RESTORED";
    case 1: return "Window MINIMIZED";
    case 2: return "Window MAXIMIZED";
    case 3: return "Window MAXSHOW";
    case 4: return "Window MAXHIDE";
    default: return nullptr;
    }
}

// The exchange lets just one caller do the restore, even if the exit handler and another path both
// ask. The result tells whether this call was that one, also when no task bar window was found.
bool ShowTaskBarAgain() {
    if (!g_taskBarHidden.exchange(false)) return false;
    if (HWND taskBar = FindWindow(TASK_BAR_CLASS, nullptr)) ShowWindow(taskBar, SW_SHOW);
    return true;
}

// Drops the result, to fit the signature that SetTaskBarRestorer takes.
void RestoreTaskBar() { ShowTaskBarAgain(); }

bool MarkMainWindowClosing() {
    if (!g_object) return false;
    g_object->SetClosing();
    return true;
}

// Works from the published handle and not from the object, so it needs no g_object. False means
// there was no window or it couldn't be destroyed.
bool DestroyTheMainWindow() {
    const HWND window = g_windowHandle.load();
    return window && DestroyWindow(window);
}

void CreateHook(void*) { CreateMainWindowObject(); }

// The process's exit handler (RestoreTaskBarAtExit) gives the task bar back
// through this restorer, also when no main window object was ever made.
struct TASK_BAR_RESTORER_INSTALLER {
    TASK_BAR_RESTORER_INSTALLER() { SetTaskBarRestorer(&RestoreTaskBar); }
};
TASK_BAR_RESTORER_INSTALLER g_restorerInstaller;

// The object has to exist before PHASE_PRE_INIT, because its constructor files the step for that
// phase.
HOOK_REGISTRATION g_mainWindowHook(PHASE_FIRST, &CreateHook, &DestroyMainWindowObject, 101);

}  // namespace

// --- Process-wide functions ---

MAINWINDOW_IMP* GetMainWindowObject() { return g_object; }

// A second call keeps the existing object. The constructor has already stored itself in g_object,
// so the assignment only repeats that value.
void CreateMainWindowObject() {
    if (g_object) return;
    g_object = new MAINWINDOW_IMP();
}

void DestroyMainWindowObject() {
    delete g_object;  // the destructor clears g_object
}

HWND GetMainWindowHandle() { return g_windowHandle.load(); }

bool IsPointerDown() { return g_pointerDown.load(); }
void SetPointerDown(bool down) { g_pointerDown.store(down); }
bool IsMovePending() { return g_movePending.load(); }
void SetMovePending(bool pending) { g_movePending.store(pending); }
bool IsTaskBarHidden() { return g_taskBarHidden.load(); }

// Also receives the messages sent while CreateWindowEx is still running, so the object must be
// able to handle them before InitTheWindow has its return value.
LRESULT MainWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (g_object) return g_object->HandleMessage(window, message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

// Draws at once, outside the frame rhythm, for instance during long loading work. It does nothing
// while the pointer is down, and it returns 0 in either case.
int32_t RepaintMainWindow() {
    if (g_pointerDown.load()) return 0;
    g_repaintInProgress.store(true);
    const HWND window = g_windowHandle.load();
    if (g_object) {
        // Passing true skips the ShouldRender test, so the frame is drawn even if the GUI sees no
        // need for one.
        g_object->PresentFrame(true);
    } else if (window) {
        InvalidateRect(window, nullptr, false);
        UpdateWindow(window);
    }
    // Read once, at the first repaint after the configuration lookup exists. Until then the
    // foreground window is left alone.
    if (!g_repaintForegroundRead && GetConfigTextLookup()) {
        g_repaintForeground = ReadConfigBool(u"loading", u"repaint_fg_wnd", false);
        g_repaintForegroundRead = true;
    }
    if (g_repaintForeground) {
        const HWND foreground = GetForegroundWindow();
        // The main window was dealt with above, so only a foreground window other than it is
        // repainted here.
        if (foreground && foreground != window) {
            InvalidateRect(foreground, nullptr, false);
            UpdateWindow(foreground);
        }
    }
    g_repaintInProgress.store(false);
    return 0;
}

// --- Construction ---

MAINWINDOW_IMP::MAINWINDOW_IMP() {
    // Stored before anything else, so that code called from the rest of the constructor already
    // finds the object through GetMainWindowObject.
    g_object = this;
    // Each of these references may come back null, and the rest of the class tests them before
    // use. They are held until the destructor gives them back.
    application_ = static_cast<IAPPLICATION*>(AcquireServiceRef(IAPPLICATION::NAME()));
    gui_ = static_cast<IGUI*>(AcquireServiceRef(IGUI::NAME()));
    winMain_ = static_cast<IWINMAIN*>(AcquireServiceRef(IWINMAIN::NAME()));
    if (THREAD_SERVER* server = GetThreadServer()) mainThread_ = static_cast<MAIN_THREAD*>(server->GetMainThread());
    if (gui_) gui_->UpdateCursor();
    MAIN_LOOP_SUSPEND_FLAG.store(0);

    IEVENT_SERVER* events = GetGlobalEventServer();
    keyMap_.ConnectListeners(events, &connections_);
    CALLBACK_HOLDER holder;
    DEMO_VIDEO_STARTED_EVENT::Connect(events, &holder, NewCallback(this, &MAINWINDOW_IMP::OnDemoVideoStarted),
                                      &connections_, 100);
    DEMO_VIDEO_STOPPED_EVENT::Connect(events, &holder, NewCallback(this, &MAINWINDOW_IMP::OnDemoVideoStopped),
                                      &connections_, 100);
    SHUTDOWN_INITIATED::Connect(events, &holder, NewCallback(this, &MAINWINDOW_IMP::OnShutdownInitiated),
                                &connections_, 100);

    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    // Holds back PHASE_STARTUP until the window exists, since StartupStep hands window_ to the
    // media watcher and the mouse sink. CreateStep lets go of the lock, or OnShutdownInitiated if
    // no window was made.
    if (director.Acquire()) director->LockPhase(&startupLock_, PHASE_STARTUP);
    RegisterPhaseSteps();
    // From here on other code can destroy the window or mark it as closing without knowing this
    // class. The destructor takes these hooks back.
    SetMainWindowCloser(&DestroyTheMainWindow);
    SetMainWindowClosingMarker(&MarkMainWindowClosing);
    SetMainWindowPort(this);
}

MAINWINDOW_IMP::~MAINWINDOW_IMP() {
    // The watcher was made with this window's handle, so it goes before the window does.
    mediaWatcher_.reset();
    // Destroying the window sends WM_DESTROY straight away. DestroyStep then runs on this object,
    // which is why g_object, the services and the reactor must still be in place here.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    SetMainWindowCloser(nullptr);
    SetMainWindowClosingMarker(nullptr);
    // Cleared only if it still points here, so that a port set by someone else in the meantime
    // survives.
    if (GetMainWindowPort() == this) SetMainWindowPort(nullptr);
    // The pump calls the sink directly, so the reactor must forget this object before it is gone.
    if (reactor_) reactor_->SetMouseSink(nullptr);
    // Does nothing if CloseStep or DestroyStep has already released the hook.
    ReleaseWindowSystemHook();
    frameListener_.Reset(0);
    for (CALLBACK_HOLDER& timer : timers_) timer.Reset(0);
    timers_.clear();
    connections_.Clear(0);
    startupLock_.Reset(0);
    if (messageLogger_) ReleaseServiceRef(IGPSTMC_LOGGER::NAME(), messageLogger_);
    // Released against the window it was taken from, which need not be the present window_.
    if (cachedDc_) ReleaseDC(cachedDcWindow_, cachedDc_);
    if (application_) {
        // Comes after DestroyWindow, because a class can't be unregistered while a window of it
        // exists, and before application_ is released, because that supplies the name.
        UnregisterClass(std::u16string(application_->GetWindowClassName().GetText(),
                                       application_->GetWindowClassName().GetLength()).c_str());
        ReleaseServiceRef(IAPPLICATION::NAME(), application_);
    }
    if (gui_) ReleaseServiceRef(IGUI::NAME(), gui_);
    if (winMain_) ReleaseServiceRef(IWINMAIN::NAME(), winMain_);
    if (g_windowHandle.load() == window_) g_windowHandle.store(nullptr);
    if (g_object == this) g_object = nullptr;
}

// Files the four start-up steps with the program director. Without a director nothing is filed,
// and the object then makes no window by itself.
void MAINWINDOW_IMP::RegisterPhaseSteps() {
    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    if (!director.Acquire()) return;
    CALLBACK_HOLDER holder;
    const PHASE_CALLBACK_SPEC preInit{PHASE_PRE_INIT, nullptr, PHASE_AUTO_RELEASE, 101};
    director->RegisterPhaseCallback(&holder, NewCallback(this, &MAINWINDOW_IMP::PreInitStep), &preInit);
    const PHASE_CALLBACK_SPEC configReady{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&holder, NewCallback(this, &MAINWINDOW_IMP::WindowStep), &configReady);
    const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&holder, NewCallback(this, &MAINWINDOW_IMP::StartupStep), &startup);
    const PHASE_CALLBACK_SPEC running{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&holder, NewCallback(this, &MAINWINDOW_IMP::RunningStep), &running);
}

// A close before ConfigReady skips the window step, so WM_CREATE never
// comes to let go of Startup: the lock goes now, or the close would wait
// for it for ever.
void MAINWINDOW_IMP::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*) {
    if (!window_) startupLock_.Reset(0);
}

// The guard makes PresentFrame and PaintStep skip drawing, so the GUI doesn't paint over the
// running video.
void MAINWINDOW_IMP::OnDemoVideoStarted(const EMPTY_EVENT_PAYLOAD*) { paintGuard_ = true; }
void MAINWINDOW_IMP::OnDemoVideoStopped(const EMPTY_EVENT_PAYLOAD*) { paintGuard_ = false; }

// --- Phase steps ---

void MAINWINDOW_IMP::PreInitStep() {
    SERVICE_REF<IRESTART_MODE_HANDLER> restartMode;
    restartMode.Acquire();
    if (mainThread_) {
        // From now on OnFrame is called by the main thread, though no frame is drawn until there
        // is a GUI that wants one.
        frameListener_ = mainThread_->AddFrameListener(NewCallback(this, &MAINWINDOW_IMP::OnFrame), 1, 0, nullptr);
        reactor_ = mainThread_->GetReactorService();
    }
    // The restart mode has three sources, in falling order: a mode already pending, the
    // restart-mode file, and the registry value. A later source is looked at only when the earlier
    // ones gave nothing.
    if (restartMode && restartMode->GetPendingRestartMode() == 0) {
        int32_t mode = 0;
        if (ReadRestartModeFile(&mode)) {
            LOG(main, 3, "MAINWINDOW_IMP::PreInitStep restart mode %d taken from the restart-mode file", mode);
            restartMode->SetPendingRestartMode(mode);
        } else {
            REGISTRY_SETTINGS product(Literal(u"SOFTWARE"), Literal(u"oVU8"));
            const WSTRING name = Literal(u"restart_mode");
            if (product.GetInt(name, mode)) {
                restartMode->SetPendingRestartMode(mode);
                // The value counts for one start only: with 2 stored, 2 becomes the pending mode
                // and 0 is written back, so the next start doesn't take it again. Writing needs
                // the read-only state lifted first.
                product.SetReadOnly(false);
                product.SetInt(name, 0);
            }
        }
    }
    // The process's own arguments join the same list that CopyDataStep fills, so whoever reads the
    // list sees both kinds alike.
    const std::string arguments = GetProcessArguments();
    if (!arguments.empty()) {
        if (PTRARRAY* lines = GetReceivedCommandLines()) {
            const WSTRING text = Utf8ToWString(arguments.data(), static_cast<int32_t>(arguments.size()));
            // Builds a zero-terminated copy from the text and its length, as COMMAND_LINE is given
            // a bare pointer.
            const std::u16string copy(text.GetText(), text.GetLength());
            lines->Append(new COMMAND_LINE(copy.c_str(), COMMAND_LINE::DEFAULT_PREFIXES));
        }
    }
    SERVICE_REF<ISYSCONFIG> config;
    // Added in this phase so that the registry layer is in place when WindowStep and StartupStep
    // read their settings.
    if (config.Acquire()) AddRegistryConfigLayer(config.Get());
}

void MAINWINDOW_IMP::WindowStep() {
    // Runs first, so focus messages sent while the window is being made are handled before
    // ignore_pause has been read. The deferral flag is then reset to start clean.
    InitTheWindow();
    ignoreFocusLoss_ = ReadConfigBool(u"debug", u"ignore_pause", false);
    focusLossDeferred_ = false;
    keyMap_.LoadHardwareKeyMap();
}

void MAINWINDOW_IMP::StartupStep() {
    printAllMessages_ = ReadConfigBool(u"debug", u"print_all_window_messages", false);
    doubleTapMs_ = ReadConfigInt(u"interface", u"min_doubletap_ms", 0);
    doubleTapPx_ = ReadConfigInt(u"interface", u"min_doubletap_px", 0);
    doubleKeyManage_ = ReadConfigBool(u"interface", u"doublekey_manage", false);

    char16_t port[16];
    // A missing or empty port name skips the whole block. The second log line appears only if the
    // GPS factory accepted the port.
    if (RegReadString(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\GPS Intermediate Driver\\Multiplexer",
                      u"DriverInterface", port, 16) &&
        port[0] != 0) {
        LOG(main, 1, "VIRTUAL SERIAL PORT AutoConfiguration  port : %S", port);
        SERVICE_REF<IGPS_FACTORY> factory;
        if (factory.Acquire() && factory->AddGpsPort(WSTRING::ConstructCopy(port))) {
            LOG(main, 3, "GPS Intermediate driver port found: %S", port);
        }
    }

    // If the step runs again, the old logger reference is given back before a new one is fetched,
    // so none is lost.
    if (messageLogger_) {
        ReleaseServiceRef(IGPSTMC_LOGGER::NAME(), messageLogger_);
        messageLogger_ = nullptr;
    }
    if (ReadConfigBool(u"debug", u"gps_tmc_log", false)) {
        if (REPOSITORY* repository = GetRepository()) {
            messageLogger_ =
                static_cast<IGPSTMC_LOGGER*>(repository->GetServiceByNames("IGPSTMC_LOGGER::NAME()", "RDS_GPS_LOGGER"));
        }
    }

    // Made only if the device has a storage medium and no watcher exists yet. A watcher that fails
    // to start is logged and kept, so it isn't tried again.
    if (platform::GetMediumCount() > 0 && !mediaWatcher_) {
        mediaWatcher_.reset(new platform::MEDIA_WATCHER(window_));
        if (!mediaWatcher_->Start()) LOG(main, 1, "The storage cards cannot be watched");
    }

    // The window and both signals are set before the reactor learns of the sink: from SetMouseSink
    // on, the pump may deliver mouse messages straight to this object.
    MOUSE_SINK::SetWindow(window_);
    IEVENT_SERVER* events = GetGlobalEventServer();
    touchSignal_ = TOUCH_EVENT::GetSignal(events);
    wheelSignal_ = WHEEL_EVENT::GetSignal(events);
    if (reactor_) reactor_->SetMouseSink(this);
}

void MAINWINDOW_IMP::RunningStep() {
    // Allows the next successful Render in PresentFrame to uncloak the window, and lifts the
    // limits that a background start puts on focus and full screen.
    initialised_ = true;
    // Without a GUI no frame will come.
    if (!gui_) Uncloak();
}

void MAINWINDOW_IMP::Uncloak() {
    // Works once. If cloaking failed in InitTheWindow, cloaked_ is false and there is nothing to
    // undo.
    if (!cloaked_) return;
    cloaked_ = false;
    SetWindowCloaked(window_, false);
}

void MAINWINDOW_IMP::SystemSuspend(uint32_t value) {
    // Tested before the state changes, so that a further suspend while already suspended isn't
    // logged, though its value is still passed on.
    if (!suspendState_.IsSuspended()) LogWindowEvent("SUSPEND", value);
    suspendState_.Suspend(value);
}

void MAINWINDOW_IMP::SystemResume(uint32_t value) {
    if (suspendState_.IsSuspended()) LogWindowEvent("RESUME", value);
    suspendState_.Resume(value);
}

// --- The window ---

void MAINWINDOW_IMP::InitTheWindow() {
    // These flags are read before the window is created, because SetFocusStep and other message
    // handlers consult backgroundStartup_ as soon as messages arrive.
    saveScreenOnClick_ = ReadConfigBool(u"debug", u"save_screen_debugclick", false);
    backgroundStartup_ = ReadConfigBool(u"loading", u"background_startup", false);
    // Has an effect only together with background_startup.
    stayInBackground_ = backgroundStartup_ && ReadConfigBool(u"loading", u"stay_in_background", false);

    WSTRING title;
    WSTRING className = WSTRING::ConstructLiteral(WIN_APP_MAIN::WINDOW_CLASS);
    if (application_) {
        title = application_->GetName();
        className = application_->GetWindowClassName();
    }
    // Local copies, since the class record and CreateWindowEx take bare pointers that must stay
    // valid until both calls are done.
    const std::u16string titleText(title.GetText(), title.GetLength());
    const std::u16string classText(className.GetText(), className.GetLength());

    WNDCLASS windowClass;
    windowClass.wndProc = &MainWindowProc;
    windowClass.className = classText.c_str();
    // The GLES driver gets a solid window background. Each channel is cut to 8 bits and packed
    // with red lowest: the defaults 8, 0, 8 give 0x080008.
    if (ConfiguredDriverIsGles()) {
        const uint32_t r = ReadConfigInt(u"rawdisplay", u"egl_overlay_r", 8) & 0xFF;
        const uint32_t g = ReadConfigInt(u"rawdisplay", u"egl_overlay_g", 0) & 0xFF;
        const uint32_t b = ReadConfigInt(u"rawdisplay", u"egl_overlay_b", 8) & 0xFF;
        windowClass.solidBackground = true;
        windowClass.background = r | (g << 8) | (b << 16);
    }
    // A failed registration is only logged. Whether the window can still be made is decided by
    // CreateWindowEx below.
    if (!RegisterClass(&windowClass)) LOG(main, 2, "MAINWINDOW_IMP::InitTheWindow() the window class was not registered");

    uint32_t style = gui_ ? gui_->GetWindowStyle() : (WS_POPUP | WS_VISIBLE);
    // A background start also creates the window as visible, and hides it explicitly further down.
    if (backgroundStartup_) style |= WS_VISIBLE;
    if (application_) application_->PrepareMainWindow(title);
    // The first size is at most 320 by 240 and never larger than the screen: a screen of 800 by
    // 480 gives 320 by 240, one of 240 by 320 gives 240 by 240.
    const int32_t width = std::min<int32_t>(GetSystemMetrics(SM_CXSCREEN), 320);
    const int32_t height = std::min<int32_t>(GetSystemMetrics(SM_CYSCREEN), 240);
    // WM_CREATE is handled inside this call, so when it returns CreateStep has already run,
    // published the handle and released the Startup lock.
    const HWND window =
        CreateWindowEx(0, classText.c_str(), titleText.c_str(), style, 0, 0, width, height, nullptr, nullptr);
    // Leaves before the system windows are hidden, so a failed start doesn't take the task bar
    // away.
    if (!window) {
        LOG(main, 1, "MAINWINDOW_IMP::InitTheWindow() the main window was not created");
        return;
    }
    window_ = window;
    // Off the desktop until the program's screen is drawn into it.
    cloaked_ = SetWindowCloaked(window, true);
    if (backgroundStartup_) {
        ShowWindow(window, SW_HIDE);
    } else {
        LOG(main, 3, "MAINWINDOW_IMP::InitTheWindow() mBackgroundStartup=0");
        BringWindowToTop(window);
        SetFocus(window);
        SetForegroundWindow(window);
        if (gui_) gui_->SetFullScreen(true);
        UpdateWindow(window);
    }
    g_taskBarHidden.store(true);
    if (ReadConfigBool(u"debug", u"hide_win_taskbar", true)) HideSystemWindows();
}

void MAINWINDOW_IMP::HideSystemWindows() {
    // A window that isn't there is skipped, so either one may be missing.
    for (const char16_t* className : {TASK_BAR_CLASS, INPUT_PANEL_CLASS}) {
        if (HWND found = FindWindow(className, nullptr)) ShowWindow(found, SW_HIDE);
    }
}

void MAINWINDOW_IMP::OnFrame() { PresentFrame(false); }

// Draws one frame into the window's device context. True means that Render was called, not that it
// drew something. Calls from a repaint skip the ShouldRender test, but not the paint guard.
bool MAINWINDOW_IMP::PresentFrame(bool fromRepaint) {
    if (paintGuard_ || !gui_) return false;
    if (!fromRepaint && !gui_->ShouldRender()) return false;
    // The cached context is reused only while it belongs to the present window. The WindowFromDC
    // test also catches a context whose window has since been destroyed.
    if (!cachedDc_ || cachedDcWindow_ != window_ || WindowFromDC(cachedDc_) != window_) {
        // The new context is fetched before the old one is released, so on failure the cached pair
        // stays consistent.
        const HDC dc = GetDC(window_);
        if (!dc) return false;
        if (cachedDc_) ReleaseDC(cachedDcWindow_, cachedDc_);
        cachedDc_ = dc;
        cachedDcWindow_ = window_;
    }
    // The first frame once the program runs shows its screen: the window
    // reaches the desktop with it.
    if (gui_->Render(cachedDc_, fromRepaint) != 0 && initialised_) Uncloak();
    return true;
}

void MAINWINDOW_IMP::SetTrayIcon(bool on) {
    if (on == trayIconShown_) return;
    // Set before the attempt, so a device without a notification area logs the failure once and
    // isn't asked again by further calls with true.
    trayIconShown_ = on;
    if (on) {
        if (!AddNotificationIcon(window_, TRAY_ICON_ID, MSG_TRAY_CALLBACK)) {
            LOG(main, 4, "MAINWINDOW_IMP tray icon: no notification area");
        }
    } else {
        RemoveNotificationIcon(window_, TRAY_ICON_ID);
    }
}

// Takes focus and full screen back at the timer's beat. A background start holds this off until
// the program runs, and stay_in_background holds it off altogether.
void MAINWINDOW_IMP::OnFocusTimer(const TIMER_PAYLOAD*) {
    if (backgroundStartup_ && (!initialised_ || stayInBackground_)) return;
    if (gui_) gui_->SetFullScreen(true);
    if (window_) SetFocus(window_);
}

// --- The window procedure ---

LRESULT MAINWINDOW_IMP::HandleMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (printAllMessages_) {
        LOG(main, 3, "MainWindowProc(): Msg=%u, wParam=%ld, lParam=%ld", message, static_cast<long>(wParam),
            static_cast<long>(lParam));
    }
    // Taken from every message, so the handlers can use window_ even while CreateWindowEx hasn't
    // returned yet.
    window_ = window;
    // The window procedure gets no time or position, so the record carries the present tick count
    // and a zero point.
    const MSG record{window, message, wParam, lParam, MessageTickCount(), {0, 0}};
    switch (message) {
    case WM_CREATE:
        CreateStep(window);
        return 0;
    case WM_DESTROY:
        DestroyStep();
        return 0;
    case WM_SIZE:
        SizeStep(wParam);
        return 0;
    case WM_SETFOCUS:
        // With ignore_pause on, the loss of focus was never passed on, so the matching gain is
        // skipped too. Otherwise the program would be told of a gain without a loss before it.
        if (!focusLossDeferred_) SetFocusStep(wParam);
        return 0;
    case WM_KILLFOCUS:
        if (ignoreFocusLoss_) {
            focusLossDeferred_ = true;
        } else {
            focusLossDeferred_ = false;
            FocusLostStep(wParam);
        }
        return 0;
    case WM_PAINT:
        // If the surface paints for itself, the default procedure has to validate the window.
        // Drawing here as well would interfere with it.
        if (LeavesPaintingToDefault()) return DefWindowProc(window, message, wParam, lParam);
        PaintStep(window);
        return 0;
    case WM_CLOSE:
    case MSG_CLOSE:
        return CloseStep();
    case WM_ERASEBKGND:
        if (LeavesPaintingToDefault()) return DefWindowProc(window, message, wParam, lParam);
        // Nothing is erased here. The whole screen is marked for redrawing instead, and 1 tells
        // the system that the background is done.
        if (gui_) gui_->InvalidateAll();
        if (application_) application_->RequestRedraw();
        return 1;
    case WM_SETTINGCHANGE:
        if (IsApplicationMinimized()) {
            LOG(main, 2, "wm_settingchange skipped because minimized");
        } else if (wParam == SETTING_CHANGE_DISPLAY_RESET && application_) {
            application_->OnSettingChange(message, wParam, lParam);
        }
        return 1;
    case WM_SETCURSOR:
        if (windowSystemHook_) windowSystemHook_->OnActivate(record);
        // Goes to full screen at the first cursor message only. Later ones find fullScreenDone_
        // set, which activation sets as well.
        if (!fullScreenDone_) {
            if (gui_) gui_->SetFullScreen(true);
            fullScreenDone_ = true;
        }
        fullScreenLeftByKey_ = false;
        if (gui_) gui_->UpdateCursor();
        return 0;
    case WM_COPYDATA: {
        // A record that CopyDataStep takes ends here. Any other is offered to the hooks, and the
        // answer stays 0 if none of them sets it.
        const LRESULT result = CopyDataStep(window, wParam, lParam);
        if (result != 0) return result;
        LRESULT hooked = 0;
        if (winMain_) winMain_->CallHooks(WINMAIN_MESSAGE{message, wParam, lParam}, &hooked);
        return hooked;
    }
    case WM_NOTIFY:
        return 0;
    case WM_NCACTIVATE:
        // Only activation does any work. Deactivation is also answered with 1, which lets the
        // system carry on with the change.
        if (wParam != 0) {
            if (windowSystemHook_) windowSystemHook_->OnActivate(record);
            if (gui_) gui_->SetFullScreen(true);
            fullScreenDone_ = true;
            SetFocus(window);
            fullScreenLeftByKey_ = false;
        }
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The input-method key (VK_PROCESSKEY) never arrives here: this
        // system has no input-method context.
        if (!FilterKeyMessage(record)) return 0;
        return message == WM_KEYDOWN ? Do_WM_KEYDOWN(record) : Do_WM_KEYUP(record);
    case WM_CHAR:
        return Do_WM_CHAR(record);
    // The mouse messages need no work here: the reactor's pump passes those of the main window
    // straight to the mouse sink, which is this object.
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 0;
    case WM_LBUTTONDBLCLK:
        LogInput(record);
        return 0;
    case WM_DEVICECHANGE:
        return DeviceChangeStep(wParam, lParam);
    case WM_IME_SETCONTEXT:
        Do_WM_IME_SETCONTEXT(record);
        return 0;
    // The system is short of memory, so the cache is asked to give some back.
    case WM_HIBERNATE: {
        SERVICE_REF<ICACHE> cache;
        if (cache.Acquire()) cache->Purge(ICACHE::PURGE_4_MIB, 0);
        return 0;
    }
    case MSG_CLOSE_REQUEST: {
        SERVICE_REF<IPROGRAM_DIRECTOR> director;
        // The values 1, 2 and 4 lead to one kind of close request and 3 to another. Any other
        // value is answered with 1 and changes nothing.
        if (wParam == 1 || wParam == 2 || wParam == 4) {
            if (director.Acquire()) director->RequestClose(1, 1);
        } else if (wParam == 3) {
            if (director.Acquire()) director->RequestClose(0, 1);
        }
        return 1;
    }
    case MSG_TRAY_CALLBACK:
        // Only a left press on this program's own icon brings the window back. Other tray messages
        // are just acknowledged.
        if (wParam == TRAY_ICON_ID && lParam == static_cast<LPARAM>(WM_LBUTTONDOWN)) {
            ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            UpdateWindow(window);
        }
        return 1;
    default:
        return CallHooksOrDefault(window, message, wParam, lParam);
    }
}

// The first say goes to the registered hooks. If one claims the message, its result is returned
// and the default procedure never sees it.
LRESULT MAINWINDOW_IMP::CallHooksOrDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (winMain_ && winMain_->CallHooks(WINMAIN_MESSAGE{message, wParam, lParam}, &result)) return result;
    return DefWindowProc(window, message, wParam, lParam);
}

// The surface's own answer wins. The configured driver decides only when there is no GUI or it
// can't tell, as before a surface exists.
bool MAINWINDOW_IMP::LeavesPaintingToDefault() {
    bool paints = false;
    if (gui_ && gui_->SurfacePaintsItself(&paints)) return paints;
    return ConfiguredDriverIsGles();
}

// Silent until StartupStep has fetched a logger, which it does only with gps_tmc_log on.
void MAINWINDOW_IMP::LogWindowEvent(const char* name, WPARAM wParam) {
    if (messageLogger_) messageLogger_->LogWindowEvent(name, wParam);
}

void MAINWINDOW_IMP::LogInput(const MSG& message) {
    if (messageLogger_) messageLogger_->LogInput(message.message, message.wParam, message.lParam);
}

void MAINWINDOW_IMP::ReleaseWindowSystemHook() {
    // Called on close, on destroy and from the destructor. Clearing the pointer makes sure OnClose
    // and the release happen once for each acquired hook.
    if (!windowSystemHook_) return;
    windowSystemHook_->OnClose();
    ReleaseServiceRef(IWINSYSHOOK::NAME(), windowSystemHook_);
    windowSystemHook_ = nullptr;
}

void MAINWINDOW_IMP::CreateStep(HWND window) {
    window_ = window;
    SetApplicationFocusFlags(true);
    SetTrayIcon(true);
    g_windowHandle.store(window);
    if (mainThread_) {
        // The timer must also fire while the program is minimised or unfocused, because its job is
        // to get the focus back.
        TIMER_SPEC spec{FOCUS_TIMER_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        timers_.push_back(mainThread_->AddTimer(NewCallback(this, &MAINWINDOW_IMP::OnFocusTimer), &spec, 0, nullptr));
    }
    if (gui_) gui_->SetWindow(window);
    SERVICE_REF<IDEBUG_WINDOW> debugWindow;
    if (debugWindow.Acquire()) debugWindow->Create(window);
    // Asks first whether the service exists, as it is optional. The null test keeps a further
    // WM_CREATE from taking a second reference.
    if (!windowSystemHook_ && IsServiceImplemented(IWINSYSHOOK::NAME())) {
        windowSystemHook_ = static_cast<IWINSYSHOOK*>(AcquireServiceRef(IWINSYSHOOK::NAME()));
        if (windowSystemHook_) windowSystemHook_->OnCreate(window);
    }
    // Comes last, so Startup can't begin before the GUI, the debug window and the hook have been
    // told of the window.
    startupLock_.Reset(0);
}

void MAINWINDOW_IMP::DestroyStep() {
    LogWindowEvent("WM_DESTROY", 0);
    mediaWatcher_.reset();
    SERVICE_REF<IDEBUG_WINDOW> debugWindow;
    if (debugWindow.Acquire()) debugWindow->DestroyWindow();
    SetTrayIcon(false);
    LOG(main, 3, "wmdestroy received");
    // CloseStep may have fired this event already. The flag keeps it to one loss for each gain.
    if (focused_) {
        focused_ = false;
        FireWindowEvent<APPLICATION_LOST_FOCUS_EVENT>();
    }
    ReleaseWindowSystemHook();
    // The quit message is posted before the reactor is told to drain, because the drain runs until
    // it finds WM_QUIT.
    PostQuitMessage(0);
    if (reactor_) reactor_->SetQuitting(true);
}

void MAINWINDOW_IMP::SizeStep(WPARAM kind) {
    if (const char* name = SizeName(kind)) LOG(main, 3, "%s", name);
    if (kind == SIZE_MINIMIZED) {
        minimised_ = true;
        SetApplicationMinimized(true);
        FireWindowEvent<APPLICATION_MINIMIZED_EVENT>();
        if (IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface()) surface->Suspend();
    } else if (minimised_) {
        minimised_ = false;
        SetApplicationMinimized(false);
        if (IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface()) surface->Resume();
        FireWindowEvent<APPLICATION_RESTORED_EVENT>();
    }
}

void MAINWINDOW_IMP::SetFocusStep(WPARAM wParam) {
    LogWindowEvent("WM_SETFOCUS", wParam);
    // A true result means a restart is under way. The guard then stops drawing, and hadFocus_
    // stays as it was, which FocusLostStep checks later.
    if (gui_ && gui_->OnReceiveFocus()) {
        paintGuard_ = true;
        LOG(main, 3, "set focus skipped because restarting");
        return;
    }
    LOG(main, 3, "set focus start (focused: %d)", focused_ ? 1 : 0);
    // The present registry values must be saved before the init actions change them, since
    // FocusLostStep puts these saved values back.
    registryActions_.SaveRegistryResetValues();
    registryActions_.ApplyRegistryInitActions();
    hadFocus_ = true;
    if (gui_) gui_->OnAppActivated();
    SetApplicationFocusFlags(true);
    if (!focused_) {
        focused_ = true;
        FireWindowEvent<APPLICATION_FOCUSED_EVENT>();
    }
    // On by default: input left over from the time without focus shouldn't act on the screen the
    // user now sees.
    if (ReadConfigBool(u"interface", u"clear_pending_user_input_on_setfocus", true) && mainThread_) {
        mainThread_->ResetInputWatch();
    }
    if (windowSystemHook_) windowSystemHook_->OnFocus();
    if (application_) application_->OnFocusGained();
    // A background start that isn't finished yet must not go to full screen just because it
    // received the focus.
    if (initialised_ || !backgroundStartup_) {
        SetApplicationMinimized(false);
        if (gui_) gui_->SetFullScreen(true);
    }
    if (application_) application_->RequestRedraw();
    LOG(main, 3, "set focus done");
}

void MAINWINDOW_IMP::FocusLostStep(WPARAM wParam) {
    // During a restart the gain may have been skipped by SetFocusStep. The loss that follows is
    // skipped as well, so nothing is undone that was never done.
    if (!hadFocus_ && IsRestartRequested()) {
        LOG(main, 3, "focus lost message skipped because restarting");
        return;
    }
    LogWindowEvent("WM_KILLFOCUS", wParam);
    LOG(main, 3, "focus lost start");
    registryActions_.ReadRegistryExitActions();
    registryActions_.RestoreRegistryResetValues();
    hadFocus_ = false;
    if (windowSystemHook_) windowSystemHook_->OnFocusLost();
    if (gui_) {
        gui_->SetFullScreen(false);
        gui_->OnLoseFocus();
        // In WM_KILLFOCUS a nonzero wParam names the window that gets the focus. The test needs
        // the application's focus flags as they were, so it has to come before they are cleared
        // below.
        if (minimised_ || (wParam != 0 && IsApplicationFocused())) gui_->OnAppActivated();
    }
    SetApplicationFocusFlags(false);
    if (focused_) {
        focused_ = false;
        FireWindowEvent<APPLICATION_LOST_FOCUS_EVENT>();
    }
    if (application_) application_->OnFocusLost();
    LOG(main, 3, "focus lost done (pause done)");
}

// Asks for an orderly close and does not destroy the window. That happens later through
// DestroyTheMainWindow or the destructor. A repeated close is answered with 1 and does nothing
// more.
LRESULT MAINWINDOW_IMP::CloseStep() {
    LogWindowEvent("WM_CLOSE", 0);
    if (closing_) return 1;
    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    if (director.Acquire()) director->RequestClose(0, 1);
    LOG(main, 3, "wmclose received");
    closing_ = true;
    // Without this the focus timer would go on pulling the window to the front during shut-down.
    for (CALLBACK_HOLDER& timer : timers_) timer.Reset(0);
    timers_.clear();
    connections_.Clear(0);
    ReleaseWindowSystemHook();
    if (focused_) {
        focused_ = false;
        FireWindowEvent<APPLICATION_LOST_FOCUS_EVENT>();
    }
    if (!initialised_) LOG(main, 1, "PANIC: wmclose during init: reseting device");
    return 0;
}

void MAINWINDOW_IMP::PaintStep(HWND window) {
    // BeginPaint and EndPaint stay paired on every path, also when nothing is drawn.
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    // While the guard is set the window is only validated, so that the
    // paint request does not come back at once.
    if (dc && !paintGuard_ && gui_) gui_->Render(dc, false);
    EndPaint(window, &paint);
}

LRESULT MAINWINDOW_IMP::CopyDataStep(HWND window, WPARAM, LPARAM lParam) {
    // The sender's buffer is valid only while the message is handled, so the text is copied before
    // it is queued.
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data && data->dwData == COPYDATA_COMMAND_LINE) {
        // The text ends at its zero or at the byte count, whichever comes
        // first: a record without a terminator is never read beyond it.
        std::u16string text;
        const char16_t* chars = static_cast<const char16_t*>(data->lpData);
        // Counts whole characters only: 7 bytes give 3 characters and the odd byte is dropped. A
        // null pointer gives an empty command line.
        const uint32_t count = chars ? data->cbData / sizeof(char16_t) : 0;
        for (uint32_t i = 0; i < count && chars[i] != 0; ++i) text.push_back(chars[i]);
        if (PTRARRAY* lines = GetReceivedCommandLines()) {
            lines->Append(new COMMAND_LINE(text.c_str(), COMMAND_LINE::DEFAULT_PREFIXES));
        }
        return 1;
    }
    SERVICE_REF<ICL_SERVER> server;
    // Records of any other kind go to the optional ICL_SERVER service. Without it, 0 lets
    // HandleMessage try the hooks.
    if (!IsServiceImplemented(ICL_SERVER::NAME()) || !server.Acquire()) return 0;
    const MSG record{window, WM_COPYDATA, 0, lParam, MessageTickCount(), {0, 0}};
    return server->HandleCopyData(record) ? 1 : 0;
}

LRESULT MAINWINDOW_IMP::DeviceChangeStep(WPARAM wParam, LPARAM lParam) {
    // Once a close or restart has begun, a card that comes or goes no longer matters and could
    // only start new work.
    if (closing_ || IsRestartRequested()) {
        LOG(main, 3, "device change skipped (shutting down)");
        return 0;
    }
    const uint32_t start = MessageTickCount();
    SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> devices;
    devices.Acquire();
    // Arrival and removal end here with 1 if the manager takes them, so the time below is logged
    // only for changes that nobody took.
    if (wParam == DEVICE_ARRIVAL && devices && devices->OnDeviceArrived(lParam)) return 1;
    if (wParam == DEVICE_REMOVE_COMPLETE && devices && devices->OnDeviceRemoved(lParam)) return 1;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // gives 32 ms.
    LOG(main, 3, "device change handled in: %d ms", static_cast<int32_t>(MessageTickCount() - start));
    return 0;
}

LRESULT MAINWINDOW_IMP::Do_WM_IME_SETCONTEXT(const MSG& message) {
    // Reacts only when the context is being activated with all its parts shown. HandleMessage
    // answers 0 in any case and ignores this result.
    if (message.lParam != IME_SETCONTEXT_ALL || message.wParam != 1) return 0;
    // A background start must not come to the front before the program runs.
    if (!initialised_ && backgroundStartup_) return 0;
    LOG(main, 3, "MAINWINDOW_IMP::Do_WM_IME_SETCONTEXT bAppInited=%d, mBackgroundStartup=%d", initialised_ ? 1 : 0,
        backgroundStartup_ ? 1 : 0);
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
    if (gui_) gui_->SetFullScreen(true);
    SetFocus(window_);
    // SetFocus sends WM_SETFOCUS before it returns, so the focus flags may already be up to date
    // here and the frame can be drawn without waiting for the next one.
    if (IsApplicationFocused()) PresentFrame(false);
    return 0;
}
