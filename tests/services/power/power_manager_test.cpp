/*
 * Drives the power manager against fake battery, backlight and power drivers and checks the events
 * it fires, the models it updates and the calls that reach the drivers. Settings are written
 * before the first Manager() call, since that call creates the manager, which reads the battery at
 * once. Tests then usually drain what the creation produced, change the battery, the time or a
 * model, and compare the newly recorded calls. Refresh and Tick call the manager directly; the two
 * tests of battery reading run the real main loop instead.
 */
#include "services/power/power_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/system_suspend_state.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/services/power/power_test_support.h"

namespace power_test {
namespace {

using TEXTS = std::vector<std::string>;

TEST(BatteryTablesTest, LimitsKeepTheValidPiecesAndFindTheNextLimit) {
    struct CASE {
        const char16_t* text;
        std::vector<int> set;
        int32_t largest;
    };
    // A piece counts if it is wholly a number from 0 to 100. In "30,x,150,20" the x and the 150
    // drop out, and the set sorts the rest to 20, 30. "7a" is not read as 7, empty pieces are
    // skipped and a repeated 5 is kept once. The return value is the largest limit, or -1 when
    // none is left.
    const CASE cases[] = {
        {u"30,x,150,20", {20, 30}, 30},
        {u"10,5,3", {3, 5, 10}, 10},
        {u"", {}, -1},
        {u",5,,5,-1,7a", {5}, 5},
        {u"100,0", {0, 100}, 100},
    };
    for (const CASE& c : cases) {
        BATTERY_LIMITS limits;
        EXPECT_EQ(ParseLimits(WSTRING::ConstructLiteral(c.text), &limits), c.largest);
        EXPECT_EQ(std::vector<int>(limits.begin(), limits.end()), c.set);
    }
    BATTERY_LIMITS limits;
    ParseLimits(WSTRING::ConstructLiteral(u"10,5,3"), &limits);
    // FindLimit gives the smallest limit that is not below the level: 4 finds 5, 10 finds itself,
    // and 11 is above the largest, which gives -1.
    EXPECT_EQ(FindLimit(limits, 4), 5);
    EXPECT_EQ(FindLimit(limits, 10), 10);
    EXPECT_EQ(FindLimit(limits, 11), -1);
    EXPECT_EQ(FindLimit(limits, -3), 3);
}

TEST(BatteryTablesTest, PhaseTableFromTenthsOrFromADigitText) {
    // Entries 0 to 100 are indexed by the battery level and entry 101 stands for external power.
    // Without the full phase, level 100 is held at 9 and external power gets 10; with it they are
    // 10 and 11.
    BATTERY_PHASE_TABLE plain = BuildPhaseTable(WSTRING(), false);
    EXPECT_EQ(plain[95], 9);
    EXPECT_EQ(plain[100], 9);
    EXPECT_EQ(plain[101], 10);
    BATTERY_PHASE_TABLE full = BuildPhaseTable(WSTRING(), true);
    EXPECT_EQ(full[100], 10);
    EXPECT_EQ(full[101], 11);

    std::u16string digits;
    // Multiplying by 7 keeps the digits apart from the tenths: level 95 gives 665 and so digit 5,
    // where the tenths would give 9.
    for (int i = 0; i <= 100; ++i) digits.push_back(char16_t(u'0' + (i * 7) % 10));
    BATTERY_PHASE_TABLE custom = BuildPhaseTable(WSTRING::ConstructLiteral(digits.c_str()), false);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(custom[size_t(i)], (i * 7) % 10) << i;
    EXPECT_EQ(custom[101], 10);
    // A 102nd character sets the entry for external power, and here "b" is read as 11. Without it
    // that entry stays at 10, as checked above.
    BATTERY_PHASE_TABLE withAc = BuildPhaseTable(WSTRING::ConstructLiteral((digits + u"b").c_str()), false);
    EXPECT_EQ(withAc[101], 11);
    // 100 characters are too few: the tenths apply.
    BATTERY_PHASE_TABLE tooShort = BuildPhaseTable(WSTRING::ConstructLiteral(digits.substr(0, 100).c_str()), true);
    EXPECT_EQ(tooShort[55], 5);
    EXPECT_EQ(tooShort[100], 10);
}

TEST_F(PowerTest, FallingBatteryWarnsOncePerLimitAndLowOnlyOnBattery) {
    Battery(25, false);
    Manager();
    // Drops the events of the manager's creation, so that the steps see their own.
    TakeEvents();
    // The limits passed are 20, 15, 10, 5 and 3. Falling to 19 and 14 crosses 20 and 15, which are
    // low; 9, 4 and 2 cross 10, 5 and 3, which are critical. The second 2 crosses no limit and
    // stays silent.
    const std::vector<std::pair<int, TEXTS>> steps = {
        {25, {}}, {19, {"LOW"}}, {14, {"LOW"}}, {9, {"CRITICAL"}}, {4, {"CRITICAL"}}, {2, {"CRITICAL"}}, {2, {}}};
    for (const auto& step : steps) {
        Refresh(step.first, false);
        EXPECT_EQ(TakeEvents(), step.second) << step.first;
    }
    EXPECT_EQ(capture_->Count("power", 3, "HandleBatteryWarnings CurrentLevel 4, NewLevel 2, CurrentAC 0, newAC 0"),
              1)
        << capture_->Dump();
    EXPECT_EQ(Manager()->GetBatteryStatus(), POWER_MANAGER::STATUS_CRITICAL);
}

TEST_F(PowerTest, FallingBatteryOnAcGivesOnlyTheCriticalWarnings) {
    Battery(25, true);
    Manager();
    TakeEvents();
    TEXTS all;
    // Levels 19 and 14 cross the low limits too, but on external power those pass without an
    // event.
    for (int level : {25, 19, 14, 9, 4, 2}) {
        Refresh(level, true);
        for (const std::string& event : TakeEvents()) all.push_back(event + " " + std::to_string(level));
    }
    EXPECT_EQ(all, (TEXTS{"CRITICAL 9", "CRITICAL 4", "CRITICAL 2"}));
}

TEST_F(PowerTest, RisingBatteryClimbsOneLimitPerCheckWithHysteresis) {
    Battery(2, false);
    Manager();
    // The first check moves the warning level to 3, the bottom limit, from which the climb starts.
    Refresh(2, false);
    ASSERT_EQ(Manager()->GetWarningLevel(), 3);
    TakeEvents();
    // level -> warning level after the check
    const std::vector<std::pair<int, int>> steps = {{5, 3},   {6, 5},   {7, 5},   {8, 10}, {12, 10},
                                                    {13, 15}, {17, 15}, {18, 20}, {22, 20}};
    for (const auto& step : steps) {
        Refresh(step.first, false);
        EXPECT_EQ(Manager()->GetWarningLevel(), step.second) << step.first;
        EXPECT_EQ(TakeEvents(), TEXTS{}) << step.first;
    }
    EXPECT_EQ(Manager()->GetBatteryStatus(), POWER_MANAGER::STATUS_LOW);
    Refresh(23, false);
    EXPECT_EQ(TakeEvents(), TEXTS{"NORMAL"});
    EXPECT_EQ(Manager()->GetBatteryStatus(), POWER_MANAGER::STATUS_NORMAL);

    // FULL is announced at 100 and not again after a dip to 98. A fall to 97, again a margin of 3,
    // arms it for the next 100.
    Refresh(100, false);
    Refresh(99, false);
    Refresh(98, false);
    Refresh(100, false);
    EXPECT_EQ(TakeEvents(), TEXTS{"FULL"});
    Refresh(97, false);
    Refresh(100, false);
    EXPECT_EQ(TakeEvents(), TEXTS{"FULL"});

    // The command repeats the announcement although the level has not moved.
    Invoke("power.test_battery");
    EXPECT_EQ(TakeEvents(), TEXTS{"FULL"});
}

TEST_F(PowerTest, UnpluggingReportsTheBatteryAfterTheDelayUnlessReplugged) {
    Battery(60, true);
    Manager();
    TakeEvents();
    Refresh(60, false);
    EXPECT_EQ(TakeEvents(), TEXTS{});
    // Three ticks reach 2.7 s and the fourth 3.6 s, so the default delay lies between them.
    Tick(900);
    Tick(900);
    Tick(900);
    EXPECT_EQ(TakeEvents(), TEXTS{});
    Tick(900);  // 3.6 s after the loss
    EXPECT_EQ(TakeEvents(), TEXTS{"ON_BATTERY"});

    // Replugged within the delay: neither event.
    Refresh(60, true);
    EXPECT_EQ(TakeEvents(), TEXTS{"AC"});
    // The loss lasts 0.9 s and was never reported, so the return is not reported either. The five
    // ticks after it cover 4.5 s, longer than the delay, to show that the pending event is really
    // gone.
    Refresh(60, false);
    Tick(900);
    Refresh(60, true);
    for (int i = 0; i < 5; ++i) Tick(900);
    EXPECT_EQ(TakeEvents(), TEXTS{});

    // Charging holds the event back.
    Refresh(60, false, true);
    for (int i = 0; i < 5; ++i) Tick(900);
    EXPECT_EQ(TakeEvents(), TEXTS{});
}

TEST_F(PowerTest, WithoutDelayTheLossIsReportedAtOnceAndAfterAResumeNotAtAll) {
    Set("ac_disconnect_delay", "0");
    Set("skip_dc_event_after_resume", "1");
    Battery(60, true);
    Manager();
    TakeEvents();
    Refresh(60, false);
    EXPECT_EQ(TakeEvents(), TEXTS{"ON_BATTERY"});
    Refresh(60, true);
    EXPECT_EQ(TakeEvents(), TEXTS{"AC"});
    // Both values are passed on to the power driver, and the resume is announced as one event.
    Manager()->OnSystemResume(1, 2);
    EXPECT_EQ(Device().power.back(), "resume 1 2");
    EXPECT_EQ(TakeEvents(), TEXTS{"RESUME"});
    // The first loss after a resume is dropped, not postponed: five seconds later there is still
    // no event. The next plug and unplug are reported as usual.
    Refresh(60, false);
    Tick(5000);
    EXPECT_EQ(TakeEvents(), TEXTS{});
    Refresh(60, true);
    Refresh(60, false);
    EXPECT_EQ(TakeEvents(), (TEXTS{"AC", "ON_BATTERY"}));
}

TEST_F(PowerTest, CriticalBatteryCountsDownAndShutsDownOneTickAfterTheDeadline) {
    Set("battery_shutdown_at", "5");
    Battery(50, false);
    Manager();
    TakeEvents();
    Refresh(5, false);
    // Level 5 meets the shutdown setting and the warning limit of 5 in the same check, and the
    // shutdown is announced first.
    EXPECT_EQ(TakeEvents(), (TEXTS{"SHUTDOWN_BY_BATTERY", "CRITICAL"}));
    EXPECT_EQ(IntModel("power.shutdown_timer"), 10);
    std::vector<int32_t> shown;
    // The model shows 9 down to 1 in nine ticks. The tenth reaches the deadline and shows -1,
    // never 0, while the driver has not yet been asked; the eleventh sends the request. The loop
    // would stop earlier if the request came too soon, and the list would then be shorter.
    for (int i = 0; i < 11 && Device().powerStates.empty(); ++i) {
        Tick(1000);
        shown.push_back(IntModel("power.shutdown_timer"));
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, -1, -1}));
    EXPECT_EQ(TakeEvents(), TEXTS{"BEFORE_SUSPEND 1"});
    // State 3 is requested here; with use_poweroff_on_shutdown set it is 2, as the next test
    // shows.
    EXPECT_EQ(Device().powerStates, std::vector<int32_t>{3});
    EXPECT_EQ(capture_->Count("power", 3, "POWER_MANAGER::Shutdown called...."), 1);
    EXPECT_EQ(capture_->Count("power", 3, "POWER_MANAGER::Shutdown called by external IPOWER_DRIVER"), 1);
}

