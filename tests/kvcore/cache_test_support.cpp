/*
 * Implements the test tools: printed text gathers in a string behind a mutex, test objects report
 * their life to a shared tally, and the fixture builds and tears down the global cache. A provider
 * registers itself on construction and unregisters on destruction, and in between serves the
 * cache's calls to Create. The idle list is read through visitors handed to ForEachIdle.
 */
#include "tests/kvcore/cache_test_support.h"

#include <thread>
#include <vector>

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/debug_file.h"
#include "platform/clock.h"

namespace cache_test {

namespace {

std::mutex g_printMutex;
std::string g_printed;

void Print(const char* text) {
    std::lock_guard<std::mutex> guard(g_printMutex);
    g_printed += text;
}

}  // namespace

DEBUG_PRINTS::DEBUG_PRINTS() {
    {
        // The inner block empties the previous capture and drops the lock before the callback is
        // installed.
        std::lock_guard<std::mutex> guard(g_printMutex);
        g_printed.clear();
    }
    SetDebugPrintCallback(&Print);
}

DEBUG_PRINTS::~DEBUG_PRINTS() { SetDebugPrintCallback(nullptr); }

std::string DEBUG_PRINTS::Text() const {
    std::lock_guard<std::mutex> guard(g_printMutex);
    return g_printed;
}

TEST_OBJECT::~TEST_OBJECT() {
    if (GetRefCount() != 0) ++tally_->destroyedReferenced;
    // The hook runs while the object's members are still intact.
    if (onDestroy) onDestroy(destroyContext);
    magic_ = 0;
    // Counted last, so onDestroy has already returned when the total rises.
    ++tally_->destroyed;
}

void TEST_OBJECT::OnIdle() {
    ++tally_->idled;
    if (tally_->slowIdle) {
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
    }
}

TEST_PROVIDER::TEST_PROVIDER(const char* name, TALLY* tally, uint32_t size, bool needsMainThread)
    : name_(name), tally_(tally), size_(size), needsMainThread_(needsMainThread) {
    RegisterWithCache();
}

TEST_PROVIDER::~TEST_PROVIDER() { UnregisterFromCache(); }

CACHEOBJ* TEST_PROVIDER::Create(uint32_t idLow, uint32_t idHigh, void*) {
    // Counted before the wait, so that creations running in parallel can see each other arrive.
    const int started = ++creations_;
    const int wanted = rendezvous_.load();
    if (wanted > 0) {
        // With a rendezvous of 2, the first creation polls until a second has started; the
        // deadline ends the wait if none comes.
        const uint64_t deadline = platform::GetTickCount64() + 5000;
        while (creations_.load() < wanted && platform::GetTickCount64() < deadline) platform::Sleep(1);
    }
    (void)started;
    TEST_OBJECT* object = new TEST_OBJECT(tally_, size_.load(), needsMainThread_);
    object->SetId(idLow, idHigh);
    return object;
}

TEST_OBJECT* TEST_PROVIDER::Make(uint32_t idLow, uint32_t size, bool needsMainThread) {
    TEST_OBJECT* object = new TEST_OBJECT(tally_, size, needsMainThread);
    object->SetId(idLow, High());
    return object;
}

void CacheTest::SetUp() {
    server_ = new THREAD_SERVER;
    server_->Init();
    cache_ = new CACHE_IMP;
    ASSERT_EQ(GetGlobalCache(), cache_);
}

void CacheTest::TearDown() {
    // The cache goes before the thread server, the reverse of SetUp, and must clear the global
    // pointer as it goes.
    delete cache_;
    cache_ = nullptr;
    EXPECT_EQ(GetGlobalCache(), nullptr);
    delete server_;
    server_ = nullptr;
}

namespace {
class COLLECT : public CACHE_IDLE_VISITOR {
public:
    int Test(CACHEOBJ* object) override {
        objects.push_back(object);
        return 1;
    }
    std::vector<CACHEOBJ*> objects;
};
}  // namespace

std::vector<CACHEOBJ*> CacheTest::IdleList() {
    COLLECT collect;
    cache_->ForEachIdle(&collect);
    return collect.objects;
}

namespace {
// Sums under the cache's lock: the objects may go as soon as it is left.
class SUM : public CACHE_IDLE_VISITOR {
public:
    int Test(CACHEOBJ* object) override {
        bytes += object->GetAccountedSize();
        return 1;
    }
    int64_t bytes = 0;
};
}  // namespace

int64_t CacheTest::IdleListBytes() {
    SUM sum;
    cache_->ForEachIdle(&sum);
    return sum.bytes;
}

}  // namespace cache_test
