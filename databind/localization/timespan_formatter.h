// TIMESPAN_FORMATTER: one of the ten layouts of a signed time span in
// milliseconds. With A the magnitude, H its whole hours, M the minute in
// the hour and S the second in the minute ("sign" is "-" for a negative
// span):
//   0  "1:05 hr" (A >= 1 h), "59 sec" (A < 1 min), else "1:01 min", or
//      "1 min" rounded when "interface"."no_sec_in_time_span" is set
//   1  "-0:01:30" / "-1:00:00"      2  "-1:30" (M:S) / "-1:00:00"
//   3  "59" / "1:30" (M:S) / "2:05" (H:M)
//   4  the word "sec", "min" or "hr"
//   5  "-1:30" (H:M, minutes cut)   6  "30 min" / "2:05 hr"
//   7  as 5 with the minutes rounded   8  the word "min" or "hr"
//   9  whole days
// Every pattern is the translation of its "TIMESPAN~" key, filled with
// checked arguments; where a pattern has no sign, it goes in front.
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

#include <cstdint>

class TIMESPAN_FORMATTER {
public:
    static constexpr int32_t FORMAT_COUNT = 10;

    // The layout index, 0..9 (others are taken as the nearest).
    explicit TIMESPAN_FORMATTER(int32_t index);
    virtual ~TIMESPAN_FORMATTER() = default;
    TIMESPAN_FORMATTER(const TIMESPAN_FORMATTER&) = delete;
    TIMESPAN_FORMATTER& operator=(const TIMESPAN_FORMATTER&) = delete;

    WSTRING Format(const TIMESPAN& span) const;
    virtual void Format(const TIMESPAN& span, WSTRING& out) const;

    int32_t GetIndex() const { return index_; }

private:
    int32_t index_;
};