TEST_F(PowerTest, PluggingInOrANegativeTimerCancelsTheCountdown) {
    Set("use_poweroff_on_shutdown", "1");
    Manager();
    Invoke("power.set_shutdown_timer", 2);
    EXPECT_EQ(IntModel("power.shutdown_timer"), 2);
    Invoke("power.set_shutdown_timer", -1);
    EXPECT_EQ(IntModel("power.shutdown_timer"), -1);
    // 4.5 s pass, well beyond the cancelled 2 s.
    for (int i = 0; i < 5; ++i) Tick(900);
    EXPECT_TRUE(Device().powerStates.empty());

    Battery(50, false);
    // The manager has to see the battery supply first, so that the later refresh is a change to
    // external power and cancels the timer.
    Refresh(50, false);
    Invoke("power.set_shutdown_timer", 2);
    Refresh(50, true);
    for (int i = 0; i < 5; ++i) Tick(900);
    EXPECT_TRUE(Device().powerStates.empty());
    EXPECT_EQ(IntModel("power.shutdown_timer"), -1);

    // The command asks the driver at once, with no countdown and no tick.
    Invoke("power.shutdown");
    EXPECT_EQ(Device().powerStates, std::vector<int32_t>{2});
}

TEST_F(PowerTest, PhaseFollowsTheTableAndTheSupply) {
    Set("allow_battery_full", "1");
    Battery(100, false);
    Manager();
    EXPECT_EQ(IntModel("power.battery_phase"), 10);
    Refresh(95, false);
    EXPECT_EQ(IntModel("power.battery_phase"), 9);
    // On external power the phase is taken from entry 101, so the level of 95 no longer matters.
    Refresh(95, true);
    EXPECT_EQ(IntModel("power.battery_phase"), 11);
}

