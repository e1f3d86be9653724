/*
 * Checks the battery, power and backlight drivers used when no better one is registered. Battery
 * and power come from the service repository and give constant answers. The backlight driver is
 * built directly over a clock that the test moves by hand, so a fade advances just when Fire is
 * called. What it shows is caught by a notification hook that writes into a SHOWN object.
 */
#include "drivers/null_backlight_driver.h"
#include "drivers/null_drivers.h"

#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/repository_records.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <map>
#include <string>
#include <vector>

namespace services_test {
namespace {

// The hook is a plain function without a context argument, so its destination has to be global. It
// is null while no SHOWN exists.
std::vector<std::string>* g_shown = nullptr;

int32_t RecordNotification(const char16_t* text, uint32_t durationMs) {
    std::string narrow;
    // Drops the high byte of each character, which is enough for the ASCII texts compared here. A
    // null text becomes an empty string.
    for (; text && *text; ++text) narrow.push_back(static_cast<char>(*text));
    if (g_shown) g_shown->push_back(narrow + " /" + std::to_string(durationMs));
    return 1;
}

// The notifications shown while it exists.
class SHOWN {
public:
    SHOWN() {
        // The destination is set before the hook goes in, and the old hook comes back before it is
        // cleared. Keep one SHOWN at a time, because the destructor sets g_shown to null and not
        // to an earlier list.
        g_shown = &texts;
        previous_ = SetNotificationHook(&RecordNotification);
    }
    ~SHOWN() {
        SetNotificationHook(previous_);
        g_shown = nullptr;
    }
    std::vector<std::string> texts;

private:
    NOTIFICATION_HOOK previous_;
};

// A clock the test sets and timers the test fires.
class TEST_FADE_CLOCK : public BACKLIGHT_FADE_CLOCK, public CALLBACK_OWNER {
public:
    // Counts releases in *released, which outlives the clock.
    explicit TEST_FADE_CLOCK(int* released) : released(*released) {}
    uint32_t Now() override { return now; }
    // Takes ownership of the callback. The returned holder names this clock as its owner, which is
    // how a release gets to ReleaseHolder.
    CALLBACK_HOLDER StartTimer(uint32_t periodMs, TIMER_CALLBACK* callback) override {
        ++started;
        period = periodMs;
        callback_.reset(callback);
        return CALLBACK_HOLDER(this, callback);
    }
    void ReleaseHolder(CALLBACK_HOLDER*, int) override {
        ++released;
        // With the callback gone, Fire returns false, so a test can tell a stopped timer from a
        // running one.
        callback_.reset();
    }
    // Fires the running timer at the time t.
    bool Fire(uint32_t t) {
        if (!callback_) return false;
        now = t;
        TIMER_PAYLOAD payload{t, 1, nullptr};
        callback_->Invoke(&payload);
        return true;
    }

