/*
 * Keeps battery, backlight and shutdown state in models of the group "power" and drives the
 * hardware through services that may be absent. Battery readings arrive by event or by timer and
 * end in RefreshBattery, which updates the models, raises warnings and switches between mains and
 * battery settings. Brightness is normally the entry of settings_ that currentSetting_ selects,
 * sent on by SetDisplayBacklight. Change hooks turn writes to several models into calls of their
 * handlers, so setting such a model has further effects. A second timer drives OnPowerTimer, where
 * the dim, power-off, shutdown and battery-event clocks run out.
 */
#include "services/power/power_manager.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "config/config_getters.h"
#include "databind/change_hook.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(IPOWERMGMT_PROVIDER)
DEFINE_INTERFACE_NAME(IBATTERY)
DEFINE_INTERFACE_NAME(IPOWER_DRIVER)
DEFINE_INTERFACE_NAME(IBACKLIGHT_DRIVER)

namespace {

constexpr const char* SECTION = "power";
// Bits of backlightStatus_: 3 stands for night and tunnel together.
constexpr int32_t NIGHT_BIT = 1;
constexpr int32_t TUNNEL_BIT = 2;
// The powermgmState_ in which brightness is left to the operating system: ChangeBacklightStatus,
// OnSettingChanged and UpdateSlowApi then leave the display alone.
constexpr int32_t OS_BACKLIGHT_SETTINGS = 2;
constexpr int32_t POWER_STATE_SUSPEND = 3;
constexpr int32_t POWER_STATE_OFF = 2;
constexpr uint32_t TIMER_FLAGS = 0x20;

class POWER_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new POWER_MANAGER(); }
    int IsAvailable() override { return 1; }
};

class STD_POWERMGMT_PROVIDER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new STD_POWERMGMT_PROVIDER(); }
    int IsAvailable() override { return 1; }
};

// Looks the manager up once and releases it: it lives to shut-down.
void CreatePowerManager(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(IPOWER_MANAGER::NAME(), repository->GetService(IPOWER_MANAGER::NAME()));
    }
}

POWER_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPOWER_MANAGER::NAME(), "POWER_MANAGER", 2);
STD_POWERMGMT_PROVIDER_FACTORY g_providerFactory;
IMPL_REGISTRATION g_providerRegistration(&g_providerFactory, &IPOWERMGMT_PROVIDER::NAME(), "STD_POWERMGMT_PROVIDER",
                                         3);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreatePowerManager, nullptr, 110);

uint64_t Now() { return KernelTickCount64(); }

template <typename EVENT>
void Fire() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    const EMPTY_EVENT_PAYLOAD payload;
    EVENT::Fire(EVENT::GetSignal(server), &payload);
}

int32_t Clamp(int32_t value) { return value < 0 ? 0 : (value > 100 ? 100 : value); }

// Makes a plain hook function from a member function. The handler is a template argument because
// the hook is given just one pointer of its own, and that is the manager.
template <void (POWER_MANAGER::*HANDLER)()>
void OnModelChanged(void* manager, const void*, IMODEL*, CHANGE_HOOK*) {
    (static_cast<POWER_MANAGER*>(manager)->*HANDLER)();
}

template <typename MODEL>
void Hook(MODEL* model, CHANGE_HOOK_FUNCTION function, POWER_MANAGER* manager) {
    model->AddChangeHook(std::make_unique<FUNCTION_HOOK>(function, manager));
}

// A command without arguments.
class VOID_CALL : public CALL_FUNCTOR {
public:
    VOID_CALL(POWER_MANAGER* manager, void (POWER_MANAGER::*function)()) : manager_(manager), function_(function) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 0;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS&) override {
        (manager_->*function_)();
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    POWER_MANAGER* manager_;
    void (POWER_MANAGER::*function_)();
};

// INT_CALL_FUNCTOR passes the manager and one number, so the setting to change is fixed as the
// template argument.
template <int32_t INDEX>
int32_t ChangeSettingCall(void* manager, int32_t delta) {
    static_cast<POWER_MANAGER*>(manager)->ChangeSetting(INDEX, delta);
    return 0;
}

int32_t SetShutdownTimerCall(void* manager, int32_t seconds) {
    static_cast<POWER_MANAGER*>(manager)->SetShutdownTimer(seconds);
    return 0;
}

// The setting the change commands address: day, night, the current one.
constexpr int32_t CHANGE_DAY = -1;
// These codes are negative so that none can be mistaken for an index into settings_.
constexpr int32_t CHANGE_NIGHT = -2;
constexpr int32_t CHANGE_CURRENT = -3;

}  // namespace

