#include "tests/kvcore/thread_test_support.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/clock.h"

namespace thread_test {

namespace {

std::mutex g_logMutex;
std::vector<LOGGED> g_lines;

class CAPTURE_TARGET : public LOG_TARGET {
public:
    CAPTURE_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override {
        std::lock_guard<std::mutex> guard(g_logMutex);
        g_lines.push_back(LOGGED{line.channel, line.level, line.text});
    }
    const char* GetName() const override { return "thread_test"; }
};

class CAPTURE_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override {
        return new CAPTURE_TARGET(level, filter);
    }
};

class LOG_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        if (section.Compare(u"debug") != 0 || key.Compare(u"log_1") != 0) return false;
        *value = WSTRING::ConstructLiteral(u"thread_test:main,scheduler:5");
        return true;
    }
};

std::atomic<uint64_t> g_fakeNow{0};

uint64_t FakeNow() {
    return g_fakeNow.load();
}

}  // namespace

THREAD_LOG::THREAD_LOG() {
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("thread_test", &factory);
    LOG_CONFIG config;
    DEBUG_LOGGER::Configure(config);
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

THREAD_LOG::~THREAD_LOG() {
    DEBUG_LOGGER::Shutdown();
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

std::vector<LOGGED> THREAD_LOG::Lines() const {
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_lines;
}

int THREAD_LOG::Count(const std::string& channel, int level, const std::string& part) const {
    int n = 0;
    for (const LOGGED& line : Lines()) {
        if (line.channel == channel && line.level == level && line.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

std::string THREAD_LOG::Dump() const {
    std::string all;
    for (const LOGGED& line : Lines()) all += line.channel + "/" + std::to_string(line.level) + ": " + line.text + "\n";
    return all;
}

FAKE_CLOCK::FAKE_CLOCK(uint64_t start) {
    g_fakeNow.store(start);
    SetKernelClockSource(&FakeNow);
}

FAKE_CLOCK::~FAKE_CLOCK() { SetKernelClockSource(nullptr); }

void FAKE_CLOCK::Set(uint64_t now) { g_fakeNow.store(now); }

void FAKE_CLOCK::Advance(uint64_t ms) { g_fakeNow.fetch_add(ms); }

uint64_t FAKE_CLOCK::Now() const { return g_fakeNow.load(); }

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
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

void ThreadServerTest::PassRound(WORKER_THREAD* thread) {
    std::atomic<bool> passed{false};
    std::function<void(int)> link = [&](int left) {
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
