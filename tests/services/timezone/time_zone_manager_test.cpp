/*
 * Exercises the time-zone manager as a service: which answer wins when the manual settings and the
 * added sources compete, and how bias and zone travel between setters, models, configuration and
 * the change event. The fixture obtains the manager on the first call of Manager(), so
 * configuration meant for its creation has to be added before that call. Stub sources write their
 * names into a shared vector, which lets a test check both the answer and who was asked for it.
 * The last test builds a manager directly, without the fixture.
 */
#include "services/timezone/time_zone_manager.h"

#include "databind/model_path.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "services/timezone/zone_info.h"
#include "tests/services/support/services_fixture.h"

#include <string>
#include <vector>

namespace services_test {
namespace time_zone_manager_test {
namespace {

// Answers a fixed zone, or nothing; records that it was asked.
class TEST_SOURCE : public TIME_ZONE_SOURCE {
public:
    // The vector is borrowed, not owned, and must outlive the source; a null pointer turns the
    // recording off.
    TEST_SOURCE(int32_t priority, int32_t zone, std::vector<std::string>* asked, std::string name)
        : priority_(priority), zone_(zone), asked_(asked), name_(std::move(name)) {}
    bool GetTimeZone(const GCOOR&, const DATETIMETYPE&, ZONE_INFO* out) override {
        // Recorded before the source decides whether to answer, so one that declines still shows
        // up in the order.
        if (asked_) asked_->push_back(name_);
        if (zone_ == ZONE_ID_NONE) return false;
        out->zoneId = zone_;
        // Both biases are set and the flag is 1, so a source's answer can't be mistaken for a
        // manual one, which ends in "0 0".
        out->standardBias = -3600000;
        out->daylightBias = -3600000;
        out->daylightActive = 1;
        return true;
    }
    int32_t GetPriority() override { return priority_; }

private:
    int32_t priority_;
    int32_t zone_;
    std::vector<std::string>* asked_;
    std::string name_;
};

void CountEvent(int* count, const EMPTY_EVENT_PAYLOAD*) { ++*count; }

class TimeZoneManagerTest : public ServicesFixture {
protected:
    void TearDown() override {
        // The callback writes to events_ in this fixture, so it is disconnected before the manager
        // is released.
        eventHolder_.Reset(0);
        if (manager_) repository_->ReleaseService(ITIME_ZONE_MANAGER::NAME(), manager_);
        manager_ = nullptr;
        ServicesFixture::TearDown();
    }
    TIME_ZONE_MANAGER* Manager() {
        if (manager_ == nullptr) {
            // Connected before the manager is requested, so an event fired during its creation
            // would be counted too. The test of the configured defaults relies on this when it
            // expects 0 events.
            TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT::Connect(GetGlobalEventServer(), &eventHolder_,
                                                             NewCallback(&events_, &CountEvent), nullptr, 100);
            manager_ = static_cast<TIME_ZONE_MANAGER*>(repository_->GetService(ITIME_ZONE_MANAGER::NAME()));
        }
        return manager_;
    }
    void AddSource(int32_t priority, int32_t zone, const std::string& name = "") {
        std::unique_ptr<TIME_ZONE_SOURCE> source(new TEST_SOURCE(priority, zone, &asked_, name));
        Manager()->AddTimeZoneSource(source);
        EXPECT_EQ(source, nullptr);
    }
    // The answer as "zone bias daylightBias flag", or "false".
    std::string Ask() {
        ZONE_INFO info;
        if (!Manager()->GetTimeZone(GCOOR{}, DATETIMETYPE(DATETYPE(2015, 7, 1), TIMETYPE(12, 0, 0, 0)), &info)) {
            return "false";
        }
        return std::to_string(info.zoneId) + " " + std::to_string(info.standardBias) + " " +
               std::to_string(info.daylightBias) + " " + std::to_string(info.daylightActive);
    }
    // The configuration's text of the key.
    std::string Configured(const char* key) {
        const WSTRING text = config_->GetString(WideFromNarrow("regional.time_zone_manager"), WideFromNarrow(key), WideFromNarrow("<none>"));
        std::string narrow;
        for (int32_t i = 0; i < text.GetLength(); ++i) narrow.push_back(static_cast<char>(text.GetText()[i]));
        return narrow;
    }