// Sets up in an order the steps depend on: services, configuration, models, saved values, then the
// first battery reading and backlight choice, and events and timers after that. Hooks on stored
// models are added after Init, so that loading a value does not run the handlers.
POWER_MANAGER::POWER_MANAGER() {
    powerDriver_.Acquire();
    backlight_.Acquire();
    battery_.Acquire();
    shutdownInProgress_.Set(false);
    shutdownTimer_.Set(-1);
    // Must precede the first RefreshBattery and ApplyBacklight, which use the phase table, limits
    // and fade times, and also ConnectListeners and StartTimers, which choose between events and
    // polling by usePowerNotifications_.
    ReadSettings();
    backlightSupported_.Set(backlight_ && backlight_->IsSupported());
    PublishModels();

    savedPowermgmState_.Init(SECTION, "powermgm_state", GetPlatformRecord().pocketPcFamily ? 2 : 0);
    powermgmState_.Set(savedPowermgmState_.Get());
    Hook(&powermgmState_, &OnModelChanged<&POWER_MANAGER::OnPowermgmStateChanged>, this);
    backlightStatus_.Init(SECTION, "backlight_status", 0);
    autoBacklight_.Init(SECTION, "auto_backlight", true);
    tunnelBacklightEnabled_.Init(SECTION, "tunnel_backlight_enabled", false);
    Hook(&autoBacklight_, &OnModelChanged<&POWER_MANAGER::OnAutoBacklightChanged>, this);
    Hook(&tunnelBacklightEnabled_, &OnModelChanged<&POWER_MANAGER::OnAutoBacklightChanged>, this);
    CreateSettings();
    backlightSensor_.Init(SECTION, "backlight_sensor", false);
    if (backlight_) backlight_->SetSensor(backlightSensor_.Get() ? 1 : 0);
    Hook(&backlightSensor_, &OnModelChanged<&POWER_MANAGER::OnSensorChanged>, this);
    Hook(&currentBacklight_, &OnModelChanged<&POWER_MANAGER::OnCurrentBacklightChanged>, this);
    powerOffMode_.Init(SECTION, "power_off_mode", 0);
    powerOffTimeout_.Init(SECTION, "power_off_timeout", 0);
    Hook(&powerOffMode_, &OnModelChanged<&POWER_MANAGER::UpdatePowerOffClock>, this);
    Hook(&powerOffTimeout_, &OnModelChanged<&POWER_MANAGER::UpdatePowerOffClock>, this);

    // Comes before ChangeBacklightStatus so that the battery models are filled when the setting is
    // chosen. With false, this call does not itself apply the backlight on finding a new power
    // source.
    RefreshBattery(false);
    // No bit changes; the call is made to choose currentSetting_ and, with firstApply_ set, to
    // apply it even if the setting looks unchanged.
    ChangeBacklightStatus(0, 0);
    backlightSlowApi_.Init(SECTION, "backlight_slow_api", backlight_ && backlight_->IsSlowInterface());
    UpdatePowerOffClock();
    ConnectListeners();
    StartTimers();
    // Called by hand to open the driver session and learn driverHasIdleTimer_, which is read a few
    // lines below.
    OnApplicationFocused();
    const int32_t saved = savedPowermgmState_.Get();
    powermgmState_.Set(saved);
    // Previous and new state are equal here, so the steps for entering or leaving the operating
    // system's control are skipped, while states 0 and 1 still get their set-up.
    UpdatePowersaveMode(saved);
    if (backlight_ && driverHasIdleTimer_) backlight_->RefreshPowerSave();
    ApplyBacklight(true, FADE_DEFAULT);
    if (powerDriver_) {
        LOG(power, 3, "POWER found valid and starting");
        powerDriver_->Start();
        LOG(power, 3, "POWER found valid and started OK");
    }
}

POWER_MANAGER::~POWER_MANAGER() {
    if (GetGlobalEventServer()) {
        connections_.Clear(2);
    } else {
        connections_.Forget();
    }
    // Timers go with their thread: after the main thread ended there is
    // nothing left to remove.
    THREAD_SERVER* threads = GetThreadServer();
    if (threads && timerThread_ && threads->GetMainThread() == timerThread_) {
        batteryTimer_.Reset(2);
        tickTimer_.Reset(2);
    }
    // The published models belong to this object, so they are withdrawn before its members are
    // destroyed.
    for (auto& entry : published_) WithdrawGroupChild(SECTION, entry.first, entry.second);
    for (auto& setting : settings_) setting.reset();
    if (powerDriver_) {
        LOG(power, 3, "POWER found valid, stopping");
        powerDriver_->Stop();
    }
    backlight_.Release();
    battery_.Release();
    powerDriver_.Release();
}

void POWER_MANAGER::ReadSettings() {
    phases_ = BuildPhaseTable(GetConfigString(SECTION, "battery_phases"),
                              GetConfigBool(SECTION, "allow_battery_full", false));
    lowHyst_ = GetConfigInt(SECTION, "battery_low_hyst", 2);
    criticalHyst_ = GetConfigInt(SECTION, "battery_critical_hyst", 2);
    fullHyst_ = GetConfigInt(SECTION, "battery_full_hyst", 2);
    shutdownAt_ = GetConfigInt(SECTION, "battery_shutdown_at", -1);
    shutdownDelay_ = GetConfigInt(SECTION, "battery_shutdown_delay", 10);
    acDisconnectDelay_ = GetConfigInt(SECTION, "ac_disconnect_delay", 3000);
    treatChargingAsAc_ = GetConfigBool(SECTION, "treat_charging_as_ac_line", false);
    updateBacklightOnAcChange_ = GetConfigBool(SECTION, "update_backlight_on_ac_change", true);
    skipDcEventAfterResume_ = GetConfigBool(SECTION, "skip_dc_event_after_resume", false);
    fadingEnabled_ = GetConfigInt(SECTION, "backlight_fading_enabled", 0) != 0;
    boostEnabled_ = GetConfigInt(SECTION, "backlight_boost_enabled", 0) != 0;
    boostEnableTimeoutMs_ = GetConfigInt(SECTION, "backlight_boost_enable_timeout_msec", 0);
    boostDisableTimeoutMs_ = GetConfigInt(SECTION, "backlight_boost_disable_timeout_msec", 60000);
    boostDisableLevel_ = GetConfigInt(SECTION, "backlight_boost_disable_battery_level", 95);
    boostBrightness_ = GetConfigInt(SECTION, "backlight_boost_brightness_percent", 100);
    boostEnableLevel_ = GetConfigInt(SECTION, "backlight_boost_enable_level", 100);
    fadeMs_[FADE_DEFAULT] = GetConfigInt(SECTION, "backlight_fading_default_time_millisec", 300);
    fadeMs_[FADE_TUNNEL_IN] = GetConfigInt(SECTION, "backlight_fade_time_msec_tunnel_in", 10000);
    fadeMs_[FADE_TUNNEL_OUT] = GetConfigInt(SECTION, "backlight_fade_time_msec_tunnel_out", 5000);
    fadeMs_[FADE_BOOST_ON] = GetConfigInt(SECTION, "backlight_fade_time_msec_boost_on", 10000);
    fadeMs_[FADE_BOOST_OFF] = GetConfigInt(SECTION, "backlight_fade_time_msec_boost_off", 10000);
    usePoweroffOnShutdown_ = GetConfigBool(SECTION, "use_poweroff_on_shutdown", false);
    skipTunnelAtNight_ = GetConfigBool(SECTION, "skip_tunnel_brightness_at_night", false);
    // The largest limit serves as a quick bound: with the default 10,5,3 a level above 10 skips
    // the critical search. An empty set gives -1, to which no level from 0 to 100 can fall.
    largestCritical_ = ParseLimits(GetConfigStringOr(SECTION, "battery_critical_limits", u"10,5,3"), &criticalLimits_);
    largestLow_ = ParseLimits(GetConfigStringOr(SECTION, "battery_low_limits", u"20,15"), &lowLimits_);
    // -1 stands for no limit in force; otherwise this holds the limit the current status rests on,
    // 100 when full.
    warningLevel_ = -1;
    batteryStatus_.Set(STATUS_NORMAL);
    lastLevel_ = -1;
    usePowerNotifications_ = GetConfigUInt("battery", "use_power_notifications", 1) != 0;
    backlightTimeout_.Init(SECTION, "backlight_timeout", 30);
    syncWithOs_.Init(SECTION, "backlight_sync_with_os", 0);
    syncWithOsDay_.Init(SECTION, "backlight_sync_with_os_day", 1);
    syncWithOsNight_.Init(SECTION, "backlight_sync_with_os_night", 1);
}

