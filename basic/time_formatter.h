// Clock times as text and back: the formatter interface and the four
// 24-hour layouts. Numbers are written and read with the system's own
// printf engine and scanner, whatever the process locale.
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

// One layout of a time of day. A formatter holds no data; twelve-hour
// formatters with am/pm designators implement the same interface.
class TIME_FORMATTER {
public:
    virtual ~TIME_FORMATTER() = default;

    // New strings built by the operations below.
    CSTRING NarrowText(const TIMETYPE& time) const;
    WSTRING WideText(const TIMETYPE& time) const;
    CSTRING NarrowDesignator(const TIMETYPE& time) const;
    WSTRING WideDesignator(const TIMETYPE& time) const;
    CSTRING NarrowClockText(const TIMETYPE& time) const;
    WSTRING WideClockText(const TIMETYPE& time) const;

    // The full text.
    virtual void FormatWide(const TIMETYPE& time, WSTRING& out) const = 0;
    virtual void FormatNarrow(const TIMETYPE& time, CSTRING& out) const = 0;
    // The am/pm designator alone.
    virtual void FormatDesignatorWide(const TIMETYPE& time, WSTRING& out) const = 0;
    virtual void FormatDesignatorNarrow(const TIMETYPE& time, CSTRING& out) const = 0;
    // The text without the designator.
    virtual void FormatClockWide(const TIMETYPE& time, WSTRING& out) const = 0;
    virtual void FormatClockNarrow(const TIMETYPE& time, CSTRING& out) const = 0;
    // True and *out set when the text holds a time in this layout; false
    // leaves out unchanged.
    virtual bool ParseWide(const WSTRING& text, TIMETYPE& out) const = 0;
    virtual bool ParseNarrow(const CSTRING& text, TIMETYPE& out) const = 0;
};

// The shared part of the 24-hour layouts: no designator (empty text), and
// the clock text is the full text. Parsing reads hours, minutes, seconds
// and milliseconds in that order with the layout's scan format; fields out
// of range wrap into the day as TIMETYPE::Set does.
class TIME_FORMAT_24H : public TIME_FORMATTER {
public:
    void FormatDesignatorWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatDesignatorNarrow(const TIMETYPE& time, CSTRING& out) const override;
    void FormatClockWide(const TIMETYPE& time, WSTRING& out) const override { FormatWide(time, out); }
    void FormatClockNarrow(const TIMETYPE& time, CSTRING& out) const override { FormatNarrow(time, out); }
    bool ParseWide(const WSTRING& text, TIMETYPE& out) const override;
    bool ParseNarrow(const CSTRING& text, TIMETYPE& out) const override;

protected:
    // The scan format ("%d:%d:%d" ...) and the accepted field counts.
    TIME_FORMAT_24H(const char16_t* wideScan, const char* narrowScan, int minFields, int maxFields)
        : wideScan_(wideScan), narrowScan_(narrowScan), minFields_(minFields), maxFields_(maxFields) {}

private:
    bool Accept(int fields, const int32_t (&parts)[4], TIMETYPE& out) const;

    const char16_t* wideScan_;
    const char* narrowScan_;
    int minFields_;
    int maxFields_;
};

// "13:05:09.250"; reads "%d:%d:%d.%d" with 3 (no milliseconds) or 4 fields.
// The fourth number is milliseconds as written ("7:5:9.5" is 07:05:09.005).
class TIME_FORMAT_HMS_MS : public TIME_FORMAT_24H {
public:
    TIME_FORMAT_HMS_MS() : TIME_FORMAT_24H(u"%d:%d:%d.%d", "%d:%d:%d.%d", 3, 4) {}
    void FormatWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatNarrow(const TIMETYPE& time, CSTRING& out) const override;
};

// "13:05:09" with the hour unpadded; reads exactly 3 fields of "%d:%d:%d".
class TIME_FORMAT_HMS : public TIME_FORMAT_24H {
public:
    TIME_FORMAT_HMS() : TIME_FORMAT_24H(u"%d:%d:%d", "%d:%d:%d", 3, 3) {}
    void FormatWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatNarrow(const TIMETYPE& time, CSTRING& out) const override;
};

// "9:07"; reads exactly 2 fields of "%d:%d" (text after them is ignored).
class TIME_FORMAT_HM : public TIME_FORMAT_24H {
public:
    TIME_FORMAT_HM() : TIME_FORMAT_24H(u"%d:%d", "%d:%d", 2, 2) {}
    void FormatWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatNarrow(const TIMETYPE& time, CSTRING& out) const override;
};

// "13-05-09"; reads exactly 3 fields of "%d-%d-%d".
class TIME_FORMAT_DASHED : public TIME_FORMAT_24H {
public:
    TIME_FORMAT_DASHED() : TIME_FORMAT_24H(u"%d-%d-%d", "%d-%d-%d", 3, 3) {}
    void FormatWide(const TIMETYPE& time, WSTRING& out) const override;
    void FormatNarrow(const TIMETYPE& time, CSTRING& out) const override;
};
