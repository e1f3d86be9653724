/*
 * Checks how typed values travel through a settings store that holds nothing but texts. TEXT_STORE
 * implements the string-level operations over a map, and the typed getters and setters it inherits
 * from SETTINGS_STORE run on top of them. The tests either plant a raw text in the map and read it
 * through a typed getter, or call a typed setter and look at the text it left. Refused texts are
 * checked for a false result and, in most tests, for a target that keeps its value. The fixture
 * gives each test a new, empty store.
 */
#include "basic/settings_store.h"

#include "basic/text_convert.h"
#include "tests/basic/comma_locale.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace settings_store_test {

namespace {

// Turns wide text into a narrow string, which gtest can print in failure messages and compare with
// plain literals.
std::string Utf8(const WSTRING& text) { return WideToUtf8(text.GetText()).GetText(); }
WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }

// A store that keeps its values as texts, like a configuration file.
class TEXT_STORE : public SETTINGS_STORE {
public:
    void ListValueNames(WSTRING_SET& names) override {
        for (const auto& entry : values) names.insert(W(entry.first.c_str()));
    }
    // The store is flat: it lists no sub-sections, and GetSubSection returns null even when asked
    // to create one.
    void ListSubSectionNames(WSTRING_SET&) override {}
    SETTINGS_STORE* GetSubSection(const WSTRING&, bool) override { return nullptr; }
    // The typed getters reach the map through this call. An absent name returns false and leaves
    // the output as it was, which is different from a value stored as an empty text.
    bool GetString(const WSTRING& name, WSTRING& out) override {
        auto it = values.find(name.GetText());
        if (it == values.end()) return false;
        out = W(it->second.c_str());
        return true;
    }
    // Overwrites an existing value or creates a new one, so a test can reuse the same key for one
    // form after another.
    void SetString(const WSTRING& name, const WSTRING& text) override { values[name.GetText()] = text.GetText(); }
    void DeleteValue(const WSTRING& name) override { values.erase(name.GetText()); }

    // The stored text of a value ("<absent>" when there is none).
    std::string Text(const char16_t* name) const {
        auto it = values.find(name);
        return it == values.end() ? "<absent>" : Utf8(W(it->second.c_str()));
    }

    // Public so that tests can plant texts no setter would write, such as malformed numbers, and
    // can look at the stored characters directly.
    std::map<std::u16string, std::u16string> values;
};

class SettingsStore : public testing::Test {
protected:
    TEXT_STORE store;
    const WSTRING key = W(u"key");
};

TEST_F(SettingsStore, IntegersReadAsHexadecimalOrDecimal) {
    struct Case {
        const char16_t* text;
        bool converts;
        int32_t value;
    };
    // A hexadecimal text starts with "0x" or "x" and has at most 10 characters. So "x123456789"
    // passes and its leading 1 is shifted out of the 32 bits, while "0x123456789" has 11
    // characters and fails. "0x" without digits reads as 0, but "x" alone does not convert.
    // Hexadecimal fills the bit pattern, so 0xffffffff is -1, whereas decimal 4294967295 is
    // clamped to INT32_MAX. Blanks and signs may lead a decimal number, but nothing may follow it.
    const Case cases[] = {
        {u"0x1A", true, 26},
        {u"x1A", true, 26},
        {u"26", true, 26},
        {u" 26", true, 26},
        {u"+26", true, 26},
        {u"-26", true, -26},
        {u"0x", true, 0},
        {u"0xffffffff", true, -1},
        {u"x123456789", true, 0x23456789},  // nine digits: the first drops out
        {u"4294967295", true, INT32_MAX},
        {u"-99999999999999999999", true, INT32_MIN},
        {u"0x1G", false, 0},
        {u"0X1A", false, 0},
        {u"-0x1A", false, 0},
        {u"0x123456789", false, 0},  // 11 characters is no hexadecimal text
        {u"x", false, 0},
        {u"26 ", false, 0},
        {u"26a", false, 0},
        {u"", false, 0},
        {u"true", false, 0},
    };
    for (const Case& c : cases) {
        store.values[u"key"] = c.text;
        // No case yields 12345, so finding it afterwards proves that a refused text left the
        // variable alone.
        int32_t value = 12345;
        EXPECT_EQ(store.GetInt(key, value), c.converts) << Utf8(W(c.text));
        EXPECT_EQ(value, c.converts ? c.value : 12345) << Utf8(W(c.text));
        // The parser alone must accept and refuse the same texts as the getter; here just its
        // return value is compared.
        int32_t direct = 777;
        EXPECT_EQ(ParseHexOrDecimal(c.text, direct), c.converts);
    }
}

