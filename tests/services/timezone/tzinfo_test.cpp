/*
 * Checks the time-zone table service: loading a binary file or refusing it, ordering a year's rule
 * changes, and answering queries by zone or by country. The fixture writes a prepared file into
 * the application's config directory, loads one service object from it and wraps the queries in
 * Info() and Country(), so Loaded() has to run before either of them. One test instead assembles
 * its file byte by byte and compares the service's yearly order with a plain stable sort. The
 * tests at the end need no file and pin down country keys and single rules.
 */
#include "services/timezone/tzinfo.h"

#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "filesys/memory_image_stream.h"
#include "kvcore/interface/isysconfig.h"
#include "services/timezone/zone_info.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace services_test {
namespace tzinfo_test {
namespace {

DATETIMETYPE At(int year, int month, int day, int hour = 0, int minute = 0) {
    return DATETIMETYPE(DATETYPE(year, month, day), TIMETYPE(hour, minute, 0, 0));
}

std::string Text(const DATETIMETYPE& t) {
    if (!ZONE_INFO::IsChange(t)) return "none";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.date.GetYear(), t.date.GetMonth(), t.date.GetDay(),
                  t.time.GetHour(), t.time.GetMinute());
    return text;
}

class TzInfoTest : public ServicesFixture {
protected:
    void TearDown() override {
        if (tzinfo_) repository_->ReleaseService(ITZINFO::NAME(), tzinfo_);
        tzinfo_ = nullptr;
        ServicesFixture::TearDown();
    }
    // The service with the fixture file (none: the file is missing) as the
    // configured "%app%/config/tzinfo.bin", loaded.
    TZINFO* Loaded(const char* fixture) {
        // Matters for a null fixture: a file written by an earlier call in the same test would
        // otherwise still be found.
        std::remove(app_.file("config/tzinfo.bin").c_str());
        if (fixture) {
            const std::string bytes =
                testing_support::ReadFile(testing_support::FixturePath(std::string("timezone/") + fixture));
            // Empty bytes are right for empty.bin alone. For another fixture they mean it could
            // not be read, and the test would then check the wrong failure.
            EXPECT_TRUE(!bytes.empty() || std::string(fixture) == "empty.bin") << "fixture " << fixture;
            WriteAppFile("config/tzinfo.bin", bytes);
        }
        // Fetched once and loaded again on later calls, so a test can see what a second load does
        // to tables already held. TearDown gives the service back.
        if (tzinfo_ == nullptr) tzinfo_ = static_cast<TZINFO*>(repository_->GetService(ITZINFO::NAME()));
        tzinfo_->Load();
        return tzinfo_;
    }

    struct STATE {
        bool found;
        bool daylight;
        int32_t standardBias;
        int32_t daylightBias;
        bool hasRules;
        std::string next;
    };
    STATE Info(int32_t zone, const DATETIMETYPE& utc) {
        STATE state{false, false, 0, 0, false, ""};
        DATETIMETYPE next;
        state.found = tzinfo_->GetZoneInfo(zone, utc, &state.daylight, &state.standardBias, &state.daylightBias,
                                           &state.hasRules, &next);
        // A zone that is not found gives "", distinct from the "none" of a known zone with no
        // further change.
        state.next = state.found ? Text(next) : "";
        return state;
    }
    // The zone answered for the codes and hints, or -1 for false.
    int32_t Country(const char* code, const char* alternative, const int32_t* bias = nullptr,
                    const uint8_t* daylight = nullptr, const uint8_t* hasDaylight = nullptr) {
        // A marker: it would show up if the call returned true without setting the zone, and it
        // differs from the -1 that stands for false.
        int32_t zone = -99;
        if (!tzinfo_->GetAutoTimeZoneByCountry(code, alternative, At(2015, 7, 1, 12), &zone, bias, daylight,
                                                hasDaylight)) {
            return -1;
        }
        return zone;
    }

