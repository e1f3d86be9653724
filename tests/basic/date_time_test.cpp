/*
 * Checks the arithmetic of the calendar types: a date packed into four bytes, a time of day in
 * milliseconds, a signed span in milliseconds, and the pair of date and time built from them.
 * Several tests walk a table of inputs and expected values, so a new edge case is one more row.
 * Dates are moved in two ways, by years, months and days or by a span, and one test runs both side
 * by side. A rejected set or step must leave the old value in place.
 */
#include "basic/date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Holds date parts as plain ints, unchecked and unpacked, so an expected date doesn't pass through
// the DATETYPE code being tested.
struct Ymd {
    int year, month, day;
};

void ExpectDate(const DATETYPE& date, Ymd want, const char* what) {
    EXPECT_EQ(date.GetYear(), want.year) << what;
    EXPECT_EQ(date.GetMonth(), want.month) << what;
    EXPECT_EQ(date.GetDay(), want.day) << what;
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    struct Case { int year; bool leap; };
    // 2000 divides by 400 and is a leap year; 2100 and 1900 divide by 100 but not by 400. Year 0
    // counts as leap, which lets 29 February be stored without a year.
    const Case leaps[] = {{2016, true}, {2015, false}, {2000, true}, {2100, false}, {1900, false}, {0, true}};
    for (const Case& c : leaps) {
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    }
    EXPECT_EQ(DaysInMonth(2015, 1), 31);
    EXPECT_EQ(DaysInMonth(2015, 2), 28);
    EXPECT_EQ(DaysInMonth(2016, 2), 29);
    EXPECT_EQ(DaysInMonth(2015, 4), 30);
    EXPECT_EQ(DaysInMonth(2015, 12), 31);
    EXPECT_EQ(DaysInMonth(2015, 0), 0);
    EXPECT_EQ(DaysInMonth(2015, 13), 0);
}

TEST(DateType, SetAcceptsValidDatesAndLeavesTheValueOnRejection) {
    struct Case { int year, month, day; bool ok; };
    // Accepted years are 0, for a date without a year, and those from 1930; 1 and 1929 are
    // refused. The -2016 row needs the range check to see the full int, because its low 16 bits
    // alone are 63520, which would pass as a year.
    const Case cases[] = {
        {2016, 2, 29, true},  {2000, 2, 29, true},   {0, 2, 29, true},     {1930, 1, 1, true},
        {2015, 12, 31, true}, {2015, 2, 29, false},  {2100, 2, 29, false}, {1929, 12, 31, false},
        {2015, 0, 1, false},  {2015, 13, 1, false},  {2015, 4, 31, false}, {2015, -1, 1, false},
        {2015, 1, 0, false},  {2015, 1, -3, false},  {1, 1, 1, false},     {-2016, 1, 1, false},
    };
    for (const Case& c : cases) {
        // No row shares a part with this date, so a rejected Set that wrote even one part would
        // show up below.
        DATETYPE date(2001, 7, 14);
        EXPECT_EQ(date.Set(c.year, c.month, c.day), c.ok) << c.year << "-" << c.month << "-" << c.day;
        if (c.ok) {
            ExpectDate(date, {c.year, c.month, c.day}, "stored");
        } else {
            ExpectDate(date, {2001, 7, 14}, "unchanged");
        }
    }
    // A year beyond 16 bits keeps its low 16 bits.
    DATETYPE wide;
    // 67552 is 0x107E0; the 16 bits that are kept, 0x07E0, are 2016.
    EXPECT_TRUE(wide.Set(65536 + 2016, 3, 1));
    ExpectDate(wide, {2016, 3, 1}, "low 16 bits");
}

