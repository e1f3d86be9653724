/*
 * Converts calendar dates and clock times to one linear count of 100-ns ticks and back, and builds
 * date, time and duration arithmetic on that count. Moving a value by a span, finding a weekday
 * and reading or producing Unix seconds take this route: fields to ticks, an addition or
 * subtraction, then ticks to fields, with DATETYPE::Set deciding whether a resulting date is
 * stored. Stepping by years, months and days works on the fields themselves instead, because those
 * units vary in length. Clock times are plain milliseconds wrapped into one day. Failed
 * conversions are reported by return value, and the callers turn them into -1, 0 or an unchanged
 * object.
 */
#include "basic/date_time.h"

namespace {

const int32_t kMsPerDay = 86400000;

// File time: 100-ns ticks since 1601-01-01 00:00 UTC.
const uint64_t kTicksPerMs = 10000;
const uint64_t kTicksPerSecond = 10000000;
const uint64_t kTicksPerDay = 864000000000ULL;
const int64_t kUnixEpochTicks = 116444736000000000LL;   // 1970-01-01
// Must agree with kUnixEpochTicks: 134,774 days x 864,000,000,000 ticks = 116,444,736,000,000,000.
const int64_t kDaysFrom1601To1970 = 134774;

// The calendar fields of a point in time, as the platform's system time
// record holds them.
struct CIVIL_TIME {
    // dayOfWeek is 0 for Sunday. TicksToCivil fills it, while CivilToTicks ignores it.
    int year, month, day, dayOfWeek;
    int hour, minute, second, milliseconds;
};

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of a year.
    year -= month <= 2;
    // Rounds down for negative years too, which keeps yearOfEra within 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m. For 2 October m is
    // 7, so 1073 / 5 = 214, and dayOfYear is 215.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146,097 days, and 719,468 moves the zero point to 1970-01-01. For
    // 2015-10-02: 5 * 146097 + 5693 - 719468 = 16,710.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, through the same eras and March-based years. It writes only day,
// month and year.
void CivilFromDays(int64_t days, CIVIL_TIME& out) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: for 146,096 the others leave 146,000, which would give year 400 instead of 399.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    out.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year, undoing the shift made in
    // DaysFromCivil.
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2));
}

// The two conversions between calendar fields and file time, the only
// place that knows the calendar. They follow the platform's rules: years
// 1601..30827, valid fields, file times below 2^63.
bool CivilToTicks(const CIVIL_TIME& c, uint64_t& ticks) {
    // The year is tested first, so the day count from 1601 cannot be negative when it is cast to
    // unsigned below. On failure ticks is not written.
    if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > DaysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
        c.minute > 59 || c.second < 0 || c.second > 59 || c.milliseconds < 0 ||
        c.milliseconds > 999) {
        return false;
    }
    const uint64_t days =
        static_cast<uint64_t>(DaysFromCivil(c.year, c.month, c.day) + kDaysFrom1601To1970);
    const uint64_t ms = ((c.hour * 60ULL + c.minute) * 60ULL + c.second) * 1000ULL + c.milliseconds;
    ticks = days * kTicksPerDay + ms * kTicksPerMs;
    return true;
}

bool TicksToCivil(uint64_t ticks, CIVIL_TIME& out) {
    // A subtraction that goes a little before 1601 wraps to a huge unsigned number with the top
    // bit set, so this test catches it as well. out is untouched on failure.
    if (ticks >> 63) {
        return false;
    }
    const uint64_t days = ticks / kTicksPerDay;
    const uint64_t ms = (ticks % kTicksPerDay) / kTicksPerMs;
    CivilFromDays(static_cast<int64_t>(days) - kDaysFrom1601To1970, out);
    // 2015-10-02 is day 151,484, and 151,485 % 7 = 5, a Friday.
    out.dayOfWeek = static_cast<int>((days + 1) % 7);   // 1601-01-01 was a Monday
    out.hour = static_cast<int>(ms / 3600000);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.milliseconds = static_cast<int>(ms % 1000);
    return true;
}

