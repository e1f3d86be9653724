// The twelve-hour layouts of a time of day: " 1:30:00 pm" (with seconds)
// and " 1:30 pm". The shown hour is 12 for hours 0 and 12, the hour for 1
// to 11 and the hour less 12 above; the word is the translation of "am"
// below 12, of "pm" otherwise. The wide texts come from the translated
// patterns "TIMESPAN~%2d:%02d:%02d %s" and "TIMESPAN~%2d:%02d %s" (without
// the word "TIMESPAN~%2d:%02d:%02d" and "TIMESPAN~%2d:%02d"); the narrow
// texts from fixed patterns, the word kept to the low byte of each
// character.
#pragma once

#include "basic/time_formatter.h"

class TIME_FORMAT_12H : public TIME_FORMATTER {
public:
    explicit TIME_FORMAT_12H(bool withSeconds) : withSeconds_(withSeconds) {}

    void FormatWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatNarrow(const TIMETYPE& time, CSTRING& out) const override;
    void FormatDesignatorWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatDesignatorNarrow(const TIMETYPE& time, CSTRING& out) const override;
    void FormatClockWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatClockNarrow(const TIMETYPE& time, CSTRING& out) const override;
    // Reads "%d:%d:%d %s" (or "%d:%d %s"): every field, the word included,
    // must be there. With an hour below 12 the word "pm" adds 12 hours.
    bool ParseWide(const WSTRING& text, TIMETYPE& out) const override;
    bool ParseNarrow(const CSTRING& text, TIMETYPE& out) const override;

private:
    bool withSeconds_;
};
