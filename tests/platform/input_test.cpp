/*
 * Injects keys, mouse input and activation as the desktop would, and checks which window receives
 * them and with what parameters. Key and pointer messages are queued, so a test injects first and
 * then takes them one by one with Next. Activation and minimising are checked through the messages
 * recorded for the window instead. Tests drain the queue after creating windows, since leftover
 * messages would be taken in place of the injected ones.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "platform/virtual_keys.h"
#include "platform/window.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class InputTest : public WindowTest {
protected:
    // The next queued message, taken.
    MSG Next() {
        MSG msg = {};
        // EXPECT is used because a gtest ASSERT needs a function returning void. On an empty queue
        // the test is marked failed but goes on with the zeroed message.
        EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        return msg;
    }
};

TEST_F(InputTest, KeysGoToTheFocusWindowWithRepeatAndReleaseBits) {
    HWND window = Create(u"w", true);
    EXPECT_FALSE(InjectKey('K', true)) << "no focus window: dropped";
    InjectKey('K', false);
    SetFocus(window);
    Drain();
    struct Case {
        bool down;
        uint32_t message;
        uint32_t lParam;
    };
    // The two presses stay two messages with a repeat count of 1 each, not one message with a
    // count of 2.
    const Case cases[] = {
        {true, WM_KEYDOWN, 1},
        {true, WM_KEYDOWN, 1 | KEY_PREVIOUSLY_DOWN},  // auto-repeat
        {false, WM_KEYUP, 1 | KEY_PREVIOUSLY_DOWN | KEY_RELEASED},
    };
    // Needs more than 32 bits, so the stamp must be cut to its low half: 0x100000010 becomes 0x10.
    SetNow(0x100000010ull);
    for (const Case& c : cases) ASSERT_TRUE(InjectKey(VK_F1 + 4, c.down));
    for (const Case& c : cases) {
        const MSG msg = Next();
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, VK_F1 + 4);
        EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lParam);
        EXPECT_EQ(msg.time, 0x10u);
    }
    // The window still has the focus, so these are refused for the key code itself.
    EXPECT_FALSE(InjectKey(0, true));
    EXPECT_FALSE(InjectKey(256, true));
}

TEST_F(InputTest, PointerInputGoesToTheWindowUnderItOrTheCaptureWindow) {
    HWND low = Create(u"low", true, 0, 0, 200, 100);
    // high spans x 50 to 89 and y 20 to 59 inside low. The point (60, 30) therefore lies in both
    // windows and must go to high, while (10, 10) lies in low alone.
    HWND high = Create(u"high", true, 50, 20, 40, 40);
    Drain();
    Records().Clear();

    ASSERT_TRUE(InjectMouseButton(true, 60, 30));
    EXPECT_EQ(Records().Messages(high), (std::vector<uint32_t>{WM_SETCURSOR})) << "sent before the press is taken";
    MSG msg = Next();
    EXPECT_EQ(msg.hwnd, high);
    EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
    // lParam holds client coordinates, 60 - 50 and 30 - 20, while pt below keeps the screen
    // position.
    EXPECT_EQ(LowSigned(msg.lParam), 10);
    EXPECT_EQ(HighSigned(msg.lParam), 10);
    EXPECT_EQ(msg.wParam, MK_LBUTTON);
    EXPECT_EQ(msg.pt.x, 60);
    EXPECT_EQ(msg.pt.y, 30);
    EXPECT_NE(GetKeyState(VK_LBUTTON) & 0x8000, 0);

    ASSERT_TRUE(InjectMouseMove(10, 10));
    msg = Next();
    EXPECT_EQ(msg.hwnd, low);
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);

    // Captured, the pointer's messages follow the window, also outside it
    // and outside every window, with negative client coordinates.
    SetCapture(high);
    ASSERT_TRUE(InjectMouseMove(5, 5));
    ASSERT_TRUE(InjectMouseButton(false, 500, 500));
    msg = Next();
    EXPECT_EQ(msg.hwnd, high);
    // Still relative to high at (50, 20): the move to (5, 5) gives -45 and -15, and the release at
    // x 500 gives 450. The words must be read as signed.
    EXPECT_EQ(LowSigned(msg.lParam), -45);
    EXPECT_EQ(HighSigned(msg.lParam), -15);
    msg = Next();
    EXPECT_EQ(msg.message, WM_LBUTTONUP);
    // wParam describes the buttons after the release, so MK_LBUTTON is already gone.
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(LowSigned(msg.lParam), 450);
    EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
    ReleaseCapture();
    EXPECT_FALSE(InjectMouseMove(500, 500)) << "no window there";
    ShowWindow(high, SW_HIDE);
    ASSERT_TRUE(InjectMouseMove(60, 30));
    EXPECT_EQ(Next().hwnd, low) << "a hidden window takes no input";
}

TEST_F(InputTest, TheWheelGoesToTheFocusWindowWithItsDelta) {
    HWND low = Create(u"low", true, 0, 0, 200, 100);
    HWND high = Create(u"high", true, 50, 20, 40, 40);
    struct Case {
        int32_t delta;
        int16_t high;
    };
    // The delta travels in the signed high word of wParam. 100000 does not fit in 16 bits and is
    // clamped to 32767; plain truncation would give -31072 and reverse the direction.
    const Case cases[] = {{120, 120}, {-240, -240}, {100000, 32767}};
    SetFocus(low);
    Drain();
    for (const Case& c : cases) {
        ASSERT_TRUE(InjectMouseWheel(c.delta, 60, 30));
        const MSG msg = Next();
        EXPECT_EQ(msg.hwnd, low) << "the focus window, not the one under the pointer";
        EXPECT_EQ(msg.message, WM_MOUSEWHEEL);
        EXPECT_EQ(static_cast<int16_t>(msg.wParam >> 16), c.high);
        EXPECT_EQ(LowSigned(msg.lParam), 60) << "screen coordinates";
    }
    SetFocus(nullptr);
    // Raised first so that high, not low, is the window hit at (60, 30).
    SetWindowPos(high, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(InjectMouseWheel(120, 60, 30));
    EXPECT_EQ(Next().hwnd, high) << "without focus, the window under the pointer";
}

TEST_F(InputTest, TheDesktopActivatesMinimisesAndRestores) {
    HWND window = Create(u"w", true, 0, 0, 64, 32);
    Drain();
    Records().Clear();
    ASSERT_TRUE(InjectActivation(window));
    EXPECT_EQ(GetFocus(), window);
    ASSERT_TRUE(InjectActivation(nullptr));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    ASSERT_TRUE(InjectMinimized(window, true));
    // Minimising again succeeds but sends nothing: the list below has one WM_SIZE for the minimise
    // and one for the restore.
    ASSERT_TRUE(InjectMinimized(window, true));
    EXPECT_TRUE(IsIconic(window));
    ASSERT_TRUE(InjectMinimized(window, false));
    // The second argument names messages to leave out. Activation accounts for the first three
    // entries and deactivation for the next three.
    EXPECT_EQ(Records().Messages(window, {WM_ERASEBKGND, WM_PAINT}),
              (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_NCACTIVATE, WM_ACTIVATE,
                                     WM_KILLFOCUS, WM_SIZE, WM_SIZE}));
    const std::vector<RECORD> all = Records().All();
    // Indexes the unfiltered records, so the two WM_SIZE must be the very last ones, with no paint
    // or erase after them.
    EXPECT_EQ(all[all.size() - 2].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(all.back().wParam, SIZE_RESTORED);
    EXPECT_EQ(all.back().lParam, MakeLParam(64, 32));
    EXPECT_FALSE(InjectMinimized(nullptr, true));
}

}  // namespace