bool DateTimeToTicks(const DATETYPE& date, const TIMETYPE& time, uint64_t& ticks) {
    // A time of -1 splits into zero hours, minutes and seconds but -1 milliseconds, so
    // CivilToTicks refuses it and the calling method leaves its value alone.
    CIVIL_TIME c{date.GetYear(), date.GetMonth(), date.GetDay(), 0,
                 time.GetHour(), time.GetMinute(), time.GetSecond(), time.GetMillisecond()};
    return CivilToTicks(c, ticks);
}

bool DateToTicks(const DATETYPE& date, uint64_t& ticks) {
    return DateTimeToTicks(date, TIMETYPE(), ticks);
}

// A span in file-time ticks, wrapping as 64-bit arithmetic does.
uint64_t SpanTicks(TIMESPAN span) {
    // Negative spans rely on the wrap: -1 ms becomes 2^64 - 10,000, and adding that to a tick
    // count lowers it by 10,000.
    return static_cast<uint64_t>(span.value) * kTicksPerMs;
}

uint64_t UnixSecondsTicks(uint32_t seconds) {
    // The product is 64-bit because kTicksPerSecond is. Even the largest input stays far below
    // 2^63, so TicksToCivil cannot fail on the result and its callers need not test it.
    return seconds * kTicksPerSecond + static_cast<uint64_t>(kUnixEpochTicks);
}

