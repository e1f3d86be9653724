/*
 * Writes times of day as text and reads them back in several 24-hour layouts. The base class's
 * by-value helpers pass an empty string to the virtual formatting methods, so a layout supplies
 * only those. For parsing, the layouts differ just in the scan format and field counts given to
 * their constructor; ParseWide and ParseNarrow scan into four numbers and leave the decision to
 * Accept.
 */
#include "basic/time_formatter.h"

#include "basic/text_scan.h"

CSTRING TIME_FORMATTER::NarrowText(const TIMETYPE& time) const {
    CSTRING out;
    FormatNarrow(time, out);
    return out;
}

WSTRING TIME_FORMATTER::WideText(const TIMETYPE& time) const {
    WSTRING out;
    FormatWide(time, out);
    return out;
}

CSTRING TIME_FORMATTER::NarrowDesignator(const TIMETYPE& time) const {
    CSTRING out;
    FormatDesignatorNarrow(time, out);
    return out;
}

WSTRING TIME_FORMATTER::WideDesignator(const TIMETYPE& time) const {
    WSTRING out;
    FormatDesignatorWide(time, out);
    return out;
}

CSTRING TIME_FORMATTER::NarrowClockText(const TIMETYPE& time) const {
    CSTRING out;
    FormatClockNarrow(time, out);
    return out;
}

WSTRING TIME_FORMATTER::WideClockText(const TIMETYPE& time) const {
    WSTRING out;
    FormatClockWide(time, out);
    return out;
}

// The caller's string may hold earlier text, so it is emptied rather than left alone.
void TIME_FORMAT_24H::FormatDesignatorWide(const TIMETYPE&, WSTRING& out) const { out.Clear(); }
void TIME_FORMAT_24H::FormatDesignatorNarrow(const TIMETYPE&, CSTRING& out) const { out.Clear(); }

bool TIME_FORMAT_24H::Accept(int fields, const int32_t (&parts)[4], TIMETYPE& out) const {
    // Checked before out is touched, so a failed parse keeps the caller's time. "7:05" fills two
    // fields and fails where three are needed.
    if (fields < minFields_ || fields > maxFields_) return false;
    out.Set(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool TIME_FORMAT_24H::ParseWide(const WSTRING& text, TIMETYPE& out) const {
    // Fields the text does not supply stay zero: "13:05:09" read with the milliseconds layout
    // gives 0 milliseconds.
    int32_t parts[4] = {0, 0, 0, 0};
    // Four targets are passed whatever the layout; a shorter format leaves the surplus ones
    // unused.
    const int fields = ScanText(text.GetText(), wideScan_, &parts[0], &parts[1], &parts[2], &parts[3]);
    return Accept(fields, parts, out);
}

bool TIME_FORMAT_24H::ParseNarrow(const CSTRING& text, TIMETYPE& out) const {
    int32_t parts[4] = {0, 0, 0, 0};
    const int fields = ScanText(text.GetText(), narrowScan_, &parts[0], &parts[1], &parts[2], &parts[3]);
    return Accept(fields, parts, out);
}

void TIME_FORMAT_HMS_MS::FormatWide(const TIMETYPE& t, WSTRING& out) const {
    // Seven hours, five minutes, nine seconds and 5 milliseconds give "07:05:09.005"; the padding
    // to three digits keeps 5 from reading as 500.
    out.Format(u"%02d:%02d:%02d.%03d", t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond());
}

void TIME_FORMAT_HMS_MS::FormatNarrow(const TIMETYPE& t, CSTRING& out) const {
    out.Format("%02d:%02d:%02d.%03d", t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond());
}

void TIME_FORMAT_HMS::FormatWide(const TIMETYPE& t, WSTRING& out) const {
    // The same time gives "7:05:09" here.
    out.Format(u"%d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
}

void TIME_FORMAT_HMS::FormatNarrow(const TIMETYPE& t, CSTRING& out) const {
    out.Format("%d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
}

void TIME_FORMAT_HM::FormatWide(const TIMETYPE& t, WSTRING& out) const {
    out.Format(u"%d:%02d", t.GetHour(), t.GetMinute());
}

void TIME_FORMAT_HM::FormatNarrow(const TIMETYPE& t, CSTRING& out) const {
    out.Format("%d:%02d", t.GetHour(), t.GetMinute());
}

void TIME_FORMAT_DASHED::FormatWide(const TIMETYPE& t, WSTRING& out) const {
    out.Format(u"%02d-%02d-%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
}

void TIME_FORMAT_DASHED::FormatNarrow(const TIMETYPE& t, CSTRING& out) const {
    out.Format("%02d-%02d-%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
}
