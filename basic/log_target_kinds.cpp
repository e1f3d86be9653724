#include "basic/log_target_kinds.h"

#include "basic/console_log_targets.h"
#include "basic/log_sink.h"
#include "basic/string_list.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct LOG_TARGET_KINDS::IMPL {
    mutable std::mutex lock;
    std::map<std::string, LOG_TARGET_FACTORY*> factories;  // std::string orders by bytes
};

LOG_TARGET_KINDS::LOG_TARGET_KINDS() : impl_(new IMPL) {}
LOG_TARGET_KINDS::~LOG_TARGET_KINDS() { delete impl_; }

LOG_TARGET_KINDS& LOG_TARGET_KINDS::Get() {
    static LOG_TARGET_KINDS kinds;
    return kinds;
}

bool LOG_TARGET_KINDS::Add(const char* name, LOG_TARGET_FACTORY* factory) {
    if (name == nullptr || factory == nullptr) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->factories.emplace(name, factory).second;
}

LOG_TARGET_FACTORY* LOG_TARGET_KINDS::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->factories.find(name);
    return found != impl_->factories.end() ? found->second : nullptr;
}

LOG_TARGET* CreateLogTarget(const char* spec, int32_t level, const char* filter) {
    if (spec == nullptr) spec = "";
    if (filter == nullptr) filter = "";
    CSTRINGLIST items(spec, ",", 1, true, false, true);
    if (items.GetCount() == 0) return nullptr;
    if (LOG_TARGET_FACTORY* factory = LOG_TARGET_KINDS::Get().Find(items.GetAt(0).GetText())) {
        return factory->Create(level, filter, items.GetCount() > 1 ? items.GetAt(1).GetText() : "");
    }
    return nullptr;
}

namespace {

template <typename TARGET>
class SIMPLE_KIND_FACTORY : public LOG_TARGET_FACTORY {
public:
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override { return new TARGET(level, filter); }
};

}  // namespace

void RegisterLogTargetKinds(LOG_TARGET_KINDS& kinds) {
    static SIMPLE_KIND_FACTORY<DEBUGGER_LOG_TARGET> debuggerKind;
    static SIMPLE_KIND_FACTORY<STDOUT_LOG_TARGET> stdoutKind;
    static SIMPLE_KIND_FACTORY<SYSLOG_LOG_TARGET> syslogKind;
    kinds.Add("msvc", &debuggerKind);
    kinds.Add("stdout", &stdoutKind);
    kinds.Add("syslog", &syslogKind);
}
