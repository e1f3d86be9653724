/*
 * Exercises the store that keeps the date, time and time span formatters by number, together with
 * its settings, its published models and its commands. A test first writes dictionary and
 * configuration text, then calls Store(), which loads the texts, connects the event counter and
 * gets the service in that order. The helpers Date, Time, Span and Command go through Store(), so
 * the first of them to run also builds the store. Tests about destruction make their own
 * FORMAT_STORE instead and end it themselves. TearDown gives the store back before the
 * localization service and the repository go.
 */
#include "databind/localization/format_store.h"

#include "basic/date_formatter.h"
#include "basic/time_formatter.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/localization/localization.h"
#include "databind/localization/timeformat_changed_event.h"
#include "databind/localization/timespan_formatter.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/databind/localization/localization_test_support.h"
#include "tests/support/log_capture.h"

#include <memory>
#include <string>

namespace localization_test {
namespace {

// Counts a payload with flag 0 and ignores null or another flag, so an expected count also proves
// what the event carried.
void CountEvent(int* count, const TIMEFORMAT_CHANGED_PAYLOAD* payload) {
    if (payload && payload->flag == 0) ++*count;
}

// Holds the store and the event connection for one test. The connected callback keeps the address
// of the events member, so the connection must not outlive the fixture object.
class FormatStoreTest : public LocalizationFixture {
protected:
    void TearDown() override {
        // The connection goes before the store, so nothing raised while the store is released
        // reaches the counter.
        eventHolder_.Reset(0);
        // A test that never called Store() leaves store_ null and has nothing to release. Setting
        // it back to null afterwards lets a second TearDown pass and lets Store() build a new
        // store after another SetUp.
        if (store_) repository_->ReleaseService(IFORMAT_STORE::NAME(), store_);
        store_ = nullptr;
        LocalizationFixture::TearDown();
    }
    // The store, with the language texts loaded (from the files written so
    // far) and the event counted.
    FORMAT_STORE* Store() {
        if (store_ == nullptr) {
            Localization()->Load(WSTRING(), 0);
            // Connected before the store is made, so an event raised during its construction is
            // counted too. A test that needs exact counts sets events back to 0 after Store().
            TIMEFORMAT_CHANGED_EVENT::Connect(events_, &eventHolder_, NewCallback(&events, &CountEvent), nullptr, 100);
            store_ = repository_->GetService(IFORMAT_STORE::NAME());
        }
        return static_cast<FORMAT_STORE*>(store_);
    }
    int32_t ConfiguredInt(const char16_t* key) {
        // The fallback -99 is a value that no test expects, so a missing key cannot be taken for a
        // written one.
        return config_->GetInt(WSTRING::ConstructLiteral(u"regional"), WSTRING::ConstructLiteral(key), -99);
    }
    std::string Date(int32_t format, int year, int month, int day) {
        DATETYPE date;
        date.Set(year, month, day);
        WSTRING text;
        Store()->GetDateFormatter(format)->FormatWide(date, text);
        return Narrow(text);
    }
    std::string Time(int32_t format, int h, int m, int s) {
        return Narrow(Store()->GetTimeFormatter(format)->WideText(TIMETYPE(h, m, s, 0)));
    }
    std::string Span(int32_t format, int64_t milliseconds) {
        return Narrow(Store()->GetTimeSpanFormatter(format)->Format(TIMESPAN(milliseconds)));
    }
    // Invokes a command with the values; answers the text it wrote last.
    std::string Command(const char* name, VARIANT_ARRAY& stack, int32_t count) {
        // Works on the caller's stack through a second CALL_ARGS over entries 0 to count - 1.
        // Values set through the caller's own CALL_ARGS are therefore what the command reads.
        CALL_MODEL* command = Store()->GetCommand(name);
        EXPECT_NE(command, nullptr) << name;
        // EXPECT_NE does not end the test, so the null command must be left here, before Invoke.
        if (command == nullptr) return "<none>";
        CALL_ARGS args(&stack, 0, count, -1);
        command->Invoke(args);
        WSTRING text;
        // The commands put their text in the last argument: with a count of 3 it is read from
        // index 2.
        if (!args.GetWString(count - 1, text)) return "<no text>";
        return Narrow(text);
    }

