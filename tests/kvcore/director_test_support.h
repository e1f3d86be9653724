// Test tools for the program director: a repository with the director,
// the thread server and the event server, the test's thread as the main
// thread, callbacks from functions and a pump for the main thread's queue.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/kvcore/thread_test_support.h"

namespace director_test {

// A phase callback or a progress listener that runs a function.
PHASE_CALLBACK* Call(std::function<void()> function);
PROGRESS_LISTENER* Listen(std::function<void(const PHASE_PROGRESS&)> function);

class DirectorTest : public ::testing::Test {
protected:
    // With `withStartupJob` the repository's start-up job runs at First
    // (registry hooks included); without it the walk has only what the
    // test registers.
    void SetUpDirector(bool withStartupJob);
    void SetUp() override { SetUpDirector(false); }
    void TearDown() override;

    // Registers `function` with the director; returns the holder.
    CALLBACK_HOLDER Register(DIRECTOR_PHASE phase, int32_t priority, uint32_t flags, std::function<void()> function,
                             WORKER_THREAD* thread = nullptr);
    // Runs the main thread's posted calls on the test's thread until
    // `condition` holds (false after `timeoutMs`).
    bool PumpUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 5000);
    // Runs the main thread's posted calls for `ms`.
    void PumpFor(uint32_t ms);
    bool PumpToPhase(DIRECTOR_PHASE phase) {
        return PumpUntil([this, phase]() { return director_->GetCurrentPhase() >= phase; });
    }
    DIRECTOR_PHASE Phase() const { return director_->GetCurrentPhase(); }
    // A named worker of the thread server. Its timer set's event
    // subscriptions are dropped at TearDown (a walk that stops before
    // SingleThreaded leaves them).
    WORKER_THREAD* Worker(const char* name);

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* threadService_ = nullptr;
    SERVICE_OBJECT* eventService_ = nullptr;
    THREAD_SERVER* server_ = nullptr;
    WORKER_THREAD* main_ = nullptr;
    PROGRAM_DIRECTOR* director_ = nullptr;
    thread_test::EVENTS events_;
    std::vector<WORKER_THREAD*> workers_;
};

// The program director of a test's repository, with the thread server it
// needs and without the repository's start-up job (nothing is pumped): for
// tests that watch a close request or the shut-down query.
class BARE_DIRECTOR {
public:
    explicit BARE_DIRECTOR(REPOSITORY* repository);
    ~BARE_DIRECTOR();
    BARE_DIRECTOR(const BARE_DIRECTOR&) = delete;
    BARE_DIRECTOR& operator=(const BARE_DIRECTOR&) = delete;

    PROGRAM_DIRECTOR* Get() const { return director_; }
    PROGRAM_DIRECTOR* operator->() const { return director_; }

private:
    REPOSITORY* repository_;
    SERVICE_OBJECT* threads_ = nullptr;
    PROGRAM_DIRECTOR* director_ = nullptr;
};

}  // namespace director_test
