// Calendar dates, clock times, date-and-time values and durations.
//
// Plain values without heap or virtual functions, copied by value, kept in
// variants, typed models, settings and saved files. All of them are UTC or
// zone-less; time zones are applied elsewhere.
#pragma once

#include <cstdint>

// Gregorian leap year: divisible by 4, and not by 100 unless by 400.
// Year 0 (a date without a year) counts as a leap year.
bool IsLeapYear(int year);

// Length of a month (1..12) in days; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// A signed duration in milliseconds. Divisions truncate toward zero and
// remainders take the sign of the value.
struct TIMESPAN {
    int64_t value = 0;

    constexpr TIMESPAN() = default;
    constexpr explicit TIMESPAN(int64_t milliseconds) : value(milliseconds) {}

    bool IsNegative() const { return value < 0; }
    int64_t GetHours() const;             // whole hours, not limited to 24
    int32_t GetMinutePart() const;        // (v / 60,000) mod 60
    int32_t GetSecondPart() const;        // (v / 1000) mod 60
    int32_t GetMillisecondPart() const;   // v mod 1000
    // The same parts of |v|, never negative.
    int64_t GetAbsHours() const;
    int32_t GetAbsMinutePart() const;
    int32_t GetAbsSecondPart() const;
    int32_t GetAbsMillisecondPart() const;
    // Negates a negative value in place.
    void Abs();
};

// A calendar date in four bytes that may sit at any address: day (byte 0),
// month (byte 1), year (bytes 2-3, low byte first). All zero is the unset
// date. Year 0 is a date without a year (day and month only).
class DATETYPE {
public:
    // The unset date.
    DATETYPE() = default;
    // Stores the date when it is valid (see Set), else stays unset.
    DATETYPE(int year, int month, int day);

    // Stores the date and returns true when month is 1..12, the year is 0 or
    // at least 1930, and day is 1..DaysInMonth(year, month); else returns
    // false and leaves the date as it was. A year above 65,535 keeps its
    // low 16 bits.
    bool Set(int year, int month, int day);

    int GetDay() const { return bytes_[0]; }
    int GetMonth() const { return bytes_[1]; }
    int GetYear() const { return bytes_[2] | (bytes_[3] << 8); }

    // The packed form: the four bytes as one little-endian 32-bit number
    // (day in bits 0-7, month in bits 8-15, year in bits 16-31), as
    // variants, typed models and scripts hold a date.
    uint32_t GetPacked() const;
    void Assign(uint32_t packed);
    void Copy(const DATETYPE& other);
    static bool Equals(const DATETYPE& a, const DATETYPE& b);
    // a earlier than b: by year, then month, then day.
    static bool Less(const DATETYPE& a, const DATETYPE& b);

    // 0..6, 0 = Sunday; -1 for a date the calendar cannot convert (unset,
    // year 0, before 1601).
    int GetDayOfWeek() const;

    // Calendar stepping in place: years, then months (an over-long day such
    // as 31 February rolls into the next month), then days. An unset date or
    // one whose month or day is out of range stays unchanged.
    void AddYearsMonthsDays(int32_t years, int32_t months, int32_t days);

    // Moves the date by a span measured from its midnight; the time of day
    // of the result is dropped. An unconvertible date, or a result that Set
    // rejects, leaves the date unchanged.
    void AddTimeSpan(TIMESPAN span);

    // Seconds from 1970-01-01 00:00 to the date's midnight, negative before
    // 1970; 0 for a date the calendar cannot convert (unset, year 0).
    int64_t ToUnixSeconds() const;
    int64_t ToUnixSeconds2() const { return ToUnixSeconds(); }

    // The date of an unsigned 32-bit Unix time (1970 to 2106), time of day
    // dropped. Returns the result of Set.
    bool SetFromUnixSeconds(uint32_t seconds);

    // a - b in whole days, as milliseconds.
    static TIMESPAN Subtract(const DATETYPE& a, const DATETYPE& b);

private:
    uint8_t bytes_[4] = {0, 0, 0, 0};
};

// Milliseconds since midnight, 0..86,399,999 after normalisation. Every
// operation that builds a time maps its result into the day, so
// out-of-range parts wrap (25 hours is 01:00). -1 marks a time that is not
// known yet; normalisation never produces it.
struct TIMETYPE {
    int32_t value = 0;

    constexpr TIMETYPE() = default;
    TIMETYPE(int hours, int minutes, int seconds, int milliseconds);

    // hours x 3,600,000 + minutes x 60,000 + seconds x 1000 + milliseconds
    // in 64-bit arithmetic, then normalised.
    void Set(int hours, int minutes, int seconds, int milliseconds);
    void Assign(const TIMETYPE& other) { value = other.value; }

    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;

    // Adds a signed count and wraps around midnight in both directions.
    void AddMilliseconds(int32_t milliseconds);

    static TIMESPAN Subtract(const TIMETYPE& a, const TIMETYPE& b);
    // ((x mod 86,400,000) + 86,400,000) mod 86,400,000.
    static int32_t Normalize(int64_t milliseconds);
};

// A date followed by a time of day.
struct DATETIMETYPE {
    DATETYPE date;
    TIMETYPE time;

    DATETIMETYPE() = default;
    DATETIMETYPE(const DATETYPE& d, const TIMETYPE& t) : date(d), time(t) {}

    void Copy(const DATETIMETYPE& other) { *this = other; }
    static bool Equals(const DATETIMETYPE& a, const DATETIMETYPE& b);
    // Earlier date, or equal dates and the smaller time.
    static bool Less(const DATETIMETYPE& a, const DATETIMETYPE& b);

    // The date's Unix seconds plus the whole seconds of the time.
    int64_t ToUnixSeconds() const;
    // The date through DATETYPE::Set (unchanged when rejected) and the time
    // of day of an unsigned 32-bit Unix time. Returns the result of Set.
    bool SetFromUnixSeconds(uint32_t seconds);

    // Moves the value by a span in place. The date goes through
    // DATETYPE::Set; a value the calendar cannot convert stays unchanged.
    void AddMilliseconds(TIMESPAN span);
    void SubtractMilliseconds(TIMESPAN span);
    static DATETIMETYPE Plus(const DATETIMETYPE& value, TIMESPAN span);

    // a - b in milliseconds.
    static TIMESPAN Subtract(const DATETIMETYPE& a, const DATETIMETYPE& b);
    // a - {date, 00:00}.
    static TIMESPAN SubtractDate(const DATETIMETYPE& a, const DATETYPE& date);
    // a.time - time; the dates play no part.
    static TIMESPAN SubtractTime(const DATETIMETYPE& a, const TIMETYPE& time);
};
