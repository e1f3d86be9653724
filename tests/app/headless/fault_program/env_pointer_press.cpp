// Built into the program variant that the end-to-end tests run: presses
// and releases the left button over the main window, as the desktop
// delivers a click, at a moment the test chooses.
//
//   MERGEBOX_TEST_PRESS_ON_SIGUSR2=X,Y  at each SIGUSR2, taken by a thread
//                                       of its own, a click at (X, Y) of
//                                       the main window's client area;
//                                       "pointer press: injected" (or
//                                       "... no window") goes to the
//                                       error stream
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kvcore/implementation/mainwindow/main_window.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

// True when the main window took both halves of the click.
bool Click(int32_t x, int32_t y) {
    const platform::HWND window = GetMainWindowHandle();
    platform::RECT place{};
    if (window == nullptr || !platform::GetWindowRect(window, &place)) return false;
    const bool down = platform::InjectMouseButton(true, place.left + x, place.top + y);
    return platform::InjectMouseButton(false, place.left + x, place.top + y) && down;
}

// Before main, so that every thread the program starts inherits the
// blocked signal and only the waiting thread takes it (see
// env_window_close.cpp).
struct SIGNAL_CLICKER {
    SIGNAL_CLICKER() {
        const char* at = std::getenv("MERGEBOX_TEST_PRESS_ON_SIGUSR2");
        int32_t x = 0;
        int32_t y = 0;
        if (at == nullptr || std::sscanf(at, "%d,%d", &x, &y) != 2) return;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR2);
        sigset_t all;
        sigfillset(&all);
        sigset_t previous;
        if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return;
        std::thread([set, x, y] {
            for (;;) {
                int received = 0;
                if (sigwait(&set, &received) != 0) continue;
                std::fputs(Click(x, y) ? "pointer press: injected\n" : "pointer press: no window\n", stderr);
                std::fflush(stderr);
            }
        }).detach();
        sigaddset(&previous, SIGUSR2);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
} g_signalClicker;

}  // namespace
