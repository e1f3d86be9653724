// Test tools for the object cache: a capture of the "cache" and "main" log
// channels, a configuration to fill, counted test objects, a provider with
// an optional rendezvous of its creations, and a fixture with a thread
// server (the test's thread is the main thread) and a cache.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "basic/config_text_lookup.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cacheobj.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"

namespace cache_test {

// Collects the lines of the channels "cache" and "main" while it exists.
class CACHE_LOG : public test_support::LOG_CAPTURE {
public:
    CACHE_LOG() : LOG_CAPTURE("cache,main") {}
};

using test_support::TEST_CONFIG;

// Collects what the debug files ("cache.txt") get while it exists.
class DEBUG_PRINTS {
public:
    DEBUG_PRINTS();
    ~DEBUG_PRINTS();
    DEBUG_PRINTS(const DEBUG_PRINTS&) = delete;
    DEBUG_PRINTS& operator=(const DEBUG_PRINTS&) = delete;
    std::string Text() const;
};

// What happened to the test objects of a test.
struct TALLY {
    std::atomic<int> destroyed{0};
    // Destroyed while their reference count was not 0.
    std::atomic<int> destroyedReferenced{0};
    std::atomic<int> used{0};
    std::atomic<int> idled{0};
    // OnIdle lingers, widening the gap between a last release and its
    // arrival on the idle list.
    std::atomic<bool> slowIdle{false};
};

class TEST_OBJECT : public CACHEOBJ {
public:
    static constexpr uint32_t ALIVE = 0x0B1EC7A1u;

    TEST_OBJECT(TALLY* tally, uint32_t size, bool needsMainThread)
        : CACHEOBJ(size), tally_(tally), needsMainThread_(needsMainThread) {}
    ~TEST_OBJECT() override;

    bool NeedsMainThread() const override { return needsMainThread_; }
    void OnUse() override { ++tally_->used; }
    void OnIdle() override;
    bool IsAlive() const { return magic_ == ALIVE; }

    // Runs in the destructor.
    void (*onDestroy)(void* context) = nullptr;
    void* destroyContext = nullptr;

private:
    TALLY* tally_;
    bool needsMainThread_;
    volatile uint32_t magic_ = ALIVE;
};

// Makes TEST_OBJECTs of `size` bytes; with a rendezvous of n, each creation
// waits (up to 5 s) until n creations have started.
class TEST_PROVIDER : public CACHEOBJ_PROVIDER {
public:
    TEST_PROVIDER(const char* name, TALLY* tally, uint32_t size = 100, bool needsMainThread = false);
    ~TEST_PROVIDER() override;

    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return name_; }

    // The id high word of key `high` in this provider.
    uint32_t High(uint32_t high = 0) const { return (static_cast<uint32_t>(GetProviderIndex()) << 24) | high; }
    // A new object of this provider with that id, not yet entered.
    TEST_OBJECT* Make(uint32_t idLow, uint32_t size, bool needsMainThread = false);

    void SetRendezvous(int creations) { rendezvous_ = creations; }
    void SetSize(uint32_t size) { size_ = size; }
    int Creations() const { return creations_.load(); }

private:
    const char* name_;
    TALLY* tally_;
    std::atomic<uint32_t> size_;
    bool needsMainThread_;
    std::atomic<int> rendezvous_{0};
    std::atomic<int> creations_{0};
};

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The idle objects from the head (valid while nothing purges), and the
    // sum of their accounted sizes.
    std::vector<CACHEOBJ*> IdleList();
    int64_t IdleListBytes();

    THREAD_SERVER* server_ = nullptr;
    CACHE_IMP* cache_ = nullptr;
    TALLY tally_;
};

}  // namespace cache_test
