// The main window object and its window procedure, through the real
// headless window layer: creation, focus, close, copy-data, device and size
// messages, touch and wheel, and the double keys.
#include "tests/kvcore/mainwindow/main_window_test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include "basic/ptr_array.h"
#include "basic/registry_functions.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/implementation/win_main.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"
#include "platform/device_root.h"
#include "platform/messages.h"
#include "platform/removable_media.h"
#include "platform/storage_card_folders.h"
#include "platform/window.h"

namespace mainwindow_test {
namespace {

using platform::HWND;
using platform::LPARAM;
using platform::MakeLParam;
using platform::MSG;

// Counts how often one event type fires while the object lives. Connect it after the set-up whose
// events should not count, as the count starts at 0 from that moment.
template <typename EVENT>
class EVENT_COUNTER {
public:
    explicit EVENT_COUNTER(IEVENT_SERVER* server) {
        EVENT::Connect(server, &holder_, NewCallback(this, &EVENT_COUNTER::On), nullptr, 100);
    }
    // The callback points at this object, so the connection is given up before the object goes;
    // the counter must not outlive the event server it was given.
    ~EVENT_COUNTER() { holder_.Reset(0); }
    int count = 0;

private:
    void On(const typename EVENT::PAYLOAD*) { ++count; }
    CALLBACK_HOLDER holder_;
};

// Touch, screenshot and wheel events in order, as text.
class INPUT_RECORDER {
public:
    // All three connections are made at construction, so a test creates the recorder after StartUp
    // and sees only the input it posts itself.
    explicit INPUT_RECORDER(IEVENT_SERVER* server) {
        TOUCH_EVENT::Connect(server, &touch_, NewCallback(this, &INPUT_RECORDER::OnTouch), nullptr, 100);
        SCREENSHOT_REQUEST_EVENT::Connect(server, &shot_, NewCallback(this, &INPUT_RECORDER::OnShot), nullptr, 100);
        WHEEL_EVENT::Connect(server, &wheel_, NewCallback(this, &INPUT_RECORDER::OnWheel), nullptr, 100);
    }
    ~INPUT_RECORDER() {
        touch_.Reset(0);
        shot_.Reset(0);
        wheel_.Reset(0);
    }
    // Touches read "kind@x,y", so "4@50,60" is an event of kind 4 at 50,60. Screenshot requests
    // share this list, which is what lets a test check their place between touches.
    std::vector<std::string> seen;
    // Wheel turns are kept as numbers in a list of their own, so their order relative to the
    // touches is not recorded.
    std::vector<float> notches;

private:
    void OnTouch(const TOUCH_INPUT* input) {
        seen.push_back(std::to_string(input->kind) + "@" + std::to_string(input->x) + "," + std::to_string(input->y));
    }
    void OnShot(const SCREENSHOT_REQUEST*) { seen.push_back("shot"); }
    void OnWheel(const WHEEL_INPUT* input) { notches.push_back(input->notches); }
    CALLBACK_HOLDER touch_;
    CALLBACK_HOLDER shot_;
    CALLBACK_HOLDER wheel_;
};

platform::LRESULT PlainProcedure(HWND window, uint32_t message, platform::WPARAM wParam, LPARAM lParam) {
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// A visible window of the class HHTaskBar that lives as long as this object, so that hiding and
// showing the task bar has something to act on and can be checked by its visibility.
class TASK_BAR {
public:
    TASK_BAR() {
        platform::WNDCLASS windowClass;
        windowClass.wndProc = &PlainProcedure;
        windowClass.className = u"HHTaskBar";
        platform::RegisterClass(&windowClass);
        window = platform::CreateWindowEx(0, u"HHTaskBar", u"", platform::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr);
    }
    ~TASK_BAR() {
        platform::DestroyWindow(window);
        // The class goes after its window, because a class with a window still open cannot be
        // unregistered; the next TASK_BAR registers the same name again.
        platform::UnregisterClass(u"HHTaskBar");
    }
    HWND window = nullptr;
};

// --- Window ---

TEST_F(MainWindowTest, CreatesA320By240WindowAtTheOriginAndReleasesTheStartupLock) {
    // The capture must exist before the window object is created, as the lookup of the hook would
    // be logged during creation.
    test_support::LOG_CAPTURE repositoryLog("repo");
    CreateWindowObject();
    // The window-system hook is optional and implemented nowhere here: its
    // absence is no warning.
    EXPECT_EQ(repositoryLog.Count("IWINSYSHOOK"), 0) << repositoryLog.Dump();
    platform::RECT rect;
    ASSERT_TRUE(platform::GetWindowRect(Handle(), &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_TRUE(platform::IsWindowVisible(Handle()));
    EXPECT_EQ(platform::GetFocus(), Handle());
    // The two counts belong together: the object takes the startup lock once and gives it back
    // once, neither keeping it nor releasing it twice.
    EXPECT_EQ(Doubles().phaseLocks, 1);
    EXPECT_EQ(Doubles().phaseLockReleases, 1);
}

// A close before ConfigReady skips the window step: without a window the
// object must let go of Startup itself, or the close walk waits for ever.
TEST_F(MainWindowTest, ACloseBeforeTheWindowExistsLetsGoOfStartup) {
    CreateMainWindowObject();
    ASSERT_NE(Window(), nullptr);
    // After this step the object has been set up but has no window, and the count of 0 below shows
    // that it still holds on to Startup.
    Window()->PreInitStep();
    EXPECT_EQ(Doubles().phaseLockReleases, 0);
    const SHUTDOWN_INITIATED_PAYLOAD payload{0, 0};
    // The shutdown event alone has to bring the release, as the step that creates the window is
    // never run here. Handle() stays null to the end.
    SHUTDOWN_INITIATED::Fire(SHUTDOWN_INITIATED::GetSignal(events_), &payload);
    EXPECT_EQ(Doubles().phaseLockReleases, 1);
    EXPECT_EQ(Handle(), nullptr);
}

TEST_F(MainWindowTest, BackgroundStartKeepsTheWindowBackUntilInitialisedUnlessItStaysThere) {
    struct Case {
        bool stay;
        bool raisedAfterRunning;
    };
    // Both runs start in the background and differ only in stay_in_background; the second field
    // says whether the focus timer may raise the window once the running step has been reached.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.stay);
        config_.Set("loading", "background_startup", "1");
        config_.Set("loading", "stay_in_background", c.stay ? "1" : "0");
        CreateWindowObject();
        EXPECT_FALSE(platform::IsWindowVisible(Handle()));
        // Creation may already have asked for full screen or not, so later checks compare with
        // this number and not with zero.
        const size_t calls = Doubles().fullScreen.size();
        // Before RunningStep the timer must add no full-screen call in either run; the same call
        // after it does so only when the window is not to stay back.
        Window()->OnFocusTimer(nullptr);
        EXPECT_EQ(Doubles().fullScreen.size(), calls);
        Window()->RunningStep();
        Window()->OnFocusTimer(nullptr);
        EXPECT_EQ(Doubles().fullScreen.size() > calls, c.raisedAfterRunning);
        EXPECT_EQ(platform::GetFocus() == Handle(), c.raisedAfterRunning);
        // The settings differ per run, so each one needs a new object, and the old window's
        // messages must be gone before that.
        DestroyMainWindowObject();
        DrainQueue();
    }
}

TEST_F(MainWindowTest, TaskBarIsHiddenAsConfiguredAndShownAgainOnceAtExit) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        TASK_BAR taskBar;
        config_.Set("debug", "hide_win_taskbar", hide ? "1" : "0");
        CreateWindowObject();
        EXPECT_EQ(platform::IsWindowVisible(taskBar.window), !hide);
        // True in both runs, also when hide_win_taskbar is 0 and the bar stays visible. It does
        // not report visibility: it stays set until RestoreTaskBarAtExit has run.
        EXPECT_TRUE(IsTaskBarHidden());
        RestoreTaskBarAtExit();
        EXPECT_TRUE(platform::IsWindowVisible(taskBar.window));
        EXPECT_FALSE(IsTaskBarHidden());
        // Hiding the bar by hand shows that the second restore does nothing: the first one cleared
        // the state, so the bar stays hidden.
        platform::ShowWindow(taskBar.window, platform::SW_HIDE);
        RestoreTaskBarAtExit();
        EXPECT_FALSE(platform::IsWindowVisible(taskBar.window));
        DestroyMainWindowObject();
        DrainQueue();
    }
}

TEST_F(MainWindowTest, RepaintDuringATouchDrawsNothing) {
    StartUp();
    // While the pointer is down a repaint returns 0 and presents nothing; the same call after the
    // release presents once, so the skip depends on this flag alone.
    SetPointerDown(true);
    EXPECT_EQ(RepaintMainWindow(), 0);
    EXPECT_EQ(Doubles().presentsFromRepaint, 0);
    SetPointerDown(false);
    RepaintMainWindow();
    EXPECT_EQ(Doubles().presentsFromRepaint, 1);
}

TEST_F(MainWindowTest, PreInitTakesTheRestartModeFromTheRegistryAndResetsIt) {
    ASSERT_TRUE(RegWriteDword(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8", u"restart_mode", 3));
    SERVICE_REF<IRESTART_MODE_HANDLER> handler;
    ASSERT_TRUE(handler.Acquire());
    // A mode left pending by earlier code is cleared first, so the 3 found after creation can only
    // have come from the registry.
    handler->ClearPendingRestartMode();
    CreateWindowObject();
    EXPECT_EQ(handler->GetPendingRestartMode(), 3);
    // Starts at a value that is neither the 3 written nor the 0 expected, so the check proves that
    // the stored value was read back.
    uint32_t stored = 99;
    ASSERT_TRUE(RegReadDword(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8", u"restart_mode", stored));
    EXPECT_EQ(stored, 0u);
    // The pending mode is taken back at the end so that it does not carry over into whatever uses
    // the handler next.
    handler->ClearPendingRestartMode();
}

// --- Messages ---

TEST_F(MainWindowTest, CloseRequestsTheCloseOnceAndLogsThePanicOnlyDuringStartUp) {
    // The object is made anew for each run because the once-only state of the close lasts as long
    // as the object.
    for (bool initialised : {false, true}) {
        SCOPED_TRACE(initialised);
        Doubles().closeRequests.clear();
        test_support::LOG_CAPTURE log("main");
        CreateWindowObject();
        if (initialised) Window()->RunningStep();
        EXPECT_EQ(Send(platform::WM_CLOSE), 0);
        // The first close is answered with 0 and later ones with 1, and MSG_CLOSE shares that
        // state with WM_CLOSE. Three messages therefore leave a single request.
        EXPECT_EQ(Send(platform::WM_CLOSE), 1);
        EXPECT_EQ(Send(MAINWINDOW_IMP::MSG_CLOSE), 1);
        ASSERT_EQ(Doubles().closeRequests.size(), 1u);
        EXPECT_EQ(Doubles().closeRequests[0], std::make_pair(0, 1));
        // RunningStep marks the end of start-up, so the line appears once in the run without it
        // and not at all in the other.
        EXPECT_EQ(log.Count("main", 1, "PANIC: wmclose during init: reseting device"), initialised ? 0 : 1);
        DestroyMainWindowObject();
        DrainQueue();
    }
}

TEST_F(MainWindowTest, CloseRequestMessageMapsItsKindToTheDirectorsClose) {
    struct Case {
        platform::WPARAM kind;
        int requests;
        int32_t reason;
    };
    CreateWindowObject();
    // Kinds 1, 2 and 4 ask for a close with reason 1 and kind 3 with reason 0, while 5 asks for
    // none. The message is answered with 1 in all five cases, so the answer does not tell whether
    // a close was requested.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 1}, Case{4, 1, 1}, Case{3, 1, 0}, Case{5, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        // One window serves all cases: unlike WM_CLOSE, this message makes a new request each
        // time, so the list is emptied before each case.
        Doubles().closeRequests.clear();
        EXPECT_EQ(Send(MAINWINDOW_IMP::MSG_CLOSE_REQUEST, c.kind), 1);
        ASSERT_EQ(static_cast<int>(Doubles().closeRequests.size()), c.requests);
        if (c.requests) {
            EXPECT_EQ(Doubles().closeRequests[0], std::make_pair(c.reason, 1));
        }
    }
}

TEST_F(MainWindowTest, CopyDataOfACommandLineIsAnsweredAndKeptWithinItsByteCount) {
    CreateWindowObject();
    const char16_t text[] = u"/update -x";
    // The byte count includes the terminator: 11 characters of 2 bytes, 22 in all. The line kept
    // from it is still just the 10 characters of "/update -x".
    platform::COPYDATASTRUCT data{MAINWINDOW_IMP::COPYDATA_COMMAND_LINE, sizeof(text), text};
    // Without a list the message is still answered with 1, but the line is not kept, which the
    // count of 2 further down confirms.
    FreeReceivedCommandLines();
    EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);

    CreateReceivedCommandLines();
    EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
    // No terminator within the count: only the counted characters.
    const char16_t unterminated[] = {u'/', u'a', u'b', u'c'};
    // Four bytes are two characters, so only "/a" may be kept; reading on for a terminator would
    // run past the end of the array.
    platform::COPYDATASTRUCT cut{MAINWINDOW_IMP::COPYDATA_COMMAND_LINE, 2 * sizeof(char16_t), unterminated};
    EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cut)), 1);
    PTRARRAY* lines = GetReceivedCommandLines();
    ASSERT_EQ(lines->GetCount(), 2);
    const COMMAND_LINE* first = static_cast<const COMMAND_LINE*>(lines->GetAt(0));
    const COMMAND_LINE* second = static_cast<const COMMAND_LINE*>(lines->GetAt(1));
    EXPECT_EQ(std::u16string(first->GetText().GetText(), first->GetText().GetLength()), u"/update -x");
    EXPECT_EQ(std::u16string(second->GetText().GetText(), second->GetText().GetLength()), u"/a");

