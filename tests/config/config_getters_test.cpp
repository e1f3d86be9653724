/*
 * Pins down which texts the configuration getters convert and when they fall back to the caller's
 * default. The fixture keeps a SYSCONFIG alive, which the free getter functions find without being
 * handed it, and gives it one in-memory file layer. Most tests write a raw text to key v of
 * section t in that layer and read it back through the narrow, wide and WSTRING forms, which have
 * to agree. Typed setters are checked the other way round, by the text they leave in the layer.
 * The first test needs no server to exist, so that each getter returns its default.
 */
#include "config/config_getters.h"

#include "config/config_file.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "tests/config/config_layer_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace config_layers;

// Makes case texts printable in failure traces; each UTF-16 unit outside ASCII becomes one '?'.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

TEST(ConfigGettersWithoutServer, ReturnTheirDefaults) {
    // No SYSCONFIG may be alive here, otherwise the getters below would consult its layers instead
    // of returning their defaults.
    ASSERT_EQ(GetSysConfig(), nullptr);
    EXPECT_EQ(GetConfigInt("debug", "level", 42), 42);
    EXPECT_EQ(GetConfigIntW(u"debug", u"level", -3), -3);
    EXPECT_EQ(GetConfigUInt("debug", "level", 7u), 7u);
    EXPECT_TRUE(GetConfigBool("debug", "on", true));
    EXPECT_EQ(GetConfigDouble("debug", "x", 1.25), 1.25);
    EXPECT_EQ(S(GetConfigString("debug", "name")), u"");
    EXPECT_EQ(S(GetConfigStringOr("debug", "name", u"fallback")), u"fallback");
    EXPECT_EQ(S(GetConfigStringW(u"debug", u"name", u"w")), u"w");
    EXPECT_EQ(S(GetConfigStringWNoDefault(u"debug", u"name")), u"");
    EXPECT_EQ(GetConfigTime("debug", "t", TIMETYPE(1, 2, 3, 4)).value, TIMETYPE(1, 2, 3, 4).value);
    EXPECT_EQ(GetConfigDate("debug", "d", DATETYPE(2015, 10, 2)).GetPacked(), DATETYPE(2015, 10, 2).GetPacked());
}

class ConfigGetters : public testing::Test {
protected:
    void SetUp() override {
        // The layer starts empty; Set creates section t on first use. The fixture keeps this
        // pointer only to look into the layer and never deletes it.
        file_ = FileLayer({});
        config_.AddLayer(file_, ISYSCONFIG::LAYER_SYS_TXT);
    }
    // Writes past the typed setters, so the getters meet the text exactly as given, blanks and
    // malformed numbers included.
    void Set(const char16_t* text) { file_->GetSubSection(W(u"t"), true)->SetString(W(u"v"), W(text)); }

    SYSCONFIG config_;
    CONFIG_FILE* file_ = nullptr;
};