TEST_F(PowerTest, TheSettingFollowsTheStatusBitsTheSupplyAndAutoBacklight) {
    Set("tunnel_backlight_enabled", "1");
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    struct CASE {
        int32_t status;
        bool battery;
        int32_t setting;
    };
    // Status bit 1 selects the night variant and adds one to the setting, and running on battery
    // adds two: 1 with battery gives 3. Status bit 2 is the tunnel and takes precedence, giving 5
    // by day and 6 at night.
    const CASE cases[] = {{0, false, 0}, {1, false, 1}, {0, true, 2}, {1, true, 3}, {2, false, 5}, {3, true, 6}};
    for (const CASE& c : cases) {
        Refresh(50, !c.battery);
        // The first argument holds the bits to set and the second those to clear. For status 1
        // that is 3 & ~1 = 2, so a bit left by the previous case cannot stay on.
        manager->ChangeBacklightStatus(c.status, 3 & ~c.status);
        EXPECT_EQ(manager->GetCurrentSetting(), c.setting) << c.status << c.battery;
    }
    // With automatic backlight off the setting is 4, whatever the status bits and the supply say.
    static_cast<CONFIG_BOOL_MODEL*>(Model(MODEL_KIND_BOOL, "power.auto_backlight"))->Set(false);
    EXPECT_EQ(manager->GetCurrentSetting(), 4);
    manager->ChangeBacklightStatus(1, 0);
    EXPECT_EQ(manager->GetCurrentSetting(), 4);
}