    // An identifier other than COPYDATA_COMMAND_LINE is not taken and gives 0, even with the same
    // text behind it.
    platform::COPYDATASTRUCT other{7, sizeof(text), text};
    EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 0);
    FreeReceivedCommandLines();
}

TEST_F(MainWindowTest, DeviceChangesLogTheirTimeAndAreSkippedWhileClosing) {
    test_support::LOG_CAPTURE log("main");
    CreateWindowObject();
    // These two changes carry a null notice: they are handled and timed in the log, yet nothing of
    // them appears in deviceNotices.
    EXPECT_EQ(Send(platform::WM_DEVICECHANGE, MAINWINDOW_IMP::DEVICE_REMOVE_COMPLETE, 0), 0);
    EXPECT_EQ(log.Count("main", 3, "device change handled in:"), 1);
    EXPECT_EQ(Send(platform::WM_DEVICECHANGE, MAINWINDOW_IMP::DEVICE_ARRIVAL, 0), 0);
    EXPECT_EQ(log.Count("main", 3, "device change handled in:"), 2);
    // From here on the window is closing. Both later changes, one with a null notice and one for a
    // volume, are logged as skipped, and the count of handled ones stays at 2.
    Send(platform::WM_CLOSE);
    EXPECT_EQ(Send(platform::WM_DEVICECHANGE, MAINWINDOW_IMP::DEVICE_ARRIVAL, 0), 0);
    const auto notice = reinterpret_cast<LPARAM>(platform::GetVolumeNotice(1));
    EXPECT_EQ(Send(platform::WM_DEVICECHANGE, MAINWINDOW_IMP::DEVICE_REMOVE_COMPLETE, notice), 0);
    EXPECT_EQ(log.Count("main", 3, "device change skipped (shutting down)"), 2);
    EXPECT_EQ(log.Count("main", 3, "device change handled in:"), 2);
    EXPECT_TRUE(Doubles().deviceNotices.empty()) << "nothing reaches the manager while closing";
}

