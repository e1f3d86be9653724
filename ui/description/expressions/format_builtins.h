// The unit and time format built-ins: format_distance, format_speed,
// format_temperature, format_weight, format_altitude, format_gcoor,
// format_timespan, format_time, format_date and format_filesize, and
// convert_unit.
//
// A format built-in takes the value, then optionally a template (a narrow
// text is translated, a wide one used as it is), then a kind and a format
// id (format_gcoor and format_time take the format id first; format_date
// takes no kind; format_timespan and format_filesize no format id). A kind
// or format id that is not an int falls back to the default kind or the
// store's current setting; the setting's model then joins the models the
// evaluated expression depends on, so a binding follows the setting. The
// filled template, trimmed of blanks at both ends, replaces the
// arguments. Without arguments the result is nil.
//
//   built-in            template          kind (default)          format id
//   format_distance     "%d%u"            distance kind (1)       "units"
//   format_speed        "%d%u"            mode (0)                "units"
//   format_temperature  "%d%u"            mode (1)                "temperature_units"
//   format_weight       "%d%u"            mode (0)                "weight_units"
//   format_altitude     "%d%u"            distance kind (4)       "units", 0 is 2
//   format_gcoor        "GEO~%lat %lon"   precision (-1)          "geocoord_format"
//   format_timespan     "%t"              formatter index (0)     -
//   format_time         "%t"              display part (1)        "timeformat"
//   format_date         "%T"              -                       "dateformat"
//   format_filesize     "%i"              size mode (0)           -
//
// format_time reads seconds since 1970 when its template holds "%dt" (or
// else "%lt", which shows local time), else milliseconds since midnight;
// format_date likewise with "%dd" / "%ld", else a packed date. Values of
// another kind give 0, the time -1 and the unset date.
//
// convert_unit(kind, value, unit): "distance" from metres into the unit
// system (0 yards, 2 or other feet, 1 unchanged), "mass" from kilograms
// into thousandths of the ton (1 long, 2 short, other unchanged), rounded
// half up; without the unit the store's setting; any other kind gives 0.
#pragma once

#include "ui/description/expressions/builtin_functions.h"

#include <memory>

class MODEL_NODE;

// The built-in of one of the ten names, or null for another name.
// format_time publishes its command "format_time_dayperiod" (time of day,
// format id, display part; text result) in `other` when given; the node
// owns it and must not outlive the built-in.
std::unique_ptr<BUILTIN_FUNCTION> NewFormatBuiltin(const char* name, MODEL_NODE* other);
std::unique_ptr<BUILTIN_FUNCTION> NewConvertUnitBuiltin();

// The names NewFormatBuiltin knows, null-terminated.
extern const char* const FORMAT_BUILTIN_NAMES[];
