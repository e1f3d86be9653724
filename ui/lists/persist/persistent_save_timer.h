// The save timer of the persistent variables: PERSISTENT_SAVE_CALLBACK, the
// timer's callback, saves its storage without forcing; SAVE_TIMER_HOST is
// where the storage registers it (the main thread in the program).
#pragma once

#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"

#include <cstdint>
#include <memory>

class PERSISTENT_STORAGE;

class PERSISTENT_SAVE_CALLBACK : public TIMER_CALLBACK {
public:
    // `target` is borrowed and outlives the timer.
    explicit PERSISTENT_SAVE_CALLBACK(PERSISTENT_STORAGE& target) : target_(target) {}
    // Save(false) on the target.
    void Invoke(const TIMER_PAYLOAD* payload) override;
    bool IsBoundTo(const void* object) const override { return object == &target_; }
    void GetTarget(CALLBACK_TARGET* target) const override;

private:
    static void SaveUnforced(PERSISTENT_STORAGE& target);

    PERSISTENT_STORAGE& target_;
};

class SAVE_TIMER_HOST {
public:
    virtual ~SAVE_TIMER_HOST() = default;
    // A repeating timer of the period (ms) and flags calling the callback;
    // the holder cancels it. An empty holder when none could be made.
    virtual CALLBACK_HOLDER AddTimer(std::unique_ptr<TIMER_CALLBACK> callback, uint32_t periodMs, uint32_t flags) = 0;
};

// The main thread's timers.
class MAIN_THREAD_TIMER_HOST : public SAVE_TIMER_HOST {
public:
    CALLBACK_HOLDER AddTimer(std::unique_ptr<TIMER_CALLBACK> callback, uint32_t periodMs, uint32_t flags) override;
};