TEST(DateType, ConstructionAndPackedForm) {
    static_assert(sizeof(DATETYPE) == 4 && alignof(DATETYPE) == 1, "four bytes at any address");
    EXPECT_EQ(DATETYPE().GetPacked(), 0u);
    EXPECT_EQ(DATETYPE(2015, 2, 29).GetPacked(), 0u);   // invalid: stays unset

    const DATETYPE date(2015, 10, 2);
    // The year takes the upper 16 bits, then month and day take 8 each: 0x07DF is 2015, 0x0A is
    // 10, 0x02 is 2. With the larger unit higher up, packed values sort in date order.
    EXPECT_EQ(date.GetPacked(), 0x07DF0A02u);
    unsigned char bytes[4];
    std::memcpy(bytes, &date, 4);
    // The lowest byte comes first in memory, so the day leads and the year's high byte ends the
    // four. Raw copies of a date depend on this order.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 10);
    EXPECT_EQ(bytes[2], 0xDF);
    EXPECT_EQ(bytes[3], 0x07);

    // A date inside a byte buffer at an odd offset.
    unsigned char buffer[9] = {};
    DATETYPE* unaligned = new (buffer + 1) DATETYPE;
    unaligned->Assign(0x07E0021Du);
    ExpectDate(*unaligned, {2016, 2, 29}, "assigned");

    DATETYPE copy;
    copy.Copy(*unaligned);
    EXPECT_TRUE(DATETYPE::Equals(copy, *unaligned));
    EXPECT_FALSE(DATETYPE::Equals(copy, date));
}

TEST(DateType, LessComparesYearThenMonthThenDay) {
    EXPECT_TRUE(DATETYPE::Less(DATETYPE(2015, 12, 31), DATETYPE(2016, 1, 1)));
    EXPECT_TRUE(DATETYPE::Less(DATETYPE(2016, 1, 31), DATETYPE(2016, 2, 1)));
    EXPECT_TRUE(DATETYPE::Less(DATETYPE(2016, 2, 1), DATETYPE(2016, 2, 2)));
    EXPECT_FALSE(DATETYPE::Less(DATETYPE(2016, 2, 2), DATETYPE(2016, 2, 2)));
    EXPECT_FALSE(DATETYPE::Less(DATETYPE(2017, 1, 1), DATETYPE(2016, 12, 31)));
    EXPECT_TRUE(DATETYPE::Less(DATETYPE(0, 12, 31), DATETYPE(1930, 1, 1)));
}

TEST(DateType, AddYearsMonthsDays) {
    struct Case { Ymd from; int years, months, days; Ymd want; };
    // A month or year step keeps the day number, and a day past the end of the new month runs on
    // into the next one. 31 January 2015 plus a month is 31 February, 3 days past the 28th, so 3
    // March; in 2016 it is 2 March. Months carry into the year both ways: January 2016 less 13
    // months is December 2014. In the mixed row 15 June 2015 goes to 15 September 2013, then back
    // a day to the 14th.
    const Case cases[] = {
        {{2015, 1, 31}, 0, 1, 0, {2015, 3, 3}},
        {{2016, 1, 31}, 0, 1, 0, {2016, 3, 2}},
        {{2016, 2, 29}, 1, 0, 0, {2017, 3, 1}},
        {{2016, 1, 15}, 0, -1, 0, {2015, 12, 15}},
        {{2016, 1, 15}, 0, -12, 0, {2015, 1, 15}},
        {{2016, 1, 15}, 0, -13, 0, {2014, 12, 15}},
        {{2015, 3, 31}, 0, -1, 0, {2015, 3, 3}},
        {{2016, 3, 1}, 0, 0, -1, {2016, 2, 29}},
        {{2016, 1, 1}, 0, 0, -1, {2015, 12, 31}},
        {{2015, 12, 30}, 0, 0, 5, {2016, 1, 4}},
        {{2015, 6, 15}, 0, 0, 1000, {2018, 3, 11}},
        {{2015, 6, 15}, 0, 0, -1000, {2012, 9, 18}},
        {{2015, 6, 15}, 0, 25, 0, {2017, 7, 15}},
        {{2015, 6, 15}, -2, 3, -1, {2013, 9, 14}},
        {{2016, 2, 28}, 0, 0, 366, {2017, 2, 28}},
        {{2015, 6, 15}, 0, 0, 0, {2015, 6, 15}},
    };
    for (const Case& c : cases) {
        DATETYPE date(c.from.year, c.from.month, c.from.day);
        date.AddYearsMonthsDays(c.years, c.months, c.days);
        ExpectDate(date, c.want, "step");
    }
}