void POWER_MANAGER::Publish(const char* name, IMODEL* model) {
    // Only models the group accepted are recorded, so the destructor does not withdraw a name that
    // was refused.
    if (PublishGroupChild(SECTION, name, model)) published_.emplace_back(name, model);
}

void POWER_MANAGER::AddCommand(const char* name, std::unique_ptr<CALL_FUNCTOR> functor) {
    // commands_ owns the model and published_ just points to it; the CALL_MODEL sits on the heap,
    // so the pointer stays good when commands_ grows.
    commands_.push_back(COMMAND{name, std::make_unique<CALL_MODEL>(std::move(functor))});
    Publish(name, commands_.back().model.get());
}

void POWER_MANAGER::PublishModels() {
    Publish("on_battery", &onBattery_);
    Publish("is_charging", &isCharging_);
    Publish("on_acline", &onAcLine_);
    Publish("real_battery_percent", &realBatteryPercent_);
    Publish("battery_percent", &batteryPercent_);
    Publish("battery_phase", &batteryPhase_);
    Publish("battery_status", &batteryStatus_);
    Publish("powermgm_state", &powermgmState_);
    AddCommand("backlight_day_change", std::make_unique<INT_CALL_FUNCTOR>(this, &ChangeSettingCall<CHANGE_DAY>));
    AddCommand("backlight_night_change", std::make_unique<INT_CALL_FUNCTOR>(this, &ChangeSettingCall<CHANGE_NIGHT>));
    AddCommand("backlight_current_change", std::make_unique<INT_CALL_FUNCTOR>(this, &ChangeSettingCall<CHANGE_CURRENT>));
    AddCommand("backlight_update_slow_api", std::make_unique<VOID_CALL>(this, &POWER_MANAGER::UpdateSlowApi));
    Publish("backlight_supported", &backlightSupported_);
    AddCommand("shutdown", std::make_unique<VOID_CALL>(this, &POWER_MANAGER::ShutdownCommand));
    Publish("shutdown_timer", &shutdownTimer_);
    Publish("shutdown_in_progress", &shutdownInProgress_);
    AddCommand("set_shutdown_timer", std::make_unique<INT_CALL_FUNCTOR>(this, &SetShutdownTimerCall));
    AddCommand("cancel_shutdown", std::make_unique<VOID_CALL>(this, &POWER_MANAGER::CancelShutdown));
    AddCommand("test_battery", std::make_unique<VOID_CALL>(this, &POWER_MANAGER::TestBattery));
    Publish("current_backlight", &currentBacklight_);
    Publish("current_setting", &currentSetting_);
    AddCommand("reset_backlight", std::make_unique<VOID_CALL>(this, &POWER_MANAGER::ResetBacklight));
    Publish("current_ambient_front", &currentAmbientFront_);
    Publish("current_ambient_back", &currentAmbientBack_);
}

void POWER_MANAGER::CreateSettings() {
    static const char* const KEYS[SETTING_COUNT] = {"backlight_day",     "backlight_night",
                                                    "backlight_day_battery", "backlight_night_battery",
                                                    "backlight_custom",  "backlight_tunnel",
                                                    "backlight_tunnel_night"};
    // The order matters, as a later setting takes its default from an earlier one that already
    // exists. If the configuration gives no defaults and backlight_night is 60, the night battery
    // and tunnel settings get 60 as their default too.
    for (int32_t i = 0; i < SETTING_COUNT; ++i) {
        int32_t fallback = 100;
        switch (i) {
            case DAY_BATTERY: fallback = settings_[DAY]->Get(); break;
            case NIGHT_BATTERY: fallback = settings_[NIGHT]->Get(); break;
            case TUNNEL: fallback = settings_[NIGHT]->Get(); break;
            case TUNNEL_NIGHT: fallback = settings_[TUNNEL]->Get(); break;
            default: break;
        }
        const int32_t defaultValue = i == CUSTOM ? settings_[DAY]->Get()
                                                 : GetConfigInt(SECTION, (std::string(KEYS[i]) + "_default").c_str(),
                                                                fallback);
        settings_[i].reset(new CONFIG_INT_MODEL());
        settings_[i]->Init(SECTION, KEYS[i], defaultValue);
        Hook(settings_[i].get(), &OnModelChanged<&POWER_MANAGER::OnSettingChanged>, this);
    }
}

void POWER_MANAGER::ConnectListeners() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    CALLBACK_HOLDER holder;
    APPLICATION_LOST_FOCUS_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnLostFocusEvent),
                                          &connections_, 100);
    APPLICATION_FOCUSED_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnFocusEvent),
                                       &connections_, 100);
    APPLICATION_CLOSE::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnCloseEvent), &connections_, 100);
    EXT_BACKLIGHT_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnExtBacklight), &connections_,
                                 100);
    EXT_BACKLIGHT_DAY_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnExtBacklightDay),
                                     &connections_, 100);
    EXT_BACKLIGHT_NIGHT_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnExtBacklightNight),
                                       &connections_, 100);
    TOUCH_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnTouch), &connections_, 100);
    // Without notifications StartTimers polls with batteryTimer_ instead, so one of the two
    // sources feeds RefreshBattery.
    if (usePowerNotifications_) {
        POWER_INFO_CHANGE_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnPowerInfoChange),
                                         &connections_, 200);
        POWER_STATUS_CHANGE_EVENT::Connect(server, &holder, NewCallback(this, &POWER_MANAGER::OnPowerStatusChange),
                                           &connections_, 100);
    }
}

