/*
 * Checks what each time provider pushes to the time manager, and when. Most tests put a recording
 * manager in the repository: an event, a command, a timer call or the construction of a provider
 * leads to SetUtc, which turns the push into a line of text to compare. Settings are added before
 * the provider that should see them is constructed. The last test uses the program's own manager
 * to see which of two competing providers wins.
 */
#include "services/time/time_providers.h"

#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/itime_manager.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace services_test {
namespace time_providers_test {
namespace {

DATETIMETYPE At(int year, int month, int day, int hour, int minute, int second) {
    return DATETIMETYPE(DATETYPE(year, month, day), TIMETYPE(hour, minute, second, 0));
}

// Milliseconds are left out, so times that differ only there give the same text.
std::string Text(const DATETIMETYPE& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.date.GetYear(), t.date.GetMonth(),
                  t.date.GetDay(), t.time.GetHour(), t.time.GetMinute(), t.time.GetSecond());
    return text;
}

// Records what the providers tell the time manager.
class RECORDING_TIME_MANAGER : public ITIME_MANAGER {
public:
    // SetUtc does not change this value; a test that needs the manager's clock to move assigns utc
    // itself.
    void GetUtc(DATETIMETYPE* out) override { *out = utc; }
    uint32_t GetTicks() override { return 0; }
    bool HasReliableUtc() override { return false; }
    void AddTimeProvider(TIME_PROVIDER* provider) override { providers.push_back(provider); }
    void RemoveTimeProvider(TIME_PROVIDER* provider) override {
        providers.erase(std::remove(providers.begin(), providers.end(), provider), providers.end());
    }
    void SetUtc(TIME_PROVIDER* provider, const DATETIMETYPE& value) override {
        // An entry is the provider's name and the time, such as "sys_config 2015-07-01 08:30:00".
        pushed.push_back(Narrow(provider->GetName().ToNarrow()) + " " + Text(value));
    }
    int RequestUtc(TIME_PROVIDER*, int32_t) override {
        ++activations;
        return 1;
    }
    void SortTimeProviders() override { ++sorts; }

