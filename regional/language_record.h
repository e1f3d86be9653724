// LANGUAGE_RECORD: a language package. Its members, as the UI sees them:
// "key", "name", "lcid", "iso_lang", "path", "icon", "is_r2l",
// "distance_unit", "volume_unit", "time_format", "date_format",
// "weight_unit", "temperature_unit", "currency".
#pragma once

#include <cstdint>

#include "regional/collator.h"
#include "regional/package_record.h"

class LANGUAGE_RECORD : public PACKAGE_RECORD {
public:
    // The member names in the order they are registered.
    static const char* const MEMBER_NAMES[14];

    explicit LANGUAGE_RECORD(const WSTRING& path);
    ~LANGUAGE_RECORD() override;

    // Opens the package file (open flags 16) as an archive, mounts it and
    // reads the [info] section of its "info.ini" (includes resolve inside
    // the archive only). A file that is no archive leaves the record loaded
    // and not valid with lcid 0; an archive without "info.ini" is released
    // and the record stays as it was.
    void Open() override;
    // Always true.
    bool ReadInfo(SETTINGS_STORE& section) override;
    // Releases the package and forgets what was read, preset values too:
    // the record is closed and opens again when next needed.
    void Unload();

    WSTRING GetName() { return name_.Get(); }
    bool IsRightToLeft() { return isR2l_.Get(); }
    const uint32_t* GetNameKey() const { return nameKey_.get(); }
    bool SupportsNewTmc() const { return supportsNewTmc_; }
    int32_t GetOrderIndex() const { return orderIndex_; }
    void SetOrderIndex(int32_t index) { orderIndex_ = index; }
    int32_t GetDistanceUnit() { return distanceUnit_.Get(); }
    int32_t GetWeightUnit() { return weightUnit_.Get(); }
    int32_t GetTemperatureUnit() { return temperatureUnit_.Get(); }
    CSTRING GetVolumeUnit() { return volumeUnit_.Get(); }
    int32_t GetTimeFormat() { return timeFormat_.Get(); }
    int32_t GetDateFormat() { return dateFormat_.Get(); }
    WSTRING GetCurrency() { return currency_.Get(); }
    CSTRING GetIsoLang() { return isoLang_.Get(); }
    const CSTRING& GetPoiCategorySortKey() const { return poiCategorySortKey_; }

private:
    WSTRING_VALUE_MODEL name_;
    BOOL_VALUE_MODEL isR2l_;
    COLLATION_KEY nameKey_;
    bool supportsNewTmc_ = false;
    int32_t orderIndex_ = 2147483647;
    INT_VALUE_MODEL distanceUnit_;
    INT_VALUE_MODEL weightUnit_;
    INT_VALUE_MODEL temperatureUnit_;
    CSTRING_VALUE_MODEL volumeUnit_;
    INT_VALUE_MODEL timeFormat_;
    INT_VALUE_MODEL dateFormat_;
    WSTRING_VALUE_MODEL currency_;
    CSTRING_VALUE_MODEL isoLang_;
    CSTRING poiCategorySortKey_;
};