    TZINFO* tzinfo_ = nullptr;
};

TEST_F(TzInfoTest, AFileThatCannotBeUsedIsLoggedAndLeavesEveryQueryEmpty) {
    struct CASE {
        const char* fixture;
        const char* message;
    };
    const CASE cases[] = {
        {nullptr, "Cannot open tzinfo.bin while looking at %app%/config/tzinfo.bin"},
        {"empty.bin", "Cannot read tzinfo.bin!"},
        {"bad_magic.bin", "tzinfo.bin content invalid!"},
        {"bad_version.bin", "tzinfo.bin version invalid!"},
        {"impossible_count.bin", "tzinfo.bin rule count 65535 does not fit its size!"},
        {"impossible_zone_rules.bin", "tzinfo.bin zone rule count 65535 does not fit its size!"},
        {"cut_in_zone.bin", "tzinfo.bin zone count 6 does not fit its size!"},
        {"cut_in_names.bin", "tzinfo.bin ends inside its name table!"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.message);
        // A good file goes in first and is proved to answer, so the empty answers below come from
        // the refused load and not from a service that held no data. The log capture starts
        // afterwards, which keeps this load's messages out of the count.
        Loaded("world.bin");
        ASSERT_TRUE(Info(0, At(2015, 7, 1)).found);
        test_support::LOG_CAPTURE log("timezone");
        Loaded(c.fixture);
        EXPECT_EQ(log.Count("timezone", 1, c.message), 1) << log.Dump();
        EXPECT_FALSE(Info(0, At(2015, 7, 1)).found);
        CSTRING name;
        CSTRING second;
        EXPECT_FALSE(tzinfo_->GetZoneName(0, &name, &second));
        EXPECT_EQ(Country("xDE", ""), -1);
    }
}

TEST_F(TzInfoTest, ARefusedFileKeepsNothingOfWhatItHeld) {
    const TZ_TABLES& tables = Loaded("cut_in_zone.bin")->GetTables();
    // The rules stand before the zones in the file, so this covers the part in front of the cut as
    // well: a refused load leaves no half-filled tables.
    EXPECT_TRUE(tables.rules.empty());
    EXPECT_TRUE(tables.zones.empty());
    EXPECT_FALSE(Info(1, At(2015, 1, 1, 12)).found);
}

// Little-endian bytes of a time-zone file with one zone holding every rule
// given (a bad index and a repeated rule among them) and no names or
// countries.
std::string OneZoneFile(const std::vector<TZ_RULE>& rules) {
    std::string bytes;
    // Low byte first, with negatives as two's complement: -7 becomes F9 FF and -1 becomes FF FF,
    // which read back as the same values in 16 signed bits.
    auto u16 = [&bytes](int value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    u16(0x5A54);
    u16(0x0100);
    u16(static_cast<int>(rules.size()));
    // A rule takes 16 bytes: three words, six single bytes, the save word, then the kind and a
    // zero. The order has to match what the loader reads.
    for (const TZ_RULE& rule : rules) {
        u16(0);
        u16(rule.fromYear);
        u16(rule.toYear);
        // The cast on the last element is needed: a plain 0 is an int, and the braced list would
        // have no single element type.
        for (int8_t field : {rule.month, rule.day, rule.weekday, rule.hour, rule.minute, int8_t(0)}) {
            bytes.push_back(static_cast<char>(field));
        }
        u16(rule.save);
        bytes.push_back(rule.kind);
        bytes.push_back(0);
    }
    u16(1);
    u16(0);
    u16(0);
    // Counts two indices beyond the rules themselves, the repeated 1 and the bad -7 written after
    // the loop: 17 for 15 rules. A wrong count would shift the rest of the file for the reader.
    u16(static_cast<int>(rules.size()) + 2);
    for (size_t i = 0; i < rules.size(); ++i) u16(static_cast<int>(i));
    u16(1);   // once more
    u16(-7);  // bad
    u16(60);
    u16(0);
    bytes.push_back(0);
    u16(0);
    u16(0);
    return bytes;
}

// The reference order is built the simple way: walk the zone's rule list, drop bad indices and
// rules not in force, and sort stably by moment. For 2010 that leaves 15 changes: the first twelve
// rules, the one for 2010 alone, the last one and the repeated rule 1.
TEST(TzInfoIndexTest, TheChangesOfEveryYearComeInTheOrderOfTheirMoments) {
    // Rules whose changes overlap within a month, lie in odd months, days
    // and hours, and tie; some are in force only in some years.
    auto make = [](int month, int day, int weekday, int hour, int minute, int save, int from, int to) {
        TZ_RULE rule;
        rule.fromYear = static_cast<uint16_t>(from);
        rule.toYear = static_cast<int16_t>(to);
        rule.month = static_cast<int8_t>(month);
        rule.day = static_cast<int8_t>(day);
        rule.weekday = static_cast<int8_t>(weekday);
        rule.hour = static_cast<int8_t>(hour);
        rule.minute = static_cast<int8_t>(minute);
        rule.save = static_cast<int16_t>(save);
        rule.kind = 'u';
        return rule;
    };
    // Counted from 0, rules 1 and 11 both fall on 25 March at 02:00, and rule 1 is listed again at
    // the end of the zone, so this tie has to come out as 1, 11, 1.
    const std::vector<TZ_RULE> rules = {
        make(3, -1, 0, 1, 0, 60, 1900, -1),   make(3, 25, -1, 2, 0, 0, 1900, -1),  make(3, 24, 6, 0, 0, 30, 1900, -1),
        make(3, -31, 1, 23, 59, 0, 1900, -1), make(2, -1, 0, 0, 0, 60, 1900, -1),  make(2, 29, -1, 0, 0, 0, 1900, -1),
        make(0, 5, 2, 0, 0, 60, 1900, -1),    make(13, 3, 0, 0, 0, 0, 1900, -1),   make(-5, -1, 3, -30, 0, 60, 1900, -1),
        make(12, 31, -1, 48, 0, 0, 1900, -1), make(1, 1, -1, -2, 0, 60, 1900, -1), make(3, 25, -1, 2, 0, 20, 1900, -1),
        make(7, 8, 4, 2, 90, 60, 2016, 2020), make(7, 9, -1, 3, 0, 0, 2010, 0),     make(127, -128, 6, 127, 127, 60, 0, -1),
    };
    TZINFO tzinfo;
    const std::string bytes = OneZoneFile(rules);
    uint8_t* copy = static_cast<uint8_t*>(AllocMemory(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    tzinfo.LoadStream(new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(bytes.size())));
    ASSERT_EQ(tzinfo.GetTables().zones.size(), 1u);
    const TZ_ZONE& zone = tzinfo.GetTables().zones[0];
    std::vector<int> years;
    for (int year = 1925; year <= 2105; ++year) years.push_back(year);
    // Extreme years, up to 65535, the highest value a 16-bit fromYear can hold. Before 1900 only
    // the last rule can apply, since it starts at year 0.
    for (int year : {0, 1, 1600, 9999, 65499, 65500, 65501, 65535}) years.push_back(year);
    for (int year : years) {
        // What the year's rules give when ordered by their moments alone.
        std::vector<TZINFO::CHANGE> expected;
        for (int16_t at : zone.rules) {
            if (at < 0 || static_cast<size_t>(at) >= rules.size()) continue;
            // Taken from the service's tables and not from the local vector, because the
            // comparison below is by address.
            const TZ_RULE& rule = tzinfo.GetTables().rules[static_cast<size_t>(at)];
            if (rule.AppliesIn(year)) expected.push_back({rule.GetTransition(year), &rule});
        }
        // The sort must be stable: equal moments keep the order of the zone's list, which
        // std::sort would not guarantee.
        std::stable_sort(expected.begin(), expected.end(), [](const TZINFO::CHANGE& a, const TZINFO::CHANGE& b) {
            return DATETIMETYPE::Less(a.at, b.at);
        });
        const std::vector<TZINFO::CHANGE> got = tzinfo.CollectRules(0, year);
        ASSERT_EQ(got.size(), expected.size()) << year;
        for (size_t i = 0; i < got.size(); ++i) {
            // Tied changes print the same text, so the rule's address is what reveals a swapped
            // pair.
            EXPECT_EQ(got[i].rule, expected[i].rule) << year << " #" << i;
            EXPECT_EQ(Text(got[i].at), Text(expected[i].at)) << year << " #" << i;
        }
    }
}

// Loaded() is not used here, since it would call Load() itself. The start-up hook must find the
// service still without data, and the content-ready hook must run after the service's own loading
// in that phase.
TEST_F(TzInfoTest, TheStartUpCreatesTheServiceWhichLoadsAtContentReady) {
    WriteAppFile("config/tzinfo.bin", testing_support::ReadFile(testing_support::FixturePath("timezone/world.bin")));
    director_->AddHookRegistry(PHASE_CONFIG_READY, GetImplementationRegistry(PHASE_CONFIG_READY, false));
    // Asks the service that the start-up made (each ask creates nothing new).
    auto zoneName = [this]() {
        SERVICE_OBJECT* service = repository_->GetService(ITZINFO::NAME());
        CSTRING name;
        CSTRING second;
        const bool found = static_cast<ITZINFO*>(service)->GetZoneName(0, &name, &second);
        repository_->ReleaseService(ITZINFO::NAME(), service);
        return found ? Narrow(name) : std::string("<none>");
    };
    std::string atStartup;
    std::string afterLoad;
    Register(PHASE_STARTUP, 100, PHASE_AUTO_RELEASE, [&] { atStartup = zoneName(); });
    Register(PHASE_CONTENT_READY, 200, PHASE_AUTO_RELEASE, [&] { afterLoad = zoneName(); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_EQ(atStartup, "<none>");
    EXPECT_EQ(afterLoad, "Europe/Berlin");
}

TEST_F(TzInfoTest, ZoneStatesAtAMoment) {
    Loaded("world.bin");
    struct CASE {
        int32_t zone;
        DATETIMETYPE utc;
        STATE expected;
    };
    // Biases are in minutes and negative east of UTC. The moment of a change already counts as
    // changed: 00:59 is standard time, 01:00 is daylight time. On 31 December both changes of the
    // year are past, so next is "none". For zone 1 the first Sunday of April 2015 is the 5th, and
    // 03:00 less 600 minutes is 17:00 UTC on the 4th; in October, 02:00 on the 4th becomes 16:00
    // on the 3rd.
    const CASE cases[] = {
        // Last Sunday of March / October at 01:00 UTC, offset 60.
        {0, At(2015, 7, 1, 12), {true, true, -60, -60, true, "2015-10-25 01:00"}},
        {0, At(2015, 1, 1), {true, false, -60, -60, true, "2015-03-29 01:00"}},
        {0, At(2015, 3, 29, 0, 59), {true, false, -60, -60, true, "2015-03-29 01:00"}},
        {0, At(2015, 3, 29, 1, 0), {true, true, -60, -60, true, "2015-10-25 01:00"}},
        {0, At(2015, 12, 31, 23), {true, false, -60, -60, true, "none"}},
        // Southern: daylight from the first Sunday of October to the first
        // of April, 02:00 and 03:00 local standard time, offset 600.
        {1, At(2015, 1, 1, 12), {true, true, -600, -60, true, "2015-04-04 17:00"}},
        {1, At(2015, 7, 1), {true, false, -600, -60, true, "2015-10-03 16:00"}},
        // No rules: the fixed save joins the standard bias.
        {2, At(2015, 7, 1), {true, false, -60, 0, false, "none"}},
        {6, At(2015, 7, 1), {false, false, 0, 0, false, ""}},
        {-1, At(2015, 7, 1), {false, false, 0, 0, false, ""}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.zone) + " at " + Text(c.utc));
        const STATE state = Info(c.zone, c.utc);
        EXPECT_EQ(state.found, c.expected.found);
        EXPECT_EQ(state.daylight, c.expected.daylight);
        EXPECT_EQ(state.standardBias, c.expected.standardBias);
        EXPECT_EQ(state.daylightBias, c.expected.daylightBias);
        EXPECT_EQ(state.hasRules, c.expected.hasRules);
        EXPECT_EQ(state.next, c.expected.next);
    }
}

TEST_F(TzInfoTest, ABadRuleIndexIsLoggedAndSkipped) {
    Loaded("world.bin");
    // Started after the load, so the message has to come from the query itself.
    test_support::LOG_CAPTURE log("timezone");
    const STATE bad = Info(5, At(2015, 7, 1, 12));
    EXPECT_GE(log.Count("timezone", 1, "Index error in tzinfo.bin (rule idx: 99)"), 1) << log.Dump();
    const STATE good = Info(0, At(2015, 7, 1, 12));
    EXPECT_TRUE(bad.found);
    // Zone 5 must answer like zone 0 here: a bad index costs only itself, not the rules listed
    // beside it.
    EXPECT_EQ(bad.daylight, good.daylight);
    EXPECT_EQ(bad.daylightBias, good.daylightBias);
    EXPECT_EQ(bad.next, good.next);
}

TEST_F(TzInfoTest, NamesAndShortNames) {
    const TZ_TABLES& tables = Loaded("world.bin")->GetTables();
    ASSERT_EQ(tables.zones.size(), 6u);
    EXPECT_EQ(std::string(tables.zones[2].shortName), "FIXEDSAV");
    EXPECT_EQ(tables.zones[2].shortNameLength, 8);
    CSTRING name;
    // Filled beforehand to prove that a zone without a second name empties the output instead of
    // leaving old text in it.
    CSTRING second = CSTRING::ConstructCopy("left over");
    ASSERT_TRUE(tzinfo_->GetZoneName(2, &name, &second));
    EXPECT_EQ(Narrow(name), "Atlantic/Fixed");
    EXPECT_EQ(second.GetLength(), 0);
    // Zone 5 exists but its name can't be looked up; zone 6 is one past the last of the six.
    EXPECT_FALSE(tzinfo_->GetZoneName(5, &name, &second));  // name index 40
    EXPECT_FALSE(tzinfo_->GetZoneName(6, &name, &second));
}

TEST_F(TzInfoTest, CountriesAndTheirZones) {
    Loaded("world.bin");
    // Hints are minus the standard bias: the offsets east of UTC.
    const int32_t east = -300;
    const int32_t central = -360;
    const int32_t none = 999;
    const uint8_t on = 1;
    struct CASE {
        const char* code;
        const char* alternative;
        const int32_t* bias;
        const uint8_t* daylight;
        int32_t zone;
        const char* logged;
    };
    // "abc*" leads to no zone, so the alternative decides: "xAU" gives 1. For "xUS" a bias of -360
    // picks zone 4 at index 1 of the list, while 999 matches nothing and ends at zone 3. The
    // messages name the country without the first character of the code passed in.
    const CASE cases[] = {
        {"xDE", "", nullptr, nullptr, 0, nullptr},
        {"xD", "", nullptr, nullptr, 2, nullptr},  // the shorter key is a country of its own
        {"abc*", "xAU", nullptr, nullptr, 1, nullptr},
        {"abc*", "xUS", nullptr, nullptr, 4, "Loaded manual direct zone link for US"},
        {"xCA", "", nullptr, nullptr, 3,
         "Falling back to the first timezone entry in the timezone list of a multi-timezone country CA"},
        {"xUS", "", &central, nullptr, 4,
         "GetAutoTimeZoneByCountry() found TZ #4 in MTZ list at index 1 with StandardBiasHint -360"},
        {"xUS", "", &none, nullptr, 3, "No timezone found in MTZ list with bias 999"},
        // No zone has daylight time on 1 July: the second pass drops the hint.
        {"xUS", "", &east, &on, 3, "For utc: 2015.07.01 (DstHint: 1 [1])"},
        {"xFR", "", nullptr, nullptr, -1, "No tzinfo information for FR"},
        {"xXX", "", nullptr, nullptr, -1, "No tzinfo information for XX"},
        {"", "", nullptr, nullptr, -1, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.alternative);
        test_support::LOG_CAPTURE log("timezone");
        EXPECT_EQ(Country(c.code, c.alternative, c.bias, c.daylight), c.zone);
        if (c.logged) {
            EXPECT_EQ(log.Count("timezone", 3, c.logged), 1) << log.Dump();
        }
    }
}

TEST(TzCountryKeys, ComparedByBytesWithTheShorterFirst) {
    struct CASE {
        const char* a;
        const char* b;
        int order;
    };
    // "@US" sorts before "AU" although it is longer, because '@' is 0x40 and 'A' is 0x41. Length
    // decides only when one key is the beginning of the other.
    const CASE cases[] = {{"D", "DE", -1}, {"DE", "D", 1}, {"DE", "DE", 0}, {"@US", "AU", -1}, {"", "A", -1}};
    for (const CASE& c : cases) {
        const int order = CompareCountryKeys(c.a, static_cast<int32_t>(std::strlen(c.a)), c.b,
                                             static_cast<int32_t>(std::strlen(c.b)));
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a << " " << c.b;
    }
}

TEST(TzRule, Transitions) {
    struct CASE {
        int month;
        int day;
        int weekday;
        int hour;
        int minute;
        int year;
        const char* expected;
    };
    // Weekday -1 takes the day as it is. Otherwise a positive day is the earliest date allowed and
    // a negative one the latest, with -1 for the last day of the month. 8 March 2016 is a Tuesday,
    // so that rule moves on to Sunday the 13th, while -13 lands on the same Sunday without moving.
    const CASE cases[] = {
        {3, -1, 0, 1, 0, 2015, "2015-03-29 01:00"},   // last Sunday of March
        {10, -1, 0, 1, 0, 2015, "2015-10-25 01:00"},
        {3, 8, 0, 2, 0, 2016, "2016-03-13 02:00"},    // first Sunday on or after the 8th
        {3, 8, 0, 2, 0, 2015, "2015-03-08 02:00"},    // the 8th itself is a Sunday
        {3, -15, 0, 2, 0, 2016, "2016-03-13 02:00"},  // last Sunday on or before the 15th
        {3, -13, 0, 2, 0, 2016, "2016-03-13 02:00"},
        {3, 15, -1, 1, 30, 2016, "2016-03-15 01:30"}, // a fixed day
        {2, -1, 1, 0, 0, 2016, "2016-02-29 00:00"},   // last Monday of a leap February
        {10, 30, 0, 24, 0, 2016, "2016-10-31 00:00"}, // 24:00 is the next day's start
    };
    for (const CASE& c : cases) {
        TZ_RULE rule;
        rule.month = static_cast<int8_t>(c.month);
        rule.day = static_cast<int8_t>(c.day);
        rule.weekday = static_cast<int8_t>(c.weekday);
        rule.hour = static_cast<int8_t>(c.hour);
        rule.minute = static_cast<int8_t>(c.minute);
        EXPECT_EQ(Text(rule.GetTransition(c.year)), c.expected) << c.month << "/" << c.day << "/" << c.weekday;
    }
}

TEST(TzRule, YearsInForce) {
    struct CASE {
        int from;
        int to;
        int year;
        bool applies;
    };
    // An end year of 0 limits the rule to its first year, -1 leaves it open, and another value is
    // the last year included: 2010 to 2012 applies in 2012 but not in 2013.
    const CASE cases[] = {
        {2010, 0, 2010, true},  {2010, 0, 2011, false}, {2010, -1, 2009, false}, {2010, -1, 2010, true},
        {2010, -1, 2090, true}, {2010, 2012, 2012, true}, {2010, 2012, 2013, false}, {2010, 2012, 2009, false},
    };
    for (const CASE& c : cases) {
        TZ_RULE rule;
        rule.fromYear = static_cast<uint16_t>(c.from);
        rule.toYear = static_cast<int16_t>(c.to);
        EXPECT_EQ(rule.AppliesIn(c.year), c.applies) << c.from << ".." << c.to << " in " << c.year;
    }
}

TEST(TzRule, TheKindChoosesTheClockCompared) {
    TZ_RULE rule;
    rule.month = 3;
    rule.day = -1;
    rule.weekday = 0;
    rule.hour = 2;
    // The rule changes at 02:00 on 29 March 2015, the last Sunday of the month. The kinds 'u', 'g'
    // and 'z' read the first argument of HasPassed, 's' the second and 'w' the third. In the true
    // cases the other two clocks are a minute short, so reading the wrong one fails. A clock equal
    // to the moment of the change already counts as passed.
    const DATETIMETYPE before = At(2015, 3, 29, 1, 59);
    const DATETIMETYPE at = At(2015, 3, 29, 2, 0);
    for (char kind : {'u', 'g', 'z'}) {
        rule.kind = kind;
        EXPECT_TRUE(rule.HasPassed(at, before, before)) << kind;
        EXPECT_FALSE(rule.HasPassed(before, at, at)) << kind;
    }
    rule.kind = 's';
    EXPECT_TRUE(rule.HasPassed(before, at, before));
    rule.kind = 'w';
    EXPECT_TRUE(rule.HasPassed(before, before, at));
    EXPECT_FALSE(rule.HasPassed(at, at, before));
}

}  // namespace
}  // namespace tzinfo_test
}  // namespace services_test
