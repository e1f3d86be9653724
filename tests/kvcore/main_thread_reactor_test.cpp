/*
 * Drives the reactor's Wait by hand over a real message queue whose time comes from g_now, so that
 * timing is exact and no test really sleeps. Messages posted to two windows come out either
 * through the recording window procedure or through the mouse sink, and both append to g_seen,
 * whose order the tests compare. The fixture registers two events with handlers, and a wait over
 * the full handle count is what lets the reactor pump. Pauses inside the reactor move the same
 * clock on and may post further input at a planned moment.
 */
#include "kvcore/implementation/main_thread_reactor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kvcore/interface/mouse_sink.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"

namespace {

// Milliseconds, wider than the 32-bit message time so that a test can step across its wrap. It
// moves only when a test, a pause or g_onMessage adds to it.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// What reached the windows and the sink, in order: "main:0x100",
// "sink:down 10,10", ...
std::vector<std::string> g_seen;
constexpr uint32_t WM_USER = 0x400;
// Only the prefix in g_seen depends on this: any window other than this one is recorded as
// "other:".
platform::HWND g_mainWindow = nullptr;
// Runs for every message a window procedure gets.
std::function<void(uint32_t)> g_onMessage;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

platform::LRESULT RecordingProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
    // The range runs from WM_KEYDOWN (0x100) to WM_MOUSEWHEEL (0x20A), so keys and mouse are
    // recorded, and WM_USER serves as the message that is not input. The rest, creation messages
    // among them, must reach DefWindowProc or the windows could not be created.
    if ((message >= 0x100 && message <= 0x20A) || message == WM_USER) {
        g_seen.push_back((window == g_mainWindow ? "main:" : "other:") + Hex(message));
        // Called after the entry is recorded, so a callback that posts a quit or moves the clock
        // still leaves its own message in g_seen.
        if (g_onMessage) g_onMessage(message);
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Each half of lParam is read as a signed 16-bit coordinate, the reverse of MakeLParam in Post.
std::string Where(const platform::MSG& message) {
    return std::to_string(platform::LowSigned(message.lParam)) + "," +
           std::to_string(platform::HighSigned(message.lParam));
}

class RECORDING_SINK : public MOUSE_SINK {
public:
    using MOUSE_SINK::MOUSE_SINK;
    void OnButtonDown(const platform::MSG& message) override { g_seen.push_back("sink:down " + Where(message)); }
    void OnButtonUp(const platform::MSG& message) override { g_seen.push_back("sink:up " + Where(message)); }
    void OnMouseMove(const platform::MSG& message) override { g_seen.push_back("sink:move " + Where(message)); }
    void OnWheel(const platform::MSG& message) override { g_seen.push_back("sink:wheel " + Where(message)); }
};

// The reactor on the fake message clock: a pause moves the clock on (and
// runs what the test planned for that moment); the loop's end is counted.
class TEST_REACTOR : public MAIN_THREAD_REACTOR {
public:
    // Lets a test run one turn of the loop with a handle count of its choice; a count below
    // GetCount() is a wait on part of the handles.
    uint32_t CallWait(uint32_t n, uint32_t timeoutMs) { return Wait(n, timeoutMs); }

    int stops = 0;
    uint32_t paused = 0;
    // Runs once when the clock reaches `at` during pauses.
    uint64_t at = 0;
    std::function<void()> atTime;

protected:
    // Time passes only here while the reactor waits, so `paused` is the exact sum of the pauses it
    // asked for.
    void Pause(uint32_t ms) override {
        paused += ms;
        g_now += ms;
        if (atTime && g_now >= at) {
            // The action is copied out and cleared before it runs, so it runs once even if it
            // leads to another pause, and it may plan a new action.
            auto run = atTime;
            atTime = nullptr;
            run();
        }
    }
    void StopLoop() override { ++stops; }
};

class NOTHING : public WAIT_HANDLER {
public:
    void OnSignalled() override {}
};

class MainThreadReactorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        // Must come before anything is posted, because the reactor compares message times with
        // this clock.
        platform::SetMessageClockSource(&FakeNow);
        g_seen.clear();
        g_onMessage = nullptr;
        platform::WNDCLASS windowClass;
        windowClass.wndProc = &RecordingProc;
        windowClass.className = u"reactor_test";
        ASSERT_NE(platform::RegisterClass(&windowClass), 0);
        main_ = platform::CreateWindowEx(0, u"reactor_test", u"main", platform::WS_POPUP, 0, 0, 100, 100, nullptr,
                                         nullptr);
        other_ = platform::CreateWindowEx(0, u"reactor_test", u"other", platform::WS_POPUP, 0, 0, 100, 100,
                                          nullptr, nullptr);
        g_mainWindow = main_;
        sink_ = new RECORDING_SINK(main_);
        reactor_.SetMouseSink(sink_);
        for (int i = 0; i < 2; ++i) {
            events_[i] = platform::CreateEvent(true, false);
            handlers_[i] = new NOTHING;
            reactor_.AddHandler(handlers_[i], events_[i]);
        }
        // Whatever creating the windows left in the queue is pumped and forgotten, so each test
        // starts with an empty queue and an empty record.
        Drain();
        g_seen.clear();
    }
    void TearDown() override {
        // The reactor lets go of the sink before it is deleted, and of the handlers before their
        // events are closed, so it never holds a dead pointer or handle.
        reactor_.SetMouseSink(nullptr);
        delete sink_;
        platform::DestroyWindow(main_);
        platform::DestroyWindow(other_);
        platform::UnregisterClass(u"reactor_test");
        for (WAIT_HANDLER* handler : handlers_) reactor_.RemoveHandler(handler);
        for (platform::HANDLE event : events_) platform::CloseHandle(event);
        platform::SetMessageClockSource(nullptr);
        g_onMessage = nullptr;
    }

