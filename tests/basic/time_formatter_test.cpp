/*
 * Checks four clock layouts in both directions, as narrow and as wide text. The case tables hold
 * base class pointers, so one loop covers all the formatters. Writing is tried while a
 * COMMA_LOCALE is in force, and each reading starts from a known time, which shows whether a
 * failed parse left the value alone.
 */
#include "basic/time_formatter.h"

#include "tests/basic/comma_locale.h"

#include <gtest/gtest.h>

#include <string>

namespace time_formatter_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
std::u16string S(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }
std::string S(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

// Widens char by char, which is right for the plain ASCII texts of these tables.
std::u16string Widen(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

const TIME_FORMAT_HMS_MS HMS_MS;
const TIME_FORMAT_HMS HMS;
const TIME_FORMAT_HM HM;
const TIME_FORMAT_DASHED DASHED;

TEST(TimeFormatter, WritesEachLayout) {
    struct Case {
        const TIME_FORMATTER* formatter;
        TIMETYPE time;
        const char* text;
    };
    // HMS and HM write the hour without a leading zero but keep it for the minutes, as in 9:05:09.
    // Fields that a layout lacks are cut off and not rounded: 23:59:59.999 is written as 23:59 by
    // HM.
    const Case cases[] = {
        {&HMS_MS, TIMETYPE(13, 5, 9, 250), "13:05:09.250"},
        {&HMS_MS, TIMETYPE(0, 0, 0, 7), "00:00:00.007"},
        {&HMS, TIMETYPE(9, 5, 9, 250), "9:05:09"},
        {&HM, TIMETYPE(9, 7, 0, 0), "9:07"},
        {&HM, TIMETYPE(23, 59, 59, 999), "23:59"},
        {&DASHED, TIMETYPE(13, 5, 9, 0), "13-05-09"},
    };
    testing_support::COMMA_LOCALE locale;  // no effect on the text
    for (const Case& c : cases) {
        EXPECT_EQ(S(c.formatter->NarrowText(c.time)), c.text);
        EXPECT_EQ(S(c.formatter->WideText(c.time)), Widen(c.text));
        // 24-hour layouts: the clock text is the full text, no designator.
        EXPECT_EQ(S(c.formatter->NarrowClockText(c.time)), c.text);
        EXPECT_EQ(S(c.formatter->WideClockText(c.time)), Widen(c.text));
        EXPECT_EQ(S(c.formatter->NarrowDesignator(c.time)), "");
        EXPECT_EQ(S(c.formatter->WideDesignator(c.time)), u"");
        // Starts with old content to show that a missing designator empties the string instead of
        // leaving it as it was.
        WSTRING out = W(u"old");
        c.formatter->FormatDesignatorWide(c.time, out);
        EXPECT_TRUE(out.IsEmpty());
    }
}

TEST(TimeFormatter, ReadsEachLayoutAndLeavesTheValueOnFailure) {
    const TIMETYPE untouched(1, 2, 3, 4);
    struct Case {
        const TIME_FORMATTER* formatter;
        const char* text;
        bool ok;
        TIMETYPE expected;
    };
    // The digits after the point are a number of milliseconds, not a fraction, so 9.5 means 9 s
    // and 5 ms. Fields aren't checked for range but wrap around the day: 25 hours become 1:00, and
    // -1 ms becomes 23:59:59.999. Text after the fields a layout needs is ignored, so HM accepts
    // 9:07:00 and HMS drops .999.
    const Case cases[] = {
        {&HMS_MS, "13:05:09.250", true, TIMETYPE(13, 5, 9, 250)},
        {&HMS_MS, "13:05:09", true, TIMETYPE(13, 5, 9, 0)},
        {&HMS_MS, "7:5:9.5", true, TIMETYPE(7, 5, 9, 5)},
        {&HMS_MS, "25:00:00.000", true, TIMETYPE(1, 0, 0, 0)},
        {&HMS_MS, "0:0:0.-1", true, TIMETYPE(23, 59, 59, 999)},
        {&HMS_MS, "13:05", false, untouched},
        {&HMS_MS, "", false, untouched},
        {&HMS, "13:05:09", true, TIMETYPE(13, 5, 9, 0)},
        {&HMS, "13:05:09.999", true, TIMETYPE(13, 5, 9, 0)},
        {&HMS, "13:05", false, untouched},
        {&HM, "9:07", true, TIMETYPE(9, 7, 0, 0)},
        {&HM, "9:07:00", true, TIMETYPE(9, 7, 0, 0)},
        {&HM, "9", false, untouched},
        {&HM, "x9:07", false, untouched},
        {&DASHED, "13-05-09", true, TIMETYPE(13, 5, 9, 0)},
        {&DASHED, "13:05:09", false, untouched},
        {&DASHED, "13-05", false, untouched},
    };
    for (const Case& c : cases) {
        TIMETYPE narrow = untouched;
        EXPECT_EQ(c.formatter->ParseNarrow(C(c.text), narrow), c.ok) << c.text;
        // Rows that fail expect the untouched time, so this comparison also catches a parser that
        // stores part of its result.
        EXPECT_EQ(narrow.value, c.expected.value) << c.text;
        TIMETYPE wide = untouched;
        EXPECT_EQ(c.formatter->ParseWide(W(Widen(c.text).c_str()), wide), c.ok) << c.text;
        EXPECT_EQ(wide.value, c.expected.value) << c.text;
    }
}

TEST(TimeFormatter, WideTextIsNotNarrowedBeforeReading) {
    // U+0131 has the low byte of '1': it must not read as a number.
    const TIMETYPE untouched(1, 2, 3, 4);
    // With the high byte dropped, these would read as 1:05:09.250, 12:05 and 12:105. The last one
    // has a valid hour in front, so the parser must fail after a good start without storing
    // anything.
    const char16_t* texts[] = {u"\u0131:05:09.250", u"\u01312:05", u"12:\u013105"};
    // The casts give both elements one type; from two different pointer types the list's type
    // couldn't be deduced.
    for (const TIME_FORMATTER* formatter : {static_cast<const TIME_FORMATTER*>(&HMS_MS), static_cast<const TIME_FORMATTER*>(&HM)}) {
        for (const char16_t* text : texts) {
            TIMETYPE t = untouched;
            EXPECT_FALSE(formatter->ParseWide(W(text), t));
            EXPECT_EQ(t.value, untouched.value);
        }
    }
}

}  // namespace

}  // namespace time_formatter_test
