// The two operating-system time synchronizers.
#pragma once

#include <memory>

#include "databind/datetime_value_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "drivers/ios_time_synchronizer.h"
#include "platform/time_zone_setting.h"

// Publishes what it is given as "other"."debug_os_time_timezone" with the
// models "time" and "bias" (effective bias in whole minutes); nothing
// reaches the operating system.
class EMPTY_OS_TIME_SYNCHRONIZER : public IOS_TIME_SYNCHRONIZER {
public:
    EMPTY_OS_TIME_SYNCHRONIZER();
    ~EMPTY_OS_TIME_SYNCHRONIZER() override;

    bool SyncOsTime(const DATETIMETYPE& time, const TIME_ZONE_RECORD& zone) override;

    DATETIME_VALUE_MODEL* GetTimeModel() { return &time_; }
    INT_VALUE_MODEL* GetBiasModel() { return &bias_; }

private:
    MODEL_NODE node_;
    MODEL_NODE* other_ = nullptr;
    DATETIME_VALUE_MODEL time_;
    INT_VALUE_MODEL bias_;
};

// The zone and local-clock calls of the operating system.
class OS_CLOCK {
public:
    virtual ~OS_CLOCK() = default;
    virtual bool SetTimeZoneInformation(const platform::TIME_ZONE_INFORMATION& zone) = 0;
    virtual bool SetLocalTime(const platform::SYSTEM_TIME& local) = 0;
};

// Sets the zone's bias (whole minutes, rounded) with "AutoDST" 0 under
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Clock, then the local clock to the
// given time moved by what the rounding left out.
class WIN32_OS_TIME_SYNCHRONIZER : public IOS_TIME_SYNCHRONIZER {
public:
    // The platform's program clock.
    WIN32_OS_TIME_SYNCHRONIZER();
    explicit WIN32_OS_TIME_SYNCHRONIZER(std::unique_ptr<OS_CLOCK> clock);

    bool SyncOsTime(const DATETIMETYPE& time, const TIME_ZONE_RECORD& zone) override;

    // The effective bias in minutes, rounded to the nearest minute.
    static int32_t RoundedBiasMinutes(int64_t biasMs);

private:
    std::unique_ptr<OS_CLOCK> clock_;
};