    SERVICE_OBJECT* store_ = nullptr;
    CALLBACK_HOLDER eventHolder_;
    int events = 0;
};

TEST_F(FormatStoreTest, ConfiguredTimeFormatAtStartUp) {
    struct CASE {
        const char* configured;
        int32_t timeFormat;
        int32_t shortFormat;
        int32_t written;
    };
    // Configured 7 and -1 lie outside the formats 0 to 5 and become 0, and the corrected value is
    // written back to the configuration. The short format follows the long one: 0 gives 2, while 1
    // and 5 give 3.
    const CASE cases[] = {{"7", 0, 2, 0}, {"1", 1, 3, 1}, {"-1", 0, 2, 0}, {"5", 5, 3, 5}};
    for (const CASE& c : cases) {
        // The configured format is taken when the store is built, so each case needs a new
        // repository. This call undoes the SetUp already done, and the last SetUp of the loop is
        // matched by the framework's own TearDown.
        TearDown();
        SetUp();
        AddConfig(std::string("[regional]\ntimeformat=") + c.configured + "\n");
        FORMAT_STORE* store = Store();
        EXPECT_EQ(store->GetTimeFormatId(false), c.timeFormat) << c.configured;
        EXPECT_EQ(store->GetTimeFormatId(true), c.shortFormat) << c.configured;
        EXPECT_EQ(ConfiguredInt(u"timeformat"), c.written) << c.configured;
        // Compares pointers: the current short formatter is the very object in the table, not a
        // copy.
        EXPECT_EQ(store->GetCurrentTimeFormatter(true), store->GetTimeFormatter(c.shortFormat));
    }
}

TEST_F(FormatStoreTest, ModelsAndCommandsArePublished) {
    FORMAT_STORE* store = Store();
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_INT, "regional.timeformat"), store->GetTimeFormatModel());
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_INT, "regional.dateformat"), store->GetDateFormatModel());
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_INT, "regional.units"), store->GetUnitsModel());
    EXPECT_NE(lookup->GetModelByName(MODEL_KIND_INT, "regional.short_timeformat"), nullptr);
    for (const char* name : {"other.format_date", "other.format_time", "other.format_timespan",
                             "other.update_temperature_format_unit_id"}) {
        EXPECT_NE(lookup->GetModelByName(MODEL_KIND_CALL, name), nullptr) << name;
    }
    CALL_MODEL* formatDate = store->GetCommand("format_date");
    EXPECT_EQ(formatDate->GetArgCount(), 3);
    EXPECT_EQ(formatDate->GetRequiredArgCount(), 3);
    EXPECT_EQ(formatDate->GetArgType(0), 0x109);
    EXPECT_EQ(formatDate->GetArgType(2), 0x205);
    // Index 3 is one past the last of the three arguments and answers 0.
    EXPECT_EQ(formatDate->GetArgType(3), 0);
    EXPECT_EQ(store->GetCommand("update_temperature_format_unit_id")->GetArgCount(), 0);
}

TEST_F(FormatStoreTest, ADestroyedStoreLeavesTheModelTree) {
    Localization()->Load(WSTRING(), 0);
    // Owned by the test, so that reset() destroys the store while the repository and the lookup
    // are still alive to be asked.
    auto store = std::make_unique<FORMAT_STORE>();
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    // The third argument is the length of the path and must match the text: "other.format_date"
    // has 17 characters, "regional.short_timeformat" 25 and "regional.timeformat" 19.
    EXPECT_TRUE(lookup->ModelExists(MODEL_KIND_CALL, "other.format_date", 17, 0));
    EXPECT_TRUE(lookup->ModelExists(MODEL_KIND_INT, "regional.short_timeformat", 25, 0));
    store.reset();
    EXPECT_FALSE(lookup->ModelExists(MODEL_KIND_CALL, "other.format_date", 17, 0));
    EXPECT_FALSE(lookup->ModelExists(MODEL_KIND_INT, "regional.short_timeformat", 25, 0));
    EXPECT_FALSE(lookup->ModelExists(MODEL_KIND_INT, "regional.timeformat", 19, 0));
}