void POWER_MANAGER::StartTimers() {
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    if (main == nullptr) return;
    timerThread_ = main;
    if (!usePowerNotifications_) {
        TIMER_SPEC spec{BATTERY_PERIOD_MS, TIMER_FLAGS, nullptr};
        batteryTimer_ = main->AddTimer(NewCallback(this, &POWER_MANAGER::OnBatteryTimer), &spec, 0, nullptr);
    }
    TIMER_SPEC spec{TICK_PERIOD_MS, TIMER_FLAGS, nullptr};
    tickTimer_ = main->AddTimer(NewCallback(this, &POWER_MANAGER::OnTickTimer), &spec, 0, nullptr);
}

// ---- battery ----

void POWER_MANAGER::RefreshBattery(bool apply) {
    BATTERY_INFO info{};
    // A missing battery service or a failed reading leaves the models at their last values.
    if (!battery_ || !battery_->GetStatus(&info)) return;
    const bool oldAc = onAcLine_.Get();
    const int32_t oldReal = realBatteryPercent_.Get();
    batteryPercent_.Set(info.percentage);
    realBatteryPercent_.Set(info.realPercentage);
    // The cast turns -1 into a huge number, so one comparison rejects both negative values and
    // those above 100.
    const bool valid = static_cast<uint32_t>(info.realPercentage) <= 100;
    batteryPercent_.SetValid(valid);
    realBatteryPercent_.SetValid(valid);
    onBattery_.Set(info.percentage != -1);
    isCharging_.Set(info.charging != 0);
    const bool newAc = treatChargingAsAc_ ? !onBattery_.Get() : info.onAcLine != 0;
    // Called before onAcLine_ changes; the old and the new power source are passed in so that the
    // switch can be seen.
    HandleBatteryWarnings(oldReal, info.realPercentage, oldAc, newAc);
    const bool reapply = autoBacklight_.Get() && updateBacklightOnAcChange_ && apply;
    if (newAc && !onAcLine_.Get()) {
        if (autoBacklight_.Get()) {
            const int32_t setting = currentSetting_.Get();
            // The battery variants stand two places after their mains counterparts, so day battery
            // minus 2 is day. Custom and tunnel settings have no such pair and stay.
            if (setting == DAY_BATTERY || setting == NIGHT_BATTERY) currentSetting_.Set(setting - 2);
            if (reapply) ApplyBacklight(true, FADE_DEFAULT);
        }
        // Set before OnAcConnected, which calls RefreshBattery again: the inner call then sees no
        // change of power source. With the old value it would enter this branch anew and recurse.
        onAcLine_.Set(true);
        OnAcConnected();
    } else if (!newAc && onAcLine_.Get()) {
        if (autoBacklight_.Get()) {
            const int32_t setting = currentSetting_.Get();
            if (setting == DAY || setting == NIGHT) currentSetting_.Set(setting + 2);
            if (reapply) ApplyBacklight(true, FADE_DEFAULT);
        }
        onAcLine_.Set(false);
    }
    if (boostEnabled_) UpdateBoost(info.onAcLine != 0, info.realPercentage);
    int32_t phase;
    if (onAcLine_.Get()) {
        phase = phases_[101];
    } else {
        // An unknown level of -1 uses entry 0; the clamp keeps the index off entry 101, which
        // belongs to mains power.
        phase = phases_[info.realPercentage < 0 ? 0 : (info.realPercentage > 100 ? 100 : info.realPercentage)];
    }
    batteryPhase_.Set(phase);
}

// Raises power and level warnings from the change since the last reading. batteryStatus_ and
// warningLevel_ remember which warning is in force, so that a limit is not reported again at every
// reading and is left only after the level has risen past it by more than the hysteresis.
// currentLevel serves the log alone; comparisons use lastLevel_.
void POWER_MANAGER::HandleBatteryWarnings(int32_t currentLevel, int32_t newLevel, bool currentAc, bool newAc) {
    LOG(power, 3, "HandleBatteryWarnings CurrentLevel %i, NewLevel %i, CurrentAC %i, newAC %i", currentLevel,
        newLevel, static_cast<int>(currentAc), static_cast<int>(newAc));
    bool toBattery = false;
    const bool skipAfterResume = skipDcEventAfterResume_ && resumed_;
    if (currentAc != newAc || skipAfterResume) {
        if (!newAc) {
            toBattery = true;
            if (!skipAfterResume) {
                if (acDisconnectDelay_ == 0) {
                    Fire<POWER_ON_BATTERY_EVENT>();
                } else if (batteryEventDeadline_ == 0) {
                    // The event waits for OnPowerTimer, 3000 ms by default, so a brief loss of
                    // mains power goes unreported.
                    batteryEventDeadline_ = Now() + static_cast<uint64_t>(acDisconnectDelay_);
                }
            }
        } else if (acDisconnectDelay_ != 0 && batteryEventDeadline_ != 0) {
            // Mains power came back before the delayed battery event went out. Listeners have not
            // heard of the loss, so the pair cancels out and no mains event follows.
            batteryEventDeadline_ = 0;
        } else {
            Fire<POWER_ON_AC_EVENT>();
        }
        resumed_ = false;
    }
    // A switch to battery passes even at an equal level, because the limits are then judged
    // afresh.
    if (!toBattery && newLevel == lastLevel_) return;
    const int32_t previousLevel = lastLevel_;
    lastLevel_ = newLevel;

    int32_t status = batteryStatus_.Get();
    if (status == STATUS_LOW || status == STATUS_CRITICAL) {
        if (toBattery) {
            batteryStatus_.Set(STATUS_NORMAL);
            warningLevel_ = -1;
        } else {
            const int32_t hyst = status == STATUS_LOW ? lowHyst_ : criticalHyst_;
            // With limits 20 and 15, a warning at 15 and a hysteresis of 2, level 18 moves the
            // warning up to 20 and level 23 then ends it. From critical 10, level 13 finds no
            // higher critical limit and steps to low at 15.
            if (newLevel > warningLevel_ + hyst) {
                const BATTERY_LIMITS& limits = status == STATUS_LOW ? lowLimits_ : criticalLimits_;
                const int32_t next = FindLimit(limits, warningLevel_ + 1);
                const int32_t low = status == STATUS_CRITICAL ? FindLimit(lowLimits_, largestCritical_ + 1) : -1;
                if (next != -1) {
                    warningLevel_ = next;
                } else if (low != -1) {
                    batteryStatus_.Set(STATUS_LOW);
                    warningLevel_ = low;
                } else {
                    batteryStatus_.Set(STATUS_NORMAL);
                    warningLevel_ = -1;
                    Fire<BATTERY_NORMAL_EVENT>();
                }
            }
        }
    }
    // Full ends below 98 with the default hysteresis of 2, so a small drop from 100 does not
    // repeat BATTERY_FULL_EVENT when the level comes back.
    if (batteryStatus_.Get() == STATUS_FULL && newLevel < warningLevel_ - fullHyst_) {
        batteryStatus_.Set(STATUS_NORMAL);
        warningLevel_ = -1;
    }
    if (newLevel == 100 && batteryStatus_.Get() != STATUS_FULL) {
        Fire<BATTERY_FULL_EVENT>();
        batteryStatus_.Set(STATUS_FULL);
        warningLevel_ = 100;
    }
    // A level that rises under a standing warning stops here; a fall, a switch to battery or a
    // normal status goes on to the limits.
    if (!(newLevel < previousLevel || toBattery || batteryStatus_.Get() == STATUS_NORMAL)) return;
    // The deadline test keeps a running countdown from being restarted. After a cancel the
    // deadline is 0 again, so the next lower level starts a new countdown.
    if (shutdownAt_ != -1 && newLevel <= shutdownAt_ && !newAc && shutdownDeadline_ == 0) {
        Fire<SHUTDOWN_BY_CRITICAL_BATTERY_EVENT>();
        SetShutdownTimer(shutdownDelay_);
    }
    if (newLevel <= largestCritical_) {
        const int32_t critical = FindLimit(criticalLimits_, newLevel);
        // Warns when a lower limit is reached: after a warning at 10, level 9 finds 10 again and
        // stays quiet, while level 5 finds 5 and warns. This holds on mains power too, whereas the
        // low warning below needs battery power.
        if (critical != -1 && (warningLevel_ == -1 || critical < warningLevel_)) {
            warningLevel_ = critical;
            batteryStatus_.Set(STATUS_CRITICAL);
            Fire<BATTERY_CRITICAL_EVENT>();
            return;
        }
    }
    if (newLevel <= largestLow_) {
        const int32_t low = FindLimit(lowLimits_, newLevel);
        if (low != -1 && (warningLevel_ == -1 || low < warningLevel_) && !newAc) {
            warningLevel_ = low;
            batteryStatus_.Set(STATUS_LOW);
            Fire<BATTERY_LOW_EVENT>();
        }
    }
}

