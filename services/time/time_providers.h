// The six time providers that feed the time manager.
//   "sys_config"          configured start date and/or time, pushed once after construction
//   "local_time_provider" the system clock (UTC), every 1000 ms while its priority is not -1
//   "gps_time_provider"   the GPS UTC of TIME_CHANGED_EVENT, through the consistency filter
//   "saved_time"          the UTC saved in the last run ("utc" of its section), once
//   "fixed_tz_device"     the device's local clock corrected by biases, once
//   "model_time"          a UTC set from the UI ("other"."ui_utc" "set" / "reset")
#pragma once

#include <memory>

#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "services/shared/saved_setting.h"
#include "services/time/section_time_provider.h"

class SYS_CONFIG_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    SYS_CONFIG_TIME_PROVIDER();
    bool IsReliable() override { return true; }
    // The configured moment, or an invalid one when nothing is configured.
    DATETIMETYPE ConfiguredUtc();

private:
    void PushConfigured();

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class LOCAL_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    static constexpr uint32_t PERIOD_MS = 1000;

    LOCAL_TIME_PROVIDER();
    ~LOCAL_TIME_PROVIDER() override;
    uint32_t GetCapabilities() override { return CAPABILITIES | CAN_GET_UTC; }
    bool GetUtc(DATETIMETYPE* out, int32_t argument) override;
    bool IsReliable() override { return true; }
    bool IsTimerRunning() const { return !timer_.IsEmpty(); }
    void OnTimer(const TIMER_PAYLOAD*);

private:
    CALLBACK_HOLDER timer_;
};

class GPS_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    GPS_TIME_PROVIDER();
    ~GPS_TIME_PROVIDER() override;
    bool IsReliable() override { return true; }
    void OnTimeChanged(const POSITION_PAYLOAD* payload);

private:
    CONNECTION_LIST connections_;
};

class SAVED_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    static constexpr uint32_t SAVE_PERIOD_MS = 300000;

    SAVED_TIME_PROVIDER();
    ~SAVED_TIME_PROVIDER() override;
    // Saves the time manager's current UTC.
    void SaveNow();
    SAVED_DATETIME_SETTING& GetSaved() { return saved_; }

private:
    void OnClose(const int32_t*) { SaveNow(); }
    void OnTimer(const TIMER_PAYLOAD*) { SaveNow(); }

    SAVED_DATETIME_SETTING saved_;
    CONNECTION_LIST connections_;
    CALLBACK_HOLDER timer_;
};

class FIXED_TZ_DEVICE_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    // Pushes once unless the saved-time provider is enabled too.
    explicit FIXED_TZ_DEVICE_TIME_PROVIDER(SAVED_TIME_PROVIDER* saved);
};

class UI_UTC_TIME_PROVIDER : public SECTION_TIME_PROVIDER {
public:
    static constexpr int32_t SET_PRIORITY = 9000;

    UI_UTC_TIME_PROVIDER();
    ~UI_UTC_TIME_PROVIDER() override;
    int32_t GetPriority() override { return IsActive() ? SET_PRIORITY : -1; }
    bool IsReliable() override { return IsActive(); }

    void Set(const DATETIMETYPE& utc);
    void Reset();
    CALL_MODEL* GetSetCommand() { return set_.get(); }
    CALL_MODEL* GetResetCommand() { return reset_.get(); }

private:
    MODEL_NODE node_;
    MODEL_NODE* other_ = nullptr;
    std::unique_ptr<CALL_MODEL> set_;
    std::unique_ptr<CALL_MODEL> reset_;
    DATETIMETYPE realUtc_;
    DATETIMETYPE setUtc_;
};