// Day steps must agree with the calendar conversion for every start date of
// a leap-year cycle, forward and back, across many year lengths.
TEST(DateType, DayStepsAgreeWithTheCalendarConversion) {
    // 1461 days is a four-year cycle, 4 * 365 + 1. With 30000 days, about 82 years, the later
    // starts pass the end of February 2100, which has no 29th, while the earliest start goes back
    // to 1932 and stays within the accepted years.
    const int spans[] = {1, -1, 59, -59, 365, -365, 366, -366, 1000, -1000, 1461, -1461, 30000, -30000};
    DATETYPE start(2015, 1, 1);
    for (int i = 0; i < 4 * 366; ++i) {
        for (int span : spans) {
            DATETYPE stepped = start;
            stepped.AddYearsMonthsDays(0, 0, span);
            DATETYPE converted = start;
            // The cast comes before the multiplication because 59 days are already 5097600000 ms,
            // more than a 32-bit int holds.
            converted.AddTimeSpan(TIMESPAN(static_cast<int64_t>(span) * 86400000));
            ASSERT_TRUE(DATETYPE::Equals(stepped, converted))
                << start.GetYear() << "-" << start.GetMonth() << "-" << start.GetDay() << " + " << span;
        }
        // The walk uses the day step under test. The span of 1 was just compared for this start,
        // so a mismatch stops the test before it can lead the walk astray.
        start.AddYearsMonthsDays(0, 0, 1);
    }
}

TEST(DateType, AddYearsMonthsDaysLeavesUnsetAndInvalidDatesAlone) {
    DATETYPE unset;
    unset.AddYearsMonthsDays(0, 0, 0);
    EXPECT_EQ(unset.GetPacked(), 0u);
    unset.AddYearsMonthsDays(1, 2, 3);
    EXPECT_EQ(unset.GetPacked(), 0u);

    const uint32_t invalid[] = {
        0x07DF0D01u,   // month 13
        0x07DF0001u,   // month 0
        0x07DF0100u,   // day 0
        0x07DF0120u,   // 32 January
    };
    for (uint32_t packed : invalid) {
        DATETYPE date;
        // Assign stores the packed value unchecked, which is how month 13 or day 0 gets into a
        // date; Set would refuse them.
        date.Assign(packed);
        date.AddYearsMonthsDays(0, 1, 1);
        EXPECT_EQ(date.GetPacked(), packed) << std::hex << packed;
    }
}

TEST(DateType, DayOfWeek) {
    EXPECT_EQ(DATETYPE(2015, 10, 2).GetDayOfWeek(), 5);    // Friday
    EXPECT_EQ(DATETYPE(1970, 1, 1).GetDayOfWeek(), 4);     // Thursday
    EXPECT_EQ(DATETYPE(2000, 2, 29).GetDayOfWeek(), 2);    // Tuesday
    EXPECT_EQ(DATETYPE(2016, 1, 3).GetDayOfWeek(), 0);     // Sunday
    EXPECT_EQ(DATETYPE().GetDayOfWeek(), -1);
    EXPECT_EQ(DATETYPE(0, 5, 1).GetDayOfWeek(), -1);       // no year
}

TEST(DateType, UnixSeconds) {
    EXPECT_EQ(DATETYPE(1970, 1, 2).ToUnixSeconds(), 86400);
    EXPECT_EQ(DATETYPE(1969, 12, 31).ToUnixSeconds(), -86400);
    // A date counts as its midnight: 16710 days * 86400. That is 47109 seconds before the 13:05:09
    // used below.
    EXPECT_EQ(DATETYPE(2015, 10, 2).ToUnixSeconds(), 1443744000);
    EXPECT_EQ(DATETYPE(2015, 10, 2).ToUnixSeconds2(), 1443744000);
    // Unset and year-less dates give 0, the same number as the epoch day, so the result alone
    // can't tell them apart.
    EXPECT_EQ(DATETYPE().ToUnixSeconds(), 0);
    EXPECT_EQ(DATETYPE(0, 3, 1).ToUnixSeconds(), 0);

    DATETYPE date;
    EXPECT_TRUE(date.SetFromUnixSeconds(1443791109));   // 2015-10-02 13:05:09
    ExpectDate(date, {2015, 10, 2}, "2015");
    // Read as a signed 32-bit number this would be -1, and the date would come out in 1969.
    EXPECT_TRUE(date.SetFromUnixSeconds(0xFFFFFFFFu));
    ExpectDate(date, {2106, 2, 7}, "last 32-bit second");
    EXPECT_TRUE(date.SetFromUnixSeconds(0));
    ExpectDate(date, {1970, 1, 1}, "epoch");
}

