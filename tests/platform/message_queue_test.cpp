/*
 * Exercises a thread's message queue: posting, filtered looks, quit, paint, timers, sends between
 * threads, combined waits and key translation. Messages go from the queue through dispatch to the
 * window procedure, whose calls are kept in Records for the tests to compare. Time normally comes
 * from a fake clock moved by SetNow and Advance, so stamps and timers give exact results; one test
 * switches to the real clock. Tests that need a second queue start a WINDOW_THREAD, which owns a
 * window on its own thread.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/input.h"
#include "platform/thread.h"
#include "platform/virtual_keys.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class MessageQueueTest : public WindowTest {};

// Offsets from WM_USER keep these clear of the system's own message numbers.
constexpr uint32_t WM_ONE = WM_USER + 1;
constexpr uint32_t WM_TWO = WM_USER + 2;
constexpr uint32_t WM_THREE = WM_USER + 3;

TEST_F(MessageQueueTest, PostedMessagesComeOutInOrderStampedWithTheLow32BitsOfTheClock) {
    HWND window = Create(u"w", false);
    // The stamp is taken when a message is posted, not when it is read: all three are read after
    // the clock has reached 0x200000005, yet the first must still carry 0xFFFFFFF0.
    SetNow(0x1FFFFFFF0ull);
    ASSERT_TRUE(PostMessage(window, WM_ONE, 1, 2));
    SetNow(0x200000005ull);  // the low 32 bits wrap
    ASSERT_TRUE(PostMessage(nullptr, WM_TWO, 3, 4));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_THREE, 5, 6));

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_ONE);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_ONE) << "a look without removing leaves the message";

    struct Expected {
        HWND hwnd;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        uint32_t time;
    };
    const Expected expected[] = {
        {window, WM_ONE, 1, 2, 0xFFFFFFF0u},
        {nullptr, WM_TWO, 3, 4, 5u},
        {nullptr, WM_THREE, 5, 6, 5u},
    };
    for (const Expected& e : expected) {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
        EXPECT_EQ(msg.hwnd, e.hwnd);
        EXPECT_EQ(msg.message, e.message);
        EXPECT_EQ(msg.wParam, e.wParam);
        EXPECT_EQ(msg.lParam, e.lParam);
        EXPECT_EQ(msg.time, e.time);
    }
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRange) {
    HWND one = Create(u"one", false);
    HWND two = Create(u"two", false);
    // Destroyed at once, to have a handle value that was valid and no longer is.
    HWND gone = Create(u"gone", false);
    DestroyWindow(gone);
    struct Case {
        const char* what;
        HWND window;
        uint32_t first;
        uint32_t last;
        bool found;
        uint32_t message;
    };
    // A range of 0 to 0 means no range at all. Window and range must both match: window two has
    // only WM_TWO queued, so asking it for WM_ONE finds nothing.
    const Case cases[] = {
        {"any", nullptr, 0, 0, true, WM_ONE},
        {"window two", two, 0, 0, true, WM_TWO},
        {"thread messages only", ThreadMessagesOnly(), 0, 0, true, WM_THREE},
        {"a range", nullptr, WM_KEYDOWN, WM_KEYUP, true, WM_KEYDOWN},
        {"a range of one", nullptr, WM_THREE, WM_THREE, true, WM_THREE},
        {"window and range", two, WM_ONE, WM_ONE, false, 0},
        {"a destroyed window", gone, 0, 0, false, 0},
    };
    PostMessage(one, WM_ONE, 0, 0);
    PostMessage(two, WM_TWO, 0, 0);
    PostMessage(nullptr, WM_THREE, 0, 0);
    PostMessage(one, WM_KEYDOWN, 0, 0);
    // Looks without removing, so each case sees the same four messages and the first match in
    // posting order wins.
    for (const Case& c : cases) {
        MSG msg = {};
        EXPECT_EQ(PeekMessage(&msg, c.window, c.first, c.last, PM_NOREMOVE), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(msg.message, c.message) << c.what;
        }
    }
    MSG msg;
    // A bad window gives -1 at once instead of blocking. Since -1 counts as true, a message loop
    // has to test for > 0.
    EXPECT_EQ(GetMessage(&msg, gone, 0, 0), -1);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, 0x100)) << "unknown flags";
    // Taking with a filter leaves the others in their order.
    ASSERT_TRUE(PeekMessage(&msg, two, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TWO);
    const uint32_t rest[] = {WM_ONE, WM_THREE, WM_KEYDOWN};
    for (uint32_t message : rest) {
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, message);
    }
}

TEST_F(MessageQueueTest, QuitFollowsThePostedMessagesAndReachesOnlyFiltersWithoutAWindow) {
    HWND window = Create(u"w", false);
    // Called before the post below, yet WM_ONE comes out first: the quit request does not take a
    // place in the posting order.
    PostQuitMessage(7);
    PostMessage(window, WM_ONE, 0, 0);
    MSG msg;
    // Quit belongs to the thread, so a window filter hides it even when the range names WM_QUIT.
    EXPECT_FALSE(PeekMessage(&msg, window, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // A look for WM_QUIT alone finds it past the posted message.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_ONE);
    // 0 is the answer for WM_QUIT, which ends a message loop; the exit code arrives in wParam.
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is handed out once";
}

TEST_F(MessageQueueTest, PaintComesAfterPostedMessagesAndStaysUntilValidated) {
    HWND window = Create(u"w", true);
    PostMessage(window, WM_ONE, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_ONE);
    // Nobody posted this message. It is made up on demand because the new visible window still has
    // an area to paint.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, window);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "removing does not validate";
    EXPECT_EQ(msg.message, WM_PAINT);
    Records().Clear();
    DispatchMessage(&msg);  // DefWindowProc paints: BeginPaint erases, then validates
    EXPECT_EQ(Records().Messages(window), (std::vector<uint32_t>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    // A hidden or minimised window gets no paint.
    InvalidateRect(window, nullptr, false);
    ShowWindow(window, SW_HIDE);
    // The area was invalidated before hiding, so a paint is due and only the window's state holds
    // it back.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, TimersFireEachPeriodOnTheMessageClockAcrossTheWrap) {
    HWND window = Create(u"w", false);
    SetNow(0xFFFFFF00ull);
    ASSERT_EQ(SetTimer(window, 5, 0x80, nullptr), 5u);
    MSG msg;
    // The clock now reads 0xFFFFFF7F, one millisecond short of the due time 0xFFFFFF80.
    Advance(0x7F);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    for (int round = 0; round < 4; ++round) {  // due at ...F80, 0x1_0000_0000, ...080, ...100
        // Round 0 adds just the missing millisecond, later rounds a full period. Round 1 lands on
        // 0x1_0000_0000, where the 32-bit stamp is 0, so a due time compared as a plain 32-bit
        // number would go wrong here.
        Advance(round == 0 ? 1 : 0x80);
        // A look must not use up the period, or the removing call after it would find nothing.
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << round;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << round;
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.wParam, 5u);
        EXPECT_EQ(msg.time, static_cast<uint32_t>(FakeNow()));
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "one WM_TIMER per period";
    }
    // A restart moves the period; KillTimer stops it.
    ASSERT_EQ(SetTimer(window, 5, 0x200, nullptr), 5u);
    // The old period of 0x80 would have come due by now; the new one of 0x200 has not, so the same
    // id was replaced, not doubled.
    Advance(0x100);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(KillTimer(window, 5));
    Advance(0x1000);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(window, 5));
    EXPECT_EQ(SetTimer(window, 0, 100, nullptr), 0u) << "a window timer needs an id";
}

std::atomic<int> g_timerCalls{0};
std::atomic<int> g_otherCalls{0};
void CountTimer(HWND, uint32_t, uintptr_t, uint32_t) {
    ++g_timerCalls;
}
void OtherFunction(HWND, uint32_t, uintptr_t, uint32_t) {
    ++g_otherCalls;
}

TEST_F(MessageQueueTest, DispatchCallsOnlyTheProcedureOfATimerThatExists) {
    // Cleared here because globals keep their counts when the test is repeated in one process.
    g_timerCalls = 0;
    g_otherCalls = 0;
    // Without a window the passed id of 0 is no error: the call picks an id and returns it.
    const uintptr_t id = SetTimer(nullptr, 0, 10, CountTimer);
    ASSERT_NE(id, 0u);
    const uintptr_t second = SetTimer(nullptr, 0, 10, nullptr);
    EXPECT_NE(second, id) << "each thread timer gets its own id";
    // Killed before the clock moves; otherwise both timers would be due and the peek below could
    // return either.
    KillTimer(nullptr, second);
    Advance(10);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, ThreadMessagesOnly(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    DispatchMessage(&msg);
    EXPECT_EQ(g_timerCalls, 1);
    // A forged WM_TIMER naming another function calls nothing.
    MSG forged = msg;
    // The id in wParam stays that of a live timer and only the function differs, so dispatch has
    // to compare the function with the registered one before calling it.
    forged.lParam = reinterpret_cast<LPARAM>(&OtherFunction);
    DispatchMessage(&forged);
    EXPECT_EQ(g_otherCalls, 0);
    EXPECT_TRUE(KillTimer(nullptr, id));
    msg.wParam = id;
    // This message was taken while the timer still existed and names the right function. A message
    // can outlive its timer, so the check has to happen at dispatch.
    DispatchMessage(&msg);
    EXPECT_EQ(g_timerCalls, 1) << "a killed timer's procedure is not called";
}

// A thread that owns a window and pumps its queue until WM_QUIT.
class WINDOW_THREAD {
public:
    // With pump false the thread creates its window and then never reads its queue, which lets a
    // test keep a sender waiting. Both events must exist before the thread starts, because Run
    // uses them.
    explicit WINDOW_THREAD(bool pump = true) : pump_(pump) {
        ready_ = CreateEvent(true, false);
        release_ = CreateEvent(true, false);
        thread_ = std::thread([this] { Run(); });
        // Returns only once Run has stored window_ and threadId_, so callers can read both without
        // a lock.
        WaitForSingleObject(ready_, INFINITE);
    }
    ~WINDOW_THREAD() {
        // The thread must be joined before the handles are closed, since Run may still be using
        // them.
        Stop();
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    // May be called repeatedly: after the first join the thread is no longer joinable and the call
    // returns. A pumping thread ends through the WM_CLOSE, the other kind through release_.
    void Stop() {
        if (!thread_.joinable()) return;
        // Posted, not sent, so messages already in that queue are handled first.
        if (pump_) PostMessage(window_, WM_CLOSE, 0, 0);
        SetEvent(release_);
        thread_.join();
    }
    HWND Window() const { return window_; }
    uint32_t ThreadId() const { return threadId_; }

private:
    void Run() {
        threadId_ = GetCurrentThreadId();
        // Created on this thread, because a window's messages go to the queue of the thread that
        // created it.
        window_ = CreateWindowEx(0, CLASS_NAME, u"thread", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        SetEvent(ready_);
        if (!pump_) {
            WaitForSingleObject(release_, INFINITE);
            // Leaves without destroying the window, so that the end of the thread alone has to
            // clean up window and queue.
            return;
        }
        MSG msg;
        // Stops on WM_QUIT, which gives 0, and also on the error answer -1.
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            // Caught before dispatch, so the window procedure never sees this WM_CLOSE and the
            // loop ends without a WM_QUIT. DestroyWindow has to run on the owning thread, which is
            // this one.
            if (msg.message == WM_CLOSE) {
                DestroyWindow(msg.hwnd);
                break;
            }
            DispatchMessage(&msg);
        }
    }

    const bool pump_;
    HANDLE ready_;
    HANDLE release_;
    // Left empty here and started in the constructor body. Started from the initialiser list it
    // could store window_ and threadId_ before their own initialisers ran, and those would then
    // overwrite the values.
    std::thread thread_;
    HWND window_ = nullptr;
    uint32_t threadId_ = 0;
};

TEST_F(MessageQueueTest, SendMessageAcrossThreadsRunsOnTheOwnerAndWaitsForTheResult) {
    HWND mine = Create(u"mine", false);
    SetHandler([mine](HWND, uint32_t message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
        if (message == WM_ONE) {
            *handled = true;
            // Sends back to the waiting thread, which runs it meanwhile.
            return SendMessage(mine, WM_TWO, wParam, 0) + 1;
        }
        if (message == WM_TWO) {
            *handled = true;
            return static_cast<LRESULT>(wParam) * 10;
        }
        return 0;
    });
    WINDOW_THREAD other;
    // The 4 goes to the other thread as WM_ONE and comes back here as WM_TWO, which answers 40;
    // the other thread adds 1. If a thread waiting in SendMessage did not serve incoming sends,
    // both would wait forever.
    EXPECT_EQ(SendMessage(other.Window(), WM_ONE, 4, 0), 41);
    // Joined first, so that thread can add no more records while they are read.
    other.Stop();
    uint32_t oneThread = 0;
    uint32_t twoThread = 0;
    for (const RECORD& r : Records().All()) {
        if (r.message == WM_ONE) oneThread = r.threadId;
        if (r.message == WM_TWO) twoThread = r.threadId;
    }
    EXPECT_EQ(oneThread, other.ThreadId());
    EXPECT_EQ(twoThread, GetCurrentThreadId());
}

TEST_F(MessageQueueTest, AQueueGoesWithItsThread) {
    // Declared outside the block so that both values can still be tried after their thread has
    // ended.
    HWND window;
    uint32_t threadId;
    {
        WINDOW_THREAD other(false);
        window = other.Window();
        threadId = other.ThreadId();
        ASSERT_TRUE(IsWindow(window));
        // A sender waits while the owner does not pump; the owner's end
        // answers it with 0.
        std::atomic<LRESULT> result{-1};
        std::thread sender([&] { result = SendMessage(window, WM_ONE, 0, 0); });
        // The send may start before or after the thread ends. Either way it must yield 0, so the
        // test does not depend on timing, and the initial -1 shows that an answer really arrived.
        other.Stop();
        sender.join();
        EXPECT_EQ(result, 0);
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_ONE, 0, 0));
    EXPECT_FALSE(PostThreadMessage(threadId, WM_ONE, 0, 0));
    EXPECT_EQ(SendMessage(window, WM_ONE, 0, 0), 0);
    // The procedure must never have run for the message, neither for the waiting sender nor for
    // the late one.
    for (const RECORD& r : Records().All()) {
        EXPECT_NE(r.message, WM_ONE);
    }
}

TEST_F(MessageQueueTest, TheCombinedWaitAnswersHandlesTheQueueAndTheTimeOut) {
    HANDLE events[3];
    for (HANDLE& e : events) e = CreateEvent(true, false);
    HANDLE closed = CreateEvent(true, false);
    CloseHandle(closed);
    HANDLE withClosed[] = {events[0], closed};
    HANDLE many[65];
    // All 65 entries are the same valid handle, so the wait below can fail only because of the
    // count.
    for (HANDLE& h : many) h = events[0];

    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
    // With no handles at all the call simply waits for the queue, here until its 10 ms are over.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE), 258u);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, withClosed, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(65, many, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_FAILED);
    // This version of the call insists on MWMO_INPUTAVAILABLE and refuses to wait without it.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_ALLINPUT, 0), WAIT_FAILED);

    PostMessage(nullptr, WM_ONE, 0, 0);
    // The queue answers with the index one past the last handle, which is 3 for three handles.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 3)
        << "the wait leaves the message queued";
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_KEY | QS_TIMER, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT)
        << "a posted message is outside this mask";
    // Signalled in the order 2, 1, so the expected answer 1 shows that the lowest index wins, not
    // the earliest signal.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(3, events, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1)
        << "handles come before the queue";
    Drain();
    for (HANDLE e : events) CloseHandle(e);
}

TEST_F(MessageQueueTest, AWaitWakesForAPostFromAnotherThreadAndForADueTimer) {
    // Never signalled, so both waits below can end only through the queue, which answers as index
    // 1.
    HANDLE event = CreateEvent(true, false);
    EXPECT_FALSE(PostThreadMessage(0, WM_ONE, 0, 0)) << "no such thread";
    const uint32_t self = GetCurrentThreadId();
    std::thread poster2([self] {
        // The pause gives the wait time to begin. Should the post come first after all,
        // MWMO_INPUTAVAILABLE makes the wait return for a message already queued.
        Sleep(20);
        PostThreadMessage(self, WM_ONE, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    poster2.join();
    Drain();

    // On the real clock a timer ends an endless wait once it is due.
    SetMessageClockSource(nullptr);
    // The fake clock stands still while this thread is blocked, so an endless wait could not end
    // by it.
    const uintptr_t id = SetTimer(nullptr, 0, 10, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_TIMER, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    KillTimer(nullptr, id);
    CloseHandle(event);
}

TEST_F(MessageQueueTest, TranslateMessageTypesTheCharacterRightAfterItsKey) {
    HWND window = Create(u"w", true);
    SetFocus(window);
    Pump();
    struct Case {
        std::vector<uint32_t> held;  // pressed before, released after
        uint32_t key;
        char16_t typed;  // 0: none
    };
    // Letters follow Shift, and Control turns a letter into its control code: 'C' is 67, and 67 -
    // 64 gives 3. The last two keys have no character and must produce no WM_CHAR.
    const Case cases[] = {
        {{}, 'A', u'a'},
        {{VK_SHIFT}, 'A', u'A'},
        {{VK_SHIFT}, '1', u'!'},
        {{VK_CONTROL}, 'C', 3},
        {{}, VK_RETURN, 13},
        {{}, VK_OEM_2, u'/'},
        {{}, VK_NUMPAD0 + 7, u'7'},
        {{}, VK_F1 + 4, 0},
        {{}, VK_LWIN, 0},
    };
    // Everything is injected before the first message is pumped, so Shift is physically up again
    // by the time 'A' is translated. The right character comes out only if translation uses the
    // key state as of the message being taken.
    for (const Case& c : cases) {
        for (uint32_t k : c.held) InjectKey(k, true);
        InjectKey(c.key, true);
        InjectKey(c.key, false);
        for (uint32_t k : c.held) InjectKey(k, false);
        Records().Clear();
        Pump();
        // For Shift and 'A' this builds down, down, char, up, up. The releases are already queued
        // when the character is made, so WM_CHAR has to go in ahead of them.
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < c.held.size(); ++i) expected.push_back(WM_KEYDOWN);
        expected.push_back(WM_KEYDOWN);
        if (c.typed) expected.push_back(WM_CHAR);
        expected.push_back(WM_KEYUP);
        for (size_t i = 0; i < c.held.size(); ++i) expected.push_back(WM_KEYUP);
        EXPECT_EQ(Records().Messages(window), expected) << c.key;
        for (const RECORD& r : Records().All()) {
            if (r.message == WM_CHAR) {
                EXPECT_EQ(r.wParam, static_cast<WPARAM>(c.typed)) << c.key;
            }
        }
    }
    // Caps Lock toggles with each press.
    InjectKey(VK_CAPITAL, true);
    InjectKey(VK_CAPITAL, false);
    // Its release is held back until after the checks, which leaves WM_CHAR as the last record.
    InjectKey('B', true);
    Records().Clear();
    Pump();
    ASSERT_EQ(Records().Messages(window), (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(Records().All().back().wParam, static_cast<WPARAM>(u'B'));
    InjectKey('B', false);
    // A second press switches Caps Lock off again. The Pump is part of that, because the toggle
    // changes when the message is taken, not when the key is injected.
    InjectKey(VK_CAPITAL, true);
    InjectKey(VK_CAPITAL, false);
    Pump();
}

TEST_F(MessageQueueTest, KeyStateFollowsTheMessagesTakenAndTheAsyncStateTheInput) {
    HWND window = Create(u"w", true);
    SetFocus(window);
    Pump();
    ASSERT_TRUE(InjectKey(VK_SHIFT, true));
    // The async state changes with the injection itself, while the queued message has not been
    // looked at yet.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), static_cast<int16_t>(0x8000));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "not taken yet";
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "a look does not take it";
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
    // Compared with itself later, not with a fixed value, since earlier presses of Shift may have
    // left the toggle bit either way.
    const int16_t toggled = GetKeyState(VK_SHIFT) & 1;
    InjectKey(VK_SHIFT, false);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    Pump();
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, toggled) << "a release does not toggle";
    // A code outside the key table answers 0 instead of failing.
    EXPECT_EQ(GetKeyState(0x1000), 0);
    // A posted key message is no input: it moves no key state.
    PostMessage(window, WM_KEYDOWN, 'Q', 0);
    Pump();
    EXPECT_EQ(GetKeyState('Q') & 0x8000, 0);
}

}  // namespace