    uint32_t Count() const { return uint32_t(reactor_.GetCount()); }
    // Full waits until the queue is empty.
    void Drain() {
        platform::MSG message;
        // Peeking with PM_NOREMOVE leaves the taking of messages to the reactor. The limit of 100
        // turns makes a reactor that never takes a message fail the test instead of hanging it.
        for (int i = 0; i < 100 && platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_NOREMOVE); ++i) {
            reactor_.CallWait(Count(), 0);
        }
    }
    void Post(platform::HWND window, uint32_t message, int32_t x = 0, int32_t y = 0) {
        ASSERT_TRUE(platform::PostMessage(window, message, 0, platform::MakeLParam(x, y)));
    }

    TEST_REACTOR reactor_;
    RECORDING_SINK* sink_ = nullptr;
    platform::HWND main_ = nullptr;
    platform::HWND other_ = nullptr;
    platform::HANDLE events_[2] = {};
    WAIT_HANDLER* handlers_[2] = {};
};

TEST_F(MainThreadReactorTest, AWaitOnPartOfTheHandlesNeverTouchesTheQueue) {
    Post(other_, platform::WM_KEYDOWN);
    // One handle fewer than the full count makes this a partial wait: it times out although a key
    // is queued, and the peek below finds that key still there.
    EXPECT_EQ(reactor_.CallWait(Count() - 1, 0), WAIT_REACTOR::WAIT_TIMEOUT);
    EXPECT_TRUE(g_seen.empty());
    platform::MSG message;
    EXPECT_TRUE(platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_NOREMOVE));
    EXPECT_EQ(reactor_.CallWait(Count(), 0), Count()) << "messages handled count as what happened";
    EXPECT_EQ(g_seen, std::vector<std::string>{"other:0x100"});
    // A handle signalled meanwhile is served in the same turn.
    Post(other_, platform::WM_KEYUP);
    platform::SetEvent(events_[1]);
    // The key-up is pending too, but the result is the index of the signalled event, 1, and not
    // Count(), which stands for messages only.
    EXPECT_EQ(reactor_.CallWait(Count(), 0), 0u + 1u);
    platform::ResetEvent(events_[1]);
}

TEST_F(MainThreadReactorTest, InputQueuedBeforeTheDiscardIsDroppedForTheMainWindowOnly) {
    struct Case {
        const char* what;
        uint64_t start;
    };
    // The second start puts the discard just before the wrap of the 32-bit
    // message time and the later input just after it.
    const Case cases[] = {{"plain", 1000000}, {"across the wrap", 0xFFFFFFF8ull}};
    for (const Case& c : cases) {
        g_now = c.start;
        g_seen.clear();
        Post(main_, platform::WM_KEYDOWN);
        Post(other_, platform::WM_KEYDOWN);
        Post(main_, platform::WM_LBUTTONDOWN, 1, 2);
        g_now += 4;
        reactor_.DiscardPendingInput();
        Post(main_, platform::WM_CHAR);  // at the discard moment: still stale
        g_now += 8;
        Post(main_, platform::WM_KEYUP);
        Post(main_, platform::WM_MOUSEMOVE, 3, 4);
        Post(main_, WM_USER);  // not input
        Drain();
        // The key-down, button-down and character of the main window are gone. The other window's
        // key of the same age stays, as does the main window's later input, with the move going to
        // the sink.
        EXPECT_EQ(g_seen, (std::vector<std::string>{"other:0x100", "main:0x101", "sink:move 3,4", "main:0x400"}))
            << c.what;
    }
}

