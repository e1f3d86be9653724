// Built into the program variant that the end-to-end tests run: closes the
// main window the way a click on its desktop window's close button does
// (the display posts WM_CLOSE to it), at a moment the test chooses.
//
//   MERGEBOX_TEST_CLOSE_AT_STARTUP=1  as the director enters Startup, while
//                                     the desktop window is being made
//   MERGEBOX_TEST_CLOSE_ON_SIGUSR1=1  at each SIGUSR1, taken by a thread of
//                                     its own; "window close: posted"
//                                     (or "... no window") goes to the
//                                     error stream
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/interface/iprogram_director.h"
#include "platform/messages.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// True when the main window was there to take the close.
bool PostClose() {
    const platform::HWND window = GetMainWindowHandle();
    return window != nullptr && platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
}

void CloseAtStartup(void*) {
    if (IsSet("MERGEBOX_TEST_CLOSE_AT_STARTUP")) PostClose();
}

HOOK_REGISTRATION g_closeAtStartup(PHASE_STARTUP, &CloseAtStartup, nullptr, 1);

// Before main, so that every thread the program starts inherits the
// blocked signal and only the waiting thread takes it. That thread blocks
// every signal: the program's own signal watch starts later and must be
// the one to take SIGINT and SIGTERM.
struct SIGNAL_CLOSER {
    SIGNAL_CLOSER() {
        if (!IsSet("MERGEBOX_TEST_CLOSE_ON_SIGUSR1")) return;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        sigset_t all;
        sigfillset(&all);
        sigset_t previous;
        if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return;
        std::thread([set] {
            for (;;) {
                int received = 0;
                if (sigwait(&set, &received) != 0) continue;
                std::fputs(PostClose() ? "window close: posted\n" : "window close: no window\n", stderr);
                std::fflush(stderr);
            }
        }).detach();
        sigaddset(&previous, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
} g_signalCloser;

}  // namespace
