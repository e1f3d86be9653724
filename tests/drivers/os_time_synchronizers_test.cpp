/*
 * Checks two time synchronizers and the platform's program-wide time zone. The empty synchronizer
 * publishes the time and bias as models. The other passes a whole-minute bias to an OS_CLOCK and
 * moves the local time by what the rounding left over. RECORDING_CLOCK stands in for the system
 * clock and writes into a log held by the test, because the synchronizer owns the clock itself.
 */
#include "drivers/os_time_synchronizers.h"

#include "basic/registry_functions.h"
#include "databind/model_path.h"
#include "platform/local_time.h"
#include "tests/services/support/services_fixture.h"

#include <string>
#include <vector>

namespace services_test {
namespace {

// Biases are in milliseconds, so 3600000 is one hour. The daylight part counts only when daylight
// is true.
TIME_ZONE_RECORD Zone(int64_t standardBias, int64_t daylightBias, bool daylight) {
    TIME_ZONE_RECORD zone;
    zone.zoneId = 3;
    zone.standardBias = standardBias;
    zone.daylightBias = daylightBias;
    zone.daylightActive = daylight ? 1 : 0;
    return zone;
}

DATETIMETYPE At(int year, int month, int day, int hour, int minute, int second) {
    return DATETIMETYPE(DATETYPE(year, month, day), TIMETYPE(hour, minute, second, 0));
}

// Leaves out the day of the week, so comparisons do not depend on that field being filled in.
std::string Text(const platform::SYSTEM_TIME& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
    return text;
}

// Records the calls; answers as told.
class RECORDING_CLOCK : public OS_CLOCK {
public:
    // Must outlive the clock, which keeps a bare pointer to it. The tests declare it before the
    // synchronizer so that it is destroyed later.
    struct LOG {
        std::vector<int32_t> biases;
        std::vector<std::string> times;
        bool zoneAnswer = true;
    };
    explicit RECORDING_CLOCK(LOG* log) : log_(log) {}
    bool SetTimeZoneInformation(const platform::TIME_ZONE_INFORMATION& zone) override {
        log_->biases.push_back(zone.bias);
        // The daylight part is already added into bias, so both partial biases must be 0 or the
        // offset would be counted twice.
        EXPECT_EQ(zone.standardBias, 0);
        EXPECT_EQ(zone.daylightBias, 0);
        return log_->zoneAnswer;
    }
    bool SetLocalTime(const platform::SYSTEM_TIME& local) override {
        log_->times.push_back(Text(local));
        return true;
    }

private:
    LOG* log_;
};

class SynchronizerTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // Needs the base fixture set up first for app_, and is closed before the base is torn
        // down. The AutoDST value is read from this store.
        OpenRegistryStore(app_.file("userdata"));
    }
    void TearDown() override {
        CloseRegistryStore();
        ServicesFixture::TearDown();
    }
};

TEST_F(SynchronizerTest, TheEmptySynchronizerPublishesTheTimeAndTheBiasInMinutes) {
    SERVICE_OBJECT* service = repository_->GetService(IOS_TIME_SYNCHRONIZER::NAME());
    auto* empty = dynamic_cast<EMPTY_OS_TIME_SYNCHRONIZER*>(service);
    ASSERT_NE(empty, nullptr);  // class 1 before class 2
    const DATETIMETYPE when = At(2015, 7, 1, 12, 0, 0);
    // 3600000 + 3600000 = 7200000 ms, which is 120 minutes. With daylight off, only the first hour
    // counts and the bias is 60.
    EXPECT_TRUE(empty->SyncOsTime(when, Zone(3600000, 3600000, true)));
    EXPECT_EQ(empty->GetBiasModel()->Get(), 120);
    EXPECT_TRUE(DATETIMETYPE::Equals(empty->GetTimeModel()->Get(), when));
    EXPECT_TRUE(empty->SyncOsTime(when, Zone(3600000, 3600000, false)));
    EXPECT_EQ(empty->GetBiasModel()->Get(), 60);
    // -5430000 ms is -90.5 minutes, and the fraction is cut off, not rounded away from zero.
    EXPECT_TRUE(empty->SyncOsTime(when, Zone(-5430000, 0, false)));
    EXPECT_EQ(empty->GetBiasModel()->Get(), -90);  // whole minutes, toward zero
    // Compares pointers: the path must lead to the synchronizer's own model, not to another one
    // with an equal value.
    EXPECT_EQ(FindModelByPath("int:other.debug_os_time_timezone.bias", 0, 1), empty->GetBiasModel());
    repository_->ReleaseService(IOS_TIME_SYNCHRONIZER::NAME(), service);
}

