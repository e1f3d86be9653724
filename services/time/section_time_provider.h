// SECTION_TIME_PROVIDER: the time providers' common part. A provider named N
// reads "priority" and "filtered" of section "time_provider.N" (a filter
// from "inconsistency_count", 5, and "time_diff_limit", 1000 ms), registers
// with the time manager while it lives, and pushes a UTC through the push
// sequence: the filter, the activation at the first push, then the push.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kvcore/interface/time_provider.h"
#include "services/time/time_consistency_filter.h"

class ITIME_MANAGER;

class SECTION_TIME_PROVIDER : public TIME_PROVIDER {
public:
    // The capability every provider here reports.
    static constexpr uint32_t CAPABILITIES = 4;

    SECTION_TIME_PROVIDER(const char* name, int32_t defaultPriority, bool defaultFiltered);
    ~SECTION_TIME_PROVIDER() override;

    uint32_t GetCapabilities() override { return CAPABILITIES; }
    bool IsActive() const { return active_; }
    bool HasFilter() const { return filter_ != nullptr; }

    // "time_provider." + the name.
    const char* GetSection() const { return section_.c_str(); }
    // Filter, activation, push; false when the filter refused the time.
    bool Push(const DATETIMETYPE& utc);

protected:
    DATETIMETYPE CurrentUtc();
    void Register();
    void SetActive(bool active) { active_ = active; }

    ITIME_MANAGER* timeManager_ = nullptr;

private:
    std::string section_;
    std::unique_ptr<TIME_CONSISTENCY_FILTER> filter_;
    bool active_ = false;
    bool registered_ = false;
};