TEST_F(FormatStoreTest, SettersAndGettersClamp) {
    FORMAT_STORE* store = Store();
    // Units are held to 0 to 2 and temperature units to 0 to 1, and the corrected temperature
    // value is also what reaches the configuration. The speed display mode below is kept as given,
    // even 7.
    store->SetUnits(5);
    EXPECT_EQ(store->GetUnits(), 2);
    store->SetUnits(-1);
    EXPECT_EQ(store->GetUnits(), 0);
    store->SetTemperatureUnits(2);
    EXPECT_EQ(store->GetTemperatureUnits(), 1);
    EXPECT_EQ(ConfiguredInt(u"temperature_units"), 1);
    store->SetTemperatureUnits(-4);
    EXPECT_EQ(store->GetTemperatureUnits(), 0);
    store->SetSpeedDisplayMode(7);
    EXPECT_EQ(store->GetSpeedDisplayMode(), 7);
    // Formatter numbers are held to the table's ends: 12 is the last date format, 9 the last time
    // span format and 0 the first time format.
    EXPECT_EQ(store->GetDateFormatter(20), store->GetDateFormatter(12));
    EXPECT_EQ(store->GetTimeFormatter(-3), store->GetTimeFormatter(0));
    EXPECT_EQ(store->GetTimeSpanFormatter(10), store->GetTimeSpanFormatter(9));

    VARIANT_ARRAY stack;
    // The three entries are value, format number and result. They are added first because the
    // setters below address them by index.
    for (int i = 0; i < 3; ++i) stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 3, -1);
    DATETYPE date;
    date.Set(2015, 3, 5);
    args.SetDate(0, date);
    args.SetInt(1, 40);
    EXPECT_EQ(Command("format_date", stack, 3), "Thu, 05 Mar 2015");
    // The same stack serves the next command: entry 0 changes from a date to a time, and the old
    // text in entry 2 is overwritten. Format -2 counts as 0, just as 40 counted as 12 above.
    args.SetTime(0, TIMETYPE(13, 30, 0, 0));
    args.SetInt(1, -2);
    EXPECT_EQ(Command("format_time", stack, 3), "13:30:00");
    args.SetTimeSpan(0, TIMESPAN(90000));
    args.SetInt(1, 1);
    EXPECT_EQ(Command("format_timespan", stack, 3), "0:01:30");
}

