/*
 * Checks the conversion between calendar records and file times in both directions, the limits of
 * each, and the current-time calls. File times count 100-nanosecond units from the start of 1601,
 * so fixed dates have exact expected numbers. The last test has no fixed answer and compares clock
 * readings with each other instead.
 */
#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace platform;

TEST(SystemTime, KnownDatesConvertBothWays) {
    struct Case {
        SYSTEM_TIME time;  // with its day of the week
        uint64_t fileTime;
    };
    // The fields run year, month, day of the week (Sunday is 0), day, then the time down to
    // milliseconds. One millisecond is 10000 units, which is why the 1900 row ends in 10000.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{1900, 3, 4, 1, 0, 0, 0, 1}, 94405824000010000ull},       // 1900 had no 29 Feb
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},  // 2000 did
        {{2024, 12, 2, 31, 23, 59, 59, 999}, 133801631999990000ull},
        {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
    };
    for (const Case& c : cases) {
        // The first row expects 0, so a start value of 1 shows that the output was really written.
        uint64_t fileTime = 1;
        EXPECT_TRUE(SystemTimeToFileTime(c.time, &fileTime)) << c.time.year;
        EXPECT_EQ(fileTime, c.fileTime) << c.time.year;
        SYSTEM_TIME back{};
        EXPECT_TRUE(FileTimeToSystemTime(c.fileTime, &back));
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.dayOfWeek, c.time.dayOfWeek) << c.time.year;
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.milliseconds, c.time.milliseconds);
    }
    EXPECT_EQ(FILE_TIME_UNIX_EPOCH, 116444736000000000ull);
}

TEST(SystemTime, OutOfRangeRecordsAndFileTimesFail) {
    // Each row has one field out of range. Year 30828 is refused here although the largest file
    // time below converts to a date in that year: the two directions have different upper limits.
    const SYSTEM_TIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0},
        {2024, 13, 0, 1, 0, 0, 0, 0},  {2024, 0, 0, 1, 0, 0, 0, 0},   {2024, 4, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0, 0},   {2024, 1, 0, 1, 24, 0, 0, 0},  {2024, 1, 0, 1, 0, 60, 0, 0},
        {2024, 1, 0, 1, 0, 0, 60, 0},  {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEM_TIME& time : bad) {
        // The 77 must survive, since a failed conversion leaves the output alone.
        uint64_t fileTime = 77;
        EXPECT_FALSE(SystemTimeToFileTime(time, &fileTime)) << time.year << "-" << time.month << "-" << time.day;
        EXPECT_EQ(fileTime, 77u);
    }
    SYSTEM_TIME time{};
    // The top bit marks a file time as out of range; the value one below it is the largest
    // accepted.
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ull, &time));
    ASSERT_TRUE(FileTimeToSystemTime(0x7FFFFFFFFFFFFFFFull, &time));
    EXPECT_EQ(time.year, 30828);
    EXPECT_EQ(time.month, 9);
    EXPECT_EQ(time.day, 14);
    EXPECT_EQ(time.hour, 2);
    EXPECT_EQ(time.minute, 48);
    EXPECT_EQ(time.second, 5);
    EXPECT_EQ(time.milliseconds, 477);
}

TEST(SystemTime, CurrentTimeAgreesWithTheFileTime) {
    // The two readings bracket the record, so its time must fall between them.
    const uint64_t before = GetSystemTimeAsFileTime();
    SYSTEM_TIME now{};
    GetSystemTime(&now);
    const uint64_t after = GetSystemTimeAsFileTime();
    uint64_t fileTime = 0;
    ASSERT_TRUE(SystemTimeToFileTime(now, &fileTime));
    EXPECT_GE(fileTime + 10000, before);  // the record drops sub-millisecond units
    EXPECT_LE(fileTime, after);
    EXPECT_GE(now.year, 2024);

    // Local time is UTC shifted by whole quarter hours, at most 14 hours.
    SYSTEM_TIME local{};
    GetLocalTime(&local);
    uint64_t localFileTime = 0;
    ASSERT_TRUE(SystemTimeToFileTime(local, &localFileTime));
    const int64_t minutes = (static_cast<int64_t>(localFileTime) - static_cast<int64_t>(fileTime) + 300000000) /
                            600000000;  // rounded to the minute
    EXPECT_LE(std::llabs(minutes), 14 * 60);
    EXPECT_EQ(minutes % 15, 0);
    EXPECT_LE(local.dayOfWeek, 6);
}

}  // namespace
