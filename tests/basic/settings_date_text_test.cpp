/*
 * Checks the text forms of dates, times and their '|'-joined pair in both directions, calling the
 * conversion functions directly with no store in between. The first test writes fixed values and
 * reads the same texts back. The second feeds texts that must not convert and compares the target
 * with the value it held before. W and S carry char16_t literals into WSTRING and back, so results
 * compare as standard strings.
 */
#include "basic/settings_date_text.h"

#include <gtest/gtest.h>

#include <string>

namespace settings_date_text_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
// The length is passed explicitly, so a stray zero inside the text would show up in a comparison
// instead of cutting it short.
std::u16string S(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(SettingsDateText, FormsRoundTrip) {
    const DATETYPE date(2015, 10, 2);
    const TIMETYPE time(13, 5, 9, 250);
    EXPECT_EQ(S(DateToSettingsText(date)), u"2015.10.02.");
    EXPECT_EQ(S(TimeToSettingsText(time)), u"13:05:09.250");
    EXPECT_EQ(S(DateTimeToSettingsText(DATETIMETYPE(date, time))), u"2015.10.02.|13:05:09.250");

    DATETYPE d;
    ASSERT_TRUE(SettingsTextToDate(W(u"2015.10.02."), d));
    EXPECT_EQ(d.GetPacked(), date.GetPacked());
    TIMETYPE t;
    ASSERT_TRUE(SettingsTextToTime(W(u"13:05:09.250"), t));
    EXPECT_EQ(t.value, time.value);
    DATETIMETYPE dt;
    ASSERT_TRUE(SettingsTextToDateTime(W(u"2015.10.02.|13:05:09.250"), dt));
    EXPECT_TRUE(DATETIMETYPE::Equals(dt, DATETIMETYPE(date, time)));
}

TEST(SettingsDateText, FailedReadsLeaveTheValue) {
    const DATETIMETYPE before(DATETYPE(2000, 1, 1), TIMETYPE(1, 2, 3, 4));
    const char16_t* dateTimes[] = {
        u"2015.10.02.",           // no '|'
        u"",                      //
        u"|13:05:09.250",         // no date
        u"2015.10.02.|",          // no time
        u"2015.02.30.|13:05:09",  // invalid date
        u"2015.10.02.|13:05",     // two time fields
        u"13:05:09.250|2015.10.02.",
    };
    for (const char16_t* text : dateTimes) {
        // A fresh copy for each text, so that a case that changed the value could not hide or
        // cause a failure in the next one.
        DATETIMETYPE value = before;
        EXPECT_FALSE(SettingsTextToDateTime(W(text), value)) << S(W(text)).size();
        EXPECT_TRUE(DATETIMETYPE::Equals(value, before));
    }

    DATETYPE date = before.date;
    EXPECT_FALSE(SettingsTextToDate(W(u""), date));
    EXPECT_FALSE(SettingsTextToDate(W(u"2015.13.01."), date));
    EXPECT_EQ(date.GetPacked(), before.date.GetPacked());
    TIMETYPE time = before.time;
    EXPECT_FALSE(SettingsTextToTime(W(u""), time));
    EXPECT_FALSE(SettingsTextToTime(W(u"13"), time));
    EXPECT_EQ(time.value, before.time.value);

    // Only the first '|' splits: the time part then holds another one.
    DATETIMETYPE value = before;
    // The time part is "13:05:09.250|x". Reading ends after the milliseconds, so the leftover "|x"
    // does not make the conversion fail.
    EXPECT_TRUE(SettingsTextToDateTime(W(u"2015.10.02.|13:05:09.250|x"), value));
    EXPECT_EQ(value.time.value, TIMETYPE(13, 5, 9, 250).value);
}

}  // namespace

}  // namespace settings_date_text_test