bool IsLeap64(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint64_t Magnitude(int64_t v) {
    // Negates in unsigned arithmetic, so the most negative value yields 2^63 without signed
    // overflow.
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

bool IsLeapYear(int year) {
    return IsLeap64(year);
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        // With a length of 0, the day checks in Set and AddYearsMonthsDays reject every day of
        // such a month.
        return 0;
    }
    if (month == 2 && IsLeapYear(year)) {
        return 29;
    }
    return kDays[month - 1];
}

// ---- TIMESPAN ----

int64_t TIMESPAN::GetHours() const { return value / 3600000; }
// For -90,500 ms the parts are 0 hours, -1 minute, -30 seconds and -500 ms, which add up to the
// value again.
int32_t TIMESPAN::GetMinutePart() const { return static_cast<int32_t>(value / 60000 % 60); }
int32_t TIMESPAN::GetSecondPart() const { return static_cast<int32_t>(value / 1000 % 60); }
int32_t TIMESPAN::GetMillisecondPart() const { return static_cast<int32_t>(value % 1000); }

int64_t TIMESPAN::GetAbsHours() const {
    return static_cast<int64_t>(Magnitude(value) / 3600000);
}
int32_t TIMESPAN::GetAbsMinutePart() const {
    return static_cast<int32_t>(Magnitude(value) / 60000 % 60);
}
int32_t TIMESPAN::GetAbsSecondPart() const {
    return static_cast<int32_t>(Magnitude(value) / 1000 % 60);
}
int32_t TIMESPAN::GetAbsMillisecondPart() const {
    return static_cast<int32_t>(Magnitude(value) % 1000);
}

void TIMESPAN::Abs() {
    // The most negative span has no positive counterpart and stays as it is.
    if (value < 0) {
        value = static_cast<int64_t>(Magnitude(value));
    }
}

// ---- DATETYPE ----

DATETYPE::DATETYPE(int year, int month, int day) {
    // The result can be ignored: when Set refuses, the bytes keep their zero initialisers, which
    // is the unset date.
    Set(year, month, day);
}

bool DATETYPE::Set(int year, int month, int day) {
    // One unsigned comparison covers both ends: month 0 wraps to 4,294,967,295 and fails, while
    // month 12 becomes 11 and passes.
    if (static_cast<unsigned>(month) - 1u >= 12u) {
        return false;
    }
    if (year != 0 && year < 1930) {
        return false;
    }
    // Year 0 counts as a leap year, so 29 February is accepted for a date without a year.
    if (day <= 0 || day > DaysInMonth(year, month)) {
        return false;
    }
    // 2015-10-02 is stored as 02 0A DF 07, and GetPacked returns 0x07DF0A02.
    bytes_[0] = static_cast<uint8_t>(day);
    bytes_[1] = static_cast<uint8_t>(month);
    bytes_[2] = static_cast<uint8_t>(year);
    bytes_[3] = static_cast<uint8_t>(year >> 8);
    return true;
}

uint32_t DATETYPE::GetPacked() const {
    return static_cast<uint32_t>(bytes_[0]) | (static_cast<uint32_t>(bytes_[1]) << 8) |
           (static_cast<uint32_t>(bytes_[2]) << 16) | (static_cast<uint32_t>(bytes_[3]) << 24);
}

// Copies the bits without the checks of Set, so the fields may be out of range afterwards. Code
// that does arithmetic on them has to test them first.
void DATETYPE::Assign(uint32_t packed) {
    bytes_[0] = static_cast<uint8_t>(packed);
    bytes_[1] = static_cast<uint8_t>(packed >> 8);
    bytes_[2] = static_cast<uint8_t>(packed >> 16);
    bytes_[3] = static_cast<uint8_t>(packed >> 24);
}

void DATETYPE::Copy(const DATETYPE& other) {
    for (int i = 0; i < 4; ++i) {
        bytes_[i] = other.bytes_[i];
    }
}

bool DATETYPE::Equals(const DATETYPE& a, const DATETYPE& b) {
    return a.GetPacked() == b.GetPacked();
}

// Dates without a year sort before all dates with one, and the unset date sorts before both.
bool DATETYPE::Less(const DATETYPE& a, const DATETYPE& b) {
    if (a.GetYear() != b.GetYear()) {
        return a.GetYear() < b.GetYear();
    }
    if (a.GetMonth() != b.GetMonth()) {
        return a.GetMonth() < b.GetMonth();
    }
    return a.GetDay() < b.GetDay();
}

int DATETYPE::GetDayOfWeek() const {
    uint64_t ticks;
    CIVIL_TIME c{};
    if (!DateToTicks(*this, ticks) || !TicksToCivil(ticks, c)) {
        return -1;
    }
    return c.dayOfWeek;
}

void DATETYPE::AddYearsMonthsDays(int32_t years, int32_t months, int32_t days) {
    // The day stepping below needs a real month and day; anything else
    // (the unset date among them) is left alone.
    int64_t year = GetYear();
    int64_t month = GetMonth();
    int64_t day = GetDay();
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(static_cast<int>(year), static_cast<int>(month))) {
        return;
    }

    // Years, kept in 16 bits.
    year = ((year + years) % 65536 + 65536) % 65536;

    // Months: a negative count borrows whole years first.
    int64_t addMonths = months;
    // For -13 months the year drops by 24 / 12 = 2 and addMonths becomes 11. From March 2015 that
    // makes m 13, which carries one year back and gives February 2014.
    if (addMonths < 0) {
        year -= (11 - addMonths) / 12;
        addMonths = (addMonths + 12 * (1 - addMonths / 12)) % 12;
    }
    const int64_t m = month + addMonths - 1;
    year += m / 12;
    month = m % 12 + 1;

    // Whole years of days. Stepping a year forward from a date crosses the
    // 29 February of its own year when the date lies in January or
    // February, else that of the next year; stepping back crosses the same
    // one of the year reached.
    int64_t rest = days;
    // The forward loop deliberately runs one year too far, and the backward loop returns until
    // rest is 0..365. For 0 days the two cancel out, since both use the same leap year.
    if (rest >= 0) {
        do {
            const int64_t leapYear = month <= 2 ? year : year + 1;
            year += 1;
            rest -= 365 + (IsLeap64(leapYear) ? 1 : 0);
        } while (rest >= 0);
    }
    while (rest < 0) {
        year -= 1;
        const int64_t leapYear = month <= 2 ? year : year + 1;
        rest += 365 + (IsLeap64(leapYear) ? 1 : 0);
    }

    // The remaining 0..365 days month by month; the first pass also rolls an
    // over-long day (31 February) into the next month.
    do {
        const int64_t length = DaysInMonth(static_cast<int>(year), static_cast<int>(month));
        // Days up to the first of the next month. It is zero or negative for an over-long day: 31
        // February 2015 gives 28 - 31 + 1 = -2, so the date becomes 1 March with rest 2, and the
        // next pass ends on 3 March.
        int64_t step = length - day + 1;
        if (length < step) {
            step = length;
        }
        if (rest < step) {
            step = rest;
        }
        day += step;
        if (day > length) {
            day -= length;
            if (++month == 13) {
                month = 1;
                year += 1;
            }
        }
        rest -= step;
    } while (rest != 0);

    // Stored directly rather than through Set, so its lower limit of 1930 does not apply here. The
    // year keeps its low 16 bits.
    bytes_[0] = static_cast<uint8_t>(day);
    bytes_[1] = static_cast<uint8_t>(month);
    bytes_[2] = static_cast<uint8_t>(year);
    bytes_[3] = static_cast<uint8_t>(year >> 8);
}