// Conversion goes by number: a nonzero number is true and 0 is false, while the word "true" is not
// a number and is refused. The start values are the opposite of the expected result where a change
// has to be visible.
TEST_F(SettingsStore, BoolAndUnsignedKeepTheirValueWhenNothingConverts) {
    bool flag = true;
    uint32_t number = 42;
    EXPECT_FALSE(store.GetBool(key, flag)) << "absent";
    EXPECT_FALSE(store.GetUInt(key, number));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 42u);
    store.values[u"key"] = u"true";
    EXPECT_FALSE(store.GetBool(key, flag));
    EXPECT_TRUE(flag);
    store.values[u"key"] = u"7";
    // Cleared first, because the flag is still true from the refused reads and a getter that did
    // nothing would otherwise pass.
    flag = false;
    EXPECT_TRUE(store.GetBool(key, flag));
    EXPECT_TRUE(flag);
    store.values[u"key"] = u"0";
    EXPECT_TRUE(store.GetBool(key, flag));
    EXPECT_FALSE(flag);
    store.values[u"key"] = u"0xffffffff";
    EXPECT_TRUE(store.GetUInt(key, number));
    EXPECT_EQ(number, UINT32_MAX);

    // Unsigned values are written as the signed number with the same 32 bits, so UINT32_MAX is
    // stored as "-1". Reading it back restores the same bits, and a reader of the raw text has to
    // expect the minus sign.
    store.SetUInt(key, UINT32_MAX);
    EXPECT_EQ(store.Text(u"key"), "-1");
    number = 0;
    EXPECT_TRUE(store.GetUInt(key, number));
    EXPECT_EQ(number, UINT32_MAX);
    store.SetBool(key, true);
    EXPECT_EQ(store.Text(u"key"), "1");
    store.SetInt(key, -5);
    EXPECT_EQ(store.Text(u"key"), "-5");
}

// Coordinates are kept as integers in units of 1/2^23 degree, so 52.5 becomes 52.5 x 8388608 =
// 440401920. The text has latitude first, then a comma, then longitude.
TEST_F(SettingsStore, CoordinatesAreLatitudeThenLongitude) {
    store.values[u"key"] = u"52.5,13.25";
    GCOOR position;
    ASSERT_TRUE(store.GetCoordinate(key, position));
    EXPECT_EQ(position.latitude, 440401920);    // 52.5 x 2^23
    EXPECT_EQ(position.longitude, 111149056);   // 13.25 x 2^23
    store.values[u"key"] = u"0.00000006,-0.00000006";  // 0.503 units each
    // 0.00000006 x 8388608 is about 0.503, so truncation would give 0 for both numbers; rounding
    // gives 1 and -1.
    ASSERT_TRUE(store.GetCoordinate(key, position));
    EXPECT_EQ(position.latitude, 1) << "rounded half away from zero";
    EXPECT_EQ(position.longitude, -1);

    const GCOOR before = position;
    // One number alone, a semicolon as separator, an empty text and words are refused, and neither
    // half of the position may change.
    for (const char16_t* bad : {u"52.5", u"52.5;13.25", u"", u"north,east"}) {
        store.values[u"key"] = bad;
        EXPECT_FALSE(store.GetCoordinate(key, position)) << Utf8(W(bad));
        EXPECT_EQ(position.latitude, before.latitude);
        EXPECT_EQ(position.longitude, before.longitude);
    }

    GCOOR written;
    written.latitude = 440401920;
    written.longitude = -111149056;
    // Six decimals are written, a step of about 8.4 units. 52.5 and 13.25 are exact at that
    // precision and come back unchanged, but an arbitrary position may return a few units off.
    store.SetCoordinate(key, written);
    EXPECT_EQ(store.Text(u"key"), "52.500000,-13.250000");
    GCOOR read;
    ASSERT_TRUE(store.GetCoordinate(key, read));
    EXPECT_EQ(read.latitude, written.latitude);
    EXPECT_EQ(read.longitude, written.longitude);
}

