/*
 * Drives the current time zone cache with position and UTC events and watches when it asks for a
 * zone and when it answers from what it holds. The time manager is replaced by one the test
 * controls, and the real zone manager gets a source that counts its calls, so asked_ tells a
 * lookup from a cached answer. A test calls Cache first, which builds this chain, then fires
 * events and compares the count, the zone, the bias, the log and the events sent out.
 */
#include "services/timezone/current_time_zone_cache.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/itime_manager.h"
#include "kvcore/interface/itime_zone_manager.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <string>

namespace services_test {
namespace current_time_zone_cache_test {
namespace {

// A time manager whose UTC and reliability the test sets.
class TEST_TIME_MANAGER : public ITIME_MANAGER {
public:
    void GetUtc(DATETIMETYPE* out) override { *out = utc; }
    uint32_t GetTicks() override { return 0; }
    bool HasReliableUtc() override { return reliable; }
    void AddTimeProvider(TIME_PROVIDER*) override {}
    void RemoveTimeProvider(TIME_PROVIDER*) override {}
    // Ignored, so this clock moves only when a test assigns utc.
    void SetUtc(TIME_PROVIDER*, const DATETIMETYPE&) override {}
    int RequestUtc(TIME_PROVIDER*, int32_t) override { return 1; }
    void SortTimeProviders() override {}