// Makes the next reading count as new by forgetting the last level and warning, so that events due
// at the present level fire again.
void POWER_MANAGER::TestBattery() {
    lastLevel_ = -1;
    warningLevel_ = -1;
    batteryStatus_.Set(STATUS_NORMAL);
    RefreshBattery(true);
}

// ---- shutdown ----

void POWER_MANAGER::ClearShutdown() {
    shutdownDeadline_ = 0;
    // Zeroing the countdown as well stops a shutdown that OnPowerTimer has already scheduled for
    // its next tick.
    shutdownCountdown_ = 0;
    shutdownInProgress_.Set(false);
    shutdownTimer_.Set(-1);
}

void POWER_MANAGER::SetShutdownTimer(int32_t seconds) {
    // A negative value means "no countdown": it must never shut down.
    if (seconds < 0) {
        ClearShutdown();
        return;
    }
    shutdownDeadline_ = Now() + uint64_t(seconds) * 1000;
    shutdownInProgress_.Set(true);
    shutdownTimer_.Set(static_cast<int32_t>((int64_t(seconds) * 1000 + 999) / 1000));
}

void POWER_MANAGER::CancelShutdown() { ClearShutdown(); }

void POWER_MANAGER::ShutdownCommand() { Shutdown(!usePoweroffOnShutdown_); }

// Tells listeners first, then asks a provider, and turns to the power driver only if there is no
// provider or it answers false. Clearing the countdown at the start keeps a pending one from
// shutting down a second time.
void POWER_MANAGER::Shutdown(bool suspend) {
    LOG(power, 3, "POWER_MANAGER::Shutdown called....");
    ClearShutdown();
    SERVICE_REF<IPOWERMGMT_PROVIDER> provider;
    provider.Acquire();
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        const uint8_t payload = suspend ? 1 : 0;
        POWER_BEFORE_SUSPEND_EVENT::Fire(POWER_BEFORE_SUSPEND_EVENT::GetSignal(server), &payload);
    }
    if (provider && provider->Shutdown(suspend)) {
        LOG(power, 3, "POWER_MANAGER::Shutdown called by external IPOWERMGMT_PROVIDER");
    } else {
        LOG(power, 3, "POWER_MANAGER::Shutdown called by external IPOWER_DRIVER");
        if (powerDriver_) powerDriver_->RequestPowerState(suspend ? POWER_STATE_SUSPEND : POWER_STATE_OFF);
    }
}

void POWER_MANAGER::OnAcConnected() {
    // Mains power ends a countdown, also one started by the set_shutdown_timer command.
    ClearShutdown();
    RefreshBattery(true);
    if (updateBacklightOnAcChange_) OnUserActivity();
}

void POWER_MANAGER::OnSystemSuspend(uint32_t first, uint32_t second) {
    if (powerDriver_) powerDriver_->PassRequest(first, second);
}

void POWER_MANAGER::OnSystemResume(uint32_t first, uint32_t second) {
    // Makes the next reading on battery judge its limits afresh without announcing
    // POWER_ON_BATTERY_EVENT.
    if (skipDcEventAfterResume_) resumed_ = true;
    if (powerDriver_) powerDriver_->PassPowerEvent(first, second);
    if (backlight_) backlight_->SetSensor(backlightSensor_.Get() ? 1 : 0);
    ApplyBacklight(true, FADE_DEFAULT);
    Fire<POWER_RESUME_EVENT>();
}

// ---- the tick ----

