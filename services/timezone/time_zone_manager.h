// TIME_ZONE_MANAGER: the implementation "TIME_ZONE_MANAGER" of
// ITIME_ZONE_MANAGER, created at its first lookup.
//
// With the system model node "regional" it publishes the node
// "time_zone_manager" with "manual_bias" (minutes) and "manual_bias_zone",
// binds the manual zone to "regional.time_zone_manager"."manual_bias_zone"
// (default "default_timezone", -7) and keeps the exact manual bias as the
// saved "manual_bias_ms" (default "default_timezone_bias" minutes, 0).
// Without that node it keeps its defaults (manual zone -7, bias 0) in
// memory and publishes nothing.
#pragma once

#include <map>
#include <memory>

#include "config/config_models.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/itime_zone_manager.h"
#include "services/shared/saved_setting.h"

class TIME_ZONE_MANAGER : public ITIME_ZONE_MANAGER {
public:
    TIME_ZONE_MANAGER();
    ~TIME_ZONE_MANAGER() override;

    bool GetTimeZone(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out) override;
    void AddTimeZoneSource(std::unique_ptr<TIME_ZONE_SOURCE>& source) override;
    int32_t GetManualBiasZone() override { return manualZone_.Get(); }
    void SetManualBiasZone(int32_t zone) override { manualZone_.Set(zone); }
    int64_t GetManualBias() override { return manualBiasMs_.Get(); }
    void SetManualBias(int64_t milliseconds) override;

    INT_VALUE_MODEL* GetManualBiasModel() { return &manualBias_; }
    CONFIG_INT_MODEL* GetManualZoneModel() { return &manualZone_; }

private:
    static void OnManualBiasChanged(void* manager, const void* value, IMODEL*, CHANGE_HOOK*);
    static void OnManualZoneChanged(void* manager, const void* value, IMODEL*, CHANGE_HOOK*);
    // The manual bias as the zone: {zone, manual bias, 0, off}.
    void UseManualBias(int32_t zone, ZONE_INFO* out);

    // The node goes last: the models withdraw from it as they go.
    MODEL_NODE node_;
    MODEL_NODE* regional_ = nullptr;
    std::multimap<int32_t, std::unique_ptr<TIME_ZONE_SOURCE>> sources_;
    CONFIG_INT_MODEL manualZone_;
    INT_VALUE_MODEL manualBias_;
    SAVED_INT64_SETTING manualBiasMs_;
    const CHANGE_HOOK* biasHook_ = nullptr;  // owned by the model
    const CHANGE_HOOK* zoneHook_ = nullptr;  // owned by the model
};
