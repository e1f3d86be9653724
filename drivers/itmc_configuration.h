// ITMC_CONFIGURATION: the settings of the traffic-message (TMC) receiver
// from the configuration section "tmc": the receiver kinds to try, the
// serial ports and baud rates to probe (with run-time overrides), the tuner
// algorithm's packet time-outs and the provider-selection parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

struct TMC_PORT {
    WSTRING name;
    int32_t number;
};

class ITMC_CONFIGURATION : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual const std::vector<CSTRING>& GetSources() = 0;
    // The overriding ports while set, else the configured ones.
    virtual const std::vector<TMC_PORT>& GetPorts() = 0;
    // The added rates while any were added, else 38400 and 9600.
    virtual const std::vector<int32_t>& GetBaudRates() = 0;
    // The position of "zephal" in "source"; -1 when absent.
    virtual int32_t GetDeviceLibrarySourceIndex() = 0;
    virtual void SetPort(const WSTRING& name, int32_t number) = 0;
    virtual void SwitchPorts(const std::vector<TMC_PORT>& ports) = 0;
    virtual void AddBaudRate(int32_t rate) = 0;
    virtual void ResetOverrides() = 0;
    // Kinds 0..12; another kind is logged (the getter answers kind 3).
    virtual int32_t GetTunerTimeout(int32_t kind) = 0;
    virtual void SetTunerTimeout(int32_t kind, int32_t value) = 0;
    virtual bool GetDynamicTimeouts() = 0;
    virtual void SetDynamicTimeouts(bool value) = 0;
    virtual bool GetRdsRepeatCheck() = 0;
    virtual void SetRdsRepeatCheck(bool value) = 0;
    virtual bool GetRegisteredOnlyFilter() = 0;
    virtual void SetRegisteredOnlyFilter(bool value) = 0;
    virtual bool GetUsePiCodeForCountryCode() = 0;
    virtual void SetUsePiCodeForCountryCode(bool value) = 0;
    virtual int32_t GetSimpleProviderModel() = 0;
    virtual void SetSimpleProviderModel(int32_t value) = 0;
    virtual int32_t GetPreferredProviderCheckInterval() = 0;
    virtual void SetPreferredProviderCheckInterval(int32_t value) = 0;
    virtual bool GetStayOnFirstFreeProvider() = 0;
    virtual void SetStayOnFirstFreeProvider(bool value) = 0;
    virtual int32_t GetNearProviderDistance() = 0;
    virtual void SetNearProviderDistance(int32_t value) = 0;
    virtual bool GetPredefinedFrequenciesOnly() = 0;
    virtual void SetPredefinedFrequenciesOnly(bool value) = 0;
    virtual void GetCountryCodesOnly(WSTRING* out) = 0;
    virtual void SetCountryCodesOnly(const WSTRING& value) = 0;
    virtual int32_t GetBreakScanTimeout() = 0;
    virtual void SetBreakScanTimeout(int32_t value) = 0;
    virtual int32_t GetMaxFreezeTimeout() = 0;
    virtual void SetMaxFreezeTimeout(int32_t value) = 0;
    virtual int32_t GetEventMaxDistance() = 0;
    virtual void SetEventMaxDistance(int32_t value) = 0;
    virtual int32_t GetAreaSize() = 0;
    virtual void SetAreaSize(int32_t value) = 0;
    virtual int32_t GetCheckLtnSupport() = 0;
    virtual void SetCheckLtnSupport(int32_t value) = 0;
    virtual int32_t GetTunerScanLevel() = 0;
    virtual void SetTunerScanLevel(int32_t value) = 0;
    // Re-reads the provider parameters and the first five time-outs.
    virtual void Reload() = 0;
    virtual int32_t GetWaitReplyNewFrequencyTimeout() = 0;
    virtual void SetWaitReplyNewFrequencyTimeout(int32_t value) = 0;
    // Values of section "tmc".
    virtual bool GetBool(const char* key, bool fallback) = 0;
    virtual int32_t GetInt(const char* key, int32_t fallback) = 0;
    virtual void GetString(WSTRING* out, const char* key, const WSTRING& fallback) = 0;
};
