#include "tests/kvcore/repository_test_support.h"

#include <stdexcept>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "kvcore/implementation/debug_file.h"

namespace repo_test {

std::atomic<int32_t> g_generation{0};
int32_t CurrentGeneration() { return g_generation.load(); }

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_logLines;

class CAPTURE_TARGET : public LOG_TARGET {
public:
    CAPTURE_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override {
        std::lock_guard<std::mutex> guard(g_logMutex);
        g_logLines.push_back(line.text);
    }
    const char* GetName() const override { return "repo_test"; }
};

class CAPTURE_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override {
        return new CAPTURE_TARGET(level, filter);
    }
};

class ONE_KEY_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        if (section.Compare(u"debug") != 0 || key.Compare(u"log_1") != 0) return false;
        *value = WSTRING::ConstructLiteral(u"repo_test:repo:5");
        return true;
    }
};

std::mutex g_notesMutex;
std::string g_notes;

void TakeNote(const char* text) {
    std::lock_guard<std::mutex> guard(g_notesMutex);
    g_notes += text;
}

}  // namespace

REPO_LOG::REPO_LOG() {
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("repo_test", &factory);
    ONE_KEY_CONFIG config;
    DEBUG_LOGGER::Configure(config);
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_logLines.clear();  // lines replayed from before
}

REPO_LOG::~REPO_LOG() {
    DEBUG_LOGGER::Shutdown();
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_logLines.clear();
}

std::vector<std::string> REPO_LOG::Lines() const {
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_logLines;
}

int REPO_LOG::Count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string REPO_LOG::Dump() const {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
}

CRASH_NOTES::CRASH_NOTES() {
    std::lock_guard<std::mutex> guard(g_notesMutex);
    g_notes.clear();
    SetDebugPrintCallback(&TakeNote);
}

CRASH_NOTES::~CRASH_NOTES() { SetDebugPrintCallback(nullptr); }

std::string CRASH_NOTES::Text() const {
    std::lock_guard<std::mutex> guard(g_notesMutex);
    return g_notes;
}

void EVENTS::Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(event);
}

std::vector<std::string> EVENTS::Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> out;
    out.swap(events_);
    return out;
}

TEST_SERVICE::~TEST_SERVICE() {
    if (onDestroy) onDestroy();
    events_->Add("destroy " + name_);
}

SERVICE_OBJECT* TEST_SERVICE::Self() {
    events_->Add("self " + name_);
    return this;
}

SERVICE_OBJECT* TEST_FACTORY::Create() {
    ++creates;
    if (duringCreate) duringCreate();
    switch (mode.load()) {
        case RETURN_NULL:
            return nullptr;
        case THROW_STD:
            throw std::runtime_error("no device");
        case THROW_OTHER:
            throw 42;
        default:
            break;
    }
    TEST_SERVICE* service = new TEST_SERVICE(name_, events_);
    events_->Add("create " + name_);
    if (onMade) onMade(service);
    return service;
}

int TEST_FACTORY::IsAvailable() {
    ++availabilityAsks;
    return available.load();
}

}  // namespace repo_test
