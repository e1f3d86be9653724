// A framework thread for device tests that runs nothing by itself: timers,
// wait handlers and posted calls run on the test's own thread when the
// test moves the kernel clock, which the thread replaces while it exists
// (Advance), or asks for what is ready (Run).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kvcore/implementation/worker_thread.h"
#include "tests/kvcore/thread_test_support.h"

namespace sound_test {

class MANUAL_THREAD : public WORKER_THREAD {
public:
    MANUAL_THREAD();
    ~MANUAL_THREAD() override;

    CALLBACK_HOLDER AddWaitHandler(WAIT_HANDLER* handler, platform::HANDLE handle, uint32_t callFlags,
                                   CALLBACK_HOLDER* second) override;
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec, uint32_t callFlags,
                             CALLBACK_HOLDER* second) override;
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;
    bool IsCurrentThread() const override { return true; }
    void PostMessage(POSTED_CALL* call, bool wait) override;

    uint32_t Now() const { return static_cast<uint32_t>(clock_.Now()); }
    // Moves the clock one millisecond at a time; after each step the
    // stepping hooks run, then everything that is ready.
    void Advance(uint32_t ms);
    // Jumps the clock without running anything.
    void Jump(uint32_t ms) { clock_.Advance(ms); }
    // Posted calls, signalled wait handlers and due timers, until none is left.
    void Run();

    int32_t TimerCount() const;
    int32_t WaitCount() const;
    // Runs after each millisecond step with the new time (the simulated driver).
    std::vector<std::function<void(uint32_t)>> stepHooks;

private:
    struct REGISTRATION_RECORD;
    bool RunOnce();
    void Collect();

    thread_test::FAKE_CLOCK clock_{100000};
    std::vector<std::unique_ptr<REGISTRATION_RECORD>> records_;
    std::vector<std::unique_ptr<POSTED_CALL>> posted_;
};

}  // namespace sound_test
