/*
 * Gives a time provider its settings, its registration and a common way to push a UTC. The
 * constructor has to find the time manager before it calls Register, and the destructor undoes the
 * two steps in reverse. Without a repository or a manager the object stays usable but idle:
 * CurrentUtc returns an unknown time and Push returns false.
 */
#include "services/time/section_time_provider.h"

#include "config/config_getters.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/itime_manager.h"

SECTION_TIME_PROVIDER::SECTION_TIME_PROVIDER(const char* name, int32_t defaultPriority, bool defaultFiltered)
    : TIME_PROVIDER(WSTRING::ConstructFromNarrow(name, static_cast<int32_t>(std::string(name).size())),
                    defaultPriority),
      section_(std::string("time_provider.") + name) {
    priority_ = GetConfigInt(section_.c_str(), "priority", defaultPriority);
    if (GetConfigBool(section_.c_str(), "filtered", defaultFiltered)) {
        filter_ = std::make_unique<TIME_CONSISTENCY_FILTER>(GetConfigInt(section_.c_str(), "inconsistency_count", 5),
                                                            GetConfigInt(section_.c_str(), "time_diff_limit", 1000));
    }
    if (REPOSITORY* repository = GetRepository()) {
        timeManager_ = static_cast<ITIME_MANAGER*>(repository->GetService(ITIME_MANAGER::NAME()));
    }
    Register();
}

SECTION_TIME_PROVIDER::~SECTION_TIME_PROVIDER() {
    if (timeManager_ == nullptr) return;
    // The manager was given a pointer to this object, so the object is taken off while the service
    // is still held.
    if (registered_) timeManager_->RemoveTimeProvider(this);
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(ITIME_MANAGER::NAME(), timeManager_);
    timeManager_ = nullptr;
}

void SECTION_TIME_PROVIDER::Register() {
    if (timeManager_ == nullptr || registered_) return;
    timeManager_->AddTimeProvider(this);
    registered_ = true;
}

DATETIMETYPE SECTION_TIME_PROVIDER::CurrentUtc() {
    DATETIMETYPE now;
    now.time.value = -1;
    if (timeManager_) timeManager_->GetUtc(&now);
    return now;
}

bool SECTION_TIME_PROVIDER::Push(const DATETIMETYPE& utc) {
    // The filter sees the sample even without a manager, and a refused sample does not activate
    // the provider.
    if (filter_ && !filter_->Accept(utc)) return false;
    if (timeManager_ == nullptr) return false;
    if (!active_) {
        active_ = true;
        timeManager_->RequestUtc(this, 0);
    }
    timeManager_->SetUtc(this, utc);
    return true;
}