void DATETYPE::AddTimeSpan(TIMESPAN span) {
    uint64_t ticks;
    CIVIL_TIME c{};
    // Since the start is midnight, a span of -1 ms already lands on the previous day, while +23
    // hours stays on the same one.
    if (DateToTicks(*this, ticks) && TicksToCivil(ticks + SpanTicks(span), c)) {
        Set(c.year, c.month, c.day);
    }
}

int64_t DATETYPE::ToUnixSeconds() const {
    uint64_t ticks;
    if (!DateToTicks(*this, ticks)) {
        return 0;
    }
    // Signed subtraction makes dates before 1970 negative. Both operands are whole days, so the
    // division is exact.
    return (static_cast<int64_t>(ticks) - kUnixEpochTicks) / static_cast<int64_t>(kTicksPerSecond);
}

bool DATETYPE::SetFromUnixSeconds(uint32_t seconds) {
    CIVIL_TIME c{};
    TicksToCivil(UnixSecondsTicks(seconds), c);
    return Set(c.year, c.month, c.day);
}

TIMESPAN DATETYPE::Subtract(const DATETYPE& a, const DATETYPE& b) {
    // The whole 64-bit difference, so dates any distance apart subtract
    // correctly.
    return TIMESPAN((a.ToUnixSeconds() - b.ToUnixSeconds()) * 1000);
}

// ---- TIMETYPE ----

int32_t TIMETYPE::Normalize(int64_t milliseconds) {
    // The first remainder may be negative, so a day is added before the second: -1 becomes
    // 86,399,999, and 90,000,000 (25 hours) becomes 3,600,000.
    return static_cast<int32_t>((milliseconds % kMsPerDay + kMsPerDay) % kMsPerDay);
}

TIMETYPE::TIMETYPE(int hours, int minutes, int seconds, int milliseconds) {
    Set(hours, minutes, seconds, milliseconds);
}

void TIMETYPE::Set(int hours, int minutes, int seconds, int milliseconds) {
    // 64-bit sum, so large parts never overflow and still map into the day
    // (1000 hours is 16:00).
    value = Normalize(int64_t{hours} * 3600000 + int64_t{minutes} * 60000 + int64_t{seconds} * 1000 +
                      milliseconds);
}

int TIMETYPE::GetHour() const { return value / 3600000; }
// For 49,530,250 (13:45:30.250) this is 825 - 780 = 45, and GetSecond gives 49,530 - 49,500 = 30.
int TIMETYPE::GetMinute() const { return value / 60000 - GetHour() * 60; }
int TIMETYPE::GetSecond() const { return value / 1000 - (value / 60000) * 60; }
int TIMETYPE::GetMillisecond() const { return value % 1000; }

void TIMETYPE::AddMilliseconds(int32_t milliseconds) {
    // Widened before the addition, as the sum of two 32-bit values could overflow.
    value = Normalize(static_cast<int64_t>(value) + milliseconds);
}

