/*
 * Keeps the time zone of the current position and converts between UTC and local time. Position
 * and UTC events store their values and call Recompute, which asks the resolver for the zone,
 * publishes its id, saves its bias and fires the change events. The resolver sits in front of the
 * zone manager and reuses its last answer while position and time have changed little. Until the
 * content-ready phase Recompute returns early, so earlier events are just remembered. Biases are
 * in milliseconds and are subtracted from UTC to get local time.
 */
#include "services/timezone/current_time_zone_cache.h"

#include <cstdlib>
#include <cstring>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "config/config_getters.h"
#include "databind/model_node.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/itime_manager.h"
#include "kvcore/interface/itime_zone_manager.h"

DEFINE_INTERFACE_NAME(ICURRENT_TIME_ZONE)

namespace {

class CURRENT_TIME_ZONE_CACHE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CURRENT_TIME_ZONE_CACHE(); }
};

// Looks the service up once so that it follows the events from the start.
void CreateCurrentTimeZoneEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(ICURRENT_TIME_ZONE::NAME(), repository->GetService(ICURRENT_TIME_ZONE::NAME()));
    }
}

CURRENT_TIME_ZONE_CACHE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICURRENT_TIME_ZONE::NAME(), "CURRENT_TIME_ZONE_CACHE", 2);
HOOK_REGISTRATION g_hook(PHASE_CONFIG_READY, &CreateCurrentTimeZoneEarly, nullptr, 100);

constexpr const char* SETTINGS = "regional.current_time_zone_cache";
constexpr int64_t MS_PER_MINUTE = 60000;
constexpr int TIMER_REMOVE = 2;
// Repeating, also while minimized or unfocused.
constexpr uint32_t RECHECK_FLAGS = 3;

// A service obtained here has to be given back through Release below. Without a repository the
// result is null.
template <typename T>
T* LookUp(const INTERFACE_NAME& name) {
    REPOSITORY* repository = GetRepository();
    return repository ? static_cast<T*>(repository->GetService(name)) : nullptr;
}

// Takes the pointer by reference and clears it, so a second call releases nothing.
template <typename T>
void Release(const INTERFACE_NAME& name, T*& service) {
    REPOSITORY* repository = GetRepository();
    if (repository && service) repository->ReleaseService(name, service);
    service = nullptr;
}

// The total bias truncated to whole minutes.
int64_t WholeMinutes(int64_t bias) { return bias / MS_PER_MINUTE * MS_PER_MINUTE; }

// One degree is 8388608 units, so 419430400 units are 50.0 degrees.
double Degrees(int32_t units) { return static_cast<double>(units) / 8388608.0; }

}  // namespace

// The point 0, 0 counts as unknown, but one zero coordinate is accepted, as for a place on the
// equator.
bool IsKnownPosition(const GCOOR& position) {
    if (position.longitude == GCOOR::UNSET || position.latitude == GCOOR::UNSET) return false;
    return position.longitude != 0 || position.latitude != 0;
}

// ZONE_INFO::NoChange() therefore serves as the unknown time in this code.
bool IsKnownTime(const DATETIMETYPE& time) { return ZONE_INFO::IsChange(time); }

// --- POSITION_TIME_ZONE_RESOLVER ---

POSITION_TIME_ZONE_RESOLVER::POSITION_TIME_ZONE_RESOLVER(ITIME_ZONE_MANAGER* manager, int32_t maxDistance,
                                                         int32_t minTimeDifference, std::function<void()> afterReset)
    : manager_(manager),
      maxDistance_(maxDistance),
      minTimeDifference_(minTimeDifference),
      afterReset_(std::move(afterReset)) {
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT::Connect(
            server, &holder, NewCallback(this, &POSITION_TIME_ZONE_RESOLVER::OnSettingChanged), &connections_, 100);
    }
}

