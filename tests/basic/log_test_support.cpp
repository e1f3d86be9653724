/*
 * Collects the log lines given to "capture" destinations in one process-wide list, and gives tests
 * a configuration, a clock reading and a pattern match to check them with. RegisterCaptureKind
 * must run before the logger is asked for that kind; each target made by the factory then appends
 * its lines, and TakeCaptured empties the list.
 */
#include "log_test_support.h"

#include "basic/log_target_kinds.h"
#include "basic/text_convert.h"

namespace log_test {

namespace {

std::mutex capturedLock;
std::vector<CAPTURED_LINE> captured;

class CAPTURE_TARGET : public LOG_TARGET {
public:
    CAPTURE_TARGET(int32_t level, const char* filter, const char* name) : LOG_TARGET(level, filter), name_(name) {}

    void Write(const LOG_LINE& line) override {
        // lock_ covers this target's time and capturedLock the shared list; they are taken in this
        // order, and TakeCaptured takes only the second.
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        CAPTURED_LINE out{line.level, line.channel, line.text, line.source, timeSet_, 0, name_};
        if (timeSet_) platform::SystemTimeToFileTime(time_, &out.fileTime);
        std::lock_guard<std::mutex> capturedGuard(capturedLock);
        captured.push_back(out);
    }
    void SetTime(const platform::SYSTEM_TIME* time) override {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // Null ends the override: time_ keeps its old value, but Write then leaves fileTime at 0.
        timeSet_ = time != nullptr;
        if (time != nullptr) time_ = *time;
    }
    const char* GetName() const override { return "capture"; }

private:
    std::string name_;
    bool timeSet_ = false;
    platform::SYSTEM_TIME time_{};
};

class CAPTURE_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char* option) override {
        return new CAPTURE_TARGET(level, filter, option);
    }
};

}  // namespace

bool MAP_CONFIG::GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) {
    if (section.Compare(u"debug") != 0) return false;
    const auto found = keys_.find(WideToUtf8(key.GetText()).GetText());
    // A miss leaves *value untouched.
    if (found == keys_.end()) return false;
    *value = Utf8ToWString(found->second.data(), static_cast<int32_t>(found->second.size()));
    return true;
}

void RegisterCaptureKind() {
    // Static because the registry is given its address, which must stay valid after this call.
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("capture", &factory);
}

std::vector<CAPTURED_LINE> TakeCaptured() {
    std::lock_guard<std::mutex> guard(capturedLock);
    std::vector<CAPTURED_LINE> out;
    // Swapping under the lock leaves the list empty, so the next call returns only later lines.
    out.swap(captured);
    return out;
}

uint64_t NowFileTime() {
    platform::SYSTEM_TIME now;
    platform::GetSystemTime(&now);
    uint64_t fileTime = 0;
    platform::SystemTimeToFileTime(now, &fileTime);
    return fileTime;
}

// "7:123" fits "#:+": 7, the colon, then 123. '+' takes every digit it can, so "+#" matches
// nothing.
bool MatchesShape(const std::string& text, const std::string& shape) {
    size_t t = 0;
    for (const char ch : shape) {
        const auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
        if (ch == '#' || ch == '+') {
            if (!isDigit(t)) return false;
            ++t;
            if (ch == '+') {
                while (isDigit(t)) ++t;
            }
        } else {
            if (t >= text.size() || text[t] != ch) return false;
            ++t;
        }
    }
    return t == text.size();
}

}  // namespace log_test