    TIME_ZONE_MANAGER* manager_ = nullptr;
    CALLBACK_HOLDER eventHolder_;
    int events_ = 0;
    std::vector<std::string> asked_;
};

TEST_F(TimeZoneManagerTest, ManualRulesWithoutSources) {
    struct CASE {
        int32_t manualZone;
        const char* answer;
    };
    const CASE cases[] = {
        {ZONE_ID_MANUAL_IF_UNKNOWN, "-2 5400000 0 0"},
        {ZONE_ID_MANUAL, "-6 5400000 0 0"},
        {ZONE_ID_MANUAL_DEFAULT, "false"},
        {5, "false"},
    };
    // 90 minutes in milliseconds. The bias alone gives no answer: the default and a plain zone
    // such as 5 stay "false", because no source supplies a zone.
    Manager()->SetManualBias(5400000);
    for (const CASE& c : cases) {
        Manager()->SetManualBiasZone(c.manualZone);
        EXPECT_EQ(Ask(), c.answer) << c.manualZone;
    }
}

TEST_F(TimeZoneManagerTest, ManualRulesWithASource) {
    AddSource(10, 5, "five");
    Manager()->SetManualBias(-1800000);
    struct CASE {
        int32_t manualZone;
        const char* answer;
        size_t asked;
    };
    // When the manual zone equals the source's, the id 5 stays but the bias becomes -1800000 and
    // the daylight part is cleared. With 4 there is no match, and the source's answer passes
    // unchanged.
    const CASE cases[] = {
        {ZONE_ID_MANUAL_DEFAULT, "5 -3600000 -3600000 1", 1},
        {5, "5 -1800000 0 0", 1},                     // the source's zone is the manual one
        {4, "5 -3600000 -3600000 1", 1},
        {ZONE_ID_MANUAL, "-6 -1800000 0 0", 0},      // no source is asked
        {ZONE_ID_MANUAL_IF_UNKNOWN, "5 -3600000 -3600000 1", 1},
    };
    for (const CASE& c : cases) {
        Manager()->SetManualBiasZone(c.manualZone);
        // The names pile up across questions, so they are cleared to count this case alone.
        asked_.clear();
        EXPECT_EQ(Ask(), c.answer) << c.manualZone;
        EXPECT_EQ(asked_.size(), c.asked) << c.manualZone;
    }
}

TEST_F(TimeZoneManagerTest, SourcesAreAskedInAscendingPriorityEqualOnesInOrderOfAddition) {
    AddSource(20, ZONE_ID_NONE, "20");
    AddSource(5, ZONE_ID_NONE, "5a");
    AddSource(5, ZONE_ID_NONE, "5b");
    AddSource(-1, ZONE_ID_NONE, "-1");
    AddSource(5, ZONE_ID_NONE, "5c");
    EXPECT_EQ(Ask(), "false");
    EXPECT_EQ(asked_, (std::vector<std::string>{"-1", "5a", "5b", "5c", "20"}));

    // Priority 6 falls between the 5s and 20. The search stops at the first source that answers,
    // so "20" is not asked this time.
    AddSource(6, 7, "answers");
    asked_.clear();
    EXPECT_EQ(Ask(), "7 -3600000 -3600000 1");
    EXPECT_EQ(asked_, (std::vector<std::string>{"-1", "5a", "5b", "5c", "answers"}));
}

TEST_F(TimeZoneManagerTest, TheConfiguredDefaultsAndThePublishedModels) {
    AddConfig("[regional.time_zone_manager]\ndefault_timezone_bias=120\ndefault_timezone=-2\n");
    // 120 minutes times 60000 is 7200000 milliseconds; the model keeps the minutes.
    EXPECT_EQ(Manager()->GetManualBias(), 7200000);
    EXPECT_EQ(Manager()->GetManualBiasModel()->Get(), 120);
    EXPECT_EQ(Manager()->GetManualBiasZone(), -2);
    EXPECT_EQ(FindModelByPath("int:regional.time_zone_manager.manual_bias", 0, 1), Manager()->GetManualBiasModel());
    EXPECT_EQ(FindModelByPath("int:regional.time_zone_manager.manual_bias_zone", 0, 1),
              Manager()->GetManualZoneModel());
    EXPECT_EQ(events_, 0);
}

TEST_F(TimeZoneManagerTest, TheSavedBiasWinsOverTheDefault) {
    AddConfig("[regional.time_zone_manager]\ndefault_timezone_bias=120\nmanual_bias_ms=-5430000\n");
    EXPECT_EQ(Manager()->GetManualBias(), -5430000);
    // -5430000 / 60000 is -90.5; rounding down would give -91.
    EXPECT_EQ(Manager()->GetManualBiasModel()->Get(), -90);  // truncated toward zero
}

TEST_F(TimeZoneManagerTest, TheManualBiasKeepsItsExactValueAndItsMinutes) {
    // One whole minute and a remainder. The model shows 1, and that must not come back as a change
    // to 60000, which would lose the exact value.
    Manager()->SetManualBias(90500);
    EXPECT_EQ(Manager()->GetManualBiasModel()->Get(), 1);
    EXPECT_EQ(Manager()->GetManualBias(), 90500);
    EXPECT_EQ(events_, 1);

    Manager()->GetManualBiasModel()->Set(2);
    EXPECT_EQ(Manager()->GetManualBias(), 120000);
    EXPECT_EQ(events_, 2);

    Manager()->GetManualBiasModel()->Set(-90);
    EXPECT_EQ(Manager()->GetManualBias(), -5400000);
    EXPECT_EQ(Configured("manual_bias_ms"), "-5400000");
    EXPECT_EQ(events_, 3);

    // The same minutes again change nothing.
    Manager()->GetManualBiasModel()->Set(-90);
    EXPECT_EQ(events_, 3);
}

TEST_F(TimeZoneManagerTest, AChangeOfTheManualZoneFiresOnceAndIsWritten) {
    Manager()->SetManualBiasZone(12);
    EXPECT_EQ(events_, 1);
    EXPECT_EQ(Configured("manual_bias_zone"), "12");
    Manager()->SetManualBiasZone(12);
    EXPECT_EQ(events_, 1);
}

TEST(TimeZoneManagerAlone, WithoutTheRegionalNodeItKeepsItsDefaultsInMemory) {
    // Guards the premise: with a system model present, the checks below would prove nothing about
    // a manager that runs without its node.
    ASSERT_EQ(GetSysModel(), nullptr);
    TIME_ZONE_MANAGER manager;
    EXPECT_EQ(manager.GetManualBiasZone(), ZONE_ID_MANUAL_DEFAULT);
    EXPECT_EQ(manager.GetManualBias(), 0);
    ZONE_INFO info;
    EXPECT_FALSE(manager.GetTimeZone(GCOOR{}, DATETIMETYPE(), &info));
    manager.SetManualBias(60000);
    manager.SetManualBiasZone(ZONE_ID_MANUAL);
    ASSERT_TRUE(manager.GetTimeZone(GCOOR{}, DATETIMETYPE(), &info));
    EXPECT_EQ(info.zoneId, ZONE_ID_MANUAL);
    EXPECT_EQ(info.standardBias, 60000);
}

}  // namespace
}  // namespace time_zone_manager_test
}  // namespace services_test
