/*
 * Checks the window layer by the messages it sends and the state it reports: classes, creation,
 * activation, focus, showing, stacking order, painting, destruction, device contexts and the
 * cursor. Windows of the shared class log what their procedure receives, and a test can set a
 * handler to answer in its place. Most checks therefore clear the log, make one call and compare
 * the exact order of messages. Steps within a test build on each other, since the active window,
 * the focus and the stacking order carry over from call to call.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class WindowLayerTest : public WindowTest {};

// The activation and focus messages, without the showing and painting ones.
const std::vector<uint32_t> NOT_FOCUS = {WM_CREATE, WM_SHOWWINDOW, WM_PAINT, WM_ERASEBKGND, WM_SIZE};

// Serves the class checks as a procedure that is merely present; what they test is whether
// registration accepts the class.
LRESULT OtherProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowLayerTest, ClassesNeedANameAndAProcedureAndStayWhileWindowsExist) {
    WNDCLASS noProc;
    noProc.className = u"x";
    WNDCLASS noName;
    noName.wndProc = OtherProc;
    WNDCLASS emptyName;
    emptyName.wndProc = OtherProc;
    emptyName.className = u"";
    WNDCLASS taken;
    taken.wndProc = OtherProc;
    // Differs from the class already registered only in case, so its refusal shows that class
    // names compare without regard to case.
    taken.className = u"TEST.Class";
    const WNDCLASS* refused[] = {nullptr, &noProc, &noName, &emptyName, &taken};
    for (const WNDCLASS* c : refused) {
        EXPECT_EQ(RegisterClass(c), 0);
    }

    // The window has to be gone before the class can be unregistered, so the same call fails here
    // and succeeds after DestroyWindow.
    HWND window = Create(u"w", false);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClass(u"Test.Class")) << "a window of the class exists";
    EXPECT_FALSE(UnregisterClass(u"no.such.class"));
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClass(u"Test.Class"));
    EXPECT_EQ(CreateWindowEx(0, CLASS_NAME, u"w", 0, 0, 0, 1, 1, nullptr, nullptr), nullptr);
    // Puts the shared class back with its recording procedure, which also shows that a name is
    // free again once unregistered.
    WNDCLASS again;
    again.wndProc = RecordingProc;
    again.className = CLASS_NAME;
    EXPECT_NE(RegisterClass(&again), 0);
}

TEST_F(WindowLayerTest, CreationSendsCreateAndSizeAndShowsWithoutActivating) {
    int marker = 0;
    CREATESTRUCT seen = {};
    SetHandler([&](HWND, uint32_t message, WPARAM, LPARAM lParam, bool*) -> LRESULT {
        // The structure is copied during the message, so the checks after creation do not rely on
        // how long the pointer stays valid.
        if (message == WM_CREATE) seen = *reinterpret_cast<const CREATESTRUCT*>(lParam);
        return 0;
    });
    HWND window = CreateWindowEx(0, CLASS_NAME, u"Title", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, &marker);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Records().Messages(window), (std::vector<uint32_t>{WM_CREATE, WM_SIZE, WM_SHOWWINDOW}));
    EXPECT_EQ(seen.createParams, &marker);
    EXPECT_EQ(seen.width, 320);
    EXPECT_EQ(seen.height, 240);
    // Entry 1 is WM_SIZE because the order was checked above. Visible windows get their size
    // before WM_SHOWWINDOW.
    const RECORD size = Records().All()[1];
    EXPECT_EQ(size.wParam, SIZE_RESTORED);
    EXPECT_EQ(size.lParam, MakeLParam(320, 240));
    EXPECT_TRUE(IsWindowVisible(window));
    // Being created visible is not enough to become active or focused; that takes a later call.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);

    // -1 from WM_CREATE refuses the window; no parents, no unknown classes.
    SetHandler([](HWND, uint32_t message, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = message == WM_CREATE;
        return -1;
    });
    Records().Clear();
    EXPECT_EQ(Create(u"refused", false), nullptr);
    // A refused window gets WM_CREATE and then WM_DESTROY, with no WM_SIZE between them, so a
    // procedure can still release what it set up.
    ASSERT_EQ(Records().All().size(), 2u);
    EXPECT_EQ(Records().All()[1].message, static_cast<uint32_t>(WM_DESTROY));
    // Without the handler, the two refusals below come from the parent and the unknown class and
    // not from WM_CREATE.
    SetHandler(nullptr);
    EXPECT_EQ(FindWindow(nullptr, u"refused"), nullptr);
    EXPECT_EQ(CreateWindowEx(0, CLASS_NAME, u"child", 0, 0, 0, 1, 1, window, nullptr), nullptr);
    EXPECT_EQ(CreateWindowEx(0, u"HHTaskBar", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr), nullptr);
}

TEST_F(WindowLayerTest, ActivationAndFocusMoveWithTheirMessages) {
    HWND one = Create(u"one", true);
    HWND two = Create(u"two", true);
    Records().Clear();

    // Activation gives the focus through DefWindowProc of WM_ACTIVATE.
    ASSERT_TRUE(SetForegroundWindow(one));
    EXPECT_EQ(Records().Messages(one, NOT_FOCUS), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetForegroundWindow(), one);
    EXPECT_EQ(GetFocus(), one);

    Records().Clear();
    // Focusing a window that is not active also activates it. The old window is deactivated and
    // loses the focus, the new one gains both, and the call returns the window that had the focus
    // before.
    EXPECT_EQ(SetFocus(two), one);
    EXPECT_EQ(Records().Messages(one, NOT_FOCUS), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(Records().Messages(two, NOT_FOCUS), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    // The activation messages go to both windows, so wParam is what tells them apart: 1 or
    // WA_ACTIVE for the window gaining, 0 or WA_INACTIVE for the one losing.
    for (const RECORD& r : Records().All()) {
        if (r.message == WM_NCACTIVATE) {
            EXPECT_EQ(r.wParam, r.hwnd == two ? 1u : 0u);
        }
        if (r.message == WM_ACTIVATE) {
            EXPECT_EQ(r.wParam, r.hwnd == two ? WA_ACTIVE : WA_INACTIVE);
        }
    }

    Records().Clear();
    EXPECT_EQ(SetFocus(two), two);
    BringWindowToTop(two);
    EXPECT_TRUE(Records().All().empty()) << "no change, no message";

    // Focus and activation are separate states: giving up the focus sends WM_KILLFOCUS alone and
    // leaves the window active.
    EXPECT_EQ(SetFocus(nullptr), two);
    EXPECT_EQ(Records().Messages(two), (std::vector<uint32_t>{WM_KILLFOCUS}));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), two) << "it stays active";

    // A handle that has gone stale must be turned down without disturbing the window that is
    // active now.
    HWND gone = Create(u"gone", false);
    DestroyWindow(gone);
    EXPECT_EQ(SetFocus(gone), nullptr);
    EXPECT_FALSE(SetForegroundWindow(gone));
    EXPECT_EQ(GetForegroundWindow(), two);
}

TEST_F(WindowLayerTest, ShowWindowCommands) {
    struct Case {
        const char* what;
        int command;
        bool visible;
        bool iconic;
        bool active;
        std::vector<uint32_t> messages;  // leaving out paints
    };
    // The rows run in order on one window, each starting from the state the last one left. So
    // "show" has no WM_SHOWWINDOW, because the window is already visible, and the second hide
    // sends nothing. A minimised window still counts as visible, though it is no longer active.
    // Reordering the rows would change the expected messages.
    const Case cases[] = {
        {"show without activating", SW_SHOWNA, true, false, false, {WM_SHOWWINDOW}},
        {"show", SW_SHOW, true, false, true, {WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
        {"minimise", SW_MINIMIZE, true, true, false, {WM_SIZE, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}},
        {"restore", SW_RESTORE, true, false, true, {WM_SIZE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
        {"hide", SW_HIDE, false, false, false, {WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}},
        {"hide again", SW_HIDE, false, false, false, {}},
        {"show normal", SW_SHOWNORMAL, true, false, true, {WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
    };
    HWND window = Create(u"w", false, 0, 0, 30, 20);
    for (const Case& c : cases) {
        Records().Clear();
        ShowWindow(window, c.command);
        EXPECT_EQ(Records().Messages(window, {WM_PAINT, WM_ERASEBKGND}), c.messages) << c.what;
        EXPECT_EQ(IsWindowVisible(window), c.visible) << c.what;
        EXPECT_EQ(IsIconic(window), c.iconic) << c.what;
        EXPECT_EQ(GetForegroundWindow() == window, c.active) << c.what;
        for (const RECORD& r : Records().All()) {
            if (r.message != WM_SIZE) continue;
            EXPECT_EQ(r.wParam, c.iconic ? SIZE_MINIMIZED : SIZE_RESTORED) << c.what;
            // Restoring has to report the size from before minimising, 30 × 20; for a minimised
            // window lParam is left unchecked.
            if (!c.iconic) {
                EXPECT_EQ(r.lParam, MakeLParam(30, 20)) << c.what;
            }
        }
    }
    // The window is visible at this point, so false means the command was not known and not that
    // the window had been hidden.
    EXPECT_FALSE(ShowWindow(window, 77));
    EXPECT_TRUE(ShowWindow(window, SW_SHOW)) << "answers that it was visible";
}

TEST_F(WindowLayerTest, MessagesForAWindowOfAnotherThreadRunThereWithoutBlockingTheCaller) {
    HANDLE created = CreateEvent(true, false);
    // This event is looked at in two places, the loop condition and the wait inside it, so it must
    // stay signalled once set. If the inner wait used it up, the condition would never see it and
    // the loop would not end.
    HANDLE done = CreateEvent(true, false);
    HWND theirs = nullptr;
    // A window belongs to the thread that creates it, so this thread creates the window, runs a
    // message loop for it and destroys it.
    std::thread owner([&] {
        theirs = Create(u"theirs", true);
        SetEvent(created);
        MSG msg;
        while (WaitForSingleObject(done, 0) == WAIT_TIMEOUT) {
            // Wakes for a message or for the end of the test. MWMO_INPUTAVAILABLE makes it return
            // for input already waiting in the queue as well, so nothing is slept through.
            MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        }
        DestroyWindow(theirs);
    });
    // The handle is written before the event is set, so it may be read once this wait returns.
    WaitForSingleObject(created, INFINITE);
    EXPECT_FALSE(DestroyWindow(theirs)) << "only its own thread destroys it";
    EXPECT_EQ(SetFocus(theirs), nullptr);  // returns at once; the messages run over there
    const uint32_t ownerId = GetWindowThreadProcessId(theirs, nullptr);
    // The messages run on the other thread at a time of its own, so the log is polled. The number
    // of rounds is limited, which lets a missing message fail the check below instead of hanging
    // the test.
    for (int i = 0; i < 500; ++i) {
        if (Records().Messages(theirs, NOT_FOCUS).size() == 3) break;
        Sleep(2);
    }
    EXPECT_EQ(Records().Messages(theirs, NOT_FOCUS), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    for (const RECORD& r : Records().All()) {
        if (r.hwnd == theirs) {
            EXPECT_EQ(r.threadId, ownerId);
        }
    }
    // The thread waits on this event and writes to locals of this test, so it is signalled and
    // joined before the handles are closed.
    SetEvent(done);
    owner.join();
    CloseHandle(created);
    CloseHandle(done);
}

TEST_F(WindowLayerTest, PositionSizeAndOrder) {
    HWND a = Create(u"a", true, 0, 0, 10, 10);
    HWND b = Create(u"b", true, 0, 0, 10, 10);
    HWND c = Create(u"c", true, 0, 0, 10, 10);
    // FindWindow returns the topmost match, so searching by class alone reads off which window is
    // on top.
    EXPECT_EQ(FindWindow(CLASS_NAME, nullptr), c) << "the newest is on top";
    EXPECT_EQ(FindWindow(nullptr, u"A"), a) << "titles compare without regard to case";
    EXPECT_EQ(FindWindow(u"HHTaskBar", nullptr), nullptr);
    EXPECT_EQ(FindWindow(u"SipWndClass", nullptr), nullptr);

    ASSERT_TRUE(SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ASSERT_TRUE(BringWindowToTop(c));
    EXPECT_EQ(FindWindow(CLASS_NAME, nullptr), a) << "a top-most window stays above";
    // Going to the bottom also ends being top-most, leaving the order c, b, a.
    ASSERT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(FindWindow(CLASS_NAME, nullptr), c);
    EXPECT_EQ(GetForegroundWindow(), c) << "going to the bottom activates nothing";
    // The second argument names the window to go directly below, so c moves under b and the order
    // becomes b, c, a.
    ASSERT_TRUE(SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(FindWindow(CLASS_NAME, nullptr), b);

    // Handles what is still pending from the calls above, so that the log afterwards holds just
    // the effects of the next call.
    Drain();
    Records().Clear();
    ASSERT_TRUE(SetWindowPos(b, nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(Records().Messages(b), (std::vector<uint32_t>{WM_SIZE}));
    EXPECT_EQ(Records().All()[0].lParam, MakeLParam(70, 80));
    RECT rect;
    GetWindowRect(b, &rect);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 6);
    // Window rectangles are in screen coordinates with exclusive edges: 5 + 70 = 75 and 6 + 80 =
    // 86. The client rectangle starts at 0, so its right edge is the width itself.
    EXPECT_EQ(rect.right, 75);
    EXPECT_EQ(rect.bottom, 86);
    GetClientRect(b, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 70);
    MSG msg;
    // PM_NOREMOVE only looks, so the paint is still there for BeginPaint, which reports the whole
    // new client area as invalid.
    ASSERT_TRUE(PeekMessage(&msg, b, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "a new size paints again";
    PAINTSTRUCT paint;
    BeginPaint(b, &paint);
    EXPECT_EQ(paint.paint.right, 70);
    EXPECT_EQ(paint.paint.bottom, 80);

    Records().Clear();
    ASSERT_TRUE(MoveWindow(b, 1, 2, 70, 80, false));
    EXPECT_TRUE(Records().All().empty()) << "same size: no WM_SIZE";
    // Sizes are brought into range instead of being refused: 1 << 20 is cut to 16384 and -5 is
    // raised to 0.
    ASSERT_TRUE(SetWindowPos(b, nullptr, 0, 0, 1 << 20, -5, SWP_NOZORDER | SWP_NOACTIVATE));
    GetClientRect(b, &rect);
    EXPECT_EQ(rect.right, 16384);
    EXPECT_EQ(rect.bottom, 0);
    ASSERT_TRUE(SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(b));
}

TEST_F(WindowLayerTest, InvalidAreasAddUpAndUpdateWindowPaintsAtOnce) {
    HWND window = Create(u"w", true, 0, 0, 100, 50);
    // A new visible window has a paint waiting; it has to be handled before the check that
    // UpdateWindow finds nothing to do.
    Drain();
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_TRUE(Records().Messages(window, {WM_SHOWWINDOW, WM_SIZE, WM_CREATE, WM_ERASEBKGND}).empty())
        << "nothing invalid: no paint";
    // The two areas are kept as one rectangle around both. Left and top come from the first, 10
    // and 10, while right and bottom come from the second after clipping 200 to the window's 100
    // and 50.
    const RECT first = {10, 10, 20, 20};
    const RECT second = {90, 40, 200, 200};  // clipped to the window
    InvalidateRect(window, &first, false);
    InvalidateRect(window, &second, false);
    Records().Clear();
    PAINTSTRUCT seen = {};
    SetHandler([&](HWND hwnd, uint32_t message, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (message != WM_PAINT) return 0;
        *handled = true;
        // BeginPaint is what clears the invalid area. Without it the paint would still be pending
        // when the queue is checked below.
        BeginPaint(hwnd, &seen);
        EndPaint(hwnd, &seen);
        return 0;
    });
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(Records().Messages(window), (std::vector<uint32_t>{WM_PAINT})) << "no erase was asked";
    EXPECT_EQ(seen.paint.left, 10);
    EXPECT_EQ(seen.paint.top, 10);
    EXPECT_EQ(seen.paint.right, 100);
    EXPECT_EQ(seen.paint.bottom, 50);
    EXPECT_FALSE(seen.erase);
    // The device context can still be traced to its window after EndPaint.
    EXPECT_EQ(WindowFromDC(seen.hdc), window);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // An erase the procedure does not do (0) is left to the painter.
    InvalidateRect(window, nullptr, true);
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EXPECT_TRUE(paint.erase);
    EXPECT_FALSE(InvalidateRect(nullptr, nullptr, false));
    EXPECT_FALSE(UpdateWindow(nullptr));
}

TEST_F(WindowLayerTest, DestroyingRemovesTheWindowsMessagesAndTimers) {
    HWND window = Create(u"w", true);
    HWND other = Create(u"other", false);
    // Gives the window everything its destruction has to undo: activation, focus, capture, a timer
    // and a posted message.
    SetFocus(window);
    SetCapture(window);
    SetTimer(window, 1, 10, nullptr);
    PostMessage(window, WM_USER, 0, 0);
    PostMessage(other, WM_USER, 1, 0);
    Records().Clear();
    ASSERT_TRUE(DestroyWindow(window));
    // The window loses activation and focus before WM_DESTROY, so its procedure gets those
    // messages while it can still act on them.
    EXPECT_EQ(Records().Messages(window), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // Goes well past the timer's interval of 10, so a timer that had survived the window would now
    // be due.
    Advance(100);
    MSG msg;
    // The message for the other window must survive, and it must be the only one left in the
    // queue.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, other);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(DispatchMessage(&msg), 0);

    // WM_CLOSE destroys through DefWindowProc.
    SendMessage(other, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowLayerTest, DeviceContextsNameTheirWindow) {
    HWND window = Create(u"w", false);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), window);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    HWND other = Create(u"other", false);
    // Releasing answers 0 when the window is not the one the context was got for. A null window
    // stands for the screen, so it matches the screen's context and not this one.
    EXPECT_EQ(ReleaseDC(other, dc), 0);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr) << "the screen's device context";
    EXPECT_EQ(WindowFromDC(screen), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    DestroyWindow(window);
    // Once its window is destroyed, a context names none instead of giving back a dead handle.
    EXPECT_EQ(WindowFromDC(dc), nullptr);
}

TEST_F(WindowLayerTest, CursorScreenAndOwner) {
    HCURSOR arrow = LoadCursor(IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursor(1), nullptr);
    // SetCursor returns the cursor it replaces, so this also shows that the arrow was the current
    // one to begin with. The last of these calls puts it back.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(SetCursor(arrow), nullptr);

    // No display is shown with these options, yet the given size still becomes the screen size
    // that GetSystemMetrics reports.
    EXPECT_FALSE(StartDisplay(DISPLAY_OPTIONS{true, 1024, 600}));
    EXPECT_FALSE(IsDisplayShown());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(99), 0);
    // The screen size outlasts the call, so it is set again to keep 1024 × 600 from reaching later
    // tests.
    StartDisplay(DISPLAY_OPTIONS{true, 800, 480});

    HWND window = Create(u"w", false);
    uint32_t processId = 0;
    EXPECT_EQ(GetWindowThreadProcessId(window, &processId), GetCurrentThreadId());
    EXPECT_NE(processId, 0u);
    // A null window gives thread 0, and the pointer for the process may be null when just the
    // thread is wanted.
    EXPECT_EQ(GetWindowThreadProcessId(nullptr, nullptr), 0u);
}

}  // namespace
