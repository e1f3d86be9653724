// CURRENT_TIME_ZONE_CACHE: the implementation of ICURRENT_TIME_ZONE, created
// by a start-up hook (list 3, order 100). It publishes the zone id as
// "regional"."current_timezone_zone_id", keeps the last total bias as the
// saved "regional.current_timezone"."last_bias", recomputes on position and
// UTC events, every 30 s of UTC and when the manager's settings change, and
// computes nothing before ContentReady. Log channel "timezone".
#pragma once

#include <functional>

#include "databind/value_models.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/icurrent_time_zone.h"
#include "services/shared/saved_setting.h"
#include "services/timezone/zone_info.h"

class ITIME_MANAGER;
class ITIME_ZONE_MANAGER;
class MODEL_NODE;
class PROGRAM_DIRECTOR;

// Neither coordinate 0x7D000000, and not both 0.
bool IsKnownPosition(const GCOOR& position);
// Date word not 0 and time not -1.
bool IsKnownTime(const DATETIMETYPE& time);

// Caches the time-zone manager's last answer for a position and a time.
class POSITION_TIME_ZONE_RESOLVER {
public:
    static constexpr int32_t DEFAULT_MAX_DISTANCE = 0xFFFF;
    static constexpr int32_t DEFAULT_MIN_TIME_DIFFERENCE = 30000;

    // A change of the manager's settings forgets the cached answer, then
    // runs afterReset (when given).
    POSITION_TIME_ZONE_RESOLVER(ITIME_ZONE_MANAGER* manager, int32_t maxDistance, int32_t minTimeDifference,
                                std::function<void()> afterReset = nullptr);
    virtual ~POSITION_TIME_ZONE_RESOLVER();
    POSITION_TIME_ZONE_RESOLVER(const POSITION_TIME_ZONE_RESOLVER&) = delete;
    POSITION_TIME_ZONE_RESOLVER& operator=(const POSITION_TIME_ZONE_RESOLVER&) = delete;

    // The cached answer while the position moved at most the maximum
    // distance (sum of the coordinate differences) and the time less than
    // the minimum difference forward; else the manager's. A failure answers
    // the last valid biases with zone id -4.
    virtual bool Resolve(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out);
    virtual bool LocalToUtc(const GCOOR& position, const DATETIMETYPE& time, DATETIMETYPE* out);
    virtual void ResetCache();

    void SetLimits(int32_t maxDistance, int32_t minTimeDifference) {
        maxDistance_ = maxDistance;
        minTimeDifference_ = minTimeDifference;
    }
    int32_t GetMaxDistance() const { return maxDistance_; }
    int32_t GetMinTimeDifference() const { return minTimeDifference_; }
    const GCOOR& GetLastPosition() const { return lastPosition_; }

private:
    void OnSettingChanged(const EMPTY_EVENT_PAYLOAD*);

    ITIME_ZONE_MANAGER* manager_;
    int32_t maxDistance_;
    int32_t minTimeDifference_;
    GCOOR lastPosition_{GCOOR::UNSET, GCOOR::UNSET};
    DATETIMETYPE lastQuery_ = ZONE_INFO::NoChange();
    ZONE_INFO cached_;
    ZONE_INFO lastValid_;
    std::function<void()> afterReset_;
    CONNECTION_LIST connections_;
};

class CURRENT_TIME_ZONE_CACHE : public ICURRENT_TIME_ZONE {
public:
    static constexpr uint32_t RECHECK_MS = 30000;
    static constexpr int32_t CONTENT_READY_PRIORITY = 10000;

    CURRENT_TIME_ZONE_CACHE();
    ~CURRENT_TIME_ZONE_CACHE() override;

    const ZONE_INFO& GetCurrentZoneInfo() override { return current_; }
    DATETIMETYPE GetLocalNow() override;
    DATETIMETYPE UtcToLocal(const DATETIMETYPE& utc) override;
    int32_t GetBiasMinutes() override { return static_cast<int32_t>(current_.TotalBias() / 60000); }
    void RestorePosition(const GCOOR& position, bool valid) override;
    bool IsValid() override { return valid_; }

    void Recompute();
    // Whether the valid flag changed.
    bool UpdateValidity();
    POSITION_TIME_ZONE_RESOLVER& GetResolver() { return resolver_; }
    INT_VALUE_MODEL* GetZoneIdModel() { return &zoneId_; }
    bool IsRecheckRunning() const { return !recheckTimer_.IsEmpty(); }
    void OnRecheckTimer(const TIMER_PAYLOAD*);

private:
    void OnContentReady();
    void OnPositionChanged(const POSITION_PAYLOAD* payload);
    void OnUtcChanged(const DATETIMETYPE* utc);
    bool ContentReadyReached() const;
    DATETIMETYPE NowUtc();

    ITIME_MANAGER* timeManager_ = nullptr;
    ITIME_ZONE_MANAGER* zoneManager_ = nullptr;
    POSITION_TIME_ZONE_RESOLVER resolver_;
    GCOOR position_{GCOOR::UNSET, GCOOR::UNSET};
    DATETIMETYPE utc_ = ZONE_INFO::NoChange();
    ZONE_INFO current_;
    bool positionValid_ = false;
    bool valid_ = false;
    MODEL_NODE* regional_ = nullptr;
    INT_VALUE_MODEL zoneId_;
    SAVED_INT64_SETTING lastBias_;
    CALLBACK_HOLDER recheckTimer_;
    CALLBACK_HOLDER contentReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
    CONNECTION_LIST connections_;
};