// From Startup the window watches the configured cards: a card's folder
// that comes and goes reaches the manager as an arrival and a removal.
TEST_F(MainWindowTest, WatchedCardsReachTheManagerAsArrivalsAndRemovals) {
    testing_support::TempDir root;
    // The root and the watched folder are set before StartUp, because the window begins to watch
    // the configured cards in Startup.
    platform::SetDeviceRoot(root.path());
    platform::SetStorageCardFolders({"\\card"});
    StartUp();
    // Pumps messages until the given number of notices is there or 5 seconds are over. It reports
    // nothing on a timeout; the comparison of the notices afterwards fails instead.
    auto pumpFor = [](size_t count) {
        const uint32_t end = platform::GetTickCount() + 5000;
        while (Doubles().deviceNotices.size() < count && platform::GetTickCount() < end) {
            // With no handles to wait for, this sleeps until a message arrives or 50 ms pass, so
            // the time limit is looked at even when nothing comes.
            platform::MsgWaitForMultipleObjectsEx(0, nullptr, 50, 0xFF, 0);
            platform::MSG message;
            while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
                platform::DispatchMessage(&message);
            }
        }
    };
    std::filesystem::create_directories(root.file("card"));
    // The arrival has to be seen before the folder is removed, or a folder that came and went
    // between two looks could pass unnoticed.
    pumpFor(1);
    std::filesystem::remove_all(root.file("card"));
    pumpFor(2);
    EXPECT_EQ(Doubles().deviceNotices, std::vector<std::string>({"arrived:DSK1:", "removed:DSK1:"}));
    const auto notice = reinterpret_cast<LPARAM>(platform::GetVolumeNotice(1));
    // A change with a volume notice is answered with 1 while the window is open, whereas one with
    // a null notice gives 0.
    EXPECT_EQ(Send(platform::WM_DEVICECHANGE, MAINWINDOW_IMP::DEVICE_REMOVE_COMPLETE, notice), 1) << "handled";
    // The window goes first, so that the watched folders and the device root are not reset under a
    // window that still watches them.
    DestroyMainWindowObject();
    platform::SetStorageCardFolders({});
    platform::SetDeviceRoot("");
}