TEST(DateType, SubtractGivesWholeDaysInMilliseconds) {
    EXPECT_EQ(DATETYPE::Subtract(DATETYPE(2015, 1, 2), DATETYPE(2015, 1, 1)).value, 86400000);
    EXPECT_EQ(DATETYPE::Subtract(DATETYPE(2015, 1, 1), DATETYPE(2015, 1, 2)).value, -86400000);
    // Dates a century apart do not overflow.
    EXPECT_EQ(DATETYPE::Subtract(DATETYPE(2050, 1, 1), DATETYPE(1950, 1, 1)).value,
              36525LL * 86400000);
    // An unset date counts as 1970-01-01.
    EXPECT_EQ(DATETYPE::Subtract(DATETYPE(1970, 1, 3), DATETYPE()).value, 2LL * 86400000);
}

TEST(DateType, AddTimeSpan) {
    struct Case { Ymd from; int64_t span; Ymd want; };
    // The span counts from midnight and the result rounds down to a whole day, not toward zero. So
    // -1 ms moves 1 March back to 29 February, while 86399999 ms stays on the same day. The last
    // row would land in 1929, so the date is left alone.
    const Case cases[] = {
        {{2016, 2, 28}, 86400000, {2016, 2, 29}},
        {{2016, 3, 1}, -1, {2016, 2, 29}},            // one millisecond before midnight
        {{2015, 12, 31}, 86400000 - 1, {2015, 12, 31}},
        {{2015, 12, 31}, 86400000, {2016, 1, 1}},
        {{1930, 1, 1}, -1, {1930, 1, 1}},             // would leave the accepted years
    };
    for (const Case& c : cases) {
        DATETYPE date(c.from.year, c.from.month, c.from.day);
        date.AddTimeSpan(TIMESPAN(c.span));
        ExpectDate(date, c.want, "span");
    }
    DATETYPE unset;
    unset.AddTimeSpan(TIMESPAN(86400000));
    EXPECT_EQ(unset.GetPacked(), 0u);
}