TEST_F(PowerTest, SkippingTheTunnelAtNightKeepsTheNightSetting) {
    Set("tunnel_backlight_enabled", "1");
    Set("skip_tunnel_brightness_at_night", "1");
    Battery(50, false);
    POWER_MANAGER* manager = Manager();
    // Both bits are set, which would normally give 6; skipping the tunnel leaves 3, night on
    // battery.
    manager->ChangeBacklightStatus(3, 0);
    EXPECT_EQ(manager->GetCurrentSetting(), 3);
    Refresh(50, true);
    // No bit is set or cleared, so night and tunnel both stay on. Just the supply has changed,
    // which turns 3 into 1.
    manager->ChangeBacklightStatus(0, 0);
    EXPECT_EQ(manager->GetCurrentSetting(), 1);
}

TEST_F(PowerTest, TunnelFadesInAndOutOnlyWithFadingOn) {
    Set("tunnel_backlight_enabled", "1");
    Set("backlight_tunnel_default", "40");
    Set("backlight_fading_enabled", "1");
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    // Empties the call list, so that the next check starts with the tunnel.
    TakeBacklight();
    manager->ChangeBacklightStatus(2, 0);
    // Clearing bit 2 leaves the tunnel. The way in fades over 10000 ms to 40, the way out over
    // 5000 ms back to 100.
    manager->ChangeBacklightStatus(0, 2);
    EXPECT_EQ(TakeBacklight(), (TEXTS{"set 40 10000", "set 100 5000"}));
    EXPECT_EQ(capture_->Count("power", 3, "Display backlight is set to value(40) with this fading interval:(10000) msec"),
              1);
}

