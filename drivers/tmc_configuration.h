// TMC_CONFIGURATION: the implementation of ITMC_CONFIGURATION (class 2),
// read from section "tmc" when it is created. Ports that the Bluetooth
// stack uses as virtual serial ports (the registry key
// HKEY_LOCAL_MACHINE "Software\Widcomm\BtConfig\Services") are left out.
// Only GetPorts, GetBaudRates and SwitchPorts take the lock; the rest is
// for one thread.
#pragma once

#include "drivers/itmc_configuration.h"
#include "platform/critical_section.h"

// Holds one copy of each setting in a member with a getter and a setter. The constructor fills
// them all, so the getters are usable at once. The setters shown here change only the member and
// write nothing back to the configuration, and Reload overwrites some of them.
class TMC_CONFIGURATION : public ITMC_CONFIGURATION {
public:
    // Sizes both timeouts_ and the key table in the source file, and is the upper limit for a
    // valid kind. A new kind needs a row in that table, or it has no key and stays 0.
    static constexpr int32_t TIMEOUT_KINDS = 13;

    TMC_CONFIGURATION();

    // In the order of the configured text. An element can be empty where the configured name is
    // unknown, so callers must expect that.
    const std::vector<CSTRING>& GetSources() override { return sources_; }
    const std::vector<TMC_PORT>& GetPorts() override;
    const std::vector<int32_t>& GetBaudRates() override;
    // Index into GetSources() of the "zephal" source, or -1 when other sources are configured
    // without it.
    int32_t GetDeviceLibrarySourceIndex() override { return deviceLibrarySource_; }
    // Makes this the only port given by GetPorts until ResetOverrides or another switch.
    void SetPort(const WSTRING& name, int32_t number) override;
    void SwitchPorts(const std::vector<TMC_PORT>& ports) override;
    void AddBaudRate(int32_t rate) override;
    void ResetOverrides() override;
    int32_t GetTunerTimeout(int32_t kind) override;
    void SetTunerTimeout(int32_t kind, int32_t value) override;
    bool GetDynamicTimeouts() override { return dynamicTimeouts_; }
    // Reload does not read this setting again, so a value set here lasts.
    void SetDynamicTimeouts(bool value) override { dynamicTimeouts_ = value; }
    bool GetRdsRepeatCheck() override { return rdsRepeatCheck_; }
    void SetRdsRepeatCheck(bool value) override { rdsRepeatCheck_ = value; }
    bool GetRegisteredOnlyFilter() override { return registeredOnly_; }
    // Reload reads this setting again, so a value set here lasts only until then.
    void SetRegisteredOnlyFilter(bool value) override { registeredOnly_ = value; }
    bool GetUsePiCodeForCountryCode() override { return usePiCode_; }
    void SetUsePiCodeForCountryCode(bool value) override { usePiCode_ = value; }
    int32_t GetSimpleProviderModel() override { return simpleProviderModel_; }
    void SetSimpleProviderModel(int32_t value) override { simpleProviderModel_ = value; }
    int32_t GetPreferredProviderCheckInterval() override { return preferredCheckInterval_; }
    void SetPreferredProviderCheckInterval(int32_t value) override { preferredCheckInterval_ = value; }
    bool GetStayOnFirstFreeProvider() override { return stayOnFirstFree_; }
    void SetStayOnFirstFreeProvider(bool value) override { stayOnFirstFree_ = value; }
    int32_t GetNearProviderDistance() override { return nearProviderDistance_; }
    void SetNearProviderDistance(int32_t value) override { nearProviderDistance_ = value; }
    bool GetPredefinedFrequenciesOnly() override { return predefinedOnly_; }
    void SetPredefinedFrequenciesOnly(bool value) override { predefinedOnly_ = value; }
    // The target is written without a test, so it must not be null; the same holds for GetString.
    void GetCountryCodesOnly(WSTRING* out) override { *out = WSTRING::CloneText(countryCodesOnly_); }
    void SetCountryCodesOnly(const WSTRING& value) override { countryCodesOnly_ = WSTRING::CloneText(value); }
    int32_t GetBreakScanTimeout() override { return breakScanTimeout_; }
    void SetBreakScanTimeout(int32_t value) override { breakScanTimeout_ = value; }
    int32_t GetMaxFreezeTimeout() override { return maxFreezeTimeout_; }
    void SetMaxFreezeTimeout(int32_t value) override { maxFreezeTimeout_ = value; }
    int32_t GetEventMaxDistance() override { return eventMaxDistance_; }
    void SetEventMaxDistance(int32_t value) override { eventMaxDistance_ = value; }
    int32_t GetAreaSize() override { return areaSize_; }
    void SetAreaSize(int32_t value) override { areaSize_ = value; }
    int32_t GetCheckLtnSupport() override { return checkLtnSupport_; }
    void SetCheckLtnSupport(int32_t value) override { checkLtnSupport_ = value; }
    int32_t GetTunerScanLevel() override { return tunerScanLevel_; }
    void SetTunerScanLevel(int32_t value) override { tunerScanLevel_ = value; }
    void Reload() override;
    int32_t GetWaitReplyNewFrequencyTimeout() override { return waitReplyTimeout_; }
    void SetWaitReplyNewFrequencyTimeout(int32_t value) override { waitReplyTimeout_ = value; }
    // For keys of section "tmc", including those without a member here; the fallback is handed on
    // to the configuration getter.
    bool GetBool(const char* key, bool fallback) override;
    int32_t GetInt(const char* key, int32_t fallback) override;
    void GetString(WSTRING* out, const char* key, const WSTRING& fallback) override;