    // Fades start at this time, so a tick at 5040 is 40 ms into the fade.
    uint32_t now = 5000;
    uint32_t period = 0;
    int started = 0;
    int& released;

private:
    std::unique_ptr<TIMER_CALLBACK> callback_;
};

class NullDriversTest : public ServicesFixture {
protected:
    // A backlight driver over a test clock (kept in clock_).
    std::unique_ptr<NULL_BACKLIGHT_DRIVER> Backlight() {
        auto clock = std::make_unique<TEST_FADE_CLOCK>(&released_);
        // The driver takes the clock over, so clock_ is valid only while the latest driver lives.
        // released_ belongs to the fixture and can be read afterwards.
        clock_ = clock.get();
        return std::make_unique<NULL_BACKLIGHT_DRIVER>(std::move(clock));
    }
    TEST_FADE_CLOCK* clock_ = nullptr;
    int released_ = 0;
};

TEST_F(NullDriversTest, BatteryAndPowerAnswerFixedValues) {
    SERVICE_OBJECT* battery = repository_->GetService(IBATTERY::NAME());
    SERVICE_OBJECT* power = repository_->GetService(IPOWER_DRIVER::NAME());
    ASSERT_NE(dynamic_cast<NULL_BATTERY*>(battery), nullptr);
    ASSERT_NE(dynamic_cast<NULL_POWER_DRIVER*>(power), nullptr);
    IBATTERY* b = static_cast<IBATTERY*>(battery);
    // Starts from -1, which matches no expected answer, so a field left unwritten fails the
    // checks.
    BATTERY_INFO status{-1, -1, -1, -1};
    EXPECT_TRUE(b->GetStatus(&status));
    EXPECT_EQ(status.percentage, 35);
    EXPECT_EQ(status.realPercentage, 35);
    EXPECT_EQ(status.charging, 0);
    EXPECT_EQ(status.onAcLine, 0);
    EXPECT_TRUE(b->IsBatteryPresent());

    IPOWER_DRIVER* p = static_cast<IPOWER_DRIVER*>(power);
    test_support::LOG_CAPTURE log("zephal");
    EXPECT_TRUE(p->Start());
    EXPECT_EQ(log.Count("zephal", 3, "Starting NULL_POWER_DRIVER..."), 1) << log.Dump();
    EXPECT_TRUE(p->RequestPowerState(3));
    int32_t value = 0;
    EXPECT_TRUE(p->GetValue(&value));
    // The answer is 1 although state 3 was requested just before.
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(p->IsPending());
    EXPECT_TRUE(p->IsReady());
    EXPECT_TRUE(p->Stop());
    repository_->ReleaseService(IBATTERY::NAME(), battery);
    repository_->ReleaseService(IPOWER_DRIVER::NAME(), power);
}

// Implements none of the driver interfaces. That is enough because the test looks at the dynamic
// type and calls nothing on it.
class FAKE_DRIVER : public SERVICE_OBJECT {};
class FAKE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_DRIVER(); }
};

TEST_F(NullDriversTest, ARegisteredDriverOfClassTwoIsPreferred) {
    FAKE_FACTORY factory;
    const INTERFACE_NAME* names[] = {&IBATTERY::NAME(), &IPOWER_DRIVER::NAME(), &IBACKLIGHT_DRIVER::NAME()};
    for (const INTERFACE_NAME* name : names) {
        // One factory serves all three interfaces, and the entry's class 2 puts it ahead of the
        // null driver already available for that name.
        const IMPL_ENTRY entry{&factory, name, "DEVICE_DRIVER", 2};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        SERVICE_OBJECT* service = repository_->GetService(*name);
        EXPECT_NE(dynamic_cast<FAKE_DRIVER*>(service), nullptr) << name->text;
        repository_->ReleaseService(*name, service);
    }
}

TEST_F(NullDriversTest, BacklightLevelsWithinTheConfiguredLimits) {
    SHOWN shown;
    {
        auto driver = Backlight();
        EXPECT_EQ(driver->GetValue(), 100);
        // A duration of 0 changes the value at once, with a single notification. The 1000 in it is
        // how long it is shown, not a fade time.
        driver->SetBacklight(50, 0);
        EXPECT_EQ(shown.texts, (std::vector<std::string>{"Backlight: 50, Dim: 0 /1000"}));
        EXPECT_EQ(driver->GetBacklightPercent(), 50);
    }
    AddConfig("[power]\nbacklight_min=20\nbacklight_max=80\n");
    struct CASE {
        int32_t percentage;
        int32_t value;
    };
    // A new driver is made after the configuration was added, and it starts at the upper limit,
    // 80.
    auto driver = Backlight();
    EXPECT_EQ(driver->GetValue(), 80);
    // 0 and 100 land on the limits and 50 on their midpoint, which is also 50 here. Values outside
    // 0 to 100 end at the nearer limit: 150 gives 80 and -5 gives 20.
    for (const CASE& c : {CASE{50, 50}, CASE{150, 80}, CASE{-5, 20}, CASE{0, 20}, CASE{100, 80}}) {
        driver->SetBacklight(c.percentage, 0);
        EXPECT_EQ(driver->GetValue(), c.value) << c.percentage;
    }
    // The percentage is relative to the limits, so the value 80 left by the last case reads as
    // 100.
    EXPECT_EQ(driver->GetBacklightPercent(), 100);
}

TEST_F(NullDriversTest, EqualLimitsGiveOneHundredPercent) {
    AddConfig("[power]\nbacklight_min=30\nbacklight_max=30\n");
    auto flat = Backlight();
    EXPECT_EQ(flat->GetValue(), 30);
    // The span between the limits is 0, so a position within it cannot be computed, and the answer
    // is 100.
    EXPECT_EQ(flat->GetBacklightPercent(), 100);
}