TEST(TimeType, SetNormalisesIntoTheDay) {
    struct Case { int h, m, s, ms; int32_t want; };
    // The total is reduced into 0 to 86399999: 13:05:09.250 is 46800000 + 300000 + 9000 + 250. A
    // negative total counts back from midnight, so -1 hour becomes 23:00, or 82800000; a plain %
    // would leave it negative.
    const Case cases[] = {
        {13, 5, 9, 250, 47109250},
        {25, 0, 0, 0, 3600000},
        {0, 0, 0, -1, 86399999},
        {24, 0, 0, 0, 0},
        {-1, 0, 0, 0, 82800000},
        {0, 61, 0, 0, 3660000},
        {0, 0, 0, 86400000 * 3 + 5, 5},
    };
    for (const Case& c : cases) {
        TIMETYPE t(c.h, c.m, c.s, c.ms);
        EXPECT_EQ(t.value, c.want) << c.h << ":" << c.m << ":" << c.s << "." << c.ms;
    }
    // 1000 hours overflow 32 bits and still reduce into the day: 16:00.
    TIMETYPE big;
    // The total of 3600000000 ms needs 64 bits; 1000 hours are 41 days and 16 hours.
    big.Set(1000, 0, 0, 0);
    EXPECT_EQ(big.value, 16 * 3600000);
    big.Set(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
    EXPECT_GE(big.value, 0);
    EXPECT_LT(big.value, 86400000);
}

TEST(TimeType, PartsAndArithmetic) {
    const TIMETYPE t(23, 59, 59, 999);
    EXPECT_EQ(t.GetHour(), 23);
    EXPECT_EQ(t.GetMinute(), 59);
    EXPECT_EQ(t.GetSecond(), 59);
    EXPECT_EQ(t.GetMillisecond(), 999);

    TIMETYPE midnight(0, 0, 0, 0);
    midnight.AddMilliseconds(-1);
    EXPECT_EQ(midnight.value, 86399999);
    midnight.AddMilliseconds(2);
    EXPECT_EQ(midnight.value, 1);
    // 1 + INT32_MAX doesn't fit 32 bits, so the sum has to be widened before it is reduced.
    midnight.AddMilliseconds(INT32_MAX);
    EXPECT_EQ(midnight.value, static_cast<int32_t>((1LL + INT32_MAX) % 86400000));

    TIMETYPE copy;
    copy.Assign(t);
    EXPECT_EQ(copy.value, t.value);
    EXPECT_EQ(TIMETYPE::Subtract(TIMETYPE(0, 0, 0, 0), t).value, -86399999);
    EXPECT_EQ(TIMETYPE::Subtract(t, TIMETYPE(0, 0, 0, 0)).value, 86399999);
}

TEST(TimeSpan, PartsOfNegativeAndPositiveSpans) {
    // 90061001 ms is 25 h, 1 min, 1 s and 1 ms. Hours aren't cut at 24, and the parts of a
    // negative span are negative too.
    const TIMESPAN negative(-90061001);
    EXPECT_TRUE(negative.IsNegative());
    EXPECT_EQ(negative.GetHours(), -25);
    EXPECT_EQ(negative.GetMinutePart(), -1);
    EXPECT_EQ(negative.GetSecondPart(), -1);
    EXPECT_EQ(negative.GetMillisecondPart(), -1);
    EXPECT_EQ(negative.GetAbsHours(), 25);
    EXPECT_EQ(negative.GetAbsMinutePart(), 1);
    EXPECT_EQ(negative.GetAbsSecondPart(), 1);
    EXPECT_EQ(negative.GetAbsMillisecondPart(), 1);

    TIMESPAN span = negative;
    span.Abs();
    EXPECT_EQ(span.value, 90061001);
    EXPECT_FALSE(span.IsNegative());
    span.Abs();
    EXPECT_EQ(span.value, 90061001);
    EXPECT_EQ(span.GetHours(), 25);
    EXPECT_EQ(span.GetMinutePart(), 1);

    TIMESPAN lowest(INT64_MIN);
    // The magnitude of INT64_MIN doesn't fit a signed 64-bit value, so this part can't come from
    // negating the span first. The last three digits give 808.
    EXPECT_EQ(lowest.GetAbsMillisecondPart(), 808);   // 9223372036854775808 ms
    lowest.Abs();                                      // no positive counterpart
    EXPECT_EQ(lowest.value, INT64_MIN);
}

// An invalid date would come out unset, and a time past the day would wrap without a carry into
// the date, so callers pass parts already in range.
DATETIMETYPE At(Ymd d, int h, int m, int s, int ms) {
    return DATETIMETYPE(DATETYPE(d.year, d.month, d.day), TIMETYPE(h, m, s, ms));
}

TEST(DateTimeType, EqualityAndOrder) {
    const DATETIMETYPE a = At({2015, 1, 2}, 0, 0, 0, 500);
    const DATETIMETYPE b = At({2015, 1, 2}, 0, 0, 0, 501);
    const DATETIMETYPE c = At({2015, 1, 1}, 23, 59, 59, 999);
    EXPECT_TRUE(DATETIMETYPE::Less(a, b));
    EXPECT_FALSE(DATETIMETYPE::Less(b, a));
    EXPECT_TRUE(DATETIMETYPE::Less(c, a));      // earlier date wins over a later time
    EXPECT_FALSE(DATETIMETYPE::Less(a, c));
    EXPECT_FALSE(DATETIMETYPE::Less(a, a));
    EXPECT_TRUE(DATETIMETYPE::Equals(a, a));
    EXPECT_FALSE(DATETIMETYPE::Equals(a, b));
    DATETIMETYPE copy;
    copy.Copy(c);
    EXPECT_TRUE(DATETIMETYPE::Equals(copy, c));
}

TEST(DateTimeType, Differences) {
    const DATETIMETYPE a = At({2015, 1, 2}, 0, 0, 0, 500);
    const DATETIMETYPE b = At({2015, 1, 1}, 23, 59, 59, 900);
    // 100 ms are left of 1 January and 500 ms of the 2nd have passed, which makes 600.
    EXPECT_EQ(DATETIMETYPE::Subtract(a, b).value, 600);
    EXPECT_EQ(DATETIMETYPE::Subtract(b, a).value, -600);
    EXPECT_EQ(DATETIMETYPE::SubtractDate(b, DATETYPE(2015, 1, 1)).value, 86399900);
    // The time of day alone counts here, 500 - 1000; the date of a is left out.
    EXPECT_EQ(DATETIMETYPE::SubtractTime(a, TIMETYPE(0, 0, 1, 0)).value, -500);
    EXPECT_EQ(At({2015, 10, 2}, 13, 5, 9, 250).ToUnixSeconds(), 1443791109);
}

TEST(DateTimeType, SetFromUnixSeconds) {
    DATETIMETYPE value;
    EXPECT_TRUE(value.SetFromUnixSeconds(1443791109));
    EXPECT_TRUE(DATETIMETYPE::Equals(value, At({2015, 10, 2}, 13, 5, 9, 0)));
    EXPECT_TRUE(value.SetFromUnixSeconds(0xFFFFFFFFu));
    EXPECT_TRUE(DATETIMETYPE::Equals(value, At({2106, 2, 7}, 6, 28, 15, 0)));
}

TEST(DateTimeType, AddAndSubtractMilliseconds) {
    struct Case { DATETIMETYPE from; int64_t span; DATETIMETYPE want; };
    const Case cases[] = {
        {At({2015, 12, 31}, 23, 59, 59, 999), 1, At({2016, 1, 1}, 0, 0, 0, 0)},
        {At({2016, 2, 28}, 12, 0, 0, 0), 86400000, At({2016, 2, 29}, 12, 0, 0, 0)},
        {At({2016, 3, 1}, 0, 0, 0, 0), -1, At({2016, 2, 29}, 23, 59, 59, 999)},
        {At({2015, 6, 15}, 8, 30, 0, 0), 1000LL * 86400000, At({2018, 3, 11}, 8, 30, 0, 0)},
    };
    for (const Case& c : cases) {
        // A copy, because c.from is needed again for Plus and as the value the subtraction must
        // return to.
        DATETIMETYPE value = c.from;
        value.AddMilliseconds(TIMESPAN(c.span));
        EXPECT_TRUE(DATETIMETYPE::Equals(value, c.want)) << c.span;
        EXPECT_TRUE(DATETIMETYPE::Equals(DATETIMETYPE::Plus(c.from, TIMESPAN(c.span)), c.want));
        value.SubtractMilliseconds(TIMESPAN(c.span));
        EXPECT_TRUE(DATETIMETYPE::Equals(value, c.from)) << c.span;
        EXPECT_EQ(DATETIMETYPE::Subtract(c.want, c.from).value, c.span);
    }

    // A value the calendar cannot convert stays as it is.
    DATETIMETYPE unknown(DATETYPE(2015, 1, 1), TIMETYPE());
    // Written straight into the field, since the constructor would wrap -1 to 86399999.
    unknown.time.value = -1;
    unknown.AddMilliseconds(TIMESPAN(1000));
    EXPECT_EQ(unknown.time.value, -1);
    EXPECT_TRUE(DATETYPE::Equals(unknown.date, DATETYPE(2015, 1, 1)));
    DATETIMETYPE unset;
    unset.AddMilliseconds(TIMESPAN(1000));
    EXPECT_EQ(unset.date.GetPacked(), 0u);
    EXPECT_EQ(unset.time.value, 0);
}

}  // namespace