TEST_F(MainWindowTest, IgnorePauseIgnoresEveryFocusLossAndTheFocusGainsAfterIt) {
    config_.Set("debug", "ignore_pause", "1");
    CreateWindowObject();
    // Creation gives the window the focus, so the gains are compared with the number reached by
    // then.
    const int gained = Doubles().focusGained;
    Send(platform::WM_KILLFOCUS);
    Send(platform::WM_KILLFOCUS);
    // Two losses and one gain are sent and none of them is passed on: a gain that follows an
    // ignored loss must be ignored too, or the application would be told of a gain without a loss.
    Send(platform::WM_SETFOCUS);
    EXPECT_EQ(Doubles().focusLost, 0);
    EXPECT_EQ(Doubles().focusGained, gained);
    EXPECT_TRUE(Window()->IsFocused());
}

TEST_F(MainWindowTest, FocusLossAndGainReachTheApplicationAndFireTheirEvents) {
    CreateWindowObject();
    // Both counters are connected after creation, so the focus the new window got is not counted.
    EVENT_COUNTER<APPLICATION_LOST_FOCUS_EVENT> lost(events_);
    EVENT_COUNTER<APPLICATION_FOCUSED_EVENT> focused(events_);
    Send(platform::WM_KILLFOCUS);
    EXPECT_EQ(Doubles().focusLost, 1);
    EXPECT_EQ(lost.count, 1);
    EXPECT_FALSE(IsApplicationFocused());
    // The last full-screen call tells the wanted state: false after the loss, when full screen is
    // left, and true again after the gain.
    EXPECT_FALSE(Doubles().fullScreen.back());
    Send(platform::WM_SETFOCUS);
    EXPECT_EQ(focused.count, 1);
    EXPECT_TRUE(IsApplicationFocused());
    EXPECT_TRUE(Doubles().fullScreen.back());
}