TEST_F(SynchronizerTest, TheSettingSynchronizerRoundsTheBiasAndMovesTheClockByTheRest) {
    struct CASE {
        int64_t standardBias;
        int64_t daylightBias;
        bool daylight;
        DATETIMETYPE time;
        int32_t bias;
        const char* local;
    };
    // 3630000 ms is 60.5 minutes. The bias is rounded up to 61, and the 30 s it gained are added
    // to the local time, giving 12:00:30. Whole-minute biases leave the time alone. In the last
    // case the 30 s carry 23:59:45 over into the next year.
    const CASE cases[] = {
        {19800000, 0, false, At(2015, 7, 1, 12, 0, 0), 330, "2015-07-01 12:00:00.000"},
        {3630000, 0, false, At(2015, 7, 1, 12, 0, 0), 61, "2015-07-01 12:00:30.000"},
        {-1800000, 0, false, At(2015, 7, 1, 12, 0, 0), -30, "2015-07-01 12:00:00.000"},
        {-3600000, -3600000, true, At(2015, 7, 1, 12, 0, 0), -120, "2015-07-01 12:00:00.000"},
        {-3600000, -3600000, false, At(2015, 7, 1, 12, 0, 0), -60, "2015-07-01 12:00:00.000"},
        {3630000, 0, false, At(2015, 12, 31, 23, 59, 45), 61, "2016-01-01 00:00:15.000"},
    };
    for (const CASE& c : cases) {
        RECORDING_CLOCK::LOG log;
        WIN32_OS_TIME_SYNCHRONIZER synchronizer(std::make_unique<RECORDING_CLOCK>(&log));
        EXPECT_TRUE(synchronizer.SyncOsTime(c.time, Zone(c.standardBias, c.daylightBias, c.daylight)));
        // Comparing whole lists also proves that the zone and the clock were set exactly once.
        EXPECT_EQ(log.biases, std::vector<int32_t>{c.bias}) << c.standardBias;
        EXPECT_EQ(log.times, std::vector<std::string>{c.local}) << c.standardBias;
    }
    // Starts at 99 so that the 0 checked below has to come from the registry.
    uint32_t autoDst = 99;
    EXPECT_TRUE(RegReadDword(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Clock", u"AutoDST", autoDst));
    EXPECT_EQ(autoDst, 0u);
}

TEST_F(SynchronizerTest, TheCorrectionCarriesIntoTheHighWordOfTheFileTime) {
    // A moment whose file time's low 32 bits are within 30 s of wrapping.
    uint64_t fileTime = 0;
    const platform::SYSTEM_TIME start{2015, 7, 0, 1, 12, 0, 0, 0};
    ASSERT_TRUE(platform::SystemTimeToFileTime(start, &fileTime));
    // Filling the low 32 bits with ones and adding 1 gives the next multiple of 2^32, where the
    // high word goes up by one.
    const uint64_t wrap = (fileTime | 0xFFFFFFFFull) + 1;
    platform::SYSTEM_TIME near{};
    ASSERT_TRUE(platform::FileTimeToSystemTime(wrap - 100000000ull, &near));  // 10 s before the wrap
    const DATETIMETYPE given(DATETYPE(near.year, near.month, near.day),
                             TIMETYPE(near.hour, near.minute, near.second, near.milliseconds));
    platform::SYSTEM_TIME expected{};
    // File times count 100 ns units, so 300000000 is 30 s, and the result lies 20 s past the wrap.
    // Since 30 s is a whole number of milliseconds, it makes no difference that the given time
    // lost its smaller fraction.
    ASSERT_TRUE(platform::FileTimeToSystemTime(wrap - 100000000ull + 300000000ull, &expected));

    RECORDING_CLOCK::LOG log;
    WIN32_OS_TIME_SYNCHRONIZER synchronizer(std::make_unique<RECORDING_CLOCK>(&log));
    EXPECT_TRUE(synchronizer.SyncOsTime(given, Zone(3630000, 0, false)));
    EXPECT_EQ(log.times, std::vector<std::string>{Text(expected)});
}

TEST_F(SynchronizerTest, AFailingZoneSkipsTheClock) {
    RECORDING_CLOCK::LOG log;
    log.zoneAnswer = false;
    WIN32_OS_TIME_SYNCHRONIZER synchronizer(std::make_unique<RECORDING_CLOCK>(&log));
    EXPECT_FALSE(synchronizer.SyncOsTime(At(2015, 7, 1, 12, 0, 0), Zone(0, 0, false)));
    // The zone is tried once, and its refusal ends the call before the clock is touched.
    EXPECT_EQ(log.biases.size(), 1u);
    EXPECT_TRUE(log.times.empty());
}

TEST(ProgramTimeZone, ThePlatformLocalTimeFollowsTheSetZoneAndClock) {
    platform::TIME_ZONE_INFORMATION zone;
    // A bias is what is added to local time to get UTC, so -120 puts local time two hours ahead.
    zone.bias = -120;
    ASSERT_TRUE(platform::SetTimeZoneInformation(zone));
    platform::SYSTEM_TIME utc{};
    platform::SYSTEM_TIME local{};
    platform::GetSystemTime(&utc);
    platform::GetLocalTime(&local);
    uint64_t utcTime = 0;
    uint64_t localTime = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(utc, &utcTime));
    ASSERT_TRUE(platform::SystemTimeToFileTime(local, &localTime));
    // 600000000 units of 100 ns make one minute. UTC was read first, so the small delay between
    // the readings adds to the difference and the division drops it.
    const int64_t minutes = (static_cast<int64_t>(localTime) - static_cast<int64_t>(utcTime)) / 600000000;
    EXPECT_EQ(minutes, 120);

    const platform::SYSTEM_TIME wanted{2015, 7, 0, 1, 12, 0, 0, 0};
    ASSERT_TRUE(platform::SetLocalTime(wanted));
    platform::GetLocalTime(&local);
    EXPECT_EQ(local.year, 2015);
    EXPECT_EQ(local.month, 7);
    EXPECT_EQ(local.day, 1);
    EXPECT_EQ(local.hour, 12);
    platform::SYSTEM_TIME back{};
    // With the bias still -120, local 12:00 converts to 10:00 UTC, and the system time should now
    // be close to that.
    ASSERT_TRUE(platform::LocalTimeToSystemTime(wanted, &back));
    uint64_t backTime = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(back, &backTime));
    platform::GetSystemTime(&utc);
    ASSERT_TRUE(platform::SystemTimeToFileTime(utc, &utcTime));
    EXPECT_LT(std::llabs(static_cast<int64_t>(backTime) - static_cast<int64_t>(utcTime)), 50000000ll);  // 5 s

    // 1441 minutes is one more than a day, and such a bias is refused.
    zone.bias = 24 * 60 + 1;
    EXPECT_FALSE(platform::SetTimeZoneInformation(zone));
    // The zone set above holds for the whole program, so it has to be undone before other tests
    // run. Afterwards there is no program zone to report.
    platform::ResetProgramTimeZone();
    EXPECT_FALSE(platform::GetProgramTimeZone(nullptr, nullptr));
}

}  // namespace
}  // namespace services_test
