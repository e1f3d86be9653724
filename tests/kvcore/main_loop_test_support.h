// Test tools for the main loop: a wait reactor whose waits pass on the
// fake kernel clock instead of sleeping, a main thread reactor service
// made of it, a loop harness with the fake clock, and a fixture with the
// repository, the program director and the test's thread as the main
// thread running on the fake reactor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "basic/wait_reactor.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/main_thread_loop.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/schedule_controller.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/thread_test_support.h"

namespace main_loop_test {

// A wait polls the real handles once; when none is signalled the fake
// clock moves on by the time-out instead of sleeping (by `zeroStep` for a
// time-out of 0). An infinite wait with nothing signalled asks
// `onInfinite`: true reports something handled (a message), false a
// time-out; without it the wait reports a time-out.
class FAKE_TIME_REACTOR : public WAIT_REACTOR {
public:
    struct WAIT {
        uint64_t at;  // fake time when the wait began
        uint32_t timeout;
    };

    explicit FAKE_TIME_REACTOR(thread_test::FAKE_CLOCK* clock) : clock_(clock) {}

    std::vector<WAIT> waits;
    uint32_t zeroStep = 0;
    std::function<bool()> onInfinite;
    // Runs before every wait.
    std::function<void(uint32_t timeout)> onWait;
    // A runaway loop is stopped after this many waits.
    size_t maxWaits = 2000000;

protected:
    uint32_t Wait(uint32_t n, uint32_t timeoutMs) override;

private:
    thread_test::FAKE_CLOCK* clock_;
};

// The main thread reactor of the fixture: a fake-time wait set that counts
// what it is asked to do.
class TEST_MAIN_THREAD_REACTOR : public IMAIN_THREAD_REACTOR {
public:
    explicit TEST_MAIN_THREAD_REACTOR(thread_test::FAKE_CLOCK* clock) : reactor(clock) {}
    WAIT_REACTOR* GetWaitReactor() override { return &reactor; }
    void Init() override { ++inits; }
    void DiscardPendingInput() override { ++discards; }

    FAKE_TIME_REACTOR reactor;
    int inits = 0;
    int discards = 0;
};

// A loop of its own on a fake reactor, with a schedule controller, both
// configured from the test configuration when Configure is called.
class LOOP_HARNESS {
public:
    explicit LOOP_HARNESS(uint64_t start = 1000000);
    ~LOOP_HARNESS();

    // Reads the settings of the pacer, the idle scheduler and the
    // controller (as ConfigReady would).
    void Configure();
    // Runs `n` rounds.
    void Rounds(int n);

    thread_test::FAKE_CLOCK clock;
    FAKE_TIME_REACTOR reactor;
    SCHEDULE_CONTROLLER controller;
    MAIN_THREAD_LOOP loop;
};

// The fixture: a repository whose main thread reactor is a fake-time one,
// the event server, the program director (which made the thread server),
// the model registry, the test configuration and a capture of the "main"
// and "scheduler" channels. The fake clock starts at 1000000.
class MainLoopDirectorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CALLBACK_HOLDER Register(DIRECTOR_PHASE phase, int32_t priority, std::function<void()> function,
                             uint32_t flags = PHASE_AUTO_RELEASE);
    // Runs main loop rounds until `condition` holds; false after `maxRounds`.
    bool RoundsUntil(const std::function<bool()>& condition, int maxRounds = 100000);
    bool RoundsToPhase(DIRECTOR_PHASE phase) {
        return RoundsUntil([this, phase]() { return director_->GetCurrentPhase() >= phase; });
    }
    // Runs the main thread's whole life (returns after the quit).
    void RunMainThread();
    // A worker whose timer set's event subscriptions are dropped at
    // TearDown (a walk that stops before SingleThreaded leaves them).
    WORKER_THREAD* Track(WORKER_THREAD* worker) {
        workers_.push_back(worker);
        return worker;
    }

    MAIN_THREAD* Main() const { return main_; }
    MAIN_THREAD_LOOP* Loop() const { return main_->GetMainLoop(); }
    FAKE_TIME_REACTOR* Reactor() const;
    TEST_MAIN_THREAD_REACTOR* ReactorService() const;

    std::unique_ptr<thread_test::FAKE_CLOCK> clock_;
    std::unique_ptr<thread_test::THREAD_LOG> log_;
    std::unique_ptr<config_test::TEST_CONFIG> config_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* eventService_ = nullptr;
    SERVICE_OBJECT* sysModel_ = nullptr;
    PROGRAM_DIRECTOR* director_ = nullptr;
    THREAD_SERVER* server_ = nullptr;
    MAIN_THREAD* main_ = nullptr;
    std::vector<WORKER_THREAD*> workers_;
};

}  // namespace main_loop_test
