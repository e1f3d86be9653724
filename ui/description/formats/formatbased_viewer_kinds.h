// The value categories of the format-based viewers: each makes the display
// text of its model's value (MakeText) with the format id, mode and display
// part; the sink classes over them (combined-text chunks, element texts)
// hand the text on in Update. Every category gives the empty text while it
// has no value model.
//
// The categories keep the type names of their typed bases.
#pragma once

#include "kvcore/interface/unit_formatter.h"
#include "ui/description/formats/formatbased_viewer.h"

#include <cstdint>
#include <memory>

class GCOOR_FORMATTER;

// A date in the store's layout of the format id; follows the regional
// date format.
class FORMATTED_DATE_VIEWER : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, DATE_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "FORMATTED_DATE_VIEWER";
    FORMATTED_DATE_VIEWER();
    void MakeText(WSTRING& out);
};

// A time span in the store's layout of the format id (0 until set).
class FORMATTED_TIMESPAN_VIEWER : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, TIMESPAN_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "FORMATTED_TIMESPAN_VIEWER";
    void MakeText(WSTRING& out);
};

// A double with as many decimals as the format id says (0..6, else 0):
// mode 0 plain, mode 1 times 100 with a percent sign, other modes nothing.
class FORMATED_DOUBLE_VIEWER : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, DOUBLE_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "FORMATED_DOUBLE_VIEWER";
    int32_t GetMode() const override { return mode_; }
    // Only stores the mode: the next Update shows it.
    void SetMode(int32_t mode) override { mode_ = mode; }
    void MakeText(WSTRING& out);

private:
    int32_t mode_ = 0;
};

// A time of day in the store's layout of the format id; follows the
// regional time format. Display parts: 0 the clock without the day period,
// 1 the full text, 2 the day period alone, 3 the full text without leading
// blanks. The mode is always 0.
class TIME_OF_DAY_VIEWER
    : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, TIME_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TIME_OF_DAY_VIEWER";
    // The display part clamped to 0..3.
    explicit TIME_OF_DAY_VIEWER(int32_t displayPart);

    int32_t GetMode() const override { return 0; }
    void SetMode(int32_t) override {}
    int32_t GetDisplayPart() const override { return displayPart_; }
    // Clamped to 0..3; re-renders an attached viewer when it changed.
    void SetDisplayPart(int32_t displayPart) override;
    void MakeText(WSTRING& out);

    static int32_t ClampDisplayPart(int32_t displayPart);

private:
    int32_t displayPart_;
};

// A position through a coordinate formatter of the store; follows the
// regional coordinate format. Mode 0 the latitude, 1 the longitude, 2
// both, higher the formatter's other forms.
class GCOOR_VIEWER : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, GCOOR_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "GCOOR_VIEWER";
    // The formatter: the store's current coordinate format, the mode and
    // the configured precision.
    explicit GCOOR_VIEWER(int32_t mode);
    ~GCOOR_VIEWER() override;

    // The formatter's mode.
    int32_t GetMode() const override;
    // Nothing when equal; else a new formatter (same format, new mode) and
    // a re-render when attached.
    void SetMode(int32_t mode) override;
    // A formatter made for another format id is replaced first, keeping its
    // mode.
    void MakeText(WSTRING& out);

    const GCOOR_FORMATTER* GetFormatter() const { return formatter_.get(); }

private:
    std::unique_ptr<GCOOR_FORMATTER> formatter_;
};

// An int value through a unit formatter of the store (speed, distance,
// weight, temperature); follows the category's regional unit model. The
// formatter keeps unit, mode and display part; a change of any of them
// replaces it.
class UNIT_VIEWER : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL> {
public:
    // How the store serves one category: its formatter creator, its
    // current unit and the model of that unit.
    struct CATEGORY {
        std::unique_ptr<UNIT_FORMATTER> (IFORMAT_STORE::*create)(int32_t unit, int32_t mode, int32_t output);
        int32_t (IFORMAT_STORE::*currentUnit)();
        INT_MODEL* (IFORMAT_STORE::*unitModel)();
    };

    ~UNIT_VIEWER() override;

    int32_t GetMode() const override;
    // Nothing when equal; else a new formatter and a re-render when
    // attached.
    void SetMode(int32_t mode) override;
    int32_t GetDisplayPart() const override;
    void SetDisplayPart(int32_t displayPart) override;
    // A formatter made for another unit system is replaced first, keeping
    // mode and display part.
    void MakeText(WSTRING& out);

    const UNIT_FORMATTER* GetFormatter() const { return formatter_.get(); }

protected:
    // The formatter: the store's current unit of the category, mode and
    // display part.
    UNIT_VIEWER(const CATEGORY& category, int32_t mode, int32_t displayPart);

private:
    void Remake(int32_t unit, int32_t mode, int32_t displayPart);

    const CATEGORY& category_;
    std::unique_ptr<UNIT_FORMATTER> formatter_;
};

class SPEED_VIEWER : public UNIT_VIEWER {
public:
    static constexpr const char* POLICY_NAME = "SPEED_VIEWER";
    SPEED_VIEWER(int32_t mode, int32_t displayPart);
};

class DISTANCE_VIEWER : public UNIT_VIEWER {
public:
    static constexpr const char* POLICY_NAME = "DISTANCE_VIEWER";
    DISTANCE_VIEWER(int32_t mode, int32_t displayPart);
};

// Weights follow the regional weight unit; no combined-text chunk uses
// them, the element texts do.
class WEIGHT_VIEWER : public UNIT_VIEWER {
public:
    static constexpr const char* POLICY_NAME = "WEIGHT_VIEWER";
    WEIGHT_VIEWER(int32_t mode, int32_t displayPart);
};

// Temperatures follow the regional temperature unit; as weights, for the
// element texts.
class TEMPERATURE_VIEWER : public UNIT_VIEWER {
public:
    static constexpr const char* POLICY_NAME = "TEMPERATURE_VIEWER";
    TEMPERATURE_VIEWER(int32_t mode, int32_t displayPart);
};
