/*
 * Turns model values into display text by way of the regional format id. Every MakeText here
 * empties its output first and leaves it empty when the value model is null, so a viewer can
 * render before it is bound. Date, time span and time viewers ask the store for a formatter on
 * each call. The coordinate and unit viewers keep a formatter of their own, which also holds their
 * mode, and replace it inside MakeText once its form or unit differs from the format id; a
 * regional change therefore needs nothing but a re-render.
 */
#include "ui/description/formats/formatbased_viewer_kinds.h"

#include "basic/date_formatter.h"
#include "basic/string_format.h"
#include "basic/time_formatter.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/localization/timespan_formatter.h"

FORMATTED_DATE_VIEWER::FORMATTED_DATE_VIEWER() {
    // Without a store no model is followed, the format id keeps its initial 0 and MakeText gives
    // the empty text.
    if (IFORMAT_STORE* store = Store()) FollowFormatModel(store->GetDateFormatModel());
}

void FORMATTED_DATE_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    DATE_MODEL* model = GetTypedModel();
    IFORMAT_STORE* store = Store();
    if (model == nullptr || store == nullptr) return;
    if (DATE_FORMATTER* formatter = store->GetDateFormatter(GetFormatId())) formatter->FormatWide(model->Get(), out);
}

void FORMATTED_TIMESPAN_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    TIMESPAN_MODEL* model = GetTypedModel();
    IFORMAT_STORE* store = Store();
    if (model == nullptr || store == nullptr) return;
    if (TIMESPAN_FORMATTER* formatter = store->GetTimeSpanFormatter(GetFormatId())) {
        formatter->Format(model->Get(), out);
    }
}

void FORMATED_DOUBLE_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    DOUBLE_MODEL* model = GetTypedModel();
    if (model == nullptr || (mode_ != 0 && mode_ != 1)) return;
    const int32_t id = GetFormatId();
    // An id outside 0..6 means no decimals: 6 stays 6, while 7 and -1 both become 0.
    const int32_t decimals = id >= 0 && id <= 6 ? id : 0;
    if (mode_ == 0) {
        // The number of decimals goes into a pattern first, where "%%" turns into one percent
        // sign: 2 decimals give "%0.2f", which then formats the value.
        const WSTRING pattern = FormatWString(u"%%0.%df", decimals);
        out = FormatWString(pattern.GetText(), model->Get());
    } else {
        // Four percent signs become two in the pattern and one in the text: with 1 decimal the
        // pattern is "%0.1f%%", and 0.256 shows as "25.6%".
        const WSTRING pattern = FormatWString(u"%%0.%df%%%%", decimals);
        out = FormatWString(pattern.GetText(), model->Get() * 100.0);
    }
}

TIME_OF_DAY_VIEWER::TIME_OF_DAY_VIEWER(int32_t displayPart) : displayPart_(ClampDisplayPart(displayPart)) {
    if (IFORMAT_STORE* store = Store()) FollowFormatModel(store->GetTimeFormatModel());
}

// The constructor and SetDisplayPart both pass through here, so displayPart_ stays within 0..3: -1
// becomes 0 and 7 becomes 3.
int32_t TIME_OF_DAY_VIEWER::ClampDisplayPart(int32_t displayPart) {
    if (displayPart > 3) return 3;
    if (displayPart < 0) return 0;
    return displayPart;
}

void TIME_OF_DAY_VIEWER::SetDisplayPart(int32_t displayPart) {
    const int32_t clamped = ClampDisplayPart(displayPart);
    // Compared after clamping: while part 3 is shown, a request for 9 changes nothing and does not
    // render.
    if (clamped == displayPart_) return;
    displayPart_ = clamped;
    if (IsAttached()) Update();
}

void TIME_OF_DAY_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    TIME_MODEL* model = GetTypedModel();
    IFORMAT_STORE* store = Store();
    if (model == nullptr || store == nullptr) return;
    TIME_FORMATTER* formatter = store->GetTimeFormatter(GetFormatId());
    if (formatter == nullptr) return;
    const TIMETYPE time = model->Get();
    switch (displayPart_) {
    case 0:
        formatter->FormatClockWide(time, out);
        break;
    case 2:
        formatter->FormatDesignatorWide(time, out);
        break;
    case 3: {
        WSTRING full;
        formatter->FormatWide(time, full);
        const char16_t* text = full.GetText();
        // The scan needs no length check, since the terminating zero is none of the four blanks.
        // For " 9:05" skip is 1 and Mid takes the 4 characters from there; a text of blanks alone
        // gives length 0.
        int32_t skip = 0;
        while (text[skip] == u' ' || text[skip] == u'\t' || text[skip] == u'\n' || text[skip] == u'\r') ++skip;
        out = full.Mid(skip, full.GetLength() - skip);
        break;
    }
    // Only part 1 arrives here, because of the clamping.
    default:
        formatter->FormatWide(time, out);
        break;
    }
}

GCOOR_VIEWER::GCOOR_VIEWER(int32_t mode) {
    IFORMAT_STORE* store = Store();
    if (store == nullptr) return;
    FollowFormatModel(store->GetGcoorFormatModel());
    formatter_ = store->CreateGcoorFormatter(store->GetGcoorFormatId(), mode, -1);
}

// Defined here because the header only forward-declares GCOOR_FORMATTER, and unique_ptr needs the
// complete type to delete it.
GCOOR_VIEWER::~GCOOR_VIEWER() = default;

int32_t GCOOR_VIEWER::GetMode() const { return formatter_ ? formatter_->GetType() : 0; }

