// Test tools for the framework threads: a capture of the "main" and
// "scheduler" log channels, a kernel clock the test advances, a server
// fixture and a few waits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/support/log_capture.h"

namespace thread_test {

// Collects the lines of the channels "main" and "scheduler" while it exists.
class THREAD_LOG : public test_support::LOG_CAPTURE {
public:
    THREAD_LOG() : LOG_CAPTURE("main,scheduler") {}
};

// Replaces the kernel clock while it exists; starts at `start` ms.
class FAKE_CLOCK {
public:
    explicit FAKE_CLOCK(uint64_t start);
    ~FAKE_CLOCK();
    FAKE_CLOCK(const FAKE_CLOCK&) = delete;
    FAKE_CLOCK& operator=(const FAKE_CLOCK&) = delete;

    void Set(uint64_t now);
    void Advance(uint64_t ms);
    uint64_t Now() const;
};

// True once `condition` holds, polled for up to `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 5000);

// Returns once `thread` has passed its timers after everything posted to
// it before: a chain of self-posts longer than the batches of one wake-up
// ends in a later round.
void PassRound(WORKER_THREAD* thread);

// A thread-safe record of what happened, in order.
class EVENTS {
public:
    void Add(const std::string& event);
    std::vector<std::string> Get() const;
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A thread server owned by the test; the test's thread is its main thread.
class ThreadServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `function` on `thread` and returns when it has run.
    static void RunOn(WORKER_THREAD* thread, const std::function<void()>& function);
    // Wakes `thread`'s loop so that it starts a new round.
    static void Wake(WORKER_THREAD* thread);
    static void PassRound(WORKER_THREAD* thread) { thread_test::PassRound(thread); }

    THREAD_SERVER* server_ = nullptr;
    MAIN_THREAD* main_ = nullptr;
};

}  // namespace thread_test