void POWER_MANAGER::OnPowerTimer(uint64_t now) {
    // The clocks are start times or deadlines in milliseconds, and 0 means not running. In state 0
    // the driver's own timeout is enabled again on each tick; in state 1 the display is dimmed
    // from here.
    const int32_t state = powermgmState_.Get();
    if (state == 0) {
        EnableDriverTimeout(true);
    } else if (state == 1 && dimStart_ != 0) {
        if (onAcLine_.Get()) {
            dimStart_ = 0;
            EnableDriverTimeout(true);
        } else if (now - dimStart_ > uint64_t(uint32_t(backlightTimeout_.Get())) * 1000) {
            // Zeroed so that dimming happens once; OnUserActivity starts the clock again.
            dimStart_ = 0;
            EnableDriverTimeout(false);
            if (backlight_) backlight_->SetDim(true);
        }
    }
    if (powerOffStart_ != 0 && now - powerOffStart_ > uint64_t(uint32_t(powerOffTimeout_.Get())) * 1000) {
        powerOffStart_ = 0;
        if (backlight_) backlight_->PowerOff(static_cast<uint32_t>(now), uint32_t(powerOffTimeout_.Get()) * 1000);
    }
    if (shutdownDeadline_ != 0) {
        // The shutdown comes one tick after the deadline. This tick sets the countdown to 1 and
        // the block below raises it to 2; the next tick finds 2 and calls Shutdown. In between the
        // models show no countdown, yet CancelShutdown still works.
        if (now >= shutdownDeadline_) {
            shutdownDeadline_ = 0;
            shutdownInProgress_.Set(false);
            shutdownTimer_.Set(-1);
            shutdownCountdown_ = 1;
        } else {
            shutdownInProgress_.Set(true);
            // Rounded up: 2500 ms left show as 3 seconds, and the last millisecond still shows 1.
            shutdownTimer_.Set(static_cast<int32_t>((shutdownDeadline_ - now + 999) / 1000));
        }
    }
    if (shutdownCountdown_ >= 2) {
        shutdownCountdown_ = 0;
        Shutdown(!usePoweroffOnShutdown_);
    } else if (shutdownCountdown_ == 1) {
        shutdownCountdown_ = 2;
    }
    // A battery that reports charging holds the event back until it stops charging or mains power
    // cancels it.
    if (batteryEventDeadline_ != 0 && !isCharging_.Get() && now >= batteryEventDeadline_) {
        batteryEventDeadline_ = 0;
        Fire<POWER_ON_BATTERY_EVENT>();
    }
}

void POWER_MANAGER::OnBatteryTimer(const TIMER_PAYLOAD*) { RefreshBattery(true); }

void POWER_MANAGER::OnTickTimer(const TIMER_PAYLOAD*) { OnPowerTimer(Now()); }

void POWER_MANAGER::OnPowerInfoChange(const POWER_INFO_CHANGE_PAYLOAD*) { RefreshBattery(true); }

void POWER_MANAGER::OnPowerStatusChange(const EMPTY_EVENT_PAYLOAD*) { RefreshBattery(true); }

// ---- backlight ----

int32_t POWER_MANAGER::ComputeCurrentSetting() {
    // Custom wins when the automatic choice is off, then tunnel if enabled, then day or night by
    // power source. Status 3 gives the tunnel night setting, or a plain night one if tunnels are
    // skipped at night.
    const int32_t status = backlightStatus_.Get();
    const bool night = (status & NIGHT_BIT) != 0;
    if (!autoBacklight_.Get()) return CUSTOM;
    if (tunnelBacklightEnabled_.Get() && (status & TUNNEL_BIT) != 0 && !(skipTunnelAtNight_ && night)) {
        return night ? TUNNEL_NIGHT : TUNNEL;
    }
    if (IsOnBattery()) return night ? NIGHT_BATTERY : DAY_BATTERY;
    return night ? NIGHT : DAY;
}

int32_t POWER_MANAGER::ChangeBacklightStatus(int32_t setBits, int32_t clearBits) {
    // Clearing comes first, so a bit given in both arguments ends up set. From status 1, setting 2
    // gives 3, and clearing 1 then gives 2.
    const int32_t status = (backlightStatus_.Get() & ~clearBits) | setBits;
    if (status != backlightStatus_.Get()) backlightStatus_.Set(status);
    const int32_t setting = ComputeCurrentSetting();
    // A status change that selects the same setting, such as entering a tunnel with tunnel
    // brightness disabled, does not touch the display.
    if (firstApply_ || setting != currentSetting_.Get()) {
        firstApply_ = false;
        currentSetting_.Set(setting);
        if (powermgmState_.Get() != OS_BACKLIGHT_SETTINGS) {
            int32_t fade = FADE_DEFAULT;
            if (fadingEnabled_) {
                if ((setBits & TUNNEL_BIT) && !(clearBits & TUNNEL_BIT)) fade = FADE_TUNNEL_IN;
                if ((clearBits & TUNNEL_BIT) && !(setBits & TUNNEL_BIT)) fade = FADE_TUNNEL_OUT;
            }
            ApplyBacklight(true, fade);
        }
    }
    return backlightStatus_.Get();
}

int32_t POWER_MANAGER::ActiveSettingValue() {
    const int32_t index = currentSetting_.Get();
    if (index < 0 || index >= SETTING_COUNT || !settings_[index]) return 0;
    return settings_[index]->Get();
}

void POWER_MANAGER::ApplyBacklight(bool forced, int32_t fade) {
    const int32_t value = ActiveSettingValue();
    if (!forced && currentBacklight_.Get() == value) return;
    // This runs OnCurrentBacklightChanged, which returns at once because the value equals the
    // active setting. currentSetting_ must therefore be updated before ApplyBacklight is called.
    currentBacklight_.Set(value);
    SetDisplayBacklight(value, fade, false);
}

void POWER_MANAGER::SetDisplayBacklight(int32_t value, int32_t fade, bool boost) {
    backlightValue_ = value;
    const int32_t fadeMs = fadingEnabled_ && fade >= 0 && fade < FADE_COUNT ? fadeMs_[fade] : 0;
    // Callers outside the boost pass false, which ends a running boost.
    boostActive_ = boost;
    LOG(power, 3, "Display backlight is set to value(%d) with this fading interval:(%d) msec", value, fadeMs);
    if (backlight_) backlight_->SetBacklight(value, static_cast<uint32_t>(fadeMs));
}

void POWER_MANAGER::SetIfDifferent(int32_t index, int32_t value) {
    if (settings_[index] && settings_[index]->Get() != value) settings_[index]->Set(value);
}

