/*
 * Registers a log target kind that appends each line it is given to a shared list, then configures
 * the logger to use it through a small lookup object. The query methods work on copies of that
 * list, taken under its lock.
 */
#include "tests/support/log_capture.h"

#include <mutex>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "basic/text_convert.h"

namespace test_support {

namespace {

// Guards g_lines. The list is global because the logger's factory creates the target, which has no
// link to the LOG_CAPTURE object.
std::mutex g_linesLock;
std::vector<LOGGED> g_lines;

class CAPTURE_TARGET : public LOG_TARGET {
public:
    CAPTURE_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override {
        std::lock_guard<std::mutex> guard(g_linesLock);
        g_lines.push_back(LOGGED{line.channel, line.level, line.text});
    }
    const char* GetName() const override { return "test_capture"; }
};

class CAPTURE_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override {
        return new CAPTURE_TARGET(level, filter);
    }
};

// Answers the logger's one destination key, "debug"/"log_1".
class CAPTURE_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    explicit CAPTURE_CONFIG(const std::string& spec) : spec_(spec) {}
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        // Compare gives 0 for equal texts, so a section or key that differs is answered with false
        // and value stays untouched.
        if (section.Compare(u"debug") != 0 || key.Compare(u"log_1") != 0) return false;
        *value = Utf8ToWString(spec_.data(), static_cast<int32_t>(spec_.size()));
        return true;
    }

private:
    std::string spec_;
};

}  // namespace

LOG_CAPTURE::LOG_CAPTURE(const std::string& channels) {
    // Static, because the registry is given its address and the factory must outlive this
    // constructor.
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("test_capture", &factory);
    DEBUG_LOGGER::Shutdown();
    // For the channels "net" the text is "test_capture:net:5": target kind, channel filter, level.
    CAPTURE_CONFIG config("test_capture:" + channels + ":5");
    DEBUG_LOGGER::Configure(config);
    // Lines replayed from before the configuration are not the test's.
    Clear();
}

LOG_CAPTURE::~LOG_CAPTURE() {
    // The shutdown comes first, so that lines written during it are cleared as well.
    DEBUG_LOGGER::Shutdown();
    Clear();
}

std::vector<LOGGED> LOG_CAPTURE::Lines() const {
    std::lock_guard<std::mutex> guard(g_linesLock);
    return g_lines;
}

std::vector<std::string> LOG_CAPTURE::Texts() const {
    std::vector<std::string> texts;
    for (const LOGGED& line : Lines()) texts.push_back(line.text);
    return texts;
}

int LOG_CAPTURE::Count(const std::string& part) const {
    int n = 0;
    // The comparison adds 0 or 1, so a line holding the part twice counts once, and an empty part
    // matches every line.
    for (const LOGGED& line : Lines()) n += line.text.find(part) != std::string::npos;
    return n;
}

int LOG_CAPTURE::Count(const std::string& channel, int level, const std::string& part) const {
    int n = 0;
    for (const LOGGED& line : Lines()) {
        n += line.channel == channel && line.level == level && line.text.find(part) != std::string::npos;
    }
    return n;
}

std::string LOG_CAPTURE::Dump() const {
    std::string all;
    for (const LOGGED& line : Lines()) all += line.channel + "/" + std::to_string(line.level) + ": " + line.text + "\n";
    return all;
}

void LOG_CAPTURE::Clear() {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.clear();
}

}  // namespace test_support
