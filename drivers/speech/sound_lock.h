// SOUND_LOCK: holds the sound system's thread at a safe point (a message
// boundary of its loop) for the guard's lifetime: the lock of the speech
// controllers. On that thread itself it holds nothing, as the thread is
// then not inside any other step. Holds nest; one thread holds at a time.
#pragma once

#include "kvcore/implementation/worker_thread.h"

class SOUND_LOCK {
public:
    // A null thread holds nothing.
    explicit SOUND_LOCK(WORKER_THREAD* thread) : thread_(thread) {
        if (thread_) thread_->Pause();
    }
    ~SOUND_LOCK() {
        if (thread_) thread_->Unpause();
    }
    SOUND_LOCK(const SOUND_LOCK&) = delete;
    SOUND_LOCK& operator=(const SOUND_LOCK&) = delete;

private:
    WORKER_THREAD* thread_;
};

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
