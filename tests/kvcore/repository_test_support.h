// Test tools for the repository: a capture of the "repo" log channel, a
// capture of the crash notes, and a configurable service with its factory.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kvcore/implementation/repository.h"
#include "tests/support/log_capture.h"

namespace repo_test {

// Collects the lines logged on the channel "repo" while it exists.
class REPO_LOG : public test_support::LOG_CAPTURE {
public:
    REPO_LOG() : LOG_CAPTURE("repo") {}
};

// Collects what is written to the debug files (crash notes) while it exists.
class CRASH_NOTES {
public:
    CRASH_NOTES();
    ~CRASH_NOTES();
    CRASH_NOTES(const CRASH_NOTES&) = delete;
    CRASH_NOTES& operator=(const CRASH_NOTES&) = delete;

    std::string Text() const;
};

// A thread-safe list of what happened, in order.
class EVENTS {
public:
    void Add(const std::string& event);
    std::vector<std::string> Take();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

class TEST_SERVICE : public SERVICE_OBJECT {
public:
    TEST_SERVICE(const std::string& name, EVENTS* events) : name_(name), events_(events) {}
    ~TEST_SERVICE() override;
    SERVICE_OBJECT* Self() override;

    const std::string& Name() const { return name_; }
    // Runs in the destructor, before the "destroy" event.
    std::function<void()> onDestroy;

private:
    std::string name_;
    EVENTS* events_;
};

class TEST_FACTORY : public IMPL_FACTORY {
public:
    enum MODE { MAKE, RETURN_NULL, THROW_STD, THROW_OTHER };

    TEST_FACTORY(const std::string& name, EVENTS* events) : name_(name), events_(events) {}

    SERVICE_OBJECT* Create() override;
    int IsAvailable() override;

    std::atomic<int> creates{0};
    std::atomic<int> availabilityAsks{0};
    std::atomic<int> available{1};
    std::atomic<int> mode{MAKE};
    // Runs inside Create before the instance is made.
    std::function<void()> duringCreate;
    // Runs on every instance made, before Create returns it.
    std::function<void(TEST_SERVICE*)> onMade;

private:
    std::string name_;
    EVENTS* events_;
};

// The restart generation handed to the repository while installed.
extern std::atomic<int32_t> g_generation;
int32_t CurrentGeneration();

}  // namespace repo_test