POSITION_TIME_ZONE_RESOLVER::~POSITION_TIME_ZONE_RESOLVER() {
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

void POSITION_TIME_ZONE_RESOLVER::OnSettingChanged(const EMPTY_EVENT_PAYLOAD*) {
    // The cache is emptied before the callback, because the callback resolves again and would
    // otherwise get the answer found under the old setting.
    ResetCache();
    if (afterReset_) afterReset_();
}

void POSITION_TIME_ZONE_RESOLVER::ResetCache() {
    // An unknown last query is enough to stop reuse in Resolve. The last position and the last
    // valid zone are kept.
    lastQuery_ = ZONE_INFO::NoChange();
    cached_ = ZONE_INFO();
}

bool POSITION_TIME_ZONE_RESOLVER::Resolve(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out) {
    // Unknown input returns before the output or the cache is touched.
    if (!IsKnownPosition(position) || !IsKnownTime(utc)) return false;
    // The cached zone may be reused only if time has not gone backwards since the query and the
    // zone's next change, if there is one, still lies ahead.
    if (IsKnownTime(lastQuery_) && !DATETIMETYPE::Less(utc, lastQuery_) &&
        (!IsKnownTime(cached_.nextChange) || DATETIMETYPE::Less(utc, cached_.nextChange)) &&
        IsKnownPosition(lastPosition_)) {
        // Sum of the longitude and latitude differences in raw units. The values are widened
        // first, since the difference of two 32-bit numbers may not fit in 32 bits.
        const int64_t moved = std::llabs(int64_t(position.longitude) - lastPosition_.longitude) +
                              std::llabs(int64_t(position.latitude) - lastPosition_.latitude);
        const int64_t elapsed = DATETIMETYPE::Subtract(utc, lastQuery_).value;
        // The distance limit is inclusive, the time limit exclusive.
        if (moved <= maxDistance_ && elapsed < minTimeDifference_) {
            *out = cached_;
            // The cached answer may be the blank zone left by a failed lookup, so the id decides
            // the result.
            return cached_.zoneId != ZONE_ID_NONE;
        }
    }
    // Stored before the lookup, so a failure is remembered as well and a nearby repeat does not
    // ask the manager again.
    lastPosition_ = position;
    lastQuery_ = utc;
    if (manager_ != nullptr && manager_->GetTimeZone(position, utc, out)) {
        cached_ = *out;
        lastValid_ = *out;
        return true;
    }
    LOG(timezone, 2, "Cannot find timezone info for given position and date, using last known valid");
    cached_ = ZONE_INFO();
    // The caller gets the biases of the last valid zone but no zone id, together with a false
    // result.
    lastValid_.zoneId = ZONE_ID_NONE;
    *out = lastValid_;
    return false;
}

bool POSITION_TIME_ZONE_RESOLVER::LocalToUtc(const GCOOR& position, const DATETIMETYPE& time, DATETIMETYPE* out) {
    ZONE_INFO zone;
    // The local time itself serves as the lookup time, and the call goes through the same cache as
    // Recompute. With a total bias of -3600000, a local 14:00 becomes 13:00 UTC. On failure the
    // output is left alone.
    if (!Resolve(position, time, &zone)) return false;
    *out = DATETIMETYPE::Plus(time, TIMESPAN(WholeMinutes(zone.TotalBias())));
    return true;
}

// --- CURRENT_TIME_ZONE_CACHE ---

CURRENT_TIME_ZONE_CACHE::CURRENT_TIME_ZONE_CACHE()
    : timeManager_(LookUp<ITIME_MANAGER>(ITIME_MANAGER::NAME())),
      zoneManager_(LookUp<ITIME_ZONE_MANAGER>(ITIME_ZONE_MANAGER::NAME())),
      resolver_(zoneManager_, POSITION_TIME_ZONE_RESOLVER::DEFAULT_MAX_DISTANCE,
                POSITION_TIME_ZONE_RESOLVER::DEFAULT_MIN_TIME_DIFFERENCE, [this] { Recompute(); }) {
    if (ISYSMODEL* registry = GetSysModel()) {
        regional_ = dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "regional", 8));
        if (regional_) regional_->SetChild(&zoneId_, "current_timezone_zone_id");
    }
    // The saved bias, 0 if there is none, is what Recompute falls back on when no zone can be
    // resolved.
    lastBias_.Init("regional.current_timezone", "last_bias", 0);
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        POSITION_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &CURRENT_TIME_ZONE_CACHE::OnPositionChanged),
                                        &connections_, 100);
        UTC_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &CURRENT_TIME_ZONE_CACHE::OnUtcChanged),
                                   &connections_, 100);
    }
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // Remembered so that the destructor can tell whether the director is still the one that
        // took the callback.
        director_ = director;
        const PHASE_CALLBACK_SPEC spec{PHASE_CONTENT_READY, nullptr, 0, CONTENT_READY_PRIORITY};
        director->RegisterPhaseCallback(&contentReady_, NewCallback(this, &CURRENT_TIME_ZONE_CACHE::OnContentReady),
                                        &spec);
    }
}