    // Several expectations rest on this start value: the date of the configured time, which saved
    // times count as later, and the result of the UI reset.
    DATETIMETYPE utc = At(2015, 7, 1, 12, 0, 0);
    std::vector<TIME_PROVIDER*> providers;
    std::vector<std::string> pushed;
    int activations = 0;
    int sorts = 0;
};

RECORDING_TIME_MANAGER* g_manager = nullptr;

class RECORDING_FACTORY : public IMPL_FACTORY {
public:
    // Keeps a plain pointer for the tests while the caller receives the object.
    SERVICE_OBJECT* Create() override { return g_manager = new RECORDING_TIME_MANAGER(); }
};

class TimeProvidersTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        const IMPL_ENTRY entry{&factory_, &ITIME_MANAGER::NAME(), "RECORDING_TIME_MANAGER", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        held_ = repository_->GetService(ITIME_MANAGER::NAME());
        // Proves that the service came from this factory and not from another implementation of
        // the same interface.
        ASSERT_EQ(held_, g_manager);
    }
    void TearDown() override {
        repository_->ReleaseService(ITIME_MANAGER::NAME(), held_);
        ServicesFixture::TearDown();
        g_manager = nullptr;
    }
    // Reaches the providers through the global event server, as no provider is passed in. The
    // position stays at 0, 0 because only the time matters here.
    void Gps(const DATETIMETYPE& utc) {
        const POSITION_PAYLOAD payload{1, 0, 0, utc};
        TIME_CHANGED_EVENT::Fire(TIME_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    }

    // The registered entry holds its address, so it is a member and outlives the base tear-down.
    RECORDING_FACTORY factory_;
    SERVICE_OBJECT* held_ = nullptr;
};

// The sample time and the fake clock advance together by 1000 ms, which is what makes samples
// consistent. The samples 12:00:00 to 12:00:04 push nothing and 12:00:05 is the first to be
// pushed.
TEST_F(TimeProvidersTest, TheFilterTakesTheSixthConsistentSampleAndRestartsOnAJump) {
    thread_test::FAKE_CLOCK clock(100000);
    GPS_TIME_PROVIDER gps;
    ASSERT_TRUE(gps.HasFilter());
    EXPECT_EQ(gps.GetPriority(), 100);
    DATETIMETYPE sample = At(2015, 7, 1, 12, 0, 0);
    for (int i = 0; i < 6; ++i) {
        Gps(sample);
        EXPECT_EQ(g_manager->pushed.size(), i < 5 ? 0u : 1u) << i;
        sample.AddMilliseconds(TIMESPAN(1000));
        clock.Advance(1000);
    }
    // Six samples, but a single request to the manager.
    EXPECT_EQ(g_manager->activations, 1);
    // 3 s ahead of the expected value: the count starts again.
    sample.AddMilliseconds(TIMESPAN(3000));
    // The sample is 12:00:09 where the clock leads to 12:00:06. The jump and the six steady
    // samples after it together bring just one more push.
    Gps(sample);
    EXPECT_EQ(g_manager->pushed.size(), 1u);
    for (int i = 0; i < 6; ++i) {
        sample.AddMilliseconds(TIMESPAN(1000));
        clock.Advance(1000);
        Gps(sample);
    }
    EXPECT_EQ(g_manager->pushed.size(), 2u);
    // An earlier sample restarts it as well.
    sample.AddMilliseconds(TIMESPAN(-5000));
    clock.Advance(1000);
    // The last sample was 12:00:15 and one second has passed, so 12:00:10 lies 6 s behind the
    // expected 12:00:16.
    Gps(sample);
    EXPECT_EQ(g_manager->pushed.size(), 2u);
}

TEST_F(TimeProvidersTest, WithoutACountEverySampleIsTakenButNeverAnUnknownTime) {
    // A count of 0 turns the consistency check off: the second sample is a year after the first,
    // with the clock standing still, and is still pushed.
    AddConfig("[time_provider.gps_time_provider]\ninconsistency_count=0\n");
    thread_test::FAKE_CLOCK clock(100000);
    GPS_TIME_PROVIDER gps;
    Gps(At(2015, 7, 1, 12, 0, 0));
    Gps(At(2016, 7, 1, 12, 0, 0));
    DATETIMETYPE noDate = At(2015, 7, 1, 12, 0, 0);
    // A default date marks the date as unknown; below, a time value of -1 does the same for the
    // time of day. Either one is enough to drop the sample.
    noDate.date = DATETYPE();
    Gps(noDate);
    DATETIMETYPE noTime = At(2015, 7, 1, 12, 0, 0);
    noTime.time.value = -1;
    Gps(noTime);
    EXPECT_EQ(g_manager->pushed, (std::vector<std::string>{"gps_time_provider 2015-07-01 12:00:00",
                                                          "gps_time_provider 2016-07-01 12:00:00"}));
}

TEST_F(TimeProvidersTest, TheConfiguredTimeKeepsTodaysDateAndIsPushedFromTheQueue) {
    AddConfig("[time_provider.sys_config]\nutc_start_time=08:30:00\n");
    SYS_CONFIG_TIME_PROVIDER configured;
    // The constructor only queues the push; it arrives once the queue is pumped. The date comes
    // from the manager's UTC and the time of day from the setting.
    EXPECT_TRUE(g_manager->pushed.empty());
    PumpFor(20);
    EXPECT_EQ(g_manager->pushed, (std::vector<std::string>{"sys_config 2015-07-01 08:30:00"}));
    EXPECT_TRUE(configured.IsReliable());
}

TEST_F(TimeProvidersTest, TheSystemClockTicksOnlyWithAPriority) {
    {
        // With no priority configured it is -1 and the timer stays off. The inner block ends this
        // provider before the second one is made.
        LOCAL_TIME_PROVIDER disabled;
        EXPECT_EQ(disabled.GetPriority(), -1);
        EXPECT_FALSE(disabled.IsTimerRunning());
    }
    AddConfig("[time_provider.local_time_provider]\npriority=5\n");
    LOCAL_TIME_PROVIDER local;
    EXPECT_TRUE(local.IsTimerRunning());
    EXPECT_EQ(local.GetCapabilities(), 5u);
    // Called by hand, so the test need not wait for the timer.
    local.OnTimer(nullptr);
    ASSERT_EQ(g_manager->pushed.size(), 1u);
    // Only the start of the entry is compared, because the rest is the real system time.
    EXPECT_EQ(g_manager->pushed[0].rfind("local_time_provider ", 0), 0u);
}

TEST_F(TimeProvidersTest, TheSavedTimeIsRestoredOnlyWhenRecentAndLater) {
    struct CASE {
        const char* saved;
        bool restoreOlder;
        bool pushed;
    };
    // Measured against the manager's 2015-07-01: the 2010 time is refused even when older saves
    // are allowed, the August time is later and needs no permission, and the June time is earlier
    // and passes only with the flag.
    const CASE cases[] = {
        {"2010.12.31.|12:00:00.000", true, false},
        {"2015.08.01.|12:00:00.000", false, true},
        {"2015.06.01.|12:00:00.000", false, false},
        {"2015.06.01.|12:00:00.000", true, true},
    };
    for (const CASE& c : cases) {
        config_->SetString(WideFromNarrow("time_provider.saved_time"), WideFromNarrow("utc"), WideFromNarrow(c.saved));
        config_->SetString(WideFromNarrow("time_provider.saved_time"), WideFromNarrow("restore_older_save"), WideFromNarrow(c.restoreOlder ? "1" : "0"));
        g_manager->pushed.clear();
        // The constructor does the restoring, so each case needs its settings in place first and a
        // new provider.
        SAVED_TIME_PROVIDER saved;
        EXPECT_EQ(g_manager->pushed.size(), c.pushed ? 1u : 0u) << c.saved << " " << c.restoreOlder;
        // A restored time is not reliable, even when it was pushed.
        EXPECT_FALSE(saved.IsReliable());
    }
}

TEST_F(TimeProvidersTest, TheCloseSavesTheCurrentUtcAndTheOldSectionIsReported) {
    AddConfig("[saved_time_provider]\nutc=x\n");
    // The capture has to exist before the provider, whose constructor writes the warning.
    test_support::LOG_CAPTURE log("time_providers");
    SAVED_TIME_PROVIDER saved;
    EXPECT_EQ(log.Count("time_providers", 2,
                        "[saved_time_provider] was renamed to [time_provider.saved_time] but [saved_time_provider] is "
                        "present in one of the sysconfig layer"),
              1)
        << log.Dump();
    // A value different from the start time shows that the close reads the manager's UTC at that
    // moment.
    g_manager->utc = At(2016, 1, 2, 3, 4, 5);
    const int32_t code = 0;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
    EXPECT_EQ(Text(saved.GetSaved().Get()), "2016-01-02 03:04:05");
}

TEST_F(TimeProvidersTest, TheFixedZoneClockPushesOnceUnlessTheSavedTimeIsEnabledToo) {
    {
        test_support::LOG_CAPTURE log("time_providers");
        SAVED_TIME_PROVIDER saved;
        // Takes the saved-time provider by address, so that one is declared first and destroyed
        // last.
        FIXED_TZ_DEVICE_TIME_PROVIDER fixedZone(&saved);
        EXPECT_EQ(g_manager->pushed.size(), 1u);
        EXPECT_EQ(log.Count("time_providers", 3, "The following time was pushed by FIXED_TZ_DEVICE_TIME_PROVIDER:"), 1)
            << log.Dump();
    }
    // Drops the push of the first block, so that an empty list below means neither provider
    // pushed.
    g_manager->pushed.clear();
    AddConfig("[time_provider.saved_time]\npriority=3\n[time_provider.fixed_tz_device]\npriority=4\n");
    test_support::LOG_CAPTURE log("time_providers");
    SAVED_TIME_PROVIDER saved;
    FIXED_TZ_DEVICE_TIME_PROVIDER fixedZone(&saved);
    EXPECT_TRUE(g_manager->pushed.empty());
    EXPECT_EQ(log.Count("time_providers", 2,
                        "FIXED_TZ_DEVICE_TIME_PROVIDER and SAVED_TIME_PROVIDER is enabled at the same time. "
                        "FIXED_TZ_DEVICE_TIME_PROVIDER has disabled itself"),
              1);
}

TEST_F(TimeProvidersTest, TheUiTimeWinsUntilItsResetWhichAddsThePassedTime) {
    UI_UTC_TIME_PROVIDER ui;
    EXPECT_EQ(ui.GetPriority(), -1);
    EXPECT_FALSE(ui.IsReliable());
    ui.Reset();  // without "set": nothing
    EXPECT_TRUE(g_manager->pushed.empty());

    VARIANT_ARRAY stack;
    stack.PushInt(1577836800);  // 2020-01-01 00:00:00 in Unix seconds
    CALL_ARGS args(&stack, 0, 1, -1);
    ui.GetSetCommand()->Invoke(args);
    // While set, the priority lies far above the 100 of the GPS provider; the reset brings back
    // -1.
    EXPECT_EQ(ui.GetPriority(), 9000);
    EXPECT_TRUE(ui.IsReliable());
    EXPECT_EQ(g_manager->pushed, (std::vector<std::string>{"model_time 2020-01-01 00:00:00"}));

    // Ten minutes later by the manager's clock, which follows the UI time.
    g_manager->utc = At(2020, 1, 1, 0, 10, 0);
    VARIANT_ARRAY none;
    CALL_ARGS noArgs(&none, 0, 0, -1);
    ui.GetResetCommand()->Invoke(noArgs);
    // The manager's time when the UI time was set, 2015-07-01 12:00:00, plus the ten minutes from
    // 00:00:00 to 00:10:00 on the UI time.
    EXPECT_EQ(g_manager->pushed.back(), "model_time 2015-07-01 12:10:00");
    EXPECT_EQ(ui.GetPriority(), -1);
    EXPECT_FALSE(ui.IsReliable());
}

// With the program's own time manager.
class TimeProvidersWithManagerTest : public ServicesFixture {};

TEST_F(TimeProvidersWithManagerTest, WhileTheUiTimeIsSetGpsPushesAreRefused) {
    // Without the filter a single sample is enough for a push, so it is the manager that refuses
    // it and not the provider that holds it back.
    AddConfig("[time_provider.gps_time_provider]\ninconsistency_count=0\n");
    SERVICE_OBJECT* service = repository_->GetService(ITIME_MANAGER::NAME());
    ITIME_MANAGER* manager = static_cast<ITIME_MANAGER*>(service);
    {
        // The block destroys both providers before the manager they work with is released.
        GPS_TIME_PROVIDER gps;
        UI_UTC_TIME_PROVIDER ui;
        VARIANT_ARRAY stack;
        stack.PushInt(1577836800);  // 2020-01-01 00:00:00
        CALL_ARGS args(&stack, 0, 1, -1);
        ui.GetSetCommand()->Invoke(args);
        const POSITION_PAYLOAD payload{1, 0, 0, At(2015, 7, 1, 12, 0, 0)};
        TIME_CHANGED_EVENT::Fire(TIME_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
        DATETIMETYPE now;
        manager->GetUtc(&now);
        EXPECT_EQ(now.date.GetYear(), 2020);
        EXPECT_TRUE(manager->HasReliableUtc());
    }
    repository_->ReleaseService(ITIME_MANAGER::NAME(), service);
}

}  // namespace
}  // namespace time_providers_test
}  // namespace services_test