void POWER_MANAGER::ResetBacklight() {
    const int32_t day = GetConfigInt(SECTION, "backlight_day_default", 100);
    // Day and night go first because the defaults of the rest are read from them.
    SetIfDifferent(DAY, day);
    const int32_t night = GetConfigInt(SECTION, "backlight_night_default", 100);
    SetIfDifferent(NIGHT, night);
    SetIfDifferent(DAY_BATTERY, GetConfigInt(SECTION, "backlight_day_battery_default", settings_[DAY]->Get()));
    SetIfDifferent(NIGHT_BATTERY, GetConfigInt(SECTION, "backlight_night_battery_default", settings_[NIGHT]->Get()));
    SetIfDifferent(CUSTOM, GetConfigInt(SECTION, "backlight_custom_default", settings_[DAY]->Get()));
    SetIfDifferent(TUNNEL, GetConfigInt(SECTION, "backlight_tunnel_default", settings_[NIGHT]->Get()));
    SetIfDifferent(TUNNEL_NIGHT, GetConfigInt(SECTION, "backlight_tunnel_night_default", settings_[NIGHT]->Get()));
    // Chooses the setting again, needed when the automatic choice was just switched on and
    // currentSetting_ is still custom.
    ChangeBacklightStatus(0, 0);
}

void POWER_MANAGER::ChangeSetting(int32_t which, int32_t delta) {
    int32_t index;
    if (which == CHANGE_DAY) {
        index = IsOnBattery() ? DAY_BATTERY : DAY;
    } else if (which == CHANGE_NIGHT) {
        index = IsOnBattery() ? NIGHT_BATTERY : NIGHT;
    } else {
        index = currentSetting_.Get();
        if (index < 0 || index >= SETTING_COUNT) return;
    }
    // A step of 10 from 95 ends at 100. The display follows through the setting's hook,
    // OnSettingChanged, and only if this setting is the active one.
    SetIfDifferent(index, Clamp(settings_[index]->Get() + delta));
}

void POWER_MANAGER::UpdateSlowApi() {
    // With a slow driver OnSettingChanged leaves the display alone, so changes gather in the
    // settings until this command sends the result.
    if (backlightSlowApi_.Get() && powermgmState_.Get() != OS_BACKLIGHT_SETTINGS) ApplyBacklight(true, FADE_DEFAULT);
}

void POWER_MANAGER::UpdateBoost(bool onAc, int32_t level) {
    const uint64_t now = Now();
    // boostPending_ is true while level, mains power and brightness meet the conditions, and
    // boostStart_ is when that last changed. The first matching reading only starts the clock; a
    // later one, past the enable timeout, turns the boost on.
    if (level == 100 && onAc && backlightValue_ >= boostEnableLevel_) {
        if (!boostPending_) {
            boostPending_ = true;
            boostStart_ = now;
            return;
        }
        if (now - boostStart_ > uint64_t(uint32_t(boostEnableTimeoutMs_)) && !boostActive_ &&
            currentSetting_.Get() == DAY && backlight_ && backlight_->GetBacklightPercent() >= boostEnableLevel_) {
            // Goes round currentBacklight_, so the model and the stored setting keep the chosen
            // value while the display shows the boost.
            SetDisplayBacklight(boostBrightness_, FADE_BOOST_ON, true);
        }
    } else if (!boostPending_) {
        // On mains power the boost outlives its conditions by 60000 ms with the default timeout,
        // or until the level is below 95.
        if (currentSetting_.Get() == DAY && boostActive_ &&
            (now - boostStart_ > uint64_t(uint32_t(boostDisableTimeoutMs_)) || level < boostDisableLevel_)) {
            currentBacklight_.Set(ActiveSettingValue());
            SetDisplayBacklight(ActiveSettingValue(), FADE_BOOST_OFF, false);
        }
    } else {
        boostPending_ = false;
        boostStart_ = now;
        if (!onAc) boostActive_ = false;
    }
}

// Also hooked to tunnelBacklightEnabled_. With the automatic choice on, a change of either model
// puts the settings back to their defaults.
void POWER_MANAGER::OnAutoBacklightChanged() {
    if (autoBacklight_.Get()) {
        ResetBacklight();
    } else {
        currentSetting_.Set(CUSTOM);
        ApplyBacklight(true, FADE_DEFAULT);
    }
}

void POWER_MANAGER::OnSettingChanged() {
    if (backlightSlowApi_.Get() || powermgmState_.Get() == OS_BACKLIGHT_SETTINGS) return;
    // Unforced: a change to a setting that is not active leaves the active value equal and sends
    // nothing.
    ApplyBacklight(false, FADE_DEFAULT);
}

void POWER_MANAGER::OnCurrentBacklightChanged() {
    const int32_t value = currentBacklight_.Get();
    // Tells an outside write to current_backlight from one made by ApplyBacklight. The outside
    // value is stored in the active setting; the nested OnSettingChanged then finds model and
    // setting equal, and the single send happens below.
    if (value == ActiveSettingValue()) return;
    const int32_t index = currentSetting_.Get();
    if (index >= 0 && index < SETTING_COUNT && settings_[index]) settings_[index]->Set(value);
    SetDisplayBacklight(value, FADE_DEFAULT, false);
}

void POWER_MANAGER::OnSensorChanged() {
    const bool on = backlightSensor_.Get();
    if (backlight_) backlight_->SetSensor(on ? 1 : 0);
    if (!on) ApplyBacklight(true, FADE_DEFAULT);
}

void POWER_MANAGER::OnExtBacklight(const int32_t* value) {
    // Goes through the settings rather than the display, so the value shows only while the day or
    // night setting is active.
    SetIfDifferent(DAY, *value);
    SetIfDifferent(NIGHT, *value);
}

void POWER_MANAGER::OnExtBacklightDay(const int32_t* value) { SetIfDifferent(DAY, *value); }

void POWER_MANAGER::OnExtBacklightNight(const int32_t* value) { SetIfDifferent(NIGHT, *value); }

// ---- power-save ----

void POWER_MANAGER::EnableDriverTimeout(bool enable) {
    if (backlight_) backlight_->OnActivity(enable ? 1 : 0, uint32_t(backlightTimeout_.Get()) * 1000);
}