CURRENT_TIME_ZONE_CACHE::~CURRENT_TIME_ZONE_CACHE() {
    // The phase callback is reset only while the director it was registered with is still the
    // current one.
    if (!contentReady_.IsEmpty() && GetProgramDirector() == director_) contentReady_.Reset(0);
    if (!recheckTimer_.IsEmpty()) recheckTimer_.Reset(TIMER_REMOVE);
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
    if (regional_ != nullptr && GetSysModel() != nullptr) regional_->RemoveChildModel(&zoneId_);
    // The managers are released after the timer and this object's own event connections are gone,
    // because those handlers use them.
    Release(ITIME_ZONE_MANAGER::NAME(), zoneManager_);
    Release(ITIME_MANAGER::NAME(), timeManager_);
}

bool CURRENT_TIME_ZONE_CACHE::ContentReadyReached() const {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director == nullptr) return false;
    const DIRECTOR_PHASE phase = director->GetCurrentPhase();
    // PHASE_NONE is the upper bound and does not count as reached, although it compares greater.
    return phase >= PHASE_CONTENT_READY && phase < PHASE_NONE;
}

DATETIMETYPE CURRENT_TIME_ZONE_CACHE::NowUtc() {
    DATETIMETYPE now = ZONE_INFO::NoChange();
    if (timeManager_) timeManager_->GetUtc(&now);
    return now;
}

void CURRENT_TIME_ZONE_CACHE::OnContentReady() {
    // The limits already in the resolver are the defaults, so an absent key changes nothing.
    resolver_.SetLimits(GetConfigInt(SETTINGS, "max_manhattan_distance_before_recheck", resolver_.GetMaxDistance()),
                        GetConfigInt(SETTINGS, "minimum_time_zone_check_time_difference_ms",
                                     resolver_.GetMinTimeDifference()));
    // Starts from a blank zone, so Recompute compares its result with that.
    current_ = ZONE_INFO();
    resolver_.ResetCache();
    Recompute();
    // Lets the next phase begin; the director frees this callback.
    contentReady_.Reset(0);
}

void CURRENT_TIME_ZONE_CACHE::Recompute() {
    if (!IsKnownPosition(position_) || !IsKnownTime(utc_) || !ContentReadyReached()) return;
    // Copied before Resolve overwrites current_; the copy is needed for the comparison and as the
    // event payload.
    const ZONE_INFO previous = current_;
    if (resolver_.Resolve(position_, utc_, &current_)) {
        zoneId_.Set(current_.zoneId);
        lastBias_.Set(current_.TotalBias());
    } else {
        zoneId_.Set(ZONE_ID_NONE);
        // Replaces whatever Resolve returned. The saved value is a total that already includes
        // daylight time, so it goes into the standard bias and the daylight fields are cleared to
        // keep it from being counted twice.
        current_.standardBias = lastBias_.Get();
        current_.daylightBias = 0;
        current_.daylightActive = 0;
    }
    // Runs before the events and also without an event server, so listeners find the new validity
    // already in place.
    const bool validityChanged = UpdateValidity();
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    if (validityChanged) {
        const EMPTY_EVENT_PAYLOAD payload;
        CURRENT_TIMEZONE_VALIDITY_CHANGED_EVENT::Fire(CURRENT_TIMEZONE_VALIDITY_CHANGED_EVENT::GetSignal(server),
                                                      &payload);
    }
    // Fired for a validity change too, even if the zone is the same. The payload is the zone
    // before the change, so listeners have to ask for the new one.
    if (!current_.SameZone(previous) || validityChanged) {
        CURRENT_TIMEZONE_CHANGED_EVENT::Fire(CURRENT_TIMEZONE_CHANGED_EVENT::GetSignal(server), &previous);
    }
}

// Returns whether the validity changed, not whether the zone is valid. Validity comes from a live
// position with a reliable UTC, or from a manual zone.
bool CURRENT_TIME_ZONE_CACHE::UpdateValidity() {
    const bool positionBased =
        positionValid_ && timeManager_ != nullptr && timeManager_->HasReliableUtc() && ContentReadyReached();
    const int32_t manualZone = zoneManager_ ? zoneManager_->GetManualBiasZone() : ZONE_ID_MANUAL_DEFAULT;
    // A manual zone other than ZONE_ID_MANUAL counts only when a live position resolves to that
    // same zone.
    const bool manual = manualZone == ZONE_ID_MANUAL || (positionValid_ && manualZone == current_.zoneId);
    const bool valid = positionBased || manual;
    if (valid == valid_) return false;
    if (valid) {
        LOG(timezone, 3, "Current time zone is now valid, Position based: %d Manual: %d", positionBased ? 1 : 0,
            manual ? 1 : 0);
    }
    valid_ = valid;
    return true;
}

