/*
 * Writes dates as text and reads them back, in numeric layouts and in one with English day and
 * month names. The numeric layouts share their parsing: ScanText splits the text, and Accept uses
 * order_ to put each number in its place as year, month or day. Their output is written separately
 * for each order. The weekday layout reads fixed positions of narrow text instead, so its wide
 * forms convert and then use the narrow code. Every parse ends in DATETYPE::Set, whose result is
 * returned.
 */
#include "basic/date_formatter.h"

#include "basic/text_convert.h"
#include "basic/text_scan.h"
#include "basic/wide_runtime.h"

#include <cstring>

namespace {

// Indexed by GetDayOfWeek, so the order must start with the day numbered 0. The month names are
// indexed by month - 1.
const char* const DAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The separator as an argument of a narrow or wide "%c".
int NarrowChar(char separator) { return static_cast<unsigned char>(separator); }
// Going through unsigned char keeps a separator above 0x7F positive where char is signed: 0xA0 is
// passed as 160, not as -96.
int WideChar(char separator) { return static_cast<unsigned char>(separator); }

}  // namespace

CSTRING DATE_FORMATTER::NarrowText(const DATETYPE& date) const {
    CSTRING out;
    FormatNarrow(date, out);
    return out;
}

WSTRING DATE_FORMATTER::WideText(const DATETYPE& date) const {
    WSTRING out;
    FormatWide(date, out);
    return out;
}

// --- Numeric layouts ---

bool DATE_FORMAT_NUMERIC::Accept(int fields, const int32_t (&numbers)[3], DATETYPE& out) const {
    int32_t value[3] = {0, 0, 1};  // year, month, day
    if (fields == 5) {
        // Five fields are three numbers and two separators. With order_ holding DAY, MONTH, YEAR,
        // the text "17.05.2020" gives the numbers 17, 5, 2020 and the values 2020, 5, 17.
        for (int i = 0; i < 3; ++i) value[order_[i]] = numbers[i];
    } else if (fields == 3 && yearMonthAccepted_) {
        // Three fields are two numbers and one separator: "2020-05" keeps the preset day 1.
        // "2020-05-" yields four fields and is refused.
        value[order_[0]] = numbers[0];
        value[order_[1]] = numbers[1];
    } else {
        return false;
    }
    return out.Set(value[YEAR], value[MONTH], value[DAY]);
}

// The separators are read but not compared with separator_, so "2020/05/17" and "2020-05-17" parse
// alike. Scanning ends after the third number, which lets the final dot of "2020.05.17." pass.
bool DATE_FORMAT_NUMERIC::ParseWide(const WSTRING& text, DATETYPE& out) const {
    int32_t numbers[3] = {0, 0, 0};
    char16_t separators[2];
    const int fields =
        ScanText(text.GetText(), u"%d%c%d%c%d", &numbers[0], &separators[0], &numbers[1], &separators[1], &numbers[2]);
    return Accept(fields, numbers, out);
}

bool DATE_FORMAT_NUMERIC::ParseNarrow(const CSTRING& text, DATETYPE& out) const {
    int32_t numbers[3] = {0, 0, 0};
    char separators[2];
    const int fields =
        ScanText(text.GetText(), "%d%c%d%c%d", &numbers[0], &separators[0], &numbers[1], &separators[1], &numbers[2]);
    return Accept(fields, numbers, out);
}

void DATE_FORMAT_NUMERIC::BuildPattern(CSTRING& out) const {
    static const char* const PIECES[3] = {"YYYY", "MM", "DD"};
    out.Clear();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out.AppendChar(separator_);
        // For DAY, MONTH, YEAR and '-' this builds "DD-MM-YYYY". The final dot that the year-first
        // layout writes with a '.' separator is not part of the pattern.
        out.AppendCStr(PIECES[order_[i]]);
    }
}

