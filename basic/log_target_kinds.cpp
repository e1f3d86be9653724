/*
 * Turns a configuration text into a log destination. CreateLogTarget splits the text at commas and
 * looks up the first item in the process-wide map of kinds; when a factory is found, it makes the
 * target. Otherwise the first item is a file name template, which is expanded before the second
 * item selects the kind of file target. The "model" kind enters itself during static
 * initialization, while the others need a call to RegisterLogTargetKinds first.
 */
#include "basic/log_target_kinds.h"

#include "basic/console_log_targets.h"
#include "basic/file_log_target.h"
#include "basic/limited_file_log_target.h"
#include "basic/log_sink.h"
#include "basic/model_log_target.h"
#include "basic/number_parse.h"
#include "basic/string_format.h"
#include "basic/string_list.h"
#include "platform/clock.h"
#include "platform/system_time.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct LOG_TARGET_KINDS::IMPL {
    // Guards the map only. A found factory is used after the lock is released, which works because
    // entries are never removed and the factories are static objects.
    mutable std::mutex lock;
    std::map<std::string, LOG_TARGET_FACTORY*> factories;  // std::string orders by bytes
};

LOG_TARGET_KINDS::LOG_TARGET_KINDS() : impl_(new IMPL) {}
LOG_TARGET_KINDS::~LOG_TARGET_KINDS() { delete impl_; }

LOG_TARGET_KINDS& LOG_TARGET_KINDS::Get() {
    // Built on the first call, so a registration that runs during static initialization finds a
    // ready map.
    static LOG_TARGET_KINDS kinds;
    return kinds;
}

bool LOG_TARGET_KINDS::Add(const char* name, LOG_TARGET_FACTORY* factory) {
    if (name == nullptr || factory == nullptr) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    // emplace leaves an existing entry alone and then reports false, so the first registration of
    // a name wins.
    return impl_->factories.emplace(name, factory).second;
}

LOG_TARGET_FACTORY* LOG_TARGET_KINDS::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->factories.find(name);
    return found != impl_->factories.end() ? found->second : nullptr;
}

namespace {

template <typename TARGET>
class SIMPLE_KIND_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override { return new TARGET(level, filter); }
};

}  // namespace

void RegisterLogTargetKinds(LOG_TARGET_KINDS& kinds) {
    // Static because the map stores bare pointers: the factories must outlive later lookups. A
    // second call adds nothing.
    static SIMPLE_KIND_FACTORY<DEBUGGER_LOG_TARGET> debuggerKind;
    static SIMPLE_KIND_FACTORY<STDOUT_LOG_TARGET> stdoutKind;
    static SIMPLE_KIND_FACTORY<SYSLOG_LOG_TARGET> syslogKind;
    kinds.Add("msvc", &debuggerKind);
    kinds.Add("stdout", &stdoutKind);
    kinds.Add("syslog", &syslogKind);
}

namespace {

class MODEL_KIND_FACTORY : public LOG_TARGET_FACTORY {
public:
    // The option is the number of lines when it is wholly a number, else 10.
    LOG_TARGET* Create(int32_t level, const char* filter, const char* option) override {
        int32_t lines = MODEL_LOG_TARGET::DEFAULT_LINES;
        // The default is set again after a failed parse, whatever ToInt left in lines: "25" gives
        // 25 lines, "25x" the default.
        if (!CSTRING::ConstructCopy(option).ToInt(&lines, 10)) lines = MODEL_LOG_TARGET::DEFAULT_LINES;
        return new MODEL_LOG_TARGET(level, filter, lines);
    }
};

MODEL_KIND_FACTORY modelKind;

// "model" is available before start-up, before the other kinds.
struct MODEL_KIND_REGISTRATION {
    // modelKind is defined above this object, so it is constructed before its address is entered.
    MODEL_KIND_REGISTRATION() { LOG_TARGET_KINDS::Get().Add("model", &modelKind); }
} modelKindRegistration;

// The decimal number at the start of the text (0 without digits).
int64_t LeadingNumber(const CSTRING& text) { return StrToInt64Signed(text.GetText(), nullptr, 10); }

// Buffer bytes of "cached" and "cached_at_init": the third item in KB,
// 4096 when it is missing or not positive; -1 when it is too large.
int32_t CacheCapacity(const CSTRINGLIST& items) {
    const int64_t kilobytes = items.GetCount() > 2 ? LeadingNumber(items.GetAt(2)) : 0;
    if (kilobytes <= 0) return 4096;
    // Checked before multiplying: 2097151 KB is the largest value whose byte count fits in
    // int32_t. An item of 64 gives 65536.
    if (kilobytes > INT32_MAX / 1024) return -1;
    return static_cast<int32_t>(kilobytes * 1024);
}

}  // namespace