TEST_F(PowerTest, TunnelWithoutFadingSendsNoFadeTime) {
    Set("tunnel_backlight_enabled", "1");
    Set("backlight_tunnel_default", "40");
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    TakeBacklight();
    manager->ChangeBacklightStatus(2, 0);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 40 0"});
}

TEST_F(PowerTest, CommandsAndEventsChangeTheSettings) {
    Set("backlight_day_default", "20");
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    // The change is relative and clamped: 20 - 30 ends at 0, and 0 + 200 ends at 100.
    Invoke("power.backlight_day_change", -30);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::DAY)->Get(), 0);
    Invoke("power.backlight_day_change", 200);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::DAY)->Get(), 100);

    const int32_t value = 55;
    // The event writes the same value to the day and the night setting, and the driver gets it
    // without a fade.
    EXT_BACKLIGHT_EVENT::Fire(EXT_BACKLIGHT_EVENT::GetSignal(GetGlobalEventServer()), &value);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::DAY)->Get(), 55);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::NIGHT)->Get(), 55);
    EXPECT_EQ(TakeBacklight().back(), "set 55 0");

    // Automatic backlight back on: every setting returns to its default.
    CONFIG_BOOL_MODEL* automatic = static_cast<CONFIG_BOOL_MODEL*>(Model(MODEL_KIND_BOOL, "power.auto_backlight"));
    // Automatic backlight starts out on, so it is switched off first to make switching it on a
    // change.
    automatic->Set(false);
    automatic->Set(true);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::DAY)->Get(), 20);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::NIGHT)->Get(), 100);
    // No default was set for day on battery; it takes the day default of 20.
    EXPECT_EQ(manager->Setting(POWER_MANAGER::DAY_BATTERY)->Get(), 20);
    EXPECT_EQ(manager->Setting(POWER_MANAGER::TUNNEL_NIGHT)->Get(), 100);
}

TEST_F(PowerTest, InTheOperatingSystemsStateOnlyCurrentBacklightReachesTheDriver) {
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    manager->SetPowerMgmState(2);
    TakeBacklight();
    // Neither a new day level nor a change to night may produce a driver call in state 2, though
    // both would alter the brightness setting in use otherwise.
    manager->Setting(POWER_MANAGER::DAY)->Set(30);
    manager->ChangeBacklightStatus(1, 0);
    EXPECT_EQ(TakeBacklight(), TEXTS{});
    // Writing power.current_backlight directly is the path that still gets through, with a fade
    // time of 0.
    static_cast<INT_VALUE_MODEL*>(Model(MODEL_KIND_INT, "power.current_backlight"))->Set(70);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 70 0"});
}

TEST_F(PowerTest, ASlowDriverWaitsForTheUpdateCommand) {
    Device().slow = true;
    Battery(50, true);
    POWER_MANAGER* manager = Manager();
    TakeBacklight();
    // The new level is held back, because setting a slow driver is left to an explicit command.
    manager->Setting(POWER_MANAGER::DAY)->Set(30);
    EXPECT_EQ(TakeBacklight(), TEXTS{});
    Invoke("power.backlight_update_slow_api");
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 30 0"});
}