void DATE_FORMAT_YMD::FormatWide(const DATETYPE& d, WSTRING& out) const {
    // A dot also follows the day, giving "2020.05.17."; other separators stand only between the
    // parts, as in "2020-05-17".
    if (separator_ == '.') {
        out.Format(u"%04d.%02d.%02d.", d.GetYear(), d.GetMonth(), d.GetDay());
    } else {
        out.Format(u"%04d%c%02d%c%02d", d.GetYear(), WideChar(separator_), d.GetMonth(), WideChar(separator_),
                   d.GetDay());
    }
}

void DATE_FORMAT_YMD::FormatNarrow(const DATETYPE& d, CSTRING& out) const {
    if (separator_ == '.') {
        out.Format("%04d.%02d.%02d.", d.GetYear(), d.GetMonth(), d.GetDay());
    } else {
        out.Format("%04d%c%02d%c%02d", d.GetYear(), NarrowChar(separator_), d.GetMonth(), NarrowChar(separator_),
                   d.GetDay());
    }
}

void DATE_FORMAT_YMD::FormatDayMonthWide(const DATETYPE& d, WSTRING& out) const {
    // The final dot is kept in the short form too: "05.17." against "05-17".
    if (separator_ == '.') {
        out.Format(u"%02d.%02d.", d.GetMonth(), d.GetDay());
    } else {
        out.Format(u"%02d%c%02d", d.GetMonth(), WideChar(separator_), d.GetDay());
    }
}

// The day comes before the month: 17 May 2020 with '-' is written "2020-17-05".
void DATE_FORMAT_YDM::FormatWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%04d%c%02d%c%02d", d.GetYear(), WideChar(separator_), d.GetDay(), WideChar(separator_),
               d.GetMonth());
}

void DATE_FORMAT_YDM::FormatNarrow(const DATETYPE& d, CSTRING& out) const {
    out.Format("%04d%c%02d%c%02d", d.GetYear(), NarrowChar(separator_), d.GetDay(), NarrowChar(separator_),
               d.GetMonth());
}

void DATE_FORMAT_YDM::FormatDayMonthWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%02d%c%02d", d.GetDay(), WideChar(separator_), d.GetMonth());
}

// 17 May 2020 with '/' is written "17/05/2020"; a '.' separator gets no special case here and so
// no final dot.
void DATE_FORMAT_DMY::FormatWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%02d%c%02d%c%04d", d.GetDay(), WideChar(separator_), d.GetMonth(), WideChar(separator_),
               d.GetYear());
}

void DATE_FORMAT_DMY::FormatNarrow(const DATETYPE& d, CSTRING& out) const {
    out.Format("%02d%c%02d%c%04d", d.GetDay(), NarrowChar(separator_), d.GetMonth(), NarrowChar(separator_),
               d.GetYear());
}

void DATE_FORMAT_DMY::FormatDayMonthWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%02d%c%02d", d.GetDay(), WideChar(separator_), d.GetMonth());
}

// The month leads, so 17 May 2020 with '/' is written "05/17/2020".
void DATE_FORMAT_MDY::FormatWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%02d%c%02d%c%04d", d.GetMonth(), WideChar(separator_), d.GetDay(), WideChar(separator_),
               d.GetYear());
}

void DATE_FORMAT_MDY::FormatNarrow(const DATETYPE& d, CSTRING& out) const {
    out.Format("%02d%c%02d%c%04d", d.GetMonth(), NarrowChar(separator_), d.GetDay(), NarrowChar(separator_),
               d.GetYear());
}

void DATE_FORMAT_MDY::FormatDayMonthWide(const DATETYPE& d, WSTRING& out) const {
    out.Format(u"%02d%c%02d", d.GetMonth(), WideChar(separator_), d.GetDay());
}

// --- Weekday layout ---

