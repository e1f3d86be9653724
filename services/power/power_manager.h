// POWER_MANAGER: the implementation "POWER_MANAGER" of IPOWER_MANAGER, made
// by a start-up hook and kept to shut-down.
//
// Battery: read every 1000 ms ("battery"."use_power_notifications" off) or
// on POWER_INFO_CHANGE_EVENT / POWER_STATUS_CHANGE_EVENT; turned into the
// models of "power", the battery phase, AC events (a loss reported after
// "ac_disconnect_delay" ms) and low, critical and full warnings with
// hysteresis. A critical battery ("battery_shutdown_at") starts a shutdown
// countdown that ends in suspend or power-off.
//
// Backlight: seven settings (day, night, day and night on battery, custom,
// tunnel, tunnel at night) chosen by the status bits (0 night, 1 tunnel),
// the supply and "auto_backlight"; sent with fades and a boost at a full
// battery on AC.
//
// Power-save: state 0 leaves dimming to the driver, 1 dims after
// "backlight_timeout" idle seconds on battery, 2 leaves the backlight to
// the operating system; "power_off_mode" powers it off after
// "power_off_timeout" idle seconds; losing the focus hands it back.
//
// Deadlines and idle clocks are kernel ticks (64-bit ms), 0 when not
// running. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "config/config_models.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ibacklight_driver.h"
#include "kvcore/interface/ibattery.h"
#include "kvcore/interface/ipower_driver.h"
#include "kvcore/interface/ipower_manager.h"
#include "kvcore/interface/service_ref.h"
#include "services/power/battery_tables.h"
#include "services/shared/saved_setting.h"

struct APPLICATION_WINDOW_EVENT;
struct EMPTY_EVENT_PAYLOAD;
struct POWER_INFO_CHANGE_PAYLOAD;
struct TOUCH_INPUT;
class WORKER_THREAD;

class POWER_MANAGER : public IPOWER_MANAGER {
public:
    enum SETTING : int32_t { DAY, NIGHT, DAY_BATTERY, NIGHT_BATTERY, CUSTOM, TUNNEL, TUNNEL_NIGHT, SETTING_COUNT };
    enum FADE : int32_t { FADE_DEFAULT, FADE_TUNNEL_IN, FADE_TUNNEL_OUT, FADE_BOOST_ON, FADE_BOOST_OFF, FADE_COUNT };
    enum STATUS : int32_t { STATUS_NORMAL = -1, STATUS_CRITICAL = 0, STATUS_LOW = 1, STATUS_FULL = 2 };
    static constexpr uint32_t BATTERY_PERIOD_MS = 1000;
    static constexpr uint32_t TICK_PERIOD_MS = 900;

    POWER_MANAGER();
    ~POWER_MANAGER() override;

    void SetPowerMgmState(int32_t state) override { powermgmState_.Set(state); }
    int32_t GetCurrentSetting() override { return currentSetting_.Get(); }
    bool IsNightMode() override { return (backlightStatus_.Get() & 1) != 0; }
    bool IsOnBattery() override { return onBattery_.Get(); }
    int32_t GetBatteryPercent() override { return batteryPercent_.Get(); }
    void OnUserActivity() override;
    void OnAcConnected() override;
    IPOWER_MANAGER* GetSelf() override { return this; }
    void OnSystemSuspend(uint32_t first, uint32_t second) override;
    void OnSystemResume(uint32_t first, uint32_t second) override;
    void Shutdown(bool suspend) override;
    bool IsBacklightDimmed(bool askDriver) override;
    int32_t GetBacklightStatus() override { return backlightStatus_.Get(); }
    int32_t ChangeBacklightStatus(int32_t setBits, int32_t clearBits) override;

    // Reads the battery into the models; `apply` lets AC changes re-apply
    // the backlight.
    void RefreshBattery(bool apply);
    void HandleBatteryWarnings(int32_t currentLevel, int32_t newLevel, bool currentAc, bool newAc);
    // The 900 ms tick: the idle steps, the shutdown countdown and the
    // delayed battery event.
    void OnPowerTimer(uint64_t now);
    int32_t ComputeCurrentSetting();
    void ApplyBacklight(bool forced, int32_t fade);
    void SetDisplayBacklight(int32_t value, int32_t fade, bool boost);
    void ResetBacklight();
    void UpdateBoost(bool onAc, int32_t level);
    void UpdatePowersaveMode(int32_t previous);
    void OnApplicationFocused();
    void OnApplicationLostFocus();
    void OnApplicationClose();

    // The commands of "power".
    void SetShutdownTimer(int32_t seconds);
    void CancelShutdown();
    void TestBattery();
    // "shutdown": suspends unless "use_poweroff_on_shutdown".
    void ShutdownCommand();
    // "backlight_update_slow_api": applies a change a slow driver waits for.
    void UpdateSlowApi();
    void ChangeSetting(int32_t index, int32_t delta);

    CONFIG_INT_MODEL* Setting(int32_t index) { return settings_[index].get(); }
    int32_t GetBatteryStatus() { return batteryStatus_.Get(); }
    int32_t GetWarningLevel() const { return warningLevel_; }
    const BATTERY_PHASE_TABLE& GetPhaseTable() const { return phases_; }
    int32_t GetBacklightValue() const { return backlightValue_; }

private:
    struct COMMAND {
        const char* name;
        std::unique_ptr<CALL_MODEL> model;
    };

    void ReadSettings();
    void CreateSettings();
    void PublishModels();
    void ConnectListeners();
    void StartTimers();
    void AddCommand(const char* name, std::unique_ptr<CALL_FUNCTOR> functor);
    void Publish(const char* name, IMODEL* model);
    int32_t ActiveSettingValue();
    void CopyDriverBrightness(int32_t first, int32_t second);
    void EnableDriverTimeout(bool enable);
    void UpdatePowerOffClock();
    void ClearShutdown();