TEST_F(SettingsStore, DateTimeNeedsTheBarAndRoundTrips) {
    store.values[u"key"] = u"2015.10.02.|13:05:09.250";
    DATETIMETYPE value;
    ASSERT_TRUE(store.GetDateTime(key, value));
    EXPECT_EQ(value.date.GetYear(), 2015);
    EXPECT_EQ(value.date.GetMonth(), 10);
    EXPECT_EQ(value.date.GetDay(), 2);
    // Times are milliseconds since midnight: 13:05:09 is 47109 seconds, which with 250 ms gives
    // 47109250.
    EXPECT_EQ(value.time.value, ((13 * 60 + 5) * 60 + 9) * 1000 + 250);
    store.SetDateTime(W(u"copy"), value);
    EXPECT_EQ(store.Text(u"copy"), "2015.10.02.|13:05:09.250");

    const DATETIMETYPE before = value;
    // In turn: a blank instead of the bar, no time part, month 13, and no date part. A valid half
    // must not be stored when the other half fails.
    for (const char16_t* bad : {u"2015.10.02. 13:05:09.250", u"2015.10.02.", u"2015.13.02.|13:05:09", u"|13:05:09"}) {
        store.values[u"key"] = bad;
        EXPECT_FALSE(store.GetDateTime(key, value)) << Utf8(W(bad));
        EXPECT_TRUE(DATETIMETYPE::Equals(value, before)) << Utf8(W(bad));
    }

    DATETYPE date;
    TIMETYPE time;
    store.SetDate(key, before.date);
    EXPECT_EQ(store.Text(u"key"), "2015.10.02.");
    EXPECT_TRUE(store.GetDate(key, date));
    EXPECT_TRUE(DATETYPE::Equals(date, before.date));
    store.SetTime(key, before.time);
    EXPECT_EQ(store.Text(u"key"), "13:05:09.250");
    EXPECT_TRUE(store.GetTime(key, time));
    EXPECT_EQ(time.value, before.time.value);
    store.values[u"key"] = u"";
    EXPECT_FALSE(store.GetDate(key, date));
    EXPECT_FALSE(store.GetTime(key, time));
}

