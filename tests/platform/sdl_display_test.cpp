// The SDL2 display on SDL's "dummy" video driver, which needs no desktop:
// desktop events pushed into SDL come out of the window's queue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/sdl_library.h"
#include "platform/virtual_keys.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "platform/window_picture.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class SdlDisplayTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        DISPLAY_OPTIONS options;
        options.screenWidth = 640;
        options.screenHeight = 360;
        shown_ = StartDisplay(options);
    }
    void TearDown() override {
        StopDisplay();
        unsetenv("SDL_VIDEODRIVER");
        StartDisplay(DISPLAY_OPTIONS{true, 800, 480});
        WindowTest::TearDown();
    }

    // Pushes `event` into SDL until a message that `wanted` accepts comes
    // out of this thread's queue (the desktop window appears a little
    // after the window is shown; events for it before are dropped).
    bool PushUntil(SDL_Event event, const std::function<bool(const MSG&)>& wanted) {
        for (int attempt = 0; attempt < 250; ++attempt) {
            LoadSdl()->SDL_PushEvent(&event);
            MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (wanted(msg)) return true;
                DispatchMessage(&msg);
            }
        }
        return false;
    }

    bool shown_ = false;
};

TEST_F(SdlDisplayTest, DesktopEventsBecomeMessagesOfTheShownWindow) {
    if (!shown_) GTEST_SKIP() << "this SDL2 has no dummy video driver";
    EXPECT_TRUE(IsDisplayShown());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    HWND window = Create(u"shown", true, 10, 20, 64, 48);
    SetFocus(window);
    // A frame handed over while the desktop window shows the picture.
    const uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    PIXEL_VIEW view;
    view.origin = reinterpret_cast<const uint8_t*>(pixels);
    view.yPitch = 4;
    view.width = 2;
    view.height = 2;
    EXPECT_TRUE(BlitToWindow(GetDC(window), 0, 0, 2, 2, view, 0, 0));

    SDL_Event key;
    std::memset(&key, 0, sizeof(key));
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_F5;
    EXPECT_TRUE(PushUntil(key, [&](const MSG& msg) {
        return msg.message == WM_KEYDOWN && msg.hwnd == window && msg.wParam == VK_F1 + 4;
    }));
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    EXPECT_TRUE(PushUntil(key, [&](const MSG& msg) { return msg.message == WM_KEYUP; }));

    // The first desktop window of a fresh SDL video gets the id 1.
    SDL_Event press;
    std::memset(&press, 0, sizeof(press));
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = 1;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.x = 5;
    press.button.y = 6;
    EXPECT_TRUE(PushUntil(press, [&](const MSG& msg) {
        return msg.message == WM_LBUTTONDOWN && msg.hwnd == window && msg.pt.x == 15 && msg.pt.y == 26 &&
               LowSigned(msg.lParam) == 5 && HighSigned(msg.lParam) == 6;
    }));
    InjectMouseButton(false, 15, 26);

    SDL_Event close;
    std::memset(&close, 0, sizeof(close));
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = 1;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_TRUE(PushUntil(close, [&](const MSG& msg) { return msg.message == WM_CLOSE && msg.hwnd == window; }));

    StopDisplay();
    EXPECT_FALSE(IsDisplayShown());
    EXPECT_TRUE(IsWindowVisible(window)) << "the window stays, headless";
}

}  // namespace