    void OnPowermgmStateChanged();
    void OnAutoBacklightChanged();
    void OnSettingChanged();
    void OnCurrentBacklightChanged();
    void OnSensorChanged();
    void OnBatteryTimer(const TIMER_PAYLOAD*);
    void OnTickTimer(const TIMER_PAYLOAD*);
    void OnPowerInfoChange(const POWER_INFO_CHANGE_PAYLOAD*);
    void OnPowerStatusChange(const EMPTY_EVENT_PAYLOAD*);
    void OnTouch(const TOUCH_INPUT* touch);
    void OnFocusEvent(const APPLICATION_WINDOW_EVENT*);
    void OnLostFocusEvent(const APPLICATION_WINDOW_EVENT*);
    void OnCloseEvent(const int32_t*);
    void OnExtBacklight(const int32_t* value);
    void OnExtBacklightDay(const int32_t* value);
    void OnExtBacklightNight(const int32_t* value);
    void SetIfDifferent(int32_t index, int32_t value);

    int32_t fadeMs_[FADE_COUNT] = {300, 10000, 5000, 10000, 10000};
    bool boostPending_ = false;
    bool boostActive_ = false;
    uint64_t boostStart_ = 0;

    SERVICE_REF<IBACKLIGHT_DRIVER> backlight_;
    SERVICE_REF<IBATTERY> battery_;
    SERVICE_REF<IPOWER_DRIVER> powerDriver_;

    std::unique_ptr<CONFIG_INT_MODEL> settings_[SETTING_COUNT];
    CONFIG_BOOL_MODEL backlightSensor_;
    BOOL_VALUE_MODEL onBattery_;
    SAVED_INT_SETTING backlightTimeout_;
    CONFIG_BOOL_MODEL backlightSlowApi_;
    SAVED_INT_SETTING syncWithOs_;
    SAVED_INT_SETTING syncWithOsDay_;
    SAVED_INT_SETTING syncWithOsNight_;
    INT_VALUE_MODEL batteryPercent_;
    INT_VALUE_MODEL batteryPhase_;
    INT_VALUE_MODEL powermgmState_;
    BOOL_VALUE_MODEL isCharging_;
    BOOL_VALUE_MODEL onAcLine_;
    INT_VALUE_MODEL realBatteryPercent_;
    INT_VALUE_MODEL currentBacklight_;
    INT_VALUE_MODEL currentAmbientFront_;
    INT_VALUE_MODEL currentAmbientBack_;
    CONFIG_BOOL_MODEL autoBacklight_;
    CONFIG_BOOL_MODEL tunnelBacklightEnabled_;
    SAVED_INT_SETTING savedPowermgmState_;
    CONFIG_INT_MODEL powerOffMode_;
    CONFIG_INT_MODEL powerOffTimeout_;
    BOOL_VALUE_MODEL backlightSupported_;
    BOOL_VALUE_MODEL shutdownInProgress_;
    INT_VALUE_MODEL shutdownTimer_;
    INT_VALUE_MODEL currentSetting_;
    INT_VALUE_MODEL batteryStatus_;
    SAVED_INT_SETTING backlightStatus_;
    std::vector<COMMAND> commands_;
    std::vector<std::pair<const char*, IMODEL*>> published_;

    CONNECTION_LIST connections_;
    WORKER_THREAD* timerThread_ = nullptr;
    CALLBACK_HOLDER batteryTimer_;
    CALLBACK_HOLDER tickTimer_;
    int32_t shutdownCountdown_ = 0;
    uint64_t dimStart_ = 0;
    uint64_t powerOffStart_ = 0;
    bool tookOverOs_ = false;
    bool driverHasIdleTimer_ = false;
    bool firstApply_ = true;
    uint64_t shutdownDeadline_ = 0;

    bool skipDcEventAfterResume_ = false;
    bool resumed_ = false;
    bool usePoweroffOnShutdown_ = false;
    bool fadingEnabled_ = false;
    int32_t backlightValue_ = 0;
    bool boostEnabled_ = false;
    int32_t boostEnableTimeoutMs_ = 0;
    int32_t boostDisableTimeoutMs_ = 60000;
    int32_t boostDisableLevel_ = 95;
    int32_t boostBrightness_ = 100;
    int32_t boostEnableLevel_ = 100;
    bool skipTunnelAtNight_ = false;
    BATTERY_PHASE_TABLE phases_{};
    bool usePowerNotifications_ = true;
    bool ignoreMouseMove_ = true;
    bool ignoreMouseMoveRead_ = false;

    BATTERY_LIMITS criticalLimits_;
    BATTERY_LIMITS lowLimits_;
    int32_t largestLow_ = -1;
    int32_t largestCritical_ = -1;
    int32_t lowHyst_ = 2;
    int32_t criticalHyst_ = 2;
    int32_t fullHyst_ = 2;
    int32_t shutdownAt_ = -1;
    int32_t shutdownDelay_ = 10;
    int32_t warningLevel_ = -1;
    int32_t lastLevel_ = -1;
    int32_t acDisconnectDelay_ = 3000;
    bool treatChargingAsAc_ = false;
    bool updateBacklightOnAcChange_ = true;
    uint64_t batteryEventDeadline_ = 0;
};

// The provider registered for IPOWERMGMT_PROVIDER: declines every request.
class STD_POWERMGMT_PROVIDER : public IPOWERMGMT_PROVIDER {
public:
    bool Shutdown(bool) override { return false; }
};