TEST_F(MainWindowTest, MinimiseAndRestoreFireTheirEventsOnceEach) {
    CreateWindowObject();
    EVENT_COUNTER<APPLICATION_MINIMIZED_EVENT> minimized(events_);
    EVENT_COUNTER<APPLICATION_RESTORED_EVENT> restored(events_);
    Send(platform::WM_SIZE, platform::SIZE_MINIMIZED);
    Send(platform::WM_SIZE, platform::SIZE_RESTORED);
    // The second restore has no minimise before it and fires nothing, since the event belongs to
    // the change of state and not to the message.
    Send(platform::WM_SIZE, platform::SIZE_RESTORED);
    EXPECT_EQ(minimized.count, 1);
    EXPECT_EQ(restored.count, 1);
    EXPECT_FALSE(IsApplicationMinimized());
}

TEST_F(MainWindowTest, PaintPresentsUnlessGuardedOrTheSurfacePaintsItself) {
    CreateWindowObject();
    // Paints caused by creation are worked off first, so that the number taken next is a stable
    // starting point.
    DrainQueue();
    const int presents = Doubles().presents;
    platform::InvalidateRect(Handle(), nullptr, false);
    // UpdateWindow sends WM_PAINT at once for an invalid area, so the result can be checked on the
    // next line without pumping.
    platform::UpdateWindow(Handle());
    EXPECT_EQ(Doubles().presents, presents + 1);
    Window()->SetPaintGuard(true);
    platform::InvalidateRect(Handle(), nullptr, false);
    platform::UpdateWindow(Handle());
    EXPECT_EQ(Doubles().presents, presents + 1);
    MSG message;
    // A guarded paint draws nothing but must still validate the window; otherwise the system would
    // go on producing WM_PAINT for the same area.
    EXPECT_FALSE(platform::PeekMessage(&message, Handle(), platform::WM_PAINT, platform::WM_PAINT, platform::PM_NOREMOVE));
    Window()->SetPaintGuard(false);
    Doubles().hasSurface = true;
    Doubles().surfacePaints = true;
    platform::InvalidateRect(Handle(), nullptr, false);
    platform::UpdateWindow(Handle());
    // The guard is off again here, so it is the surface, which now paints itself, that keeps the
    // count where it was.
    EXPECT_EQ(Doubles().presents, presents + 1);
}

