/*
 * Checks how message names map to numbers and how posts and sends to HWND_BROADCAST reach the
 * windows. The broadcast test creates windows through the shared fixture and compares what their
 * recorded messages say. The records are cleared between steps, so each comparison sees one
 * broadcast alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"
#include "platform/window.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class RegisteredMessagesTest : public WindowTest {};

constexpr uint32_t WM_PING = WM_USER + 7;

TEST_F(RegisteredMessagesTest, ANameKeepsItsNumberWhateverItsCase) {
    const uint32_t start = RegisterWindowMessage(u"NAVI_START_GUIDENCE");
    const uint32_t stop = RegisterWindowMessage(u"NAVI_STOP_GUIDENCE");
    EXPECT_GE(start, 0xC000u);
    EXPECT_LE(start, 0xFFFFu);
    EXPECT_NE(start, stop);
    EXPECT_EQ(RegisterWindowMessage(u"navi_start_guidence"), start);
    EXPECT_EQ(RegisterWindowMessage(u"NAVI_START_GUIDENCE"), start);
    EXPECT_EQ(RegisterWindowMessage(u""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(RegisteredMessagesTest, BroadcastReachesEveryWindow) {
    HWND first = Create(u"first", false);
    HWND second = Create(u"second", true);
    // Pumping before the clear drains what creating the windows queued.
    Pump();
    Records().Clear();
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_PING, 3, 4));
    Pump();
    // The visible window may be painted while the queue is pumped, so paint messages are left out
    // of the comparison.
    EXPECT_EQ(Records().Messages(first, {WM_PAINT, WM_ERASEBKGND}), std::vector<uint32_t>{WM_PING});
    EXPECT_EQ(Records().Messages(second, {WM_PAINT, WM_ERASEBKGND}), std::vector<uint32_t>{WM_PING});
    Records().Clear();
    // A send delivers before it returns, so no pump is needed here.
    EXPECT_EQ(SendMessage(HWND_BROADCAST, WM_PING, 5, 6), 0);
    EXPECT_EQ(Records().Messages(first), std::vector<uint32_t>{WM_PING});
    EXPECT_EQ(Records().Messages(second), std::vector<uint32_t>{WM_PING});
    DestroyWindow(first);
    DestroyWindow(second);
    Records().Clear();
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_PING, 0, 0)) << "no window: nothing to do";
    EXPECT_TRUE(Records().All().empty());
}

}  // namespace