namespace {

// The number in a fixed field; false unless strtol consumes the whole field.
// An empty field is 0.
bool FieldNumber(const char* text, size_t length, size_t start, size_t width, int32_t& value) {
    value = 0;
    if (start >= length) return true;
    // The field is cut at the end of the text. width must stay below 8, the size of field, to
    // leave room for the terminator; the callers pass 2 and 4.
    const size_t n = length - start < width ? length - start : width;
    char field[8];
    std::memcpy(field, text + start, n);
    field[n] = 0;
    const char* end = field;
    value = strtol32(field, &end, 10);
    // "5 " in a field of two fails, as the blank is left over, while " 5" is read as 5 because
    // strtol skips leading blanks.
    return end == field + n;
}

// The month (1..12) named in a fixed field, ignoring case; 0 for none.
int FieldMonth(const char* text, size_t length, size_t start) {
    // The first test must come first: with start beyond length the unsigned subtraction would wrap
    // to a huge number.
    if (start >= length || length - start < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        if (StrNICompareAscii(text + start, MONTH_NAMES[m], 3) == 0) return m + 1;
    }
    return 0;
}

// Reads the positions of "Dow, DD Mon YYYY" up to the text's end.
bool ParseWeekdayText(const char* text, size_t length, DATETYPE& out) {
    const size_t skip = 5;  // day name, comma and blank, not checked
    // Both the pointer and the remaining length are clamped, so a text shorter than the skipped
    // part leaves only empty fields.
    const char* rest = text + (length < skip ? length : skip);
    const size_t restLength = length < skip ? 0 : length - skip;
    int32_t day = 0;
    int32_t year = 0;
    // In "Sun, 17 May 2020" the rest is "17 May 2020": the day is at 0, the month at 3 and the
    // year at 7. Text after the four year characters is ignored.
    if (!FieldNumber(rest, restLength, 0, 2, day)) return false;
    const int month = FieldMonth(rest, restLength, 3);
    if (!FieldNumber(rest, restLength, 7, 4, year)) return false;
    // An unknown month name arrives here as 0, as does an empty day or year; it is left to Set to
    // judge them.
    return out.Set(year, month, day);
}

}  // namespace

void DATE_FORMAT_WEEKDAY::FormatNarrow(const DATETYPE& d, CSTRING& out) const {
    const int weekday = d.GetDayOfWeek();
    // A negative weekday must be caught before the name tables are indexed; the output is then
    // empty rather than left with its old text.
    if (weekday < 0) {
        out.Clear();
        return;
    }
    out.Format("%s, %02u %s %04u", DAY_NAMES[weekday], static_cast<unsigned>(d.GetDay()),
               MONTH_NAMES[d.GetMonth() - 1], static_cast<unsigned>(d.GetYear()));
}

void DATE_FORMAT_WEEKDAY::FormatWide(const DATETYPE& d, WSTRING& out) const {
    CSTRING narrow;
    FormatNarrow(d, narrow);
    // The names, digits and punctuation are all ASCII, so widening loses nothing.
    out = WidenLatin1(narrow);
}

void DATE_FORMAT_WEEKDAY::FormatDayMonthWide(const DATETYPE&, WSTRING&) const {
    // This layout has no day-and-month form: the output keeps its text.
}

bool DATE_FORMAT_WEEKDAY::ParseNarrow(const CSTRING& text, DATETYPE& out) const {
    const char* t = text.GetText();
    // The length ends at the first 0 character or at the string's own length, whichever comes
    // first.
    return ParseWeekdayText(t, strnlen(t, static_cast<size_t>(text.GetLength())), out);
}

bool DATE_FORMAT_WEEKDAY::ParseWide(const WSTRING& text, DATETYPE& out) const {
    // The layout is read as narrow text. A unit beyond Latin-1 becomes '?',
    // never its low byte, so that U+0131 cannot read as the digit '1'.
    const char16_t* t = text.GetText();
    const size_t length = wcslen16(t);
    char narrow[16];  // the fields end at position 16
    // Units past the sixteenth would not be read anyway. narrow gets no terminator, which is fine
    // because the parser goes by n.
    const size_t n = length < sizeof(narrow) ? length : sizeof(narrow);
    for (size_t i = 0; i < n; ++i) narrow[i] = t[i] > 0xFF ? '?' : static_cast<char>(t[i]);
    return ParseWeekdayText(narrow, n, out);
}

void DATE_FORMAT_WEEKDAY::GetPattern(CSTRING& out) const { out.AssignCStr("Dow, DD Mon YYYY"); }