// A date formatter that raises a counter outside itself when destroyed. The counter must outlive
// the formatter, and so the store that owns it.
class COUNTED_DATE_FORMATTER : public DATE_FORMAT_YMD {
public:
    explicit COUNTED_DATE_FORMATTER(int* destroyed) : DATE_FORMAT_YMD('#'), destroyed_(destroyed) {}
    ~COUNTED_DATE_FORMATTER() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST_F(FormatStoreTest, ReplacedFormattersAreDestroyedOnce) {
    // Declared before the store, so the counters still exist if the store is destroyed by leaving
    // the test.
    int first = 0;
    int second = 0;
    int outside = 0;
    Localization()->Load(WSTRING(), 0);
    auto owned = std::make_unique<FORMAT_STORE>();
    FORMAT_STORE* store = owned.get();
    auto* one = new COUNTED_DATE_FORMATTER(&first);
    store->SetDateFormatter(3, one);
    // Setting the formatter that is already in place must not destroy it; otherwise the slot would
    // hold a dangling pointer.
    store->SetDateFormatter(3, one);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(store->GetDateFormatter(3), one);
    store->SetDateFormatter(3, new COUNTED_DATE_FORMATTER(&second));
    EXPECT_EQ(first, 1);
    // Number 13 is one past the last date format. The setter takes ownership even then, so the
    // refused formatter is destroyed at once and does not leak.
    store->SetDateFormatter(13, new COUNTED_DATE_FORMATTER(&outside));
    EXPECT_EQ(outside, 1);
    store->SetTimeSpanFormatter(0, new TIMESPAN_FORMATTER(9));
    // 49 hours are two whole days and one hour, and format 9 shows the days alone.
    EXPECT_EQ(Narrow(store->GetTimeSpanFormatter(0)->Format(TIMESPAN(49 * 3600000LL))), "2");
    owned.reset();
    // Still 1: the replaced formatter is not destroyed again with the store, while the one in the
    // slot is.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(FormatStoreTest, TimeAndDateFormatChangesFireTheEvent) {
    FORMAT_STORE* store = Store();
    test_support::LOG_CAPTURE log("i18n");
    // Drops what was counted while the store was built, so that the numbers below belong to the
    // setters. The log capture also starts after Store().
    events = 0;
    store->SetTimeFormatId(1);
    EXPECT_EQ(ConfiguredInt(u"timeformat"), 1);
    EXPECT_EQ(store->GetTimeFormatId(true), 3);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(log.Count("i18n", 3, "UpdateShortTimeFormatID()..."), 1) << log.Dump();
    // Setting the value already in force neither fires the event nor updates the short format
    // again.
    store->SetTimeFormatId(1);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(log.Count("UpdateShortTimeFormatID()..."), 1);

    store->SetDateFormatId(7);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(store->GetCurrentDateFormatter(), store->GetDateFormatter(7));
    EXPECT_EQ(ConfiguredInt(u"dateformat"), 7);
    // A change of the date format leaves the long and the short time format as they were.
    EXPECT_EQ(store->GetTimeFormatId(false), 1);
    EXPECT_EQ(store->GetTimeFormatId(true), 3);
    EXPECT_EQ(log.Count("i18n", 3, "UpdateDateFormatID()..."), 1);
}

TEST_F(FormatStoreTest, TemperatureFollowsTheUnitsWhenConfigured) {
    // Must be in place before Store(). The configured temperature unit 1 loses to the rule,
    // because units 1 lead to temperature unit 0.
    AddConfig("[regional]\nget_temperature_unit_from_distance_unit=1\nunits=1\ntemperature_units=1\n");
    FORMAT_STORE* store = Store();
    EXPECT_TRUE(store->IsTemperatureFollowingUnits());
    EXPECT_EQ(store->GetTemperatureUnits(), 0);   // applied at construction
    VARIANT_ARRAY stack;
    CALL_ARGS none(&stack, 0, 0, -1);
    for (int32_t units : {0, 1, 2}) {
        store->SetUnits(units);
        store->GetCommand("update_temperature_format_unit_id")->Invoke(none);
        EXPECT_EQ(store->GetTemperatureUnits(), units == 1 ? 0 : 1) << units;
    }
}

TEST_F(FormatStoreTest, TemperatureStaysWithoutTheSetting) {
    FORMAT_STORE* store = Store();
    // With the setting on, units 0 would give temperature unit 1, so the 0 expected below shows
    // that the command changed nothing.
    store->SetUnits(0);
    VARIANT_ARRAY stack;
    CALL_ARGS none(&stack, 0, 0, -1);
    store->GetCommand("update_temperature_format_unit_id")->Invoke(none);
    EXPECT_EQ(store->GetTemperatureUnits(), 0);
    // These are the default decimals of the coordinate forms: 7 for degrees, 5 for minutes and 3
    // for seconds.
    EXPECT_EQ(store->GetPrecision(0), 7);
    EXPECT_EQ(store->GetPrecision(1), 5);
    EXPECT_EQ(store->GetPrecision(2), 3);
}

TEST_F(FormatStoreTest, DateTable) {
    struct CASE {
        int32_t format;
        const char* text;
    };
    // Day 5 and month 3 differ, so a swapped order shows: format 4 writes year, day, month and
    // format 11 month, day, year.
    const CASE cases[] = {{0, "2015-03-05"}, {1, "2015.03.05."}, {2, "2015/03/05"}, {4, "2015.05.03"},
                          {7, "05.03.2015"}, {11, "03/05/2015"}, {12, "Thu, 05 Mar 2015"}};
    for (const CASE& c : cases) EXPECT_EQ(Date(c.format, 2015, 3, 5), c.text) << c.format;
    DATETYPE date;
    date.Set(2015, 3, 5);
    WSTRING text;
    Store()->GetDateFormatter(1)->FormatDayMonthWide(date, text);
    EXPECT_EQ(Narrow(text), "03.05.");
    DATETYPE parsed;
    // Parsing accepts a day and a month without leading zeros. The assertion stops the test on
    // failure, since the fields would then mean nothing.
    ASSERT_TRUE(Store()->GetDateFormatter(8)->ParseWide(Wide("5.3.2015"), parsed));
    EXPECT_EQ(parsed.GetDay(), 5);
    EXPECT_EQ(parsed.GetMonth(), 3);
    EXPECT_EQ(parsed.GetYear(), 2015);
}

TEST_F(FormatStoreTest, TimeTable) {
    // The index is the format number. Five past midnight shows that the 12-hour formats 1 and 3
    // write hour 0 as 12 am.
    const char* const expected[] = {"0:05:09", "12:05:09 am", "0:05", "12:05 am", "00:05:09.000", "00-05-09"};
    for (int32_t format = 0; format < 6; ++format) EXPECT_EQ(Time(format, 0, 5, 9), expected[format]) << format;
    EXPECT_EQ(Time(1, 12, 30, 0), "12:30:00 pm");
    // Format 1 fills a one-digit hour with a blank to two places, so 13:30 begins with a space.
    EXPECT_EQ(Time(1, 13, 30, 0), " 1:30:00 pm");
    EXPECT_EQ(Time(3, 23, 59, 0), "11:59 pm");
    TIME_FORMATTER* twelve = Store()->GetTimeFormatter(1);
    EXPECT_EQ(Narrow(twelve->WideClockText(TIMETYPE(13, 30, 0, 0))), " 1:30:00");
    EXPECT_STREQ(twelve->NarrowText(TIMETYPE(13, 30, 0, 0)).GetText(), " 1:30:00 pm");
    EXPECT_STREQ(twelve->NarrowClockText(TIMETYPE(0, 5, 0, 0)).GetText(), "12:05:00");
    EXPECT_EQ(Narrow(Store()->GetTimeFormatter(0)->WideDesignator(TIMETYPE(13, 0, 0, 0))), "");

    struct PARSE {
        int32_t format;
        const char* text;
        bool ok;
        int32_t hour;
        int32_t minute;
    };
    const PARSE parses[] = {
        {1, "1:30:00 pm", true, 13, 30}, {1, "12:30:00 am", true, 12, 30}, {1, "1:30:00 am", true, 1, 30},
        {1, "1:30:00", false, 0, 0},     {3, "7:15 pm", true, 19, 15},     {3, "7:15", false, 0, 0},
        {1, "x:30:00 pm", false, 0, 0},
    };
    for (const PARSE& p : parses) {
        TIMETYPE time;
        // The preset -1 shows that a failed parse leaves the result untouched. It also lets the
        // wide and narrow results be compared on failure, when both must still be -1.
        time.value = -1;
        const bool wide = Store()->GetTimeFormatter(p.format)->ParseWide(Wide(p.text), time);
        TIMETYPE narrowTime;
        narrowTime.value = -1;
        const bool narrow = Store()->GetTimeFormatter(p.format)->ParseNarrow(CSTRING::ConstructCopy(p.text), narrowTime);
        EXPECT_EQ(wide, p.ok) << p.text;
        EXPECT_EQ(narrow, p.ok) << p.text;
        EXPECT_EQ(time.value, narrowTime.value) << p.text;
        if (p.ok) {
            EXPECT_EQ(time.GetHour(), p.hour) << p.text;
            EXPECT_EQ(time.GetMinute(), p.minute) << p.text;
        } else {
            EXPECT_EQ(time.value, -1) << p.text;
        }
    }
}

TEST_F(FormatStoreTest, TranslatedDesignators) {
    // Written before the first Store() call, which loads the dictionary.
    WriteAppFile("i18n/dictionary.lang", "[words]\npm=du\nam=\xC3\xA9.e.\n");
    TIME_FORMATTER* twelve = Store()->GetTimeFormatter(1);
    EXPECT_EQ(Narrow(twelve->WideText(TIMETYPE(13, 30, 0, 0))), " 1:30:00 du");
    EXPECT_EQ(Narrow(twelve->WideDesignator(TIMETYPE(13, 30, 0, 0))), "du");
    EXPECT_STREQ(twelve->NarrowDesignator(TIMETYPE(13, 30, 0, 0)).GetText(), "du");
    // A character above 255 keeps its low byte in the narrow designator.
    WriteAppFile("i18n/dictionary.lang", "\xEF\xBB\xBF[words]\npm=\xC4\x81\n");
    // The formatter fetched earlier stays in use across the reload and answers with the new word,
    // so it does not keep the old text.
    Localization()->Unload(0);
    Localization()->Load(WSTRING(), 0);
    EXPECT_EQ(Narrow(twelve->WideDesignator(TIMETYPE(13, 0, 0, 0))), "\\u257");
    // The character is 257, or 0x101, and its low byte is 0x01.
    EXPECT_EQ(static_cast<unsigned char>(twelve->NarrowDesignator(TIMETYPE(13, 0, 0, 0)).GetText()[0]), 0x01);
}

TEST_F(FormatStoreTest, SpanTable) {
    struct CASE {
        int32_t format;
        int64_t milliseconds;
        const char* text;
    };
    // Some formats cut and others round. Format 5 shows 1 h 30 min 30 s as 1:30, while format 7
    // shows 1 h 29 min 30 s as 1:30. INT64_MIN has no positive counterpart, so its magnitude
    // cannot be had by plain negation.
    const CASE cases[] = {
        {0, 59999, "59 sec"},      {0, 61000, "1:01 min"},      {0, 3600000, "1:00 hr"},
        {0, -90000, "-1:30 min"},  {1, 90000, "0:01:30"},       {1, -3723000, "-1:02:03"},
        {2, 90000, "1:30"},        {2, 3723000, "1:02:03"},     {3, 5000, "5"},
        {3, 90000, "1:30"},        {3, -7500000, "-2:05"},      {4, 30000, "sec"},
        {4, 1800000, "min"},       {4, 7200000, "hr"},          {5, 5430000, "1:30"},
        {5, -5430000, "-1:30"},    {6, 1800000, "30 min"},      {6, 7500000, "2:05 hr"},
        {7, 5370000, "1:30"},      {8, 1800000, "min"},         {8, 7200000, "hr"},
        {9, 49 * 3600000LL, "2"},  {9, -49 * 3600000LL, "-2"},  {0, INT64_MIN, "-0 sec"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Span(c.format, c.milliseconds), c.text) << c.format << " " << c.milliseconds;

    // Added after the store was built and still obeyed. Minutes are then rounded, 90 s to 2 min,
    // while spans below one minute keep their seconds.
    AddConfig("[interface]\nno_sec_in_time_span=1\n");
    EXPECT_EQ(Span(0, 61000), "1 min");
    EXPECT_EQ(Span(0, 90000), "2 min");
    EXPECT_EQ(Span(0, 59999), "59 sec");
}

TEST_F(FormatStoreTest, HostileTranslatedPatterns) {
    // Translations serve as format patterns, so a translated text may ask for arguments that do
    // not exist or have another type. Such places must come out empty, without reading a wrong
    // argument.
    WriteAppFile("i18n/dictionary.lang",
                 "[words]\n"
                 "TIMESPAN~%d sec=%d %d %s sec\n"
                 "TIMESPAN~%1$d:%2$02d hr=%2$02d h %1$d\n"
                 "TIMESPAN~%1$d:%2$02d min=%11$d|%1$s|%2$d\n"
                 "TIMESPAN~%s%d:%02d=%d%s%n%p\n"
                 "TIMESPAN~%2d:%02d:%02d %s=%s %s %s %s %s %s\n");
    // The one number fills the first place. The second %d and the %s give nothing, which leaves
    // three blanks before "sec".
    EXPECT_EQ(Span(0, 59999), "59   sec");
    EXPECT_EQ(Span(0, 3900000), "05 h 1");
    // Argument 11 does not exist and argument 1 is a number asked for as text, so 1:30 leaves just
    // the 30.
    EXPECT_EQ(Span(0, 90000), "||30");
    EXPECT_EQ(Span(5, 5430000), "");
    // The first three places ask for the numbers as text and stay empty, the fourth gets "pm", and
    // the last two have no argument.
    EXPECT_EQ(Time(1, 13, 30, 0), "   pm  ");
}

}  // namespace
}  // namespace localization_test