TEST_F(PowerTest, BoostRaisesTheBacklightAtAFullBatteryAndEndsLater) {
    Set("backlight_boost_enabled", "1");
    Set("backlight_boost_enable_level", "80");
    Set("backlight_day_default", "90");
    Set("backlight_fading_enabled", "1");
    Set("backlight_boost_disable_timeout_msec", "60000");
    Battery(100, true);
    Manager();
    TakeBacklight();
    Refresh(100, true);  // the first refresh at full brightness: pending only
    EXPECT_EQ(TakeBacklight(), TEXTS{});
    // The second refresh at 100, one second later, turns the pending boost into a real one and
    // fades from the day level of 90 to 100.
    clock_->Advance(1000);
    Refresh(100, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 100 10000"});
    clock_->Advance(1000);
    // The boost is already on, so the driver is not called again.
    Refresh(100, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{});
    Refresh(99, true);  // leaves pending, the clock restarts
    Refresh(98, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{});
    // One millisecond past the 60000 ms timeout. Level 98 alone did not end the boost, as the
    // check before shows; the elapsed time does.
    clock_->Advance(60001);
    Refresh(98, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 90 10000"});

    // Below the disable level the day level returns at once.
    Refresh(100, true);
    clock_->Advance(1000);
    Refresh(100, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 100 10000"});
    Refresh(99, true);
    // Level 94 is below the disable level and ends the boost without waiting for the timeout,
    // unlike 98 above.
    Refresh(94, true);
    EXPECT_EQ(TakeBacklight(), TEXTS{"set 90 10000"});
}

TEST_F(PowerTest, PowerSaveStateTwoHandsTheBacklightToTheSystem) {
    POWER_MANAGER* manager = Manager();
    manager->SetPowerMgmState(1);
    TakeBacklight("");
    manager->SetPowerMgmState(2);
    EXPECT_EQ(TakeBacklight("hand back"), TEXTS{"hand back 1"});
    // The system already has the backlight, so asking for the same mode again is logged and causes
    // no second hand back.
    manager->UpdatePowersaveMode(2);
    EXPECT_EQ(capture_->Count("power", 3, "POWER_MANAGER::UpdatePowersaveMode: OS_BACKLIGHT_SETTINGS ... no actions"),
              1);
    EXPECT_EQ(TakeBacklight("hand back"), TEXTS{});
}

TEST_F(PowerTest, StateOneDimsAfterTheIdleTimeOnBatteryOnly) {
    Battery(50, false);
    POWER_MANAGER* manager = Manager();
    manager->SetPowerMgmState(1);
    TakeBacklight("");
    // 29 s of idle time are too short and 30.1 s are enough, so the limit lies between them.
    Tick(29000);
    EXPECT_EQ(TakeBacklight("dim"), TEXTS{});
    Tick(1100);
    EXPECT_EQ(TakeBacklight("dim"), TEXTS{"dim 1"});
    EXPECT_TRUE(manager->IsBacklightDimmed(false));

    Touch(TOUCH_KIND_PRESS);
    EXPECT_EQ(TakeBacklight("dim"), TEXTS{"dim 0"});
    EXPECT_FALSE(manager->IsBacklightDimmed(false));
    // The press is 30.1 s old at the next tick. Had the move at 20 s counted as activity, the idle
    // time would be just 10.1 s and no dimming would follow.
    Tick(20000);
    Touch(TOUCH_KIND_MOVE);  // a move is no activity
    Tick(10100);
    EXPECT_EQ(TakeBacklight("dim"), TEXTS{"dim 1"});

    // On AC the clock is dropped: no dimming however long the idle time.
    Touch(TOUCH_KIND_PRESS);
    Refresh(50, true);
    Tick(900);
    Tick(40000);
    // The prefix "dim 1" leaves out any "dim 0" that the press caused; what matters is that no new
    // dimming was sent.
    EXPECT_EQ(TakeBacklight("dim 1"), TEXTS{});
    EXPECT_TRUE(manager->IsBacklightDimmed(false));
}

TEST_F(PowerTest, PowerOffModeSwitchesTheBacklightOffAfterItsTimeout) {
    Set("power_off_mode", "1");
    Set("power_off_timeout", "120");
    Manager();
    TakeBacklight("");
    // The timeout of 120 is in seconds: 119 s of idle time do nothing, 120.1 s switch the
    // backlight off.
    Tick(119000);
    EXPECT_EQ(TakeBacklight("power off"), TEXTS{});
    Tick(1100);
    EXPECT_EQ(TakeBacklight("power off"), TEXTS{"power off"});

    Touch(TOUCH_KIND_PRESS);
    // Set to 0 while running, the timeout is disabled, so even 200 s without a touch send nothing.
    static_cast<CONFIG_INT_MODEL*>(Model(MODEL_KIND_INT, "power.power_off_timeout"))->Set(0);
    Tick(200000);
    EXPECT_EQ(TakeBacklight("power off"), TEXTS{});
}

TEST_F(PowerTest, LosingTheFocusRestoresTheSystemBrightnessAndRegainingItTakesOver) {
    Manager();
    TakeBacklight("");
    const APPLICATION_WINDOW_EVENT* window = nullptr;  // the handlers do not read it
    IEVENT_SERVER* server = GetGlobalEventServer();
    // The focus is reported lost twice, but the brightness is handed back once; a second hand back
    // would be an extra entry in the list below.
    APPLICATION_LOST_FOCUS_EVENT::Fire(APPLICATION_LOST_FOCUS_EVENT::GetSignal(server), window);
    APPLICATION_LOST_FOCUS_EVENT::Fire(APPLICATION_LOST_FOCUS_EVENT::GetSignal(server), window);
    APPLICATION_FOCUSED_EVENT::Fire(APPLICATION_FOCUSED_EVENT::GetSignal(server), window);
    EXPECT_EQ(TakeBacklight(""), (TEXTS{"hand back 1", "take over"}));
}

TEST_F(PowerTest, PolledBatteryIsReadEverySecondOnTheMainLoop) {
    // Turning the notifications off makes the manager poll the battery instead of waiting for
    // driver events.
    Set("use_power_notifications", "0", "battery");
    Set("battery_shutdown_at", "5");
    Set("battery_shutdown_delay", "1");
    Battery(50, false);
    Manager();
    const int before = Device().batteryReadCount;
    const uint64_t start = clock_->Now();
    ASSERT_TRUE(RoundsUntil([&]() { return Device().batteryReadCount >= before + 3; }));
    // Three more reads need at least 3 s and less than 4 s of test time, which fits one read per
    // second.
    EXPECT_GE(clock_->Now() - start, 3000u);
    EXPECT_LT(clock_->Now() - start, 4000u);
    // The 900 ms tick runs the countdown on the loop too.
    Battery(4, false);
    ASSERT_TRUE(RoundsUntil([&]() { return !Device().powerStates.empty(); }));
    EXPECT_EQ(Device().powerStates, std::vector<int32_t>{3});
}

TEST_F(PowerTest, NotifiedBatteryIsReadOnlyOnTheDriversEvents) {
    Battery(50, false);
    Manager();
    const int before = Device().batteryReadCount;
    const uint64_t start = clock_->Now();
    // More than 3 s pass on the loop, in which polling would have added about three reads.
    ASSERT_TRUE(RoundsUntil([&]() { return clock_->Now() - start > 3000; }));
    EXPECT_EQ(Device().batteryReadCount, before);
    IEVENT_SERVER* server = GetGlobalEventServer();
    const POWER_INFO_CHANGE_PAYLOAD info{};
    POWER_INFO_CHANGE_EVENT::Fire(POWER_INFO_CHANGE_EVENT::GetSignal(server), &info);
    const EMPTY_EVENT_PAYLOAD empty;
    POWER_STATUS_CHANGE_EVENT::Fire(POWER_STATUS_CHANGE_EVENT::GetSignal(server), &empty);
    // Both events cause one read each.
    EXPECT_EQ(Device().batteryReadCount, before + 2);
}

TEST_F(PowerTest, ClosingTheApplicationLeavesDimmingToTheDriverAndStopsThePowerDriver) {
    POWER_MANAGER* manager = Manager();
    EXPECT_EQ(Device().power, TEXTS{"start"});
    EXPECT_EQ(capture_->Count("power", 3, "POWER found valid and started OK"), 1);
    // Puts the state at 1, so that the 0 after closing is visibly a change.
    manager->SetPowerMgmState(1);
    const int32_t code = 0;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
    EXPECT_EQ(IntModel("power.powermgm_state"), 0);
    EXPECT_EQ(Device().power, (TEXTS{"start", "stop"}));
}

TEST_F(PowerTest, TheMainWindowsSuspendAndResumeReachThePowerDriver) {
    Manager();
    SYSTEM_SUSPEND_STATE state;
    TakeEvents();
    // The suspend state object forwards its code to the power driver as the first value, with 0 as
    // the second.
    state.Suspend(7);
    EXPECT_EQ(TakeEvents(), TEXTS{}) << "a suspend is no resume";
    state.Resume(8);
    EXPECT_EQ(Device().power, (TEXTS{"start", "suspend 7 0", "resume 8 0"}));
    EXPECT_EQ(TakeEvents(), TEXTS{"RESUME"}) << "the resume is announced once";
}

}  // namespace
}  // namespace power_test