TIMESPAN TIMETYPE::Subtract(const TIMETYPE& a, const TIMETYPE& b) {
    // The difference is not wrapped into a day: 00:10 minus 23:50 is -85,200,000 ms.
    return TIMESPAN(static_cast<int64_t>(a.value) - b.value);
}

// ---- DATETIMETYPE ----

bool DATETIMETYPE::Equals(const DATETIMETYPE& a, const DATETIMETYPE& b) {
    return DATETYPE::Equals(a.date, b.date) && a.time.value == b.time.value;
}

bool DATETIMETYPE::Less(const DATETIMETYPE& a, const DATETIMETYPE& b) {
    if (DATETYPE::Less(a.date, b.date)) {
        return true;
    }
    return DATETYPE::Equals(a.date, b.date) && a.time.value < b.time.value;
}

int64_t DATETIMETYPE::ToUnixSeconds() const {
    // Milliseconds are dropped. When the date cannot be converted it contributes 0, leaving just
    // the seconds of the day.
    return date.ToUnixSeconds() + time.value / 1000;
}

bool DATETIMETYPE::SetFromUnixSeconds(uint32_t seconds) {
    CIVIL_TIME c{};
    TicksToCivil(UnixSecondsTicks(seconds), c);
    // An unsigned 32-bit time always falls in 1970 to 2106, which Set accepts, so ok is true.
    const bool ok = date.Set(c.year, c.month, c.day);
    time.Set(c.hour, c.minute, c.second, c.milliseconds);
    return ok;
}

void DATETIMETYPE::AddMilliseconds(TIMESPAN span) {
    uint64_t ticks;
    CIVIL_TIME c{};
    // Date and time go through one tick count, so a carry past midnight reaches the date:
    // 2015-10-02 23:30 plus one hour is 2015-10-03 00:30. Nothing is written unless both
    // conversions succeed.
    if (DateTimeToTicks(date, time, ticks) && TicksToCivil(ticks + SpanTicks(span), c)) {
        date.Set(c.year, c.month, c.day);
        time.Set(c.hour, c.minute, c.second, c.milliseconds);
    }
}

void DATETIMETYPE::SubtractMilliseconds(TIMESPAN span) {
    uint64_t ticks;
    CIVIL_TIME c{};
    // Subtracts the unsigned ticks instead of negating the span, which would overflow for the most
    // negative value.
    if (DateTimeToTicks(date, time, ticks) && TicksToCivil(ticks - SpanTicks(span), c)) {
        date.Set(c.year, c.month, c.day);
        time.Set(c.hour, c.minute, c.second, c.milliseconds);
    }
}

DATETIMETYPE DATETIMETYPE::Plus(const DATETIMETYPE& value, TIMESPAN span) {
    DATETIMETYPE result = value;
    result.AddMilliseconds(span);
    return result;
}

TIMESPAN DATETIMETYPE::Subtract(const DATETIMETYPE& a, const DATETIMETYPE& b) {
    const int64_t seconds = (a.date.ToUnixSeconds() + a.time.value / 1000) -
                            (b.date.ToUnixSeconds() + b.time.value / 1000);
    // Whole seconds and milliseconds are subtracted separately, because the Unix seconds carry no
    // fraction. On one date, 1.200 s minus 0.900 s is 1000 + 200 - 900 = 300.
    return TIMESPAN(seconds * 1000 + a.time.value % 1000 - b.time.value % 1000);
}

TIMESPAN DATETIMETYPE::SubtractDate(const DATETIMETYPE& a, const DATETYPE& date) {
    // TIMETYPE() is midnight, so when both dates are equal and convertible the result is the time
    // of day of a.
    return Subtract(a, DATETIMETYPE(date, TIMETYPE()));
}

TIMESPAN DATETIMETYPE::SubtractTime(const DATETIMETYPE& a, const TIMETYPE& time) {
    return TIMESPAN(static_cast<int64_t>(a.time.value) - time.value);
}