    DATETIMETYPE utc{DATETYPE(2015, 7, 1), TIMETYPE(12, 0, 0, 0)};
    bool reliable = true;
};

// Null until the repository creates the time manager, so tests use it only after Cache.
TEST_TIME_MANAGER* g_timeManager = nullptr;

class TEST_TIME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return g_timeManager = new TEST_TIME_MANAGER(); }
};

// Answers zone 7 (or nothing) and counts the questions.
class COUNTING_SOURCE : public TIME_ZONE_SOURCE {
public:
    // The zone manager takes over the source, so the counter, the switch and the answer stay in
    // the fixture, where a test can change them between lookups.
    explicit COUNTING_SOURCE(int* asked, bool* answers, ZONE_INFO* answer)
        : asked_(asked), answers_(answers), answer_(answer) {}
    bool GetTimeZone(const GCOOR&, const DATETIMETYPE&, ZONE_INFO* out) override {
        // Counted before the switch is checked, so a question without an answer counts too.
        ++*asked_;
        if (!*answers_) return false;
        *out = *answer_;
        return true;
    }
    int32_t GetPriority() override { return 0; }

private:
    int* asked_;
    bool* answers_;
    ZONE_INFO* answer_;
};

void Count(int* count, const EMPTY_EVENT_PAYLOAD*) { ++*count; }
void CountZone(int* count, const ZONE_INFO*) { ++*count; }

DATETIMETYPE At(int hour, int minute, int second) {
    return DATETIMETYPE(DATETYPE(2015, 7, 1), TIMETYPE(hour, minute, second, 0));
}

class CurrentTimeZoneTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        const IMPL_ENTRY entry{&timeFactory_, &ITIME_MANAGER::NAME(), "TEST_TIME_MANAGER", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        answer_.zoneId = 7;
        // Biases are in milliseconds and are subtracted from UTC to get local time. Standard and
        // daylight bias add up while daylight time is active: -3600000 twice is -7200000, two
        // hours ahead of UTC.
        answer_.standardBias = -3600000;
        answer_.daylightBias = -3600000;
        answer_.daylightActive = 1;
        IEVENT_SERVER* events = GetGlobalEventServer();
        CALLBACK_HOLDER holder;
        // The connection list keeps both connections, which lets the local holder be used twice
        // and then go.
        CURRENT_TIMEZONE_VALIDITY_CHANGED_EVENT::Connect(events, &holder, NewCallback(&validityEvents_, &Count),
                                                         &connections_, 100);
        CURRENT_TIMEZONE_CHANGED_EVENT::Connect(events, &holder, NewCallback(&zoneEvents_, &CountZone), &connections_,
                                                100);
    }
    void TearDown() override {
        // The counters are disconnected first, so that events during the release no longer reach
        // them. The cache then goes before the zone manager it asks.
        connections_.Clear(0);
        if (cache_) repository_->ReleaseService(ICURRENT_TIME_ZONE::NAME(), cache_);
        cache_ = nullptr;
        if (manager_) repository_->ReleaseService(ITIME_ZONE_MANAGER::NAME(), manager_);
        manager_ = nullptr;
        ServicesFixture::TearDown();
        g_timeManager = nullptr;
    }
    // The service, with the counting source on the manager; the director
    // walked to Running first unless told otherwise.
    CURRENT_TIME_ZONE_CACHE* Cache(bool contentReady = true) {
        if (contentReady) {
            director_->Start();
            EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
        }
        manager_ = static_cast<ITIME_ZONE_MANAGER*>(repository_->GetService(ITIME_ZONE_MANAGER::NAME()));
        std::unique_ptr<TIME_ZONE_SOURCE> source(new COUNTING_SOURCE(&asked_, &answers_, &answer_));
        // The source is added before the cache is fetched, so that the cache's first lookup
        // already reaches it.
        manager_->AddTimeZoneSource(source);
        cache_ = repository_->GetService(ICURRENT_TIME_ZONE::NAME());
        return static_cast<CURRENT_TIME_ZONE_CACHE*>(cache_);
    }
    void Position(int32_t latitude, int32_t longitude, bool fix = true) {
        // Carries no usable time; the clock side is driven by Utc alone.
        const POSITION_PAYLOAD payload{static_cast<uint8_t>(fix ? 1 : 0), latitude, longitude, DATETIMETYPE()};
        POSITION_CHANGED_EVENT::Fire(POSITION_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    }
    // Only fires the event. The time manager's own utc stays as it is, and code that reads the
    // manager needs that set separately.
    void Utc(const DATETIMETYPE& utc) {
        UTC_CHANGED_EVENT::Fire(UTC_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &utc);
    }

    TEST_TIME_MANAGER_FACTORY timeFactory_;
    SERVICE_OBJECT* cache_ = nullptr;
    ITIME_ZONE_MANAGER* manager_ = nullptr;
    int asked_ = 0;
    bool answers_ = true;
    ZONE_INFO answer_;
    int validityEvents_ = 0;
    int zoneEvents_ = 0;
    CONNECTION_LIST connections_;
};

// Utc alone asks nothing, as there is no position yet; the first Position does.
TEST_F(CurrentTimeZoneTest, NearbyPositionsWithinThirtySecondsAskOnce) {
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    EXPECT_EQ(asked_, 1);
    // 50 units in each direction make a Manhattan distance of 100, which is within the default
    // limit.
    Position(400000050, 100000050);  // 100 units
    Utc(At(12, 0, 20));
    EXPECT_EQ(asked_, 1);
    // The limit is inclusive: 20 s after the lookup the old answer stands, at exactly 30 s it is
    // renewed.
    Utc(At(12, 0, 30));  // 30,000 ms later
    EXPECT_EQ(asked_, 2);
    Utc(At(12, 0, 10));  // backwards
    EXPECT_EQ(asked_, 3);
    EXPECT_EQ(cache->GetCurrentZoneInfo().zoneId, 7);
    EXPECT_EQ(cache->GetZoneIdModel()->Get(), 7);
}

TEST_F(CurrentTimeZoneTest, WithNoDistanceAllowedEveryMoveAsks) {
    AddConfig("[regional.current_time_zone_cache]\nmax_manhattan_distance_before_recheck=0\n");
    Cache();
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    // One unit exceeds the limit of 0. The repeated position below has distance 0 and does not,
    // hence two questions for three positions.
    Position(400000001, 100000000);
    Position(400000001, 100000000);
    EXPECT_EQ(asked_, 2);
}

TEST_F(CurrentTimeZoneTest, ASettingChangeClearsTheCacheAndRecomputes) {
    Cache();
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    EXPECT_EQ(asked_, 1);
    // Neither position nor time changes here; the changed setting alone causes the second
    // question, before the call returns.
    manager_->SetManualBiasZone(12);
    EXPECT_EQ(asked_, 2);
}

TEST_F(CurrentTimeZoneTest, NothingBeforeContentReadyOrAValidPosition) {
    // The director is not started, so even a good time and position lead to no lookup.
    CURRENT_TIME_ZONE_CACHE* cache = Cache(false);
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(cache->GetCurrentZoneInfo().zoneId, ZONE_ID_NONE);
    EXPECT_FALSE(cache->IsValid());
}

TEST_F(CurrentTimeZoneTest, UnknownPositionsAreIgnoredAndTheFirstValidOneIsLoggedOnce) {
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    test_support::LOG_CAPTURE log("timezone");
    Utc(At(12, 0, 0));
    // Three ways for a position to be ignored: 0, 0, a latitude of 0x7D000000, and coordinates
    // sent without a fix.
    Position(0, 0);
    Position(0x7D000000, 5);
    Position(5, 5, false);
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(cache->GetCurrentZoneInfo().zoneId, ZONE_ID_NONE);
    EXPECT_EQ(cache->GetCurrentZoneInfo().standardBias, 0);
    EXPECT_FALSE(cache->IsValid());
    Position(400000000, 100000000);
    // Far enough to count as a move, yet the message is not logged again.
    Position(400100000, 100000000);
    EXPECT_EQ(log.Count("timezone", 3, "Current timezone: position is now valid."), 1) << log.Dump();
}

TEST_F(CurrentTimeZoneTest, ValidityAndTheEventsItFires) {
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    test_support::LOG_CAPTURE log("timezone");
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    EXPECT_TRUE(cache->IsValid());
    EXPECT_EQ(validityEvents_, 1);
    EXPECT_EQ(zoneEvents_, 1);
    EXPECT_EQ(log.Count("timezone", 3, "Current time zone is now valid, Position based: 1 Manual: 0"), 1)
        << log.Dump();
    // The same answer: no event.
    Utc(At(12, 1, 0));
    EXPECT_EQ(zoneEvents_, 1);
    // Only the next change differs: no event either.
    answer_.nextChange = At(23, 0, 0);
    Utc(At(12, 2, 0));
    EXPECT_EQ(zoneEvents_, 1);
    answer_.daylightActive = 0;
    Utc(At(12, 3, 0));
    EXPECT_EQ(zoneEvents_, 2);
    // With daylight time off only the standard bias counts: -3600000 ms is -60 minutes.
    EXPECT_EQ(cache->GetBiasMinutes(), -60);
}

TEST_F(CurrentTimeZoneTest, AManualZoneIsValidWithoutAPosition) {
    g_timeManager = nullptr;
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    ASSERT_NE(g_timeManager, nullptr);
    // Takes away the reliable UTC as well, so the validity can come only from the manual zone.
    g_timeManager->reliable = false;
    manager_->SetManualBiasZone(ZONE_ID_MANUAL);
    EXPECT_TRUE(cache->UpdateValidity());
    EXPECT_TRUE(cache->IsValid());
}

TEST_F(CurrentTimeZoneTest, WithoutAnAnswerTheLastBiasStands) {
    answers_ = false;
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    test_support::LOG_CAPTURE log("timezone");
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    // Nothing was known before, so the fallback is no zone and a bias of 0.
    EXPECT_EQ(cache->GetZoneIdModel()->Get(), ZONE_ID_NONE);
    EXPECT_EQ(cache->GetCurrentZoneInfo().standardBias, 0);
    EXPECT_EQ(log.Count("timezone", 2, "Cannot find timezone info for given position and date, using last known valid"),
              1);

    answers_ = true;
    Utc(At(12, 1, 0));
    // The sum of both biases is stored in the configuration, -3600000 and -3600000, not the
    // standard bias alone.
    EXPECT_EQ(Narrow(config_->GetString(WideFromNarrow("regional.current_timezone"), WideFromNarrow("last_bias"), WideFromNarrow("?")).ToNarrow()),
              "-7200000");
    answers_ = false;
    Utc(At(12, 2, 0));
    EXPECT_EQ(cache->GetCurrentZoneInfo().zoneId, ZONE_ID_NONE);
    // The fallback puts that whole sum into the standard bias and switches daylight time off, so
    // the offset stays the same and is not added twice.
    EXPECT_EQ(cache->GetCurrentZoneInfo().standardBias, -7200000);
    EXPECT_EQ(cache->GetCurrentZoneInfo().daylightActive, 0);
}

TEST_F(CurrentTimeZoneTest, Conversions) {
    // -5400000 ms is -90 minutes, so 12:00 UTC becomes 13:30 local time.
    answer_.standardBias = -5400000;
    answer_.daylightBias = 0;
    answer_.daylightActive = 0;
    answer_.nextChange = At(23, 0, 0);
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    EXPECT_EQ(cache->GetBiasMinutes(), -90);
    // GetLocalNow reads the time manager, which the UTC event above did not change.
    g_timeManager->utc = At(12, 0, 0);
    EXPECT_TRUE(DATETIMETYPE::Equals(cache->GetLocalNow(), At(13, 30, 0)));

    const int before = asked_;
    // The current moment always asks the manager; a later UTC before the
    // next change uses the cached bias.
    EXPECT_TRUE(DATETIMETYPE::Equals(cache->UtcToLocal(At(12, 0, 0)), At(13, 30, 0)));
    EXPECT_EQ(asked_, before + 1);
    EXPECT_TRUE(DATETIMETYPE::Equals(cache->UtcToLocal(At(15, 0, 0)), At(16, 30, 0)));
    EXPECT_EQ(asked_, before + 1);

    answers_ = false;
    test_support::LOG_CAPTURE log("timezone");
    // 23:30 lies past the next change at 23:00, so the cached bias does not cover it and the
    // source is asked, in vain. The last known 90 minutes then carry the result into the next day,
    // to 01:00.
    EXPECT_TRUE(DATETIMETYPE::Equals(cache->UtcToLocal(At(23, 30, 0)), DATETIMETYPE(DATETYPE(2015, 7, 2),
                                                                                     TIMETYPE(1, 0, 0, 0))));
    EXPECT_EQ(log.Count("timezone", 2, "Couldn't find timezone for given date, using last known timezone info"), 1);
}

TEST_F(CurrentTimeZoneTest, BiasesAreAppliedInWholeMinutes) {
    answer_.standardBias = -90000;  // -1.5 minutes
    answer_.daylightBias = 0;
    answer_.daylightActive = 0;
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    Utc(At(12, 0, 0));
    Position(400000000, 100000000);
    // -90000 ms divided by 60000 is cut towards zero to -1, and the conversion uses the cut value:
    // 12:01:00, not 12:01:30.
    EXPECT_EQ(cache->GetBiasMinutes(), -1);
    EXPECT_TRUE(DATETIMETYPE::Equals(cache->UtcToLocal(At(12, 0, 0)), At(12, 1, 0)));
}

TEST_F(CurrentTimeZoneTest, UtcEventsStartOneRecheckTimerWhichNeedsThirtySeconds) {
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    Position(400000000, 100000000);
    EXPECT_FALSE(cache->IsRecheckRunning());
    Utc(At(12, 0, 0));
    Utc(At(12, 0, 10));
    EXPECT_TRUE(cache->IsRecheckRunning());
    const int before = asked_;
    // The timer handler compares the manager's time with the last UTC event, 12:00:10. At 12:00:39
    // only 29 s have passed; counted from the first event it would be 39 s and would already ask.
    // At 12:00:40 the 30 s are full.
    g_timeManager->utc = At(12, 0, 39);
    cache->OnRecheckTimer(nullptr);
    EXPECT_EQ(asked_, before);
    g_timeManager->utc = At(12, 0, 40);
    cache->OnRecheckTimer(nullptr);
    EXPECT_EQ(asked_, before + 1);
}

TEST_F(CurrentTimeZoneTest, ARestoredPositionCountsUntilARealOne) {
    AddConfig("[regional.current_time_zone_cache]\nrestore_only_valid_pos=1\n");
    CURRENT_TIME_ZONE_CACHE* cache = Cache();
    test_support::LOG_CAPTURE log("timezone");
    // GCOOR takes the longitude first, the reverse of Position.
    cache->RestorePosition(GCOOR{100000000, 400000000}, false);  // not marked valid: ignored
    EXPECT_EQ(asked_, 0);
    // One degree is 8388608 units, so this is longitude 1 and latitude 2; the log prints the
    // latitude first.
    cache->RestorePosition(GCOOR{8388608, 16777216}, true);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(log.Count("timezone", 3, "Restoring current time zone from db state. gcPos: (2.000000, 1.000000) (valid: 1)"),
              1)
        << log.Dump();
    EXPECT_EQ(cache->GetCurrentZoneInfo().zoneId, 7);
    Position(400000000, 100000000);
    cache->RestorePosition(GCOOR{8388608, 16777216}, true);  // a real position is known
    // The shorter text would match any further restore message, so a count of 1 shows that the
    // last call was ignored.
    EXPECT_EQ(log.Count("timezone", 3, "Restoring current time zone"), 1);
}

}  // namespace
}  // namespace current_time_zone_cache_test
}  // namespace services_test
