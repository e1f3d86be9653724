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
//   MERGEBOX_TEST_PRESS_ON_SIGUSR2=X,Y,DX,DY
//                                       a drag instead: the press at
//                                       (X, Y), five moves 40 ms apart
//                                       to (X + DX, Y + DY), the release
//                                       there
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kvcore/implementation/mainwindow/main_window.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

constexpr int32_t DRAG_STEPS = 5;

// True when the main window took the press, the moves (of a drag: dx or
// dy not 0) and the release.
bool Click(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const platform::HWND window = GetMainWindowHandle();
    platform::RECT place{};
    if (window == nullptr || !platform::GetWindowRect(window, &place)) return false;
    bool taken = platform::InjectMouseButton(true, place.left + x, place.top + y);
    if (dx != 0 || dy != 0) {
        for (int32_t step = 1; step <= DRAG_STEPS; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            taken = platform::InjectMouseMove(place.left + x + dx * step / DRAG_STEPS,
                                              place.top + y + dy * step / DRAG_STEPS) &&
                    taken;
        }
    }
    return platform::InjectMouseButton(false, place.left + x + dx, place.top + y + dy) && taken;
}

// Before main, so that every thread the program starts inherits the
// blocked signal and only the waiting thread takes it (see
// env_window_close.cpp).
struct SIGNAL_CLICKER {
    SIGNAL_CLICKER() {
        const char* at = std::getenv("MERGEBOX_TEST_PRESS_ON_SIGUSR2");
        int32_t x = 0;
        int32_t y = 0;
        int32_t dx = 0;
        int32_t dy = 0;
        if (at == nullptr || std::sscanf(at, "%d,%d,%d,%d", &x, &y, &dx, &dy) < 2) return;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR2);
        sigset_t all;
        sigfillset(&all);
        sigset_t previous;
        if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return;
        std::thread([set, x, y, dx, dy] {
            for (;;) {
                int received = 0;
                if (sigwait(&set, &received) != 0) continue;
                std::fputs(Click(x, y, dx, dy) ? "pointer press: injected\n" : "pointer press: no window\n", stderr);
                std::fflush(stderr);
            }
        }).detach();
        sigaddset(&previous, SIGUSR2);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
} g_signalClicker;

}  // namespace