TEST_F(MainWindowTest, HibernateShrinksTheObjectCacheToFourMegabytes) {
    CreateWindowObject();
    EXPECT_EQ(Send(platform::WM_HIBERNATE), 0);
    // The comparison of the whole list also shows that the message leads to exactly one purge.
    EXPECT_EQ(Doubles().cachePurges, (std::vector<int32_t>{ICACHE::PURGE_4_MIB}));
}

// Gives the same answer to every message, so the value returned by Send names the hook whose
// answer was used.
class FIXED_HOOK : public IWINMAIN_HOOK {
public:
    explicit FIXED_HOOK(platform::LRESULT result) : result_(result) {}
    platform::LRESULT Handle(const WINMAIN_MESSAGE&) override { return result_; }

private:
    platform::LRESULT result_;
};

TEST_F(MainWindowTest, UnhandledMessagesGoToTheHooksBeforeTheDefaultProcedure) {
    CreateWindowObject();
    IWINMAIN* winMain = Window()->GetWinMain();
    ASSERT_NE(winMain, nullptr);
    // WM_CLOSE by default would destroy the window; message 2258 is the
    // close step, so take an unhandled number.
    const uint32_t message = platform::WM_USER + 7;
    // Without a hook the number falls through to the default procedure, which gives 0; any other
    // result later on must come from a hook.
    EXPECT_EQ(Send(message), 0);
    winMain->AddHook(message, new FIXED_HOOK(5));
    winMain->AddHook(message, new FIXED_HOOK(9));
    // With two hooks on one message the answer of the one added last is returned: 9 and not 5.
    EXPECT_EQ(Send(message), 9);
    // Copy-data that no step takes goes to the hooks too.
    winMain->AddHook(platform::WM_COPYDATA, new FIXED_HOOK(3));
    platform::COPYDATASTRUCT other{7, 0, nullptr};
    // The identifier 7 is not taken by the window's own handling, so the hook's 3 comes back in
    // place of the 0 that the same identifier gives without one.
    EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 3);
    winMain->RemoveAllHooks(message);
    winMain->RemoveAllHooks(platform::WM_COPYDATA);
}

// --- Touch ---

class TouchTest : public MainWindowTest {
protected:
    // Hands the queued mouse messages to the sink, as the reactor does.
    void Pump() {
        MSG message;
        // The filter takes mouse messages only and leaves others queued. Kinds without a case,
        // such as a double click, are removed and dropped. The rest of a burst is still in the
        // queue while each handler runs.
        while (platform::PeekMessage(&message, Handle(), 0x200, 0x20A, platform::PM_REMOVE)) {
            switch (message.message) {
            case platform::WM_LBUTTONDOWN: Window()->OnButtonDown(message); break;
            case platform::WM_LBUTTONUP: Window()->OnButtonUp(message); break;
            case platform::WM_MOUSEMOVE: Window()->OnMouseMove(message); break;
            case platform::WM_MOUSEWHEEL: Window()->OnWheel(message); break;
            default: break;
            }
        }
    }
    // wParam is 0, so this serves for buttons and moves but not for the wheel, whose delta is in
    // the upper half of wParam.
    void Post(uint32_t message, int32_t x, int32_t y) { platform::PostMessage(Handle(), message, 0, MakeLParam(x, y)); }
};

