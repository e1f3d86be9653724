// THREAD_LOOP: the loop every framework thread runs. Each round waits in
// the thread's wait reactor until the next timer is due (or a handle, such
// as the queue's wake event, is signalled), then runs the due timers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kvcore/interface/callback_holder.h"

class TIMER_SET;
class WAIT_REACTOR;

class THREAD_LOOP {
public:
    // A loop on a new plain reactor of its own.
    THREAD_LOOP();
    // A loop on `reactor`, which stays its owner's (null: a new plain
    // reactor of its own).
    explicit THREAD_LOOP(WAIT_REACTOR* reactor);
    // Destroys the timer set, then the reactor when it is the loop's own.
    virtual ~THREAD_LOOP();
    THREAD_LOOP(const THREAD_LOOP&) = delete;
    THREAD_LOOP& operator=(const THREAD_LOOP&) = delete;

    // Entered at CloseSignal on the loop's thread: drops its registration,
    // then disables every timer without KEEP_AFTER_CLOSE.
    virtual void OnCloseSignal();
    // Entered at SingleThreaded: drops the timer set's event subscriptions
    // and its registration.
    virtual void OnSingleThreaded();
    // Registers OnCloseSignal and OnSingleThreaded with the program
    // director for the calling thread, then runs the basic loop until the
    // running flag is cleared.
    virtual void Run();

    // Rounds of waiting and due timers while the running flag is set.
    void BasicLoop();
    // Runs the due timers of the normal list and, with `frameAligned`, of
    // the frame-aligned list.
    void RunDueTimers(uint64_t now, bool frameAligned);

    WAIT_REACTOR* GetReactor() const { return reactor_; }
    TIMER_SET* GetTimers() const { return timers_.get(); }
    // The holders of the loop's CloseSignal and SingleThreaded
    // registrations, filled by whoever registers them.
    CALLBACK_HOLDER* GetCloseSignalHolder() { return &closeSignal_; }
    CALLBACK_HOLDER* GetSingleThreadedHolder() { return &singleThreaded_; }

    // The flag the loop tests after every wait. Set at construction.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    void SetRunning(bool running) { running_.store(running, std::memory_order_release); }

protected:
    // The registrations of Run (nothing without a director).
    void RegisterClosePhases();

private:
    CALLBACK_HOLDER closeSignal_;
    CALLBACK_HOLDER singleThreaded_;
    // The loop's own reactor (freed after the timers); none when it runs on
    // one it was given.
    std::unique_ptr<WAIT_REACTOR, void (*)(WAIT_REACTOR*)> ownReactor_;
    std::unique_ptr<TIMER_SET> timers_;
    WAIT_REACTOR* reactor_;  // the reactor in use
    std::atomic<bool> running_{true};
};
