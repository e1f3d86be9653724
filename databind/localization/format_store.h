// FORMAT_STORE: the implementation "FORMAT_STORE" of IFORMAT_STORE.
//
// Construction binds the format models to the section "regional" of the
// configuration (a bad configured "timeformat" is rewritten as 0), derives
// "short_timeformat" (3 for the twelve-hour formats, else 2), reads the
// coordinate precisions ("geocoord_precision_ddd"/"_dmm"/"_dms", 7, 5, 3)
// and "get_temperature_unit_from_distance_unit", publishes the commands in
// "other" and makes the formatters. A change of the time or the date
// format fires TIMEFORMAT_CHANGED_EVENT.
#pragma once

#include "config/config_models.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/localization/unit_formatters.h"
#include "databind/value_models.h"
#include "kvcore/interface/iformat_store.h"

#include <memory>
#include <string>
#include <vector>

struct CALL_ARGS;
class CALL_MODEL;
class CHANGE_HOOK;
class IMODEL;

class FORMAT_STORE : public IFORMAT_STORE {
public:
    FORMAT_STORE();
    ~FORMAT_STORE() override;

    void SetDateFormatter(int32_t index, DATE_FORMATTER* formatter) override;
    DATE_FORMATTER* GetDateFormatter(int32_t index) override;
    void SetDateFormatId(int32_t id) override { dateFormat_.Set(id); }
    int32_t GetDateFormatId() override { return dateFormat_.Get(); }
    DATE_FORMATTER* GetCurrentDateFormatter() override { return GetDateFormatter(GetDateFormatId()); }
    INT_MODEL* GetDateFormatModel() override { return &dateFormat_; }

    void SetTimeFormatter(int32_t index, TIME_FORMATTER* formatter) override;
    TIME_FORMATTER* GetTimeFormatter(int32_t index) override;
    void SetTimeFormatId(int32_t id) override { timeFormat_.Set(id); }
    int32_t GetTimeFormatId(bool shortFormat) override;
    TIME_FORMATTER* GetCurrentTimeFormatter(bool shortFormat) override {
        return GetTimeFormatter(GetTimeFormatId(shortFormat));
    }
    INT_MODEL* GetTimeFormatModel() override { return &timeFormat_; }

    TIMESPAN_FORMATTER* GetTimeSpanFormatter(int32_t index) override;
    void SetTimeSpanFormatter(int32_t index, TIMESPAN_FORMATTER* formatter) override;
    std::unique_ptr<GCOOR_FORMATTER> CreateGcoorFormatter(int32_t form, int32_t type, int32_t precision) override;

    void SetGcoorFormatId(int32_t id) override { gcoorFormat_.Set(id); }
    int32_t GetGcoorFormatId() override { return gcoorFormat_.Get(); }
    INT_MODEL* GetGcoorFormatModel() override { return &gcoorFormat_; }

    void SetUnits(int32_t value) override;
    int32_t GetUnits() override { return units_.Get(); }
    INT_MODEL* GetUnitsModel() override { return &units_; }
    std::unique_ptr<UNIT_FORMATTER> CreateTemperatureFormatter(int32_t unit, int32_t mode, int32_t output) override;

    void SetTemperatureUnits(int32_t value) override { temperatureUnits_.Set(value > 0 ? 1 : 0); }
    int32_t GetTemperatureUnits() override { return temperatureUnits_.Get(); }
    INT_MODEL* GetTemperatureUnitsModel() override { return &temperatureUnits_; }
    std::unique_ptr<UNIT_FORMATTER> CreateSpeedFormatter(int32_t unitSystem, int32_t mode, int32_t output) override;

    void SetSpeedDisplayMode(int32_t value) override { speedDisplayMode_.Set(value); }
    int32_t GetSpeedDisplayMode() override { return speedDisplayMode_.Get(); }
    INT_MODEL* GetSpeedDisplayModeModel() override { return &speedDisplayMode_; }
    std::unique_ptr<UNIT_FORMATTER> CreateDistanceFormatter(int32_t unitSystem, int32_t kind, int32_t output) override;

    void SetDistanceDisplayMode(int32_t value) override { distanceDisplayMode_.Set(value); }
    int32_t GetDistanceDisplayMode() override { return distanceDisplayMode_.Get(); }
    INT_MODEL* GetDistanceDisplayModeModel() override { return &distanceDisplayMode_; }
    std::unique_ptr<UNIT_FORMATTER> CreateWeightFormatter(int32_t weightUnit, int32_t mode, int32_t output) override;

    void SetWeightUnits(int32_t value) override { weightUnits_.Set(value); }
    int32_t GetWeightUnits() override { return weightUnits_.Get(); }
    INT_MODEL* GetWeightUnitsModel() override { return &weightUnits_; }
    std::unique_ptr<SIZE_FORMATTER> CreateSizeFormatter(int32_t mode) override;

    // Decimal places of the coordinate forms DDD, DMM and DMS (0..9).
    int32_t GetPrecision(int32_t form) const { return form >= 0 && form < 3 ? precisions_[form] : 0; }
    const int32_t* GetPrecisions() const { return precisions_; }
    bool IsTemperatureFollowingUnits() const { return temperatureFollowsUnits_; }

    // The change hook of the time format: derives the short format and
    // fires TIMEFORMAT_CHANGED_EVENT.
    void UpdateShortTimeFormatID();
    // The change hook of the date format: fires TIMEFORMAT_CHANGED_EVENT.
    void UpdateDateFormatID();
    // With the temperature following the units: Celsius for metric, else
    // Fahrenheit.
    void UpdateTemperatureUnit();

    // The command model of that name, or null.
    CALL_MODEL* GetCommand(const char* name) const;

private:
    struct COMMAND {
        std::string name;
        std::unique_ptr<CALL_MODEL> model;
    };

    void AddCommands();
    void MakeFormatters();

    // Declared in construction order; destroyed last first.
    CONFIG_INT_MODEL timeFormat_;
    INT_VALUE_MODEL shortTimeFormat_;
    CONFIG_INT_MODEL dateFormat_;
    CONFIG_INT_MODEL gcoorFormat_;
    CONFIG_INT_MODEL weightUnits_;
    CONFIG_INT_MODEL temperatureUnits_;
    CONFIG_INT_MODEL units_;
    CONFIG_INT_MODEL speedDisplayMode_;
    CONFIG_INT_MODEL distanceDisplayMode_;
    std::vector<COMMAND> commands_;
    std::unique_ptr<DATE_FORMATTER> dateFormatters_[DATE_FORMATTER_COUNT];
    std::unique_ptr<TIME_FORMATTER> timeFormatters_[TIME_FORMATTER_COUNT];
    std::unique_ptr<TIMESPAN_FORMATTER> timeSpanFormatters_[TIMESPAN_FORMATTER_COUNT];
    int32_t precisions_[3] = {7, 5, 3};
    bool temperatureFollowsUnits_ = false;
    const CHANGE_HOOK* timeHook_ = nullptr;  // owned by the model
    const CHANGE_HOOK* dateHook_ = nullptr;  // owned by the model
};

// The store's command table, for the construction of its call models.
struct FORMAT_STORE_COMMAND_SPEC {
    const char* name;
    std::vector<int32_t> argTypes;
    int32_t (*run)(FORMAT_STORE& store, CALL_ARGS& args);
};
const std::vector<FORMAT_STORE_COMMAND_SPEC>& FormatStoreCommands();