TEST_F(TouchTest, ABurstOfMovesDeliversOnlyItsLastAndAReleaseGetsAMoveAtItsPosition) {
    StartUp();
    INPUT_RECORDER recorder(events_);
    Post(platform::WM_LBUTTONDOWN, 50, 60);
    Post(platform::WM_MOUSEMOVE, 51, 61);
    Post(platform::WM_MOUSEMOVE, 52, 62);
    Post(platform::WM_MOUSEMOVE, 53, 63);
    Pump();
    // The whole burst was queued before Pump, so the moves to 51,61 and 52,62 are passed over and
    // only the newest position, 53,63, is fired.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"4@50,60", "3@53,63"}));
    Post(platform::WM_MOUSEMOVE, 60, 70);
    Post(platform::WM_MOUSEMOVE, 61, 71);
    Post(platform::WM_LBUTTONUP, 70, 80);
    Pump();
    // The moves to 60,70 and 61,71 never show up. The release at 70,80 first fires a move (3) to
    // its own position and then the up (5), so listeners see the pointer arrive there.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"4@50,60", "3@53,63", "3@70,80", "5@70,80"}));
    EXPECT_FALSE(IsPointerDown());
    // The release also clears the pending move, so no old position can be delivered after the up.
    EXPECT_FALSE(IsMovePending());
}

TEST_F(TouchTest, ATapNearTheCornerRequestsAScreenshotBeforeTheRelease) {
    config_.Set("debug", "save_screen_debugclick", "1");
    StartUp();
    INPUT_RECORDER recorder(events_);
    Post(platform::WM_LBUTTONDOWN, 3, 9);
    Post(platform::WM_LBUTTONUP, 3, 9);
    Post(platform::WM_LBUTTONDOWN, 10, 3);
    Post(platform::WM_LBUTTONUP, 10, 3);
    Pump();
    // The tap at 3,9 brings a request between its down and its up, while the one at 10,3 brings
    // none: being near on one axis is not enough.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"4@3,9", "shot", "5@3,9", "4@10,3", "5@10,3"}));
}

TEST_F(TouchTest, InputWhileInactiveFiresNothing) {
    StartUp();
    INPUT_RECORDER recorder(events_);
    // The flags are cleared directly, without a focus message, so the test depends on the input
    // handling alone. They are set again at the end because they belong to the application and not
    // to this object.
    SetApplicationFocusFlags(false);
    Post(platform::WM_LBUTTONDOWN, 5, 5);
    Post(platform::WM_LBUTTONUP, 5, 5);
    Pump();
    EXPECT_TRUE(recorder.seen.empty());
    // The ignored down must not leave the pointer marked as held, as this state also holds back
    // repaints.
    EXPECT_FALSE(IsPointerDown());
    SetApplicationFocusFlags(true);
}

TEST_F(TouchTest, WheelTurnsDeltasIntoNotches) {
    StartUp();
    INPUT_RECORDER recorder(events_);
    for (int32_t delta : {120, -240}) {
        // The delta sits in the upper 16 bits and is signed: -240 becomes 0xFF100000, whose upper
        // half 0xFF10 reads as -240 again and gives -2 notches of 120. The cast to unsigned comes
        // before the shift so that a negative value shifts cleanly.
        MSG message{Handle(), platform::WM_MOUSEWHEEL, static_cast<platform::WPARAM>(static_cast<uint32_t>(delta) << 16),
                    0, 0, {0, 0}};
        Window()->OnWheel(message);
    }
    EXPECT_EQ(recorder.notches, (std::vector<float>{1.0f, -2.0f}));
}

// --- Double keys ---

class DoubleKeyTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Must be set between the base set-up, which provides the configuration, and StartUp, so
        // that the window starts with double-key handling switched on.
        config_.Set("interface", "doublekey_manage", "1");
        StartUp();
    }
    // Passes one key message straight to the filter. True lets the key go on, false means that it
    // was swallowed.
    bool Filter(uint32_t message, uint32_t key) {
        const MSG record{Handle(), message, key, 0, 0, {0, 0}};
        return Window()->FilterKeyMessage(record);
    }
};

