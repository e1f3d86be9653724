/*
 * Replaces the kernel clock with one process-wide counter, records events under a lock, and gives
 * tests a thread server built anew for each test. Work reaches a thread through
 * WORKER_THREAD::CallOnThread, and WaitUntil and PassRound let the test's thread wait for its
 * effect. Every FAKE_CLOCK shares g_fakeNow, so only one should exist at a time: destroying one
 * takes the source away from the other too.
 */
#include "tests/kvcore/thread_test_support.h"

#include "kvcore/implementation/kernel_clock.h"
#include "platform/clock.h"

namespace thread_test {

namespace {

std::atomic<uint64_t> g_fakeNow{0};

uint64_t FakeNow() {
    return g_fakeNow.load();
}

}  // namespace

FAKE_CLOCK::FAKE_CLOCK(uint64_t start) {
    // Stored before the source is switched, so a thread reading through FakeNow does not see a
    // value left by an earlier clock.
    g_fakeNow.store(start);
    SetKernelClockSource(&FakeNow);
}

FAKE_CLOCK::~FAKE_CLOCK() { SetKernelClockSource(nullptr); }

void FAKE_CLOCK::Set(uint64_t now) { g_fakeNow.store(now); }

void FAKE_CLOCK::Advance(uint64_t ms) { g_fakeNow.fetch_add(ms); }

uint64_t FAKE_CLOCK::Now() const { return g_fakeNow.load(); }

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    // Real time, so a FAKE_CLOCK that stands still cannot hang the wait.
    const uint64_t deadline = platform::GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (platform::GetTickCount64() > deadline) return false;
        platform::Sleep(1);
    }
    return true;
}

void EVENTS::Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(event);
}

std::vector<std::string> EVENTS::Get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
}

size_t EVENTS::Size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_.size();
}

void ThreadServerTest::SetUp() {
    server_ = new THREAD_SERVER;
    server_->Init();
    main_ = static_cast<MAIN_THREAD*>(server_->GetMainThread());
}

void ThreadServerTest::TearDown() {
    delete server_;
    server_ = nullptr;
    WORKER_THREAD::SetConfigLookup(nullptr);
    WORKER_THREAD::SetConfigDeferral(nullptr);
}

void ThreadServerTest::RunOn(WORKER_THREAD* thread, const std::function<void()>& function) {
    WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_WAIT, [&function]() { function(); });
}

void ThreadServerTest::Wake(WORKER_THREAD* thread) {
    WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, []() {});
}

void PassRound(WORKER_THREAD* thread) {
    std::atomic<bool> passed{false};
    std::function<void(int)> link = [&](int left) {
        // The first call runs here and each later one on `thread`; zero left means the chain is
        // through.
        if (left == 0) {
            passed = true;
            return;
        }
        WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, [&link, left]() { link(left - 1); });
    };
    link(WORKER_THREAD::BATCHES_PER_WAKE + 1);
    EXPECT_TRUE(WaitUntil([&]() { return passed.load(); }));
}

}  // namespace thread_test