TEST_F(MainThreadReactorTest, AFloodOfMessagesHandsControlBackAfterTheBreakoutDelay) {
    // Each message takes 1 ms.
    g_onMessage = [](uint32_t) { g_now += 1; };
    // The two waits take 41 and 11 messages, 52 in all, so with 200 queued it is the delay that
    // ends each pump and not an empty queue.
    for (int i = 0; i < 200; ++i) Post(other_, platform::WM_KEYDOWN);
    EXPECT_EQ(reactor_.GetBreakoutDelay(), 40u);
    reactor_.CallWait(Count(), 0);
    // After 40 messages exactly 40 ms have passed, which is not yet more than the delay, so one
    // more message is handled.
    EXPECT_EQ(g_seen.size(), 41u) << "the pump leaves once more than 40 ms passed";

    test_support::TEST_CONFIG config;
    config.Set("scheduler", "message_pump_breakout_delay", "10");
    // The new setting is read in by this call; with 10 ms the same rule gives 10 + 1 = 11
    // messages.
    reactor_.ReadBreakoutDelay();
    g_seen.clear();
    reactor_.CallWait(Count(), 0);
    EXPECT_EQ(g_seen.size(), 11u);
}

TEST_F(MainThreadReactorTest, AQuickSecondTapContinuesTheFirstTouchAsAMove) {
    test_support::TEST_CONFIG config;
    config.Set("interface", "min_doubletap_ms", "100");
    config.Set("interface", "min_doubletap_px", "20");
    struct Case {
        const char* what;
        uint32_t after;  // ms from the up to the second down
        int32_t x, y;    // the second down
        bool duringLookAhead;
        std::vector<std::string> seen;
    };
    // The pixel figures in the labels add up both axes: from 10,10 to 13,12 is 3 + 2 = 5, below
    // the limit of 20, and to 30,15 is 20 + 5 = 25, above it.
    const Case cases[] = {
        // The up goes on to the window procedure, never to the sink.
        {"50 ms, 5 px, while the up waits", 50, 13, 12, true,
         {"sink:down 10,10", "sink:move 13,12", "main:0x202"}},
        {"50 ms, 5 px, already queued", 50, 13, 12, false,
         {"sink:down 10,10", "sink:move 13,12", "main:0x202"}},
        {"150 ms", 150, 13, 12, false, {"sink:down 10,10", "sink:up 10,10", "sink:down 13,12"}},
        {"50 ms but 25 px", 50, 30, 15, false, {"sink:down 10,10", "sink:up 10,10", "sink:down 30,15"}},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // A second between cases, ten times the 100 ms limit, keeps the last down of one case
        // apart from the touch of the next.
        g_now += 1000;
        Post(main_, platform::WM_LBUTTONDOWN, 10, 10);
        g_now += 10;
        Post(main_, platform::WM_LBUTTONUP, 10, 10);
        if (c.duringLookAhead) {
            // The time is absolute and counts from the up just posted. The down therefore arrives
            // while the reactor is already holding that up back.
            reactor_.at = g_now + c.after;
            reactor_.atTime = [&]() { Post(main_, platform::WM_LBUTTONDOWN, c.x, c.y); };
        } else {
            g_now += c.after;
            Post(main_, platform::WM_LBUTTONDOWN, c.x, c.y);
        }
        reactor_.paused = 0;
        Drain();
        EXPECT_EQ(g_seen, c.seen) << c.what;
        // Waiting for the second down looks again every millisecond.
        EXPECT_EQ(reactor_.paused, c.duringLookAhead ? c.after : 0u) << c.what;
    }
    // Nothing comes: the up goes to the sink after the look-ahead.
    g_seen.clear();
    Post(main_, platform::WM_LBUTTONUP, 7, 8);
    reactor_.paused = 0;
    Drain();
    EXPECT_EQ(g_seen, std::vector<std::string>{"sink:up 7,8"});
    // An up with no successor is held for the whole min_doubletap_ms, so this setting is also the
    // delay of an ordinary release.
    EXPECT_EQ(reactor_.paused, 100u);
}

