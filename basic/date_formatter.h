// Calendar dates as text and back: the formatter interface, the four
// numeric layouts and the weekday layout ("Fri, 02 Oct 2015").
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

// One layout of a date, with its field separator.
class DATE_FORMATTER {
public:
    explicit DATE_FORMATTER(char separator) : separator_(separator) {}
    virtual ~DATE_FORMATTER() = default;

    // The full text.
    virtual void FormatWide(const DATETYPE& date, WSTRING& out) const = 0;
    virtual void FormatNarrow(const DATETYPE& date, CSTRING& out) const = 0;
    // The date without its year.
    virtual void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const = 0;

    // New strings built by FormatNarrow and FormatWide.
    CSTRING NarrowText(const DATETYPE& date) const;
    WSTRING WideText(const DATETYPE& date) const;

    // True and out set when the text holds a valid date (as DATETYPE::Set
    // checks it) in this layout; false leaves out unchanged.
    virtual bool ParseWide(const WSTRING& text, DATETYPE& out) const = 0;
    virtual bool ParseNarrow(const CSTRING& text, DATETYPE& out) const = 0;
    // The layout with "YYYY", "MM" and "DD".
    virtual void GetPattern(CSTRING& out) const = 0;

    char GetSeparator() const { return separator_; }

protected:
    char separator_;
};

// The shared part of the numeric layouts: three numbers separated by one
// character each ("%d%c%d%c%d"); the separators read are not compared with
// the formatter's.
class DATE_FORMAT_NUMERIC : public DATE_FORMATTER {
public:
    bool ParseWide(const WSTRING& text, DATETYPE& out) const override;
    bool ParseNarrow(const CSTRING& text, DATETYPE& out) const override;

protected:
    enum FIELD { YEAR, MONTH, DAY };
    // The fields in text order; yearMonthAccepted lets a text of only the
    // first two numbers stand for day 1.
    DATE_FORMAT_NUMERIC(char separator, FIELD first, FIELD second, FIELD third, bool yearMonthAccepted)
        : DATE_FORMATTER(separator), order_{first, second, third}, yearMonthAccepted_(yearMonthAccepted) {}
    // "YYYY", "MM" and "DD" in field order, joined by the separator.
    void BuildPattern(CSTRING& out) const;

private:
    bool Accept(int fields, const int32_t (&numbers)[3], DATETYPE& out) const;

    FIELD order_[3];
    bool yearMonthAccepted_;
};

// "2015-10-02" and "10-02"; with the separator '.' "2015.10.02." and
// "10.02.". Reads year, month and optionally the day (then 1).
class DATE_FORMAT_YMD : public DATE_FORMAT_NUMERIC {
public:
    explicit DATE_FORMAT_YMD(char separator) : DATE_FORMAT_NUMERIC(separator, YEAR, MONTH, DAY, true) {}
    void FormatWide(const DATETYPE& date, WSTRING& out) const override;
    void FormatNarrow(const DATETYPE& date, CSTRING& out) const override;
    void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const override;
    void GetPattern(CSTRING& out) const override { BuildPattern(out); }
};

// "2015-02-10" (year, day, month) and "02-10".
class DATE_FORMAT_YDM : public DATE_FORMAT_NUMERIC {
public:
    explicit DATE_FORMAT_YDM(char separator) : DATE_FORMAT_NUMERIC(separator, YEAR, DAY, MONTH, false) {}
    void FormatWide(const DATETYPE& date, WSTRING& out) const override;
    void FormatNarrow(const DATETYPE& date, CSTRING& out) const override;
    void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const override;
    void GetPattern(CSTRING& out) const override { BuildPattern(out); }
};

// "02.10.2015" (day, month, year) and "02.10".
class DATE_FORMAT_DMY : public DATE_FORMAT_NUMERIC {
public:
    explicit DATE_FORMAT_DMY(char separator) : DATE_FORMAT_NUMERIC(separator, DAY, MONTH, YEAR, false) {}
    void FormatWide(const DATETYPE& date, WSTRING& out) const override;
    void FormatNarrow(const DATETYPE& date, CSTRING& out) const override;
    void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const override;
    void GetPattern(CSTRING& out) const override { BuildPattern(out); }
};

// "10/02/2015" (month, day, year) and "10/02".
class DATE_FORMAT_MDY : public DATE_FORMAT_NUMERIC {
public:
    explicit DATE_FORMAT_MDY(char separator) : DATE_FORMAT_NUMERIC(separator, MONTH, DAY, YEAR, false) {}
    void FormatWide(const DATETYPE& date, WSTRING& out) const override;
    void FormatNarrow(const DATETYPE& date, CSTRING& out) const override;
    void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const override;
    void GetPattern(CSTRING& out) const override { BuildPattern(out); }
};

// "Fri, 02 Oct 2015" with English names. Parsing reads fixed positions:
// after the five characters of the day name, comma and blank come the day
// (two characters), a blank, the month name (three, any case), a blank and
// the year (four); each number must fill its field, a field beyond the end
// of the text is empty (0). A date without a weekday (unset, no year,
// before 1601) gives the empty text; the day-and-month text leaves its
// output unchanged.
class DATE_FORMAT_WEEKDAY : public DATE_FORMATTER {
public:
    explicit DATE_FORMAT_WEEKDAY(char separator = ' ') : DATE_FORMATTER(separator) {}
    void FormatWide(const DATETYPE& date, WSTRING& out) const override;
    void FormatNarrow(const DATETYPE& date, CSTRING& out) const override;
    void FormatDayMonthWide(const DATETYPE& date, WSTRING& out) const override;
    bool ParseWide(const WSTRING& text, DATETYPE& out) const override;
    bool ParseNarrow(const CSTRING& text, DATETYPE& out) const override;
    void GetPattern(CSTRING& out) const override;
};