void GCOOR_VIEWER::SetMode(int32_t mode) {
    IFORMAT_STORE* store = Store();
    if (store == nullptr || (formatter_ && formatter_->GetType() == mode)) return;
    // Read before the reset, which destroys the formatter that holds the form. Without a formatter
    // the store's current format is used, so this call can also create the first one.
    const int32_t form = formatter_ ? formatter_->GetForm() : store->GetGcoorFormatId();
    formatter_.reset();
    formatter_ = store->CreateGcoorFormatter(form, mode, -1);
    if (IsAttached()) Update();
}

void GCOOR_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    GCOOR_MODEL* model = GetTypedModel();
    IFORMAT_STORE* store = Store();
    if (model == nullptr || store == nullptr || formatter_ == nullptr) return;
    if (formatter_->GetForm() != GetFormatId()) {
        // The mode is kept nowhere but in the formatter, so it has to be saved before the reset.
        const int32_t mode = formatter_->GetType();
        formatter_.reset();
        formatter_ = store->CreateGcoorFormatter(GetFormatId(), mode, -1);
        if (formatter_ == nullptr) return;
    }
    formatter_->Format(model->Get(), out);
}

UNIT_VIEWER::UNIT_VIEWER(const CATEGORY& category, int32_t mode, int32_t displayPart) : category_(category) {
    IFORMAT_STORE* store = Store();
    if (store == nullptr) return;
    // The category's pointers to members pick the store functions, so one constructor serves
    // speed, distance, weight and temperature alike.
    FollowFormatModel((store->*category_.unitModel)());
    Remake((store->*category_.currentUnit)(), mode, displayPart);
}

UNIT_VIEWER::~UNIT_VIEWER() = default;

// The arguments are taken by value on purpose: callers read them from the old formatter, which the
// reset destroys before the new one is created. Without a store the viewer is left with no
// formatter.
void UNIT_VIEWER::Remake(int32_t unit, int32_t mode, int32_t displayPart) {
    formatter_.reset();
    if (IFORMAT_STORE* store = Store()) formatter_ = (store->*category_.create)(unit, mode, displayPart);
}

int32_t UNIT_VIEWER::GetMode() const { return formatter_ ? formatter_->GetMode() : 0; }

int32_t UNIT_VIEWER::GetDisplayPart() const { return formatter_ ? formatter_->GetOutput() : 0; }

void UNIT_VIEWER::SetMode(int32_t mode) {
    // Without a formatter the request is dropped, as there is no unit or display part to carry
    // over; GCOOR_VIEWER creates one in that case.
    if (formatter_ == nullptr || formatter_->GetMode() == mode) return;
    Remake(formatter_->GetUnit(), mode, formatter_->GetOutput());
    if (IsAttached()) Update();
}

void UNIT_VIEWER::SetDisplayPart(int32_t displayPart) {
    if (formatter_ == nullptr || formatter_->GetOutput() == displayPart) return;
    Remake(formatter_->GetUnit(), formatter_->GetMode(), displayPart);
    if (IsAttached()) Update();
}

void UNIT_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    INT_MODEL* model = GetTypedModel();
    if (model == nullptr || formatter_ == nullptr) return;
    // Differs once the followed unit has changed: a formatter made for unit 0 is remade for unit 1
    // when the format id has become 1.
    if (formatter_->GetUnit() != GetFormatId()) {
        Remake(GetFormatId(), formatter_->GetMode(), formatter_->GetOutput());
        if (formatter_ == nullptr) return;
    }
    formatter_->Format(model->Get(), out);
}

namespace {

// UNIT_VIEWER keeps a reference to its category, not a copy, so these constants must last as long
// as the viewers use them. Speed and distance share one unit setting; weight and temperature have
// their own.
const UNIT_VIEWER::CATEGORY SPEED = {&IFORMAT_STORE::CreateSpeedFormatter, &IFORMAT_STORE::GetUnits,
                                     &IFORMAT_STORE::GetUnitsModel};
const UNIT_VIEWER::CATEGORY DISTANCE = {&IFORMAT_STORE::CreateDistanceFormatter, &IFORMAT_STORE::GetUnits,
                                        &IFORMAT_STORE::GetUnitsModel};
const UNIT_VIEWER::CATEGORY WEIGHT = {&IFORMAT_STORE::CreateWeightFormatter, &IFORMAT_STORE::GetWeightUnits,
                                      &IFORMAT_STORE::GetWeightUnitsModel};
const UNIT_VIEWER::CATEGORY TEMPERATURE = {&IFORMAT_STORE::CreateTemperatureFormatter,
                                           &IFORMAT_STORE::GetTemperatureUnits,
                                           &IFORMAT_STORE::GetTemperatureUnitsModel};

}  // namespace

// The four viewers differ only in the category they pass to the base.
SPEED_VIEWER::SPEED_VIEWER(int32_t mode, int32_t displayPart) : UNIT_VIEWER(SPEED, mode, displayPart) {}

DISTANCE_VIEWER::DISTANCE_VIEWER(int32_t mode, int32_t displayPart) : UNIT_VIEWER(DISTANCE, mode, displayPart) {}

WEIGHT_VIEWER::WEIGHT_VIEWER(int32_t mode, int32_t displayPart) : UNIT_VIEWER(WEIGHT, mode, displayPart) {}

TEMPERATURE_VIEWER::TEMPERATURE_VIEWER(int32_t mode, int32_t displayPart)
    : UNIT_VIEWER(TEMPERATURE, mode, displayPart) {}