    // The receiver kind of a "source" element; empty for an unknown one.
    static CSTRING KindOfSource(const CSTRING& value);
    // Whether the Bluetooth stack holds the port as a virtual serial port.
    static bool IsBluetoothVirtualPort(int32_t number);

private:
    // Called once each by the constructor. ReadSources and ReadPorts append to their lists, so
    // calling them again would add the elements a second time.
    void ReadSources();
    void ReadPorts();
    void ReadSettings();

    std::vector<CSTRING> sources_;
    // Stays -1 unless "zephal" is listed or the default source is used.
    int32_t deviceLibrarySource_ = -1;
    // Taken while GetPorts and GetBaudRates choose a list and while SwitchPorts replaces one.
    platform::CRITICAL_SECTION lock_;
    // The configured ports, filled at construction and left unchanged by the overrides, so that
    // ResetOverrides can return to them.
    std::vector<TMC_PORT> ports_;
    std::vector<int32_t> baudRates_;
    // While set, switchedPorts_ is given instead of ports_; baudRatesAdded_ does the same for the
    // rates.
    bool portsSwitched_ = false;
    bool baudRatesAdded_ = false;
    std::vector<TMC_PORT> switchedPorts_;
    std::vector<int32_t> addedBaudRates_;
    // Indexed by kind. The zero start matters for kinds 8 and 12, which no configuration key
    // fills.
    int32_t timeouts_[TIMEOUT_KINDS] = {};
    // The start values from here on equal the fallbacks in ReadSettings, which overwrites them
    // during construction. A changed default has to be changed there to take effect, and in Reload
    // too where that reads the same key.
    bool rdsRepeatCheck_ = true;
    bool registeredOnly_ = false;
    bool dynamicTimeouts_ = false;
    int32_t simpleProviderModel_ = 1;
    int32_t preferredCheckInterval_ = 600;
    bool stayOnFirstFree_ = false;
    int32_t nearProviderDistance_ = 100;
    bool predefinedOnly_ = false;
    WSTRING countryCodesOnly_;
    int32_t eventMaxDistance_ = 0;
    int32_t areaSize_ = 100;
    int32_t checkLtnSupport_ = 1;
    int32_t tunerScanLevel_ = 1;
    int32_t breakScanTimeout_ = 180;
    int32_t maxFreezeTimeout_ = 60;
    int32_t waitReplyTimeout_ = 5000;
    bool usePiCode_ = false;
};
