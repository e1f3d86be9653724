// The skin's control of the navigation program (another program, reached
// through its published window and its process) and of its own window.
#include <algorithm>
#include <string>

#include "app/skin/generic_mergebox_skin.h"
#include "basic/debug_logger.h"
#include "basic/handle_owner.h"
#include "basic/process_launcher.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"
#include "platform/device_root.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/published_windows.h"
#include "platform/wait.h"
#include "platform/window.h"

namespace {

// The exit code reported for a navigation program that had to be killed.
constexpr uint32_t KILLED_EXIT_CODE = 1;

platform::HWND MainWindow() {
    SERVICE_REF<IWINMAIN> winMain;
    return winMain.AcquireExisting() ? winMain->GetMainWindowHandle() : nullptr;
}

// Restore, bring to top, foreground, focus and update, in this order.
void BringBack(platform::HWND window) {
    platform::ShowWindow(window, platform::SW_RESTORE);
    platform::BringWindowToTop(window);
    platform::SetForegroundWindow(window);
    platform::SetFocus(window);
    platform::UpdateWindow(window);
}

// The executable of the process as a device path; empty when it cannot be
// read or lies outside the device root.
WSTRING ExecutableOf(platform::HANDLE process) {
    const std::string host = platform::GetProcessExecutable(process);
    if (host.empty()) return WSTRING();
    const std::string system = platform::SystemPathBelowRoot(host);
    return PathNormalizedCopy(Utf8ToWString(system.data(), int32_t(system.size())));
}

bool Ended(platform::HANDLE process, uint32_t timeoutMs) {
    return process && platform::WaitForSingleObject(process, timeoutMs) == platform::WAIT_OBJECT_0;
}

}  // namespace

platform::HWND GENERIC_MERGEBOX_SKIN::FindNaviWindow() {
    if (naviTitle_.IsEmpty()) return nullptr;
    if (platform::HWND byClass = platform::FindWindow(naviTitle_.GetText(), nullptr)) return byClass;
    return platform::FindWindow(nullptr, naviTitle_.GetText());
}

void GENERIC_MERGEBOX_SKIN::ShutdownNavi() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::ShutdownNavi()");
    const platform::HWND window = FindNaviWindow();
    if (!window) {
        LOG(mergebox, 3, "Navi not running");
        naviStopState_.Set(NAVI_STOPPED);
        return;
    }
    // Opened before the close is asked for: once the program has withdrawn
    // its window it can no longer be opened. Only the program that published
    // the window: never this one, and never a later process with the same id.
    HANDLE_OWNER process(platform::OpenPublishedWindowProcess(window));
    // An empty read keeps the configured path: the program must start again.
    const WSTRING path = process ? ExecutableOf(process.get()) : WSTRING();
    if (!path.IsEmpty()) naviExecutable_ = path;
    LOG(mergebox, 3, "Navi exe path stored: %S", naviExecutable_.GetText());
    naviStopState_.Set(NAVI_CLOSING);
    CloseNavi(window, process.get());
}

void GENERIC_MERGEBOX_SKIN::CloseNavi(platform::HWND window, platform::HANDLE process) {
    SERVICE_REF<ISYSCONFIG> config;
    const uint32_t waitMs =
        uint32_t(std::max<int32_t>(0, config.Acquire() ? config->GetIntW(u"generic_mergebox", u"ovu_exit_waiting_time", 10000) : 10000));
    LOG(mergebox, 3, "Sending close oVU message.");
    platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
    if (!Ended(process, waitMs)) {
        LOG(mergebox, 3, "oVU is still running. Initiating oVU kill.");
        if (process) platform::KillProcess(process, KILLED_EXIT_CODE);
        if (!Ended(process, waitMs)) {
            LOG(mergebox, 3, "oVU process can not be terminated at all");
        } else {
            LOG(mergebox, 3, "oVU process has been terminated.");
        }
    }
    naviStopState_.Set(NAVI_STOPPED);
}

void GENERIC_MERGEBOX_SKIN::OnNaviStopped() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnNaviStopped()");
    naviStopState_.Set(NAVI_STOPPED);
}

void GENERIC_MERGEBOX_SKIN::StartNavi() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::StartNavi(%S)", naviExecutable_.GetText());
    if (naviExecutable_.IsEmpty()) {
        LOG(mergebox, 3, "Couldn't find navi exe");
    } else {
        SERVICE_REF<ISYSCONFIG> config;
        const bool argument = config.Acquire() && config->GetBoolW(u"debug", u"spec_navi_start", true);
        PROCESS_LAUNCHER launcher(false, naviExecutable_, WSTRING(),
                                  argument ? WSTRING::ConstructLiteral(u"-mergebox") : WSTRING());
        const int32_t result = launcher.Start(false);
        if (result != PROCESS_LAUNCHER::STARTED) LOG(mergebox, 3, "Couldn't start navi exe, %d", int(result));
    }
    if (startNaviBeforeOk_) progress_.Set(100);
}

void GENERIC_MERGEBOX_SKIN::OnExit() {
    const EMPTY_EVENT_PAYLOAD nothing{};
    DEMO_VIDEO_STARTED_EVENT::Fire(DEMO_VIDEO_STARTED_EVENT::GetSignal(GetGlobalEventServer()), &nothing);
    SetTopmost(false);
    if (naviWasInFront_) {
        if (const platform::HWND navi = FindNaviWindow()) BringBack(navi);
    }
    if (!startNaviBeforeOk_) StartNavi();
}

void GENERIC_MERGEBOX_SKIN::FocusMe() {
    if (const platform::HWND own = MainWindow()) BringBack(own);
    SetTopmost(true);
}

void GENERIC_MERGEBOX_SKIN::SetTopmost(bool on) {
    if (const platform::HWND own = MainWindow()) {
        platform::SetWindowPos(own, on ? platform::HWND_TOPMOST : platform::HWND_BOTTOM, 0, 0, 0, 0,
                               platform::SWP_NOSIZE | platform::SWP_NOMOVE);
    }
    LOG(mergebox, 3, "Topmost set to %d", on ? 1 : 0);
}