LOG_TARGET* CreateLogTarget(const char* spec, int32_t level, const char* filter) {
    if (spec == nullptr) spec = "";
    if (filter == nullptr) filter = "";
    // Split at ",", empty items kept.
    const CSTRINGLIST items(spec, ",", 1, true, false, true);
    if (items.GetCount() == 0) return nullptr;
    // Kinds come before file names. A kind that is not entered yet is taken for a file name, so
    // registration must come first.
    if (LOG_TARGET_FACTORY* factory = LOG_TARGET_KINDS::Get().Find(items.GetAt(0).GetText())) {
        return factory->Create(level, filter, items.GetCount() > 1 ? items.GetAt(1).GetText() : "");
    }

    const CSTRING fileName = ExpandLogFileName(items.GetAt(0).GetText());
    CSTRING plainFilter = CSTRING::ConstructCopy(filter);
    // Only the two FILE_LOG_TARGET cases take this changed copy, in which "my-net" reads "my_net";
    // the other modes get the filter as given.
    plainFilter.ReplaceChar('-', '_');
    if (items.GetCount() == 1) return new FILE_LOG_TARGET(level, plainFilter.GetText(), fileName.GetText(), false);
    const CSTRING& mode = items.GetAt(1);
    if (mode.Compare("open_once") == 0) {
        return new FILE_LOG_TARGET(level, plainFilter.GetText(), fileName.GetText(), true);
    }
    if (mode.Compare("cached") == 0) {
        const int32_t capacity = CacheCapacity(items);
        if (capacity < 0) return nullptr;
        auto* target = new CACHED_FILE_LOG_TARGET(level, filter, fileName.GetText(), capacity);
        // An invalid target is deleted here, so the caller gets either a valid destination or
        // null.
        if (target->IsValid()) return target;
        delete target;
        return nullptr;
    }
    if (mode.Compare("cached_at_init") == 0) {
        const int32_t capacity = CacheCapacity(items);
        if (capacity < 0) return nullptr;
        auto* target = new CACHED_AT_INIT_LOG_TARGET(level, filter, fileName.GetText(), capacity);
        if (target->IsValid()) return target;
        delete target;
        return nullptr;
    }
    if (mode.Compare("limited") == 0 && items.GetCount() == 4) {
        const int64_t sizeLimit = LeadingNumber(items.GetAt(2));
        int64_t files = LeadingNumber(items.GetAt(3));
        // 5 is kept, while 1, 27 or an item without digits (read as 0) gives 3.
        if (files < 2 || files > 26) files = 3;
        return new LIMITED_FILE_LOG_TARGET(level, filter, fileName.GetText(), sizeLimit, static_cast<int32_t>(files));
    }
    return nullptr;
}

namespace {

// True when the log file can be opened for reading.
bool LogFileExists(const CSTRING& name) {
    FILE* file = OpenLogFile(name.GetText(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

CSTRING ExpandLogFileName(const char* name) {
    CSTRING result = CSTRING::ConstructCopy(name);
    for (;;) {
        // Each pass replaces the first bracketed word and searches again from the start; no
        // replacement contains '[', so the loop ends. In "a[time].log" open is 1 and close is 6,
        // so six characters give way to a text such as 09_05_07.
        const int32_t open = result.FindChar('[');
        // A '[' at the very end, or one without a later ']', stops the expansion and leaves the
        // rest as written.
        if (open < 0 || open == result.GetLength() - 1) break;
        const int32_t close = result.FindChar(']', open + 1);
        if (close < 0) break;
        const CSTRING word = result.Mid(open + 1, close - open - 1);
        CSTRING replacement;
        if (word.Compare("timestamp") == 0) {
            replacement = FormatString("%lu", platform::GetTickCount());
        } else if (word.Compare("time") == 0) {
            platform::SYSTEM_TIME now;
            platform::GetSystemTime(&now);
            replacement = FormatString("%02d_%02d_%02d", now.hour, now.minute, now.second);
        } else if (word.Compare("counter") == 0) {
            // With run0.log and run1.log present, "run[counter].log" becomes run2.log. The stop at
            // UINT32_MAX keeps n from wrapping to 0 and looping forever.
            for (uint32_t n = 0;; ++n) {
                replacement = FormatString("%lu", n);
                CSTRING candidate = result;
                candidate.ReplaceRangeWithString(open, close - open + 1, replacement);
                if (!LogFileExists(candidate) || n == UINT32_MAX) break;
            }
        }
        result.ReplaceRangeWithString(open, close - open + 1, replacement);
    }
    return result;
}
