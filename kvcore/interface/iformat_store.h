// IFORMAT_STORE: turns values into display text by the user's regional
// settings. The current formats are int models under "regional"
// ("timeformat", "short_timeformat", "dateformat", "geocoord_format",
// "units", "temperature_units", "speed_display_mode",
// "distance_display_mode", "weight_units"); viewers attach to them and ask
// for the matching formatter again when they change. Scripts format
// through the commands of "other" ("format_date", "format_time",
// "format_timespan", ...).
//
// The store owns its date, time and time-span formatters. A setter takes
// the formatter over and destroys the one it replaces (not when the same
// one is set again); a formatter given for an index outside the table is
// destroyed at once. Getters clamp the index into the table. Main thread
// only.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class DATE_FORMATTER;
class INT_MODEL;
class TIME_FORMATTER;
class TIMESPAN_FORMATTER;

class IFORMAT_STORE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    static constexpr int32_t DATE_FORMATTER_COUNT = 13;
    static constexpr int32_t TIME_FORMATTER_COUNT = 6;
    static constexpr int32_t TIMESPAN_FORMATTER_COUNT = 10;

    virtual void SetDateFormatter(int32_t index, DATE_FORMATTER* formatter) = 0;
    virtual DATE_FORMATTER* GetDateFormatter(int32_t index) = 0;
    virtual void SetDateFormatId(int32_t id) = 0;
    virtual int32_t GetDateFormatId() = 0;
    virtual DATE_FORMATTER* GetCurrentDateFormatter() = 0;
    virtual INT_MODEL* GetDateFormatModel() = 0;

    virtual void SetTimeFormatter(int32_t index, TIME_FORMATTER* formatter) = 0;
    virtual TIME_FORMATTER* GetTimeFormatter(int32_t index) = 0;
    virtual void SetTimeFormatId(int32_t id) = 0;
    // The time format, or with `shortFormat` the derived short one (2 or 3).
    virtual int32_t GetTimeFormatId(bool shortFormat) = 0;
    virtual TIME_FORMATTER* GetCurrentTimeFormatter(bool shortFormat) = 0;
    virtual INT_MODEL* GetTimeFormatModel() = 0;

    virtual TIMESPAN_FORMATTER* GetTimeSpanFormatter(int32_t index) = 0;
    virtual void SetTimeSpanFormatter(int32_t index, TIMESPAN_FORMATTER* formatter) = 0;

    virtual void SetGcoorFormatId(int32_t id) = 0;
    virtual int32_t GetGcoorFormatId() = 0;
    virtual INT_MODEL* GetGcoorFormatModel() = 0;

    // Clamped to 0..2 (0 yards, 1 metric, 2 feet).
    virtual void SetUnits(int32_t value) = 0;
    virtual int32_t GetUnits() = 0;
    virtual INT_MODEL* GetUnitsModel() = 0;

    // 1 (Fahrenheit) for any value above 0, else 0 (Celsius).
    virtual void SetTemperatureUnits(int32_t value) = 0;
    virtual int32_t GetTemperatureUnits() = 0;
    virtual INT_MODEL* GetTemperatureUnitsModel() = 0;

    virtual void SetSpeedDisplayMode(int32_t value) = 0;
    virtual int32_t GetSpeedDisplayMode() = 0;
    virtual INT_MODEL* GetSpeedDisplayModeModel() = 0;

    virtual void SetDistanceDisplayMode(int32_t value) = 0;
    virtual int32_t GetDistanceDisplayMode() = 0;
    virtual INT_MODEL* GetDistanceDisplayModeModel() = 0;

    virtual void SetWeightUnits(int32_t value) = 0;
    virtual int32_t GetWeightUnits() = 0;
    virtual INT_MODEL* GetWeightUnitsModel() = 0;
};