void CURRENT_TIME_ZONE_CACHE::OnPositionChanged(const POSITION_PAYLOAD* payload) {
    // A payload without a valid position is ignored, so the last good position stays in use.
    if (payload == nullptr || !payload->positionValid) return;
    const GCOOR position{payload->longitude, payload->latitude};
    if (!IsKnownPosition(position)) return;
    position_ = position;
    if (!positionValid_) LOG(timezone, 3, "Current timezone: position is now valid.");
    positionValid_ = true;
    Recompute();
}

void CURRENT_TIME_ZONE_CACHE::OnUtcChanged(const DATETIMETYPE* utc) {
    if (utc == nullptr) return;
    utc_ = *utc;
    Recompute();
    // The timer is started once, by the first UTC event that finds a main thread; later events
    // stop here.
    if (!recheckTimer_.IsEmpty()) return;
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    if (main == nullptr) return;
    TIMER_SPEC spec{RECHECK_MS, RECHECK_FLAGS, nullptr};
    recheckTimer_ = main->AddTimer(NewCallback(this, &CURRENT_TIME_ZONE_CACHE::OnRecheckTimer), &spec, 0, nullptr);
}

void CURRENT_TIME_ZONE_CACHE::OnRecheckTimer(const TIMER_PAYLOAD*) {
    const DATETIMETYPE now = NowUtc();
    if (!IsKnownTime(now)) return;
    // Does nothing while utc_ is recent. The timer takes over when the clock has run on for
    // RECHECK_MS without a UTC event, so that a zone change is still noticed.
    if (IsKnownTime(utc_) && DATETIMETYPE::Subtract(now, utc_).value < static_cast<int64_t>(RECHECK_MS)) return;
    utc_ = now;
    Recompute();
}

DATETIMETYPE CURRENT_TIME_ZONE_CACHE::GetLocalNow() {
    // Uses the full bias, unlike the conversions below that cut it to whole minutes. With a bias
    // of -3600000, 13:00 UTC gives 14:00.
    return DATETIMETYPE::Plus(NowUtc(), TIMESPAN(-current_.TotalBias()));
}

DATETIMETYPE CURRENT_TIME_ZONE_CACHE::UtcToLocal(const DATETIMETYPE& utc) {
    // The current zone is sure to apply only between now and its next change. Past times, later
    // times and zones without a known change go to the manager.
    if (IsKnownTime(current_.nextChange) && DATETIMETYPE::Less(utc, current_.nextChange) &&
        DATETIMETYPE::Less(NowUtc(), utc)) {
        return DATETIMETYPE::Plus(utc, TIMESPAN(-WholeMinutes(current_.TotalBias())));
    }
    ZONE_INFO zone;
    // Asks the manager directly instead of through Resolve, so a query for some other date does
    // not displace the cached zone of the current time.
    if (zoneManager_ && zoneManager_->GetTimeZone(resolver_.GetLastPosition(), utc, &zone)) {
        return DATETIMETYPE::Plus(utc, TIMESPAN(-WholeMinutes(zone.TotalBias())));
    }
    LOG(timezone, 2, "Couldn't find timezone for given date, using last known timezone info");
    return DATETIMETYPE::Plus(utc, TIMESPAN(-WholeMinutes(current_.TotalBias())));
}

void CURRENT_TIME_ZONE_CACHE::RestorePosition(const GCOOR& position, bool valid) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // The settings are read below, so a call before the configuration is ready, or after the last
    // real phase, is ignored.
    if (director == nullptr || director->GetCurrentPhase() < PHASE_CONFIG_READY ||
        director->GetCurrentPhase() >= PHASE_NONE) {
        return;
    }
    if (GetConfigBool(SETTINGS, "restore_only_valid_pos", false) && !valid) return;
    // A position received from an event takes precedence over a restored one.
    if (positionValid_) return;
    // positionValid_ stays false on purpose of the check above: a restored position gives a zone
    // to work with, but does not make it valid by position.
    position_ = position;
    utc_ = NowUtc();
    LOG(timezone, 3, "Restoring current time zone from db state. gcPos: (%f, %f) (valid: %d)",
        Degrees(position.latitude), Degrees(position.longitude), valid ? 1 : 0);
    // Before the content-ready phase this has no effect, and OnContentReady later uses the
    // position stored here.
    Recompute();
}
