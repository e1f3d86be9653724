// The SDL2 display on SDL's "dummy" video driver, which needs no desktop:
// desktop events pushed into SDL come out of the window's queue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/sdl_library.h"
#include "platform/slots.h"
#include "platform/virtual_keys.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "platform/window_picture.h"
#include "platform/window_system.h"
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

// A 2 × 2 frame: red, green, blue, white.
const uint16_t FOUR_PIXELS[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};

PIXEL_VIEW ViewOf(const uint16_t (&pixels)[4]) {
    PIXEL_VIEW view;
    view.origin = reinterpret_cast<const uint8_t*>(pixels);
    view.yPitch = 4;
    view.width = 2;
    view.height = 2;
    return view;
}

TEST_F(SdlDisplayTest, DesktopEventsBecomeMessagesOfTheShownWindow) {
    if (!shown_) GTEST_SKIP() << "this SDL2 has no dummy video driver";
    EXPECT_TRUE(IsDisplayShown());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    HWND window = Create(u"shown", true, 10, 20, 64, 48);
    SetFocus(window);
    // A frame handed over while the desktop window shows the picture.
    EXPECT_TRUE(BlitToWindow(GetDC(window), 0, 0, 2, 2, ViewOf(FOUR_PIXELS), 0, 0));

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

// The pictures the desktop showed, in order, from the display thread.
struct DESKTOP_PICTURES {
    struct PICTURE {
        uint32_t window;
        std::vector<uint16_t> pixels;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PICTURE> shown;

    static DESKTOP_PICTURES& Get() {
        static DESKTOP_PICTURES pictures;
        return pictures;
    }
    static void Record(uint32_t window, const uint16_t* pixels, int32_t width, int32_t height) {
        DESKTOP_PICTURES& pictures = Get();
        std::lock_guard<std::mutex> guard(pictures.lock);
        pictures.shown.push_back({window, std::vector<uint16_t>(pixels, pixels + size_t(width) * size_t(height))});
        pictures.changed.notify_all();
    }
    // The first picture shown of the window; false when none came in time.
    bool WaitForFirst(uint32_t window, std::vector<uint16_t>* pixels) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] {
            for (const PICTURE& picture : shown) {
                if (picture.window != window) continue;
                *pixels = picture.pixels;
                return true;
            }
            return false;
        });
    }
    size_t CountOf(uint32_t window) {
        std::lock_guard<std::mutex> guard(lock);
        size_t count = 0;
        for (const PICTURE& picture : shown) count += picture.window == window ? 1 : 0;
        return count;
    }
};

// A cloaked window stays off the desktop while a window shown after it
// appears; uncloaked, it appears with the picture drawn into it meanwhile,
// never black first.
TEST_F(SdlDisplayTest, ACloakedWindowReachesTheDesktopWithItsPicture) {
    if (!shown_) GTEST_SKIP() << "this SDL2 has no dummy video driver";
    DESKTOP_PICTURES& pictures = DESKTOP_PICTURES::Get();
    SetDesktopPictureHook(&DESKTOP_PICTURES::Record);
    HWND cloaked = Create(u"cloaked", false, 0, 0, 2, 2);
    ASSERT_TRUE(SetWindowCloaked(cloaked, true));
    ShowWindow(cloaked, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(cloaked)) << "shown, as far as the program sees";
    // The display takes the changes in order: once the later window is on
    // the desktop, the cloaked one's show has been handled.
    HWND later = Create(u"later", true, 10, 10, 2, 2);
    std::vector<uint16_t> pixels;
    ASSERT_TRUE(pictures.WaitForFirst(IdOfWindow(later), &pixels));
    EXPECT_EQ(pictures.CountOf(IdOfWindow(cloaked)), 0u);

    EXPECT_TRUE(BlitToWindow(GetDC(cloaked), 0, 0, 2, 2, ViewOf(FOUR_PIXELS), 0, 0));
    ASSERT_TRUE(SetWindowCloaked(cloaked, false));
    ASSERT_TRUE(pictures.WaitForFirst(IdOfWindow(cloaked), &pixels));
    EXPECT_EQ(pixels, std::vector<uint16_t>(FOUR_PIXELS, FOUR_PIXELS + 4));
    SetDesktopPictureHook(nullptr);
}

}  // namespace
