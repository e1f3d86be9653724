/*
 * Stands in for a worker thread by keeping timers, wait handlers and posted calls in lists and
 * running them on the caller's thread. Advance moves the clock and calls Run, which repeats
 * RunOnce until nothing is ready and then lets Collect drop released records. Releasing only marks
 * a record, so a callback may release itself while it runs.
 */
#include "tests/drivers/sound/manual_thread.h"

#include "basic/wait_reactor.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace sound_test {

struct MANUAL_THREAD::REGISTRATION_RECORD {
    TIMER_CALLBACK* timer = nullptr;
    uint32_t period = 0;
    uint32_t due = 0;
    WAIT_HANDLER* handler = nullptr;
    platform::HANDLE handle = nullptr;
    bool removed = false;

    // The record owns its callback: removing it from the list deletes the timer or handler.
    ~REGISTRATION_RECORD() {
        delete timer;
        delete handler;
    }
};

MANUAL_THREAD::MANUAL_THREAD()
    : WORKER_THREAD(nullptr, 0, "manual", 0) {}

MANUAL_THREAD::~MANUAL_THREAD() {
    // Callbacks are destroyed here while the clock and the other members still exist; calls still
    // posted are dropped without being run.
    records_.clear();
    posted_.clear();
}

CALLBACK_HOLDER MANUAL_THREAD::AddWaitHandler(WAIT_HANDLER* handler, platform::HANDLE handle, uint32_t,
                                              CALLBACK_HOLDER* second) {
    if (handle == nullptr) {
        // The thread takes ownership of the handler even when it registers nothing, so it must be
        // deleted here; second is left untouched.
        delete handler;
        return CALLBACK_HOLDER();
    }
    auto record = std::make_unique<REGISTRATION_RECORD>();
    record->handler = handler;
    record->handle = handle;
    // The record's address serves as the cookie. It stays valid when records_ grows, because the
    // vector moves only the owning pointers.
    CALLBACK_HOLDER holder(this, record.get());
    records_.push_back(std::move(record));
    if (second != nullptr) *second = holder;
    return holder;
}

CALLBACK_HOLDER MANUAL_THREAD::AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec, uint32_t,
                                        CALLBACK_HOLDER* second) {
    auto record = std::make_unique<REGISTRATION_RECORD>();
    record->timer = callback;
    record->period = spec->period;
    record->due = Now() + spec->period;
    CALLBACK_HOLDER holder(this, record.get());
    records_.push_back(std::move(record));
    if (second != nullptr) *second = holder;
    return holder;
}

void MANUAL_THREAD::ReleaseHolder(CALLBACK_HOLDER* holder, int) {
    for (auto& record : records_) {
        // Only marked, not erased: the call may come from the very callback that RunOnce is
        // running, and erasing would delete it under its own feet.
        if (record.get() == holder->cookie) record->removed = true;
    }
}

// Takes ownership and only queues; the wait flag is ignored, so the caller never blocks and the
// call runs in a later round.
void MANUAL_THREAD::PostMessage(POSTED_CALL* call, bool) { posted_.emplace_back(call); }

void MANUAL_THREAD::Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
        clock_.Advance(1);
        // Hooks come before Run so that whatever they signal or post is handled in the same
        // millisecond. A hook must not add or remove hooks, since that would invalidate this loop.
        for (auto& hook : stepHooks) hook(Now());
        Run();
    }
}

void MANUAL_THREAD::Run() {
    while (RunOnce()) {
    }
    Collect();
}

bool MANUAL_THREAD::RunOnce() {
    if (!posted_.empty()) {
        // Taken out of the list before it runs, because the call may post others and make the
        // vector reallocate.
        std::unique_ptr<POSTED_CALL> call = std::move(posted_.front());
        posted_.erase(posted_.begin());
        call->Run();
        return true;
    }
    // Records added while running wait for the next round.
    const size_t count = records_.size();
    for (size_t i = 0; i < count; ++i) {
        REGISTRATION_RECORD* record = records_[i].get();
        if (record->removed) continue;
        // The zero timeout polls without blocking. A handle that stays signalled gets its handler
        // called again in the next round, so Run ends only once it is reset or the handler
        // released.
        if (record->handler != nullptr && platform::WaitForSingleObject(record->handle, 0) == platform::WAIT_OBJECT_0) {
            record->handler->OnSignalled();
            return true;
        }
        if (record->timer != nullptr && platform::TickReached(Now(), record->due)) {
            // Counted from now, not from the old due time, so missed periods are not made up: with
            // period 10, a jump of 35 ms gives one call and the next is due 10 ms later.
            record->due = Now() + record->period;
            TIMER_PAYLOAD payload{Now(), 1, nullptr};
            record->timer->Invoke(&payload);
            return true;
        }
    }
    return false;
}

void MANUAL_THREAD::Collect() {
    std::vector<std::unique_ptr<REGISTRATION_RECORD>> kept;
    for (auto& record : records_) {
        if (!record->removed) kept.push_back(std::move(record));
    }
    // Replacing the list destroys the records left behind, and their callbacks with them; the kept
    // ones stay in order of registration.
    records_ = std::move(kept);
}

int32_t MANUAL_THREAD::TimerCount() const {
    int32_t count = 0;
    // Released records can linger until the next Run, so they are left out of the count.
    for (const auto& record : records_) count += (record->timer != nullptr && !record->removed) ? 1 : 0;
    return count;
}

int32_t MANUAL_THREAD::WaitCount() const {
    int32_t count = 0;
    for (const auto& record : records_) count += (record->handler != nullptr && !record->removed) ? 1 : 0;
    return count;
}

}  // namespace sound_test