TEST_F(ConfigGetters, IntegerAndFlagForms) {
    // Neither -77 nor 77 is the value of a case, so a returned default cannot be mistaken for a
    // converted number.
    constexpr int32_t INT_DEFAULT = -77;
    constexpr uint32_t UINT_DEFAULT = 77;
    enum FLAG { F_DEFAULT, F_TRUE, F_FALSE };
    struct Case {
        const char16_t* text;
        bool converts;
        int32_t value;  // also the unsigned read's 32 bits
        FLAG flag;
    };
    // Hexadecimal needs a lower-case "0x" or "x" and no sign; "0x" without digits still converts,
    // to 0. Hex keeps the low 32 bits, so 0xffffffff reads as -1, while decimal clamps to the
    // signed range. A leading blank or plus is accepted, but anything after the digits rejects the
    // whole text.
    const Case cases[] = {
        {u"0x1F", true, 31, F_TRUE},
        {u"x1F", true, 31, F_TRUE},
        {u"0X1F", false, 0, F_DEFAULT},
        {u"-0x1F", false, 0, F_DEFAULT},
        {u"0x", true, 0, F_FALSE},
        {u"0x1G", false, 0, F_DEFAULT},
        {u"0xffffffff", true, -1, F_TRUE},
        {u"x123456789", true, 0x23456789, F_TRUE},  // the ninth digit drops out
        {u"4294967295", true, INT32_MAX, F_TRUE},   // decimal clamps, unsigned too
        {u"-4294967295", true, INT32_MIN, F_TRUE},
        {u" 12", true, 12, F_TRUE},
        {u"+12", true, 12, F_TRUE},
        {u"12 ", false, 0, F_DEFAULT},
        {u"12a", false, 0, F_DEFAULT},
        {u"", false, 0, F_DEFAULT},
        {u"true", false, 0, F_DEFAULT},
        {u"false", false, 0, F_DEFAULT},
        {u"1", true, 1, F_TRUE},
        {u"7", true, 7, F_TRUE},
        {u"0x1", true, 1, F_TRUE},
        {u"0", true, 0, F_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Set(c.text);
        EXPECT_EQ(GetConfigInt("t", "v", INT_DEFAULT), c.converts ? c.value : INT_DEFAULT);
        EXPECT_EQ(GetConfigIntW(u"t", u"v", INT_DEFAULT), c.converts ? c.value : INT_DEFAULT);
        EXPECT_EQ(GetConfigIntStr(W(u"t"), W(u"v"), INT_DEFAULT), c.converts ? c.value : INT_DEFAULT);
        // Reinterprets the signed result: -1 becomes 4294967295, but the decimal text 4294967295
        // was already clamped and stays 2147483647 for the unsigned getters too.
        const uint32_t unsignedValue = static_cast<uint32_t>(c.value);
        EXPECT_EQ(GetConfigUInt("t", "v", UINT_DEFAULT), c.converts ? unsignedValue : UINT_DEFAULT);
        EXPECT_EQ(GetConfigUIntStr(W(u"t"), W(u"v"), UINT_DEFAULT), c.converts ? unsignedValue : UINT_DEFAULT);
        // Both fallbacks are tried to tell a real conversion from a default: "7" gives true with
        // either, "0x" gives false with either, and "12a" or even "true" just returns the
        // fallback.
        for (bool fallback : {false, true}) {
            const bool expected = c.flag == F_DEFAULT ? fallback : c.flag == F_TRUE;
            EXPECT_EQ(GetConfigBool("t", "v", fallback), expected);
            EXPECT_EQ(GetConfigBoolW(u"t", u"v", fallback), expected);
            EXPECT_EQ(GetConfigBoolStr(W(u"t"), W(u"v"), fallback), expected);
        }
    }
}

TEST_F(ConfigGetters, DoubleForms) {
    struct Case {
        const char16_t* text;
        bool converts;
        double value;
    };
    // A leading blank and an exponent are accepted; a decimal comma, a trailing blank, "inf" and
    // hexadecimal are not, even though hexadecimal is valid for the integer getters.
    const Case cases[] = {
        {u"1.5e2", true, 150.0}, {u" -2.25", true, -2.25}, {u"7", true, 7.0}, {u"1,5", false, 0},
        {u"1.5 ", false, 0},     {u"", false, 0},          {u"inf", false, 0}, {u"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Set(c.text);
        EXPECT_EQ(GetConfigDouble("t", "v", -9.5), c.converts ? c.value : -9.5);
        EXPECT_EQ(GetConfigDoubleStr(W(u"t"), W(u"v"), -9.5), c.converts ? c.value : -9.5);
    }
    // The setter writes six decimals, so smaller fractions would not survive a round trip.
    config_.SetDouble(W(u"t"), W(u"v"), 0.5);
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"0.500000");
}

TEST_F(ConfigGetters, StringForms) {
    Set(u"");
    EXPECT_EQ(S(GetConfigString("t", "v")), u"") << "the empty text is a value";
    EXPECT_EQ(S(GetConfigStringOr("t", "v", u"d")), u"");
    // Text values keep their outer blanks, unlike numbers, where a trailing blank makes the
    // conversion fail.
    Set(u" a b ");
    EXPECT_EQ(S(GetConfigString("t", "v")), u" a b ");
    EXPECT_EQ(S(GetConfigStringOrValue("t", "v", W(u"d"))), u" a b ");
    EXPECT_EQ(S(GetConfigStringW(u"t", u"v", u"d")), u" a b ");
    EXPECT_EQ(S(GetConfigStringStr(W(u"t"), W(u"v"), W(u"d"))), u" a b ");
    EXPECT_EQ(S(GetConfigStringWNoDefault(u"t", u"v")), u" a b ");
    EXPECT_EQ(S(GetConfigStringOr("t", "none", u"d")), u"d");
    EXPECT_EQ(S(GetConfigStringOrValue("t", "none", W(u"d"))), u"d");
    EXPECT_EQ(S(GetConfigStringW(u"t", u"none", u"d")), u"d");
    // A null default is allowed and stands for the empty text.
    EXPECT_EQ(S(GetConfigStringW(u"t", u"none", nullptr)), u"");
    EXPECT_EQ(S(GetConfigStringWNoDefault(u"t", u"none")), u"");
    // Keys are matched as written; the file holds them in lower case.
    EXPECT_EQ(S(GetConfigStringOr("t", "V", u"d")), u"d");
    EXPECT_EQ(S(GetConfigStringOr("T", "v", u"d")), u" a b ") << "the file lower-cases section names";
}

TEST_F(ConfigGetters, TimeForms) {
    const TIMETYPE fallback(4, 4, 4, 4);
    struct Case {
        const char16_t* text;
        bool converts;
        int32_t milliseconds;
    };
    // Hours wrap around the day: 25:00:00 becomes 1:00 (3600000 ms) and -1:00:00 becomes 23:00
    // (82800000 ms). The part after the point counts milliseconds and is not a decimal fraction,
    // so ".5" adds 5 ms, not 500. Seconds are required: "12:30" yields the default.
    const Case cases[] = {
        {u"25:00:00", true, 3600000},  {u"-1:00:00", true, 82800000}, {u"8:00:00.5", true, 28800005},
        {u"13:05:09.250", true, 47109250}, {u"12:30", false, 0},     {u"noon", false, 0},
        {u"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Set(c.text);
        EXPECT_EQ(GetConfigTime("t", "v", fallback).value, c.converts ? c.milliseconds : fallback.value);
    }
    config_.SetTime(W(u"t"), W(u"v"), TIMETYPE(13, 5, 9, 250));
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"13:05:09.250");
    EXPECT_EQ(GetConfigTime("t", "v", fallback).value, TIMETYPE(13, 5, 9, 250).value);
}

TEST_F(ConfigGetters, DateForms) {
    const DATETYPE fallback(1999, 9, 9);
    struct Case {
        const char16_t* text;
        int year, month, day;  // year -1: the default
    };
    // Both '.' and '-' separate the parts, and a missing day means the 1st. A closing point is
    // accepted after the day but not after the month. Days are checked against the calendar, so 29
    // February passes for 2016 and fails for 2015. Year 0 is accepted although 1920 is refused.
    const Case cases[] = {
        {u"2016.02.29", 2016, 2, 29}, {u"2015-10-02", 2015, 10, 2}, {u"2015.10", 2015, 10, 1},
        {u"0.01.01", 0, 1, 1},        {u"2015.10.02.", 2015, 10, 2}, {u"2015.02.29", -1, 0, 0},
        {u"2015.13.01", -1, 0, 0},    {u"1920.01.01", -1, 0, 0},     {u"2015.10.", -1, 0, 0},
        {u"", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Set(c.text);
        // Only a negative year marks the default, because year 0 is a valid case.
        const DATETYPE expected = c.year < 0 ? fallback : DATETYPE(c.year, c.month, c.day);
        EXPECT_EQ(GetConfigDate("t", "v", fallback).GetPacked(), expected.GetPacked());
        EXPECT_EQ(config_.GetDateW(u"t", u"v", fallback).GetPacked(), expected.GetPacked());
    }
    config_.SetDate(W(u"t"), W(u"v"), DATETYPE(2015, 10, 2));
    // The written form ends in a point, which the reader accepts, so the value survives the round
    // trip.
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"2015.10.02.");
    EXPECT_EQ(GetConfigDate("t", "v", fallback).GetPacked(), DATETYPE(2015, 10, 2).GetPacked());
}

TEST_F(ConfigGetters, SectionFormsOfDateTimesCoordinatesAndWideNumbers) {
    // The guard lives to the end of the test, since section comes from the locked tree and is used
    // throughout.
    CONFIG_TREE_GUARD guard = config_.LockTree();
    SETTINGS_STORE* section = guard.GetRoot()->GetSubSection(W(u"t"), true);
    // Date and time share one text, separated by '|'.
    section->SetString(W(u"v"), W(u"2015.10.02.|13:05:09.250"));
    DATETIMETYPE moment;
    ASSERT_TRUE(section->GetDateTime(W(u"v"), moment));
    EXPECT_EQ(moment.date.GetPacked(), DATETYPE(2015, 10, 2).GetPacked());
    EXPECT_EQ(moment.time.value, TIMETYPE(13, 5, 9, 250).value);
    section->SetDateTime(W(u"w"), moment);
    EXPECT_EQ(LayerText(file_, u"t", u"w"), u"2015.10.02.|13:05:09.250");

    struct Case {
        const char16_t* text;
        bool converts;
        int32_t first;   // GCOOR's first field (longitude)
        int32_t second;  // its second field (latitude)
    };
    // The text gives latitude first, while GCOOR has longitude first. One degree is 8388608 (2^23)
    // units: 52.5 becomes 440401920 and 13.25 becomes 111149056. Exact halves round away from
    // zero, to 1 and -1.
    const Case cases[] = {
        {u"52.5,13.25", true, 111149056, 440401920},
        {u"0.000000059604644775390625,-0.000000059604644775390625", true, -1, 1},  // exactly half a unit
        {u"52.5", false, 0, 0},
        {u"52.5;13.25", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        section->SetString(W(u"v"), W(c.text));
        GCOOR position;
        // Distinct starting values show that a failed read changes neither field.
        position.longitude = 5;
        position.latitude = 6;
        EXPECT_EQ(section->GetCoordinate(W(u"v"), position), c.converts);
        EXPECT_EQ(position.longitude, c.converts ? c.first : 5);
        EXPECT_EQ(position.latitude, c.converts ? c.second : 6);
    }

    section->SetInt64(W(u"v"), INT64_C(-9000000000));
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"-9000000000");
    int64_t wide = 0;
    EXPECT_TRUE(section->GetInt64Value(W(u"v"), wide));
    EXPECT_EQ(wide, INT64_C(-9000000000));
    section->SetString(W(u"v"), W(u"123 ms"));
    EXPECT_TRUE(section->GetInt64(W(u"v"), wide)) << "text after the number is ignored";
    EXPECT_EQ(wide, 123);
    // The 64-bit unsigned setter writes the plain unsigned digits, whereas SetUInt writes the
    // signed form.
    section->SetUInt64(W(u"v"), UINT64_MAX);
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"18446744073709551615");
}

TEST_F(ConfigGetters, UnsignedWritesReadBackAsTheSameBits) {
    // Stored as "-1" because a decimal 4294967295 would be clamped on reading and come back as
    // 2147483647.
    config_.SetUInt(W(u"t"), W(u"v"), UINT32_MAX);
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"-1");
    EXPECT_EQ(GetConfigUInt("t", "v", 0), UINT32_MAX);
    config_.SetBool(W(u"t"), W(u"v"), true);
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"1");
    config_.SetInt(W(u"t"), W(u"v"), -5);
    EXPECT_EQ(LayerText(file_, u"t", u"v"), u"-5");
}

}  // namespace
