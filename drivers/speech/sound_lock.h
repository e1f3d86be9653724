// The sound system's thread and running work on it. The speech controllers
// hold that thread at a safe point (a message boundary of its loop) with a
// THREAD_PAUSE_GUARD while they change the sound graph; holds nest and one
// thread holds at a time.
#pragma once

#include "kvcore/implementation/worker_thread.h"

// The sound system's thread from the thread server (made and started on
// first use); null without a thread server.
WORKER_THREAD* GetSoundSystemThread();

// Runs `function` on `thread`: at once when the caller is that thread (or
// there is none), else posted to it.
template <typename F>
void RunOnThread(WORKER_THREAD* thread, F&& function) {
    if (!thread) {
        function();
        return;
    }
    WORKER_THREAD::CallOnThread(thread, 0, std::forward<F>(function));
}