TEST_F(SettingsStore, DoublesAreWholeDecimalNumbersWrittenWithADot) {
    struct Case {
        const char16_t* text;
        bool converts;
        double value;
    };
    // The whole text has to be a number with a dot. A leading blank is accepted, a trailing one is
    // not; "1,5" fails at the comma, and "1e" fails because its exponent has no digits.
    const Case cases[] = {
        {u"1.5e2", true, 150.0}, {u" -2.25", true, -2.25}, {u"7", true, 7.0},     {u"1,5", false, 0},
        {u"1.5 ", false, 0},     {u"", false, 0},          {u"nan", false, 0},    {u".", false, 0},
        {u"1e", false, 0},
    };
    for (const Case& c : cases) {
        store.values[u"key"] = c.text;
        // No case converts to -1.0, so it marks a variable that was left alone.
        double value = -1.0;
        EXPECT_EQ(store.GetDouble(key, value), c.converts) << Utf8(W(c.text));
        EXPECT_EQ(value, c.converts ? c.value : -1.0) << Utf8(W(c.text));
    }
    store.SetDouble(key, 1.5);
    EXPECT_EQ(store.Text(u"key"), "1.500000");

    // From here on the program's locale may use a decimal comma. Stored texts must keep the dot,
    // because a coordinate written as "52,500000,0,000000" could no longer be split at its comma.
    testing_support::COMMA_LOCALE locale;
    // The skip leaves the test at this point; the checks above have already run by then.
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    store.SetDouble(key, -0.25);
    EXPECT_EQ(store.Text(u"key"), "-0.250000");
    double value = 0;
    EXPECT_TRUE(store.GetDouble(key, value));
    EXPECT_EQ(value, -0.25);
    GCOOR position;
    position.latitude = 440401920;
    // The longitude was not set and is written as 0.000000, so a new GCOOR starts at zero.
    store.SetCoordinate(key, position);
    EXPECT_EQ(store.Text(u"key"), "52.500000,0.000000");
}

TEST_F(SettingsStore, SixtyFourBitIntegersAndNarrowText) {
    // -9000000000 does not fit in 32 bits, so a detour through int32_t in either direction would
    // show.
    store.SetInt64(key, INT64_C(-9000000000));
    EXPECT_EQ(store.Text(u"key"), "-9000000000");
    int64_t i64 = 0;
    EXPECT_TRUE(store.GetInt64Value(key, i64));
    EXPECT_EQ(i64, INT64_C(-9000000000));
    // GetInt64 is more lenient than GetInt, which refuses "26a": here the leading digits are
    // enough. A text without leading digits still fails and keeps the earlier 123.
    store.values[u"key"] = u"123abc";
    EXPECT_TRUE(store.GetInt64(key, i64)) << "text after the number is ignored";
    EXPECT_EQ(i64, 123);
    store.values[u"key"] = u"abc";
    EXPECT_FALSE(store.GetInt64(key, i64));
    EXPECT_EQ(i64, 123);
    // Unlike SetUInt, which stores UINT32_MAX as "-1", the 64-bit setter writes the unsigned
    // digits.
    store.SetUInt64(key, UINT64_MAX);
    EXPECT_EQ(store.Text(u"key"), "18446744073709551615");
    uint64_t u64 = 0;
    EXPECT_TRUE(store.GetUInt64(key, u64));
    EXPECT_EQ(u64, UINT64_MAX);

    store.SetNarrowString(key, CSTRING::ConstructCopy("a\xE4"));
    EXPECT_EQ(store.values[u"key"], u"a\u00E4") << "bytes widened one by one";
    // Narrowing keeps the low byte of each character: U+0141 becomes 0x41, which is 'A'.
    // Characters above U+00FF therefore do not survive a round trip.
    store.values[u"key"] = u"\u0141b";
    CSTRING narrow;
    EXPECT_TRUE(store.GetNarrowString(key, narrow));
    EXPECT_STREQ(narrow.GetText(), "Ab") << "low 8 bits";
}

}  // namespace