TEST_F(NullDriversTest, AFadeStepsLinearlyAndEndsOnItsTarget) {
    SHOWN shown;
    auto driver = Backlight();
    driver->SetBacklight(10, 1000);
    EXPECT_TRUE(driver->IsFading());
    EXPECT_EQ(clock_->period, 40u);  // 1000 / 90 = 11, raised to the shortest step
    EXPECT_TRUE(shown.texts.empty());
    int32_t last = 100;
    // Ticks run from 5040 to 5960, which makes 24 steps. The tick at 6000 is the 25th and ends the
    // fade.
    for (uint32_t t = 5040; t < 6000; t += 40) {
        ASSERT_TRUE(clock_->Fire(t));
        // Adding 0.5 and cutting toward zero makes a falling fade lag a little: at 5040 the change
        // is -3.6, then -3.1, then -3, so the value is 97. The mix of float and double is part of
        // the expected result.
        const int32_t expected = 100 + static_cast<int32_t>(
                                           static_cast<double>(static_cast<float>(t - 5000) / 1000.0f * -90.0f) + 0.5);
        EXPECT_EQ(driver->GetValue(), expected) << t;
        EXPECT_LE(driver->GetValue(), last);
        last = driver->GetValue();
    }
    // The tick at 5960 gives 15, so the target is reached by the final tick and not by rounding.
    EXPECT_GT(driver->GetValue(), 10);
    ASSERT_TRUE(clock_->Fire(6000));
    EXPECT_EQ(driver->GetValue(), 10);
    EXPECT_FALSE(driver->IsFading());
    EXPECT_EQ(clock_->released, 1);
    EXPECT_EQ(shown.texts.size(), 25u);  // every step, and the end
    EXPECT_EQ(shown.texts.back(), "Backlight: 10, Dim: 0 /1000");
}

TEST_F(NullDriversTest, ShortFadesCancellationAndDestruction) {
    SHOWN shown;
    auto driver = Backlight();
    driver->SetBacklight(40, 50);  // the shortest fade changes at once
    EXPECT_EQ(driver->GetValue(), 40);
    EXPECT_EQ(clock_->started, 0);

    driver->SetBacklight(80, 1000);
    // Halfway from 40 to 80 the value is 60, and with the default limits the percentage is 60 too.
    ASSERT_TRUE(clock_->Fire(5500));
    const size_t before = shown.texts.size();
    driver->SetBacklight(driver->GetBacklightPercent(), 1000);  // the current value: shows nothing
    EXPECT_FALSE(driver->IsFading());
    EXPECT_EQ(clock_->released, 1);
    EXPECT_EQ(shown.texts.size(), before);

    driver->SetBacklight(0, 1000);
    driver->SetBacklight(100, 1000);  // the running fade makes way
    EXPECT_EQ(clock_->released, 2);
    // Three fades started, to 80, 0 and 100. Two were released early and the third still runs.
    EXPECT_EQ(clock_->started, 3);
}

TEST_F(NullDriversTest, DestroyingTheDriverMidFadeReleasesItsTimer) {
    auto driver = Backlight();
    driver->SetBacklight(0, 1000);
    ASSERT_TRUE(driver->IsFading());
    EXPECT_EQ(released_, 0);
    driver.reset();
    // Read through the fixture's counter, since clock_ was destroyed together with the driver.
    EXPECT_EQ(released_, 1);
}

TEST_F(NullDriversTest, DimShowsTheValueWithTheFlagAsItWas) {
    SHOWN shown;
    auto driver = Backlight();
    driver->SetDim(true);
    EXPECT_TRUE(driver->IsDimmed());
    // The text is built before the flag changes, so turning dim on shows 0 and turning it off
    // shows 1. Setting the same state again shows nothing.
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"Backlight: 100, Dim: 0 /1000"}));
    driver->SetDim(true);
    EXPECT_EQ(shown.texts.size(), 1u);
    driver->SetDim(false);
    EXPECT_FALSE(driver->IsDimmed());
    EXPECT_EQ(shown.texts.back(), "Backlight: 100, Dim: 1 /1000");
}

}  // namespace
}  // namespace services_test
