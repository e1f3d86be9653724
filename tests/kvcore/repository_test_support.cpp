/*
 * Records what happens to test services: debug text goes through a callback into one shared
 * string, while factories and services add entries to an event list passed in by pointer, which
 * must outlive them. A mutex guards the string and each list.
 */
#include "tests/kvcore/repository_test_support.h"

#include <stdexcept>

#include "kvcore/implementation/debug_file.h"

namespace repo_test {

std::atomic<int32_t> g_generation{0};
int32_t CurrentGeneration() { return g_generation.load(); }

namespace {

std::mutex g_notesMutex;
std::string g_notes;

void TakeNote(const char* text) {
    std::lock_guard<std::mutex> guard(g_notesMutex);
    g_notes += text;
}

}  // namespace

// The text is shared process-wide, so a second CRASH_NOTES wipes what the first gathered, and
// destroying either one unhooks both.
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

// Counts the attempt before the hook and the mode switch, so a failed creation raises creates but
// adds no event.
SERVICE_OBJECT* TEST_FACTORY::Create() {
    ++creates;
    if (duringCreate) duringCreate();
    switch (mode.load()) {
        case RETURN_NULL:
            return nullptr;
        case THROW_STD:
            throw std::runtime_error("no device");
        case THROW_OTHER:
            // An int is not a std::exception, so handlers for that type miss it.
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