TEST_F(DoubleKeyTest, LeftWindowsKeyAloneLeavesFullScreenAndTheSecondTimeReturns) {
    EVENT_COUNTER<OS_KEYBOARD_KEYDOWN_EVENT> downs(events_);
    EVENT_COUNTER<OS_KEYBOARD_KEYUP_EVENT> ups(events_);
    EXPECT_FALSE(Filter(platform::WM_KEYDOWN, 0x5B));
    EXPECT_FALSE(Filter(platform::WM_KEYUP, 0x5B));
    // The switch comes with the release and not with the press, as only then is it known that no
    // other key was used in between.
    EXPECT_FALSE(Doubles().fullScreen.back());
    EXPECT_TRUE(Window()->IsFullScreenLeftByKey());
    // The key is swallowed and yet both events fire, so listeners still learn of the press.
    EXPECT_EQ(downs.count, 1);
    EXPECT_EQ(ups.count, 1);
    EXPECT_FALSE(Filter(platform::WM_KEYDOWN, 0x5B));
    EXPECT_FALSE(Filter(platform::WM_KEYUP, 0x5B));
    // The second press and release undo the first: full screen is asked for again and the mark
    // that it was left by key is cleared.
    EXPECT_TRUE(Doubles().fullScreen.back());
    EXPECT_FALSE(Window()->IsFullScreenLeftByKey());
    EXPECT_TRUE(Window()->IsFullScreenDone());

    // With an application button used meanwhile the release does nothing.
    const size_t calls = Doubles().fullScreen.size();
    EXPECT_FALSE(Filter(platform::WM_KEYDOWN, 0x5B));
    // The button itself passes, but it turns the press of 0x5B into a combination, so the release
    // that follows makes no full-screen call.
    EXPECT_TRUE(Filter(platform::WM_KEYDOWN, 0xC1));
    EXPECT_FALSE(Filter(platform::WM_KEYUP, 0x5B));
    EXPECT_EQ(Doubles().fullScreen.size(), calls);
    // The left Windows key went down three times and 0xC1 once, but the count is 2: not every
    // press that the filter sees fires the event.
    EXPECT_EQ(downs.count, 2);
}

TEST_F(DoubleKeyTest, F3DownLeavesFullScreenAndIsSwallowed) {
    // F3 acts on its press, unlike the left Windows key, and only the press is swallowed; the
    // release passes.
    EXPECT_FALSE(Filter(platform::WM_KEYDOWN, 0x72));
    EXPECT_FALSE(Doubles().fullScreen.back());
    EXPECT_FALSE(Window()->IsFullScreenDone());
    EXPECT_TRUE(Filter(platform::WM_KEYUP, 0x72));
    // The main window is not sent its own F3 again.
    MSG message;
    EXPECT_FALSE(platform::PeekMessage(&message, Handle(), platform::WM_KEYDOWN, platform::WM_KEYUP, platform::PM_NOREMOVE));
}

TEST_F(DoubleKeyTest, F6WhileTheRightWindowsKeyIsDownIsSwallowed) {
    // Without the right Windows key F6 is an ordinary key and passes both ways, which is the
    // comparison for what follows.
    EXPECT_TRUE(Filter(platform::WM_KEYDOWN, 0x75));
    EXPECT_TRUE(Filter(platform::WM_KEYUP, 0x75));
    EXPECT_TRUE(Filter(platform::WM_KEYDOWN, 0x5C));
    // The press of 0x5C passed but was remembered, so both the press and the release of F6 are now
    // swallowed.
    EXPECT_FALSE(Filter(platform::WM_KEYDOWN, 0x75));
    EXPECT_FALSE(Filter(platform::WM_KEYUP, 0x75));
    // No release of 0x5C was sent, yet F6 passes again: the swallowed F6 release ended the
    // combination, which therefore works once per press of the Windows key.
    EXPECT_TRUE(Filter(platform::WM_KEYDOWN, 0x75));
}

TEST_F(MainWindowTest, WithoutDoubleKeyManagementEveryKeyPasses) {
    StartUp();
    // The left Windows key and F3 are swallowed on their press when doublekey_manage is 1; here
    // the setting is not made, so they pass like F6.
    for (uint32_t key : {0x5Bu, 0x72u, 0x75u}) {
        const MSG record{Handle(), platform::WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(Window()->FilterKeyMessage(record));
    }
}

}  // namespace
}  // namespace mainwindow_test
