/*
 * Turns SIGINT and SIGTERM into handler calls on a dedicated thread. The signals are blocked
 * first, so that they stay pending until sigwait in WatchThread collects them, and the handler
 * sits in an atomic so that a later call can replace it while the thread runs.
 */
#include "platform/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/fault_signals.h"

namespace platform {

namespace {

std::atomic<TERMINATION_HANDLER> g_handler{nullptr};
std::atomic<bool> g_started{false};
sigset_t g_watched;

void* WatchThread(void*) {
    EnsureAlternateSignalStack();
    for (;;) {
        int received = 0;
        if (sigwait(&g_watched, &received) != 0) continue;
        if (TERMINATION_HANDLER handler = g_handler.load()) handler(received);
    }
    return nullptr;
}

}  // namespace

bool StartTerminationSignalWatch(TERMINATION_HANDLER handler) {
    g_handler.store(handler);
    if (g_started.load()) return true;
    sigemptyset(&g_watched);
    sigaddset(&g_watched, SIGINT);
    sigaddset(&g_watched, SIGTERM);
    // Kept so that a failed thread start can restore the caller's mask; otherwise the signals
    // would stay blocked with nobody waiting for them.
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &g_watched, &previous) != 0) return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int made = pthread_create(&thread, &attributes, &WatchThread, nullptr);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    // Linux allows 15 characters in a thread name, which this one fills exactly.
    pthread_setname_np(thread, "termination_sig");
    g_started.store(true);
    return true;
}

}  // namespace platform