namespace {

// The time and date forms of text layers: the value read, or the value
// left in place when the text does not convert.
TEST_F(SettingsStore, TimesAndDatesFollowTheTextForms) {
    struct TimeCase {
        const char16_t* text;
        bool converts;
        int32_t milliseconds;
    };
    // Hours wrap around the day: 25:00:00 is 1:00, or 3600000 ms, and -1:00:00 is 23:00, or
    // 82800000 ms. Digits after the dot count as whole milliseconds, so ".5" adds 5 and not 500.
    // Hours, minutes and seconds must all be present.
    const TimeCase times[] = {
        {u"25:00:00", true, 3600000},
        {u"-1:00:00", true, 82800000},
        {u"8:00:00.5", true, 28800005},
        {u" 8: 0: 0", true, 28800000},
        {u"23:59:59.999", true, 86399999},
        {u"12:30", false, 0},
        {u"12", false, 0},
        {u"", false, 0},
        {u"noon", false, 0},
    };
    for (const TimeCase& c : times) {
        store.values[u"key"] = c.text;
        TIMETYPE time;
        time.value = 4242;
        EXPECT_EQ(store.GetTime(key, time), c.converts) << Utf8(W(c.text));
        EXPECT_EQ(time.value, c.converts ? c.milliseconds : 4242) << Utf8(W(c.text));
    }

    struct DateCase {
        const char16_t* text;
        bool converts;
        int year, month, day;
    };
    // Dots, dashes and blanks separate the fields. A missing day becomes 1, as in "2015.10", but
    // "2015.10." with a separator and no day fails. Year 0 is accepted although 1920 is refused.
    // February 29 exists in 2016 and in 2000, which is divisible by 400, but not in 2015 or 1900.
    const DateCase dates[] = {
        {u"2016.02.29", true, 2016, 2, 29},
        {u"2015-10-02", true, 2015, 10, 2},
        {u"2015 10 02", true, 2015, 10, 2},
        {u"2015.10.02.", true, 2015, 10, 2},
        {u"2015.10", true, 2015, 10, 1},
        {u"0.01.01", true, 0, 1, 1},
        {u"1930.01.01", true, 1930, 1, 1},
        {u"2000.02.29", true, 2000, 2, 29},
        {u"2015.02.29", false, 0, 0, 0},
        {u"1900.02.29", false, 0, 0, 0},
        {u"2015.13.01", false, 0, 0, 0},
        {u"2015.00.01", false, 0, 0, 0},
        {u"2015.10.32", false, 0, 0, 0},
        {u"1920.01.01", false, 0, 0, 0},
        {u"2015.10.", false, 0, 0, 0},
        {u"2015", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
    };
    // A valid date that no case contains, so a refused text that still changed the target would be
    // noticed.
    const DATETYPE before(1999, 9, 9);
    for (const DateCase& c : dates) {
        store.values[u"key"] = c.text;
        DATETYPE date = before;
        EXPECT_EQ(store.GetDate(key, date), c.converts) << Utf8(W(c.text));
        if (c.converts) {
            EXPECT_EQ(date.GetYear(), c.year) << Utf8(W(c.text));
            EXPECT_EQ(date.GetMonth(), c.month) << Utf8(W(c.text));
            EXPECT_EQ(date.GetDay(), c.day) << Utf8(W(c.text));
        } else {
            EXPECT_EQ(date.GetPacked(), before.GetPacked()) << Utf8(W(c.text));
        }
    }

    // Written forms read back to the same value.
    store.SetDate(key, DATETYPE(2015, 10, 2));
    EXPECT_EQ(store.Text(u"key"), "2015.10.02.");
    DATETYPE date;
    ASSERT_TRUE(store.GetDate(key, date));
    EXPECT_EQ(date.GetPacked(), DATETYPE(2015, 10, 2).GetPacked());
    store.SetTime(key, TIMETYPE(13, 5, 9, 250));
    EXPECT_EQ(store.Text(u"key"), "13:05:09.250");
    TIMETYPE time;
    ASSERT_TRUE(store.GetTime(key, time));
    EXPECT_EQ(time.value, TIMETYPE(13, 5, 9, 250).value);
    // The year is padded to four digits, so year 0 is written as "0000" and reads back as year 0.
    store.SetDate(key, DATETYPE(0, 3, 4));
    EXPECT_EQ(store.Text(u"key"), "0000.03.04.");
    ASSERT_TRUE(store.GetDate(key, date));
    EXPECT_EQ(date.GetPacked(), DATETYPE(0, 3, 4).GetPacked());
}

}  // namespace

}  // namespace settings_store_test
