#include "tests/kvcore/cache_test_support.h"

#include <thread>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/debug_file.h"
#include "platform/clock.h"

namespace cache_test {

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
    const char* GetName() const override { return "cache_test"; }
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
        *value = WSTRING::ConstructLiteral(u"cache_test:cache,main:5");
        return true;
    }
};

std::mutex g_printMutex;
std::string g_printed;

void Print(const char* text) {
    std::lock_guard<std::mutex> guard(g_printMutex);
    g_printed += text;
}

std::string Narrow(const WSTRING& text) {
    const CSTRING narrow = WideToUtf8(text.GetText());
    return std::string(narrow.GetText(), static_cast<size_t>(narrow.GetLength()));
}

}  // namespace

CACHE_LOG::CACHE_LOG() {
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("cache_test", &factory);
    LOG_CONFIG config;
    DEBUG_LOGGER::Configure(config);
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

CACHE_LOG::~CACHE_LOG() {
    DEBUG_LOGGER::Shutdown();
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

std::vector<LOGGED> CACHE_LOG::Lines() const {
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_lines;
}

int CACHE_LOG::Count(const std::string& channel, int level, const std::string& part) const {
    int n = 0;
    for (const LOGGED& line : Lines()) {
        if (line.channel == channel && line.level == level && line.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

std::string CACHE_LOG::Dump() const {
    std::string all;
    for (const LOGGED& line : Lines()) all += line.channel + "/" + std::to_string(line.level) + ": " + line.text + "\n";
    return all;
}

TEST_CONFIG::TEST_CONFIG() : previous_(GetConfigTextLookup()) { SetConfigTextLookup(this); }

TEST_CONFIG::~TEST_CONFIG() { SetConfigTextLookup(previous_); }

void TEST_CONFIG::Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[{section, key}] = value;
}

bool TEST_CONFIG::GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) {
    auto found = values_.find({Narrow(section), Narrow(key)});
    if (found == values_.end()) return false;
    *value = Utf8ToWString(found->second.c_str(), static_cast<int32_t>(found->second.size()));
    return true;
}

DEBUG_PRINTS::DEBUG_PRINTS() {
    {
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
    if (onDestroy) onDestroy(destroyContext);
    magic_ = 0;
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
    const int started = ++creations_;
    const int wanted = rendezvous_.load();
    if (wanted > 0) {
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