void POWER_MANAGER::CopyDriverBrightness(int32_t first, int32_t second) {
    if (!backlight_) return;
    const int32_t value = backlight_->GetBacklightPercent();
    SetIfDifferent(first, value);
    if (second >= 0) SetIfDifferent(second, value);
}

void POWER_MANAGER::OnPowermgmStateChanged() {
    // savedPowermgmState_ still holds the former state here; it must be read before the next line
    // overwrites it.
    const int32_t previous = savedPowermgmState_.Get();
    savedPowermgmState_.Set(powermgmState_.Get());
    UpdatePowersaveMode(previous);
}

void POWER_MANAGER::UpdatePowersaveMode(int32_t previous) {
    const int32_t state = powermgmState_.Get();
    LOG(power, 3, "POWER_MANAGER::UpdatePowersaveMode prev %i to %i", previous, state);
    const bool sync = syncWithOs_.Get() != 0;
    // Brightness returns from the operating system. With syncing on, the driver's present
    // brightness is copied into the matching settings for both power sources, so that it is not
    // lost when the active setting is applied below.
    if (previous == OS_BACKLIGHT_SETTINGS && state != OS_BACKLIGHT_SETTINGS) {
        if (backlight_) backlight_->StartSession(backlightValue_);
        if (sync) {
            switch (currentSetting_.Get()) {
                case DAY:
                case DAY_BATTERY: CopyDriverBrightness(DAY, DAY_BATTERY); break;
                case NIGHT:
                case NIGHT_BATTERY: CopyDriverBrightness(NIGHT, NIGHT_BATTERY); break;
                case CUSTOM: CopyDriverBrightness(CUSTOM, -1); break;
                default: CopyDriverBrightness(TUNNEL, TUNNEL_NIGHT); break;
            }
        }
    }
    if (state == OS_BACKLIGHT_SETTINGS) {
        if (previous == OS_BACKLIGHT_SETTINGS) {
            LOG(power, 3, "POWER_MANAGER::UpdatePowersaveMode: OS_BACKLIGHT_SETTINGS ... no actions");
        } else {
            EnableDriverTimeout(false);
            if (backlight_) backlight_->HandBack(!sync);
        }
    } else if (state == 1) {
        EnableDriverTimeout(false);
        if (sync) {
            if (syncWithOsDay_.Get() != 0 || currentSetting_.Get() == DAY) CopyDriverBrightness(DAY, -1);
            if (syncWithOsNight_.Get() != 0 || currentSetting_.Get() == NIGHT) CopyDriverBrightness(NIGHT, -1);
        }
    } else if (state == 0) {
        dimStart_ = 0;
        EnableDriverTimeout(true);
        if (backlight_) {
            backlight_->SetDim(false);
            if (driverHasIdleTimer_) backlight_->RefreshPowerSave();
        }
        if (sync) {
            CopyDriverBrightness(DAY, -1);
            CopyDriverBrightness(NIGHT, -1);
        }
    }
    // May run OnSensorChanged through the hook, as the driver's state replaces the model's.
    if (backlight_) backlightSensor_.Set(backlight_->GetSensorState() != 0);
    if (sync) ApplyBacklight(true, FADE_DEFAULT);
    // Restarts the clocks for the new state; in state 1 this is what starts the dim clock.
    OnUserActivity();
}

void POWER_MANAGER::OnUserActivity() {
    if (powermgmState_.Get() == 1) {
        if (backlight_) backlight_->SetDim(false);
        dimStart_ = Now();
        if (backlight_) backlight_->RefreshPowerSave();
        if (updateBacklightOnAcChange_) ApplyBacklight(true, FADE_DEFAULT);
    }
    // Restarts a running power-off clock too, whereas UpdatePowerOffClock starts it only when it
    // stands still.
    if (powerOffMode_.Get() != 0 && powerOffTimeout_.Get() != 0) powerOffStart_ = Now();
}

void POWER_MANAGER::OnTouch(const TOUCH_INPUT* touch) {
    if (!ignoreMouseMoveRead_) {
        ignoreMouseMove_ = GetConfigBool(SECTION, "ignore_power_event_on_mousemove", true);
        ignoreMouseMoveRead_ = true;
    }
    if (ignoreMouseMove_ && touch->kind == TOUCH_KIND_MOVE) return;
    OnUserActivity();
}

bool POWER_MANAGER::IsBacklightDimmed(bool askDriver) {
    if (!backlight_) return false;
    if (askDriver) return backlight_->IsDimmed();
    const int32_t state = powermgmState_.Get();
    if (state != 1 && state != OS_BACKLIGHT_SETTINGS) return false;
    if (driverHasIdleTimer_) return false;
    return dimStart_ == 0;
}

void POWER_MANAGER::UpdatePowerOffClock() {
    if (powerOffMode_.Get() != 0 && powerOffTimeout_.Get() != 0) {
        // A running clock is kept, so regaining focus does not put off the power-off.
        if (powerOffStart_ == 0) powerOffStart_ = Now();
    } else {
        powerOffStart_ = 0;
    }
}

void POWER_MANAGER::OnApplicationFocused() {
    // One session per period of focus: the flag pairs a StartSession here with one HandBack in
    // OnApplicationLostFocus, however often focus events repeat.
    if (!tookOverOs_) {
        tookOverOs_ = true;
        if (backlight_) {
            backlight_->StartSession(backlightValue_);
            driverHasIdleTimer_ = backlight_->HasPowerSave();
        }
    }
    UpdatePowerOffClock();
}

void POWER_MANAGER::OnApplicationLostFocus() {
    if (!tookOverOs_) return;
    if (backlight_) backlight_->HandBack(syncWithOs_.Get() == 0);
    tookOverOs_ = false;
}

void POWER_MANAGER::OnApplicationClose() {
    SetPowerMgmState(0);
    // The destructor calls Stop again, so the driver has to accept a second call.
    if (powerDriver_) powerDriver_->Stop();
}

void POWER_MANAGER::OnFocusEvent(const APPLICATION_WINDOW_EVENT*) { OnApplicationFocused(); }

void POWER_MANAGER::OnLostFocusEvent(const APPLICATION_WINDOW_EVENT*) { OnApplicationLostFocus(); }

void POWER_MANAGER::OnCloseEvent(const int32_t*) { OnApplicationClose(); }