TEST_F(MainThreadReactorTest, MouseMessagesOfOtherWindowsAndWithoutASinkGoToTheWindowProcedure) {
    Post(other_, platform::WM_LBUTTONDOWN, 1, 1);
    Post(main_, platform::WM_MOUSEWHEEL, 2, 2);
    Post(main_, platform::WM_LBUTTONDBLCLK, 3, 3);
    Drain();
    reactor_.SetMouseSink(nullptr);
    Post(main_, platform::WM_LBUTTONUP, 4, 4);
    Drain();
    // The double click (0x203) goes to the window procedure even for the main window with a sink
    // set, unlike the wheel message before it.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"other:0x201", "sink:wheel 2,2", "main:0x203", "main:0x202"}));
}

TEST_F(MainThreadReactorTest, WhenQuittingAQueuedQuitEndsTheLoopBeforeAnyWait) {
    test_support::LOG_CAPTURE log("main");
    Post(other_, platform::WM_KEYDOWN);
    platform::PostQuitMessage(0);
    reactor_.SetQuitting(true);
    // The infinite timeout proves the point: had the reactor gone on to wait, this call might not
    // have returned.
    EXPECT_EQ(reactor_.CallWait(Count(), platform::INFINITE), WAIT_REACTOR::WAIT_TIMEOUT);
    EXPECT_EQ(reactor_.stops, 1);
    EXPECT_TRUE(g_seen.empty()) << "nothing was pumped";
    EXPECT_EQ(log.Count("WM_QUIT received"), 0) << log.Dump();
    reactor_.SetQuitting(false);
    // The key is still queued, since nothing was pumped; it is taken out here with quitting
    // switched off again, so that it meets no later code.
    Drain();
}

TEST_F(MainThreadReactorTest, WhenQuittingTheQueueIsEmptiedUntilTheQuit) {
    test_support::LOG_CAPTURE log("main");
    reactor_.SetQuitting(true);
    // The first message's handler quits, as the main window's destruction does.
    g_onMessage = [](uint32_t) { platform::PostQuitMessage(0); };
    Post(other_, platform::WM_KEYDOWN);
    Post(other_, platform::WM_KEYUP);
    Post(main_, platform::WM_CHAR);
    // The first key is dispatched and its handler posts the quit. The two messages left are then
    // removed one by one, each with one log line and one pause, before WM_QUIT comes out and stops
    // the loop.
    EXPECT_EQ(reactor_.CallWait(Count(), 0), Count());
    EXPECT_EQ(g_seen, std::vector<std::string>{"other:0x100"}) << "the rest is removed, not dispatched";
    EXPECT_EQ(reactor_.stops, 1);
    EXPECT_EQ(log.Count("main", 3, "Peek message remove: 0x101"), 1) << log.Dump();
    EXPECT_EQ(log.Count("main", 3, "Peek message remove: 0x102"), 1);
    EXPECT_EQ(log.Count("main", 3, "MAIN_THREAD_REACTOR -- wait for WM_QUIT (3)"), 2);
    EXPECT_EQ(log.Count("main", 3, "MAIN_THREAD_REACTOR -- WM_QUIT received. (3)"), 1);
    EXPECT_EQ(reactor_.paused, 2 * MAIN_THREAD_REACTOR::QUIT_DRAIN_PAUSE_MS);

    // A wait that ends without messages says so while quitting.
    log.Clear();
    // The queue is empty now and quitting is still set, so this wait has nothing to remove and
    // logs only its exit.
    EXPECT_EQ(reactor_.CallWait(Count(), 0), WAIT_REACTOR::WAIT_TIMEOUT);
    EXPECT_EQ(log.Count("main", 3, "MAIN_THREAD_REACTOR::Wait exit ok"), 1);
}

TEST_F(MainThreadReactorTest, AQuitWhileNotQuittingEndsTheLoopFromThePump) {
    test_support::LOG_CAPTURE log("main");
    Post(other_, platform::WM_KEYDOWN);
    platform::PostQuitMessage(0);
    EXPECT_EQ(reactor_.CallWait(Count(), 0), Count());
    EXPECT_EQ(reactor_.stops, 1);
    // The key was posted before the quit and is still dispatched, in contrast to the quitting
    // case, where a queued quit ends the loop first.
    EXPECT_EQ(g_seen, std::vector<std::string>{"other:0x100"});
    EXPECT_EQ(log.Count("main", 3, "MAIN_THREAD_REACTOR -- WM_QUIT received. (2)"), 1);
}

}  // namespace
