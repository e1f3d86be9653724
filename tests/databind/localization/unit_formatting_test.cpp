/*
 * Checks the texts made for distances, coordinates, speeds, weights, temperatures and sizes, both
 * through the formatters and through the store's commands. Unit words and patterns come from the
 * dictionary, so tests load the texts first, by LoadTexts() or by the first Store() call. The
 * distance rules come from a shared table that outlives a single fixture, which is why it is freed
 * around each test. Commands take their inputs from the first entries of a stack and leave their
 * results in the later ones.
 */
#include "databind/localization/distance_format_table.h"
#include "databind/localization/distance_formatter.h"
#include "databind/localization/format_store.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/localization/localization.h"
#include "databind/localization/unit_formatters.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "tests/databind/localization/localization_test_support.h"

#include <memory>
#include <string>

namespace localization_test {
namespace {

std::u16string U16(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// Adds the store and short helpers to the localization fixture. Distance() builds its formatter
// directly, so a test that uses it without Store() has to call LoadTexts() itself.
class UnitFormattingTest : public LocalizationFixture {
protected:
    void SetUp() override {
        LocalizationFixture::SetUp();
        // The table is static. Without this, rows that an earlier test configured could still be
        // in force.
        DISTANCE_FORMAT_TABLE::Free();
    }
    void TearDown() override {
        DISTANCE_FORMAT_TABLE::Free();
        if (store_) repository_->ReleaseService(IFORMAT_STORE::NAME(), store_);
        store_ = nullptr;
        LocalizationFixture::TearDown();
    }
    // Loads the language texts (from the files written so far).
    void LoadTexts() { Localization()->Load(WSTRING(), 0); }
    // The registered store (the coordinate formatter asks it for the form
    // of the bracketed pair).
    FORMAT_STORE& Store() {
        // The texts are loaded before the store is fetched, so dictionary and configuration text
        // must be written before the first call.
        if (!store_) {
            LoadTexts();
            store_ = repository_->GetService(IFORMAT_STORE::NAME());
        }
        return *static_cast<FORMAT_STORE*>(store_);
    }
    std::string Distance(int32_t value, int32_t unitSystem, int32_t kind, int32_t output = 0) {
        WSTRING text;
        DISTANCE_FORMATTER(unitSystem, kind, output).Format(value, text);
        return Narrow(text);
    }
    // Precision -1 asks for the default decimals of the form, for example 7 for plain degrees.
    std::u16string Coordinate(double latitude, double longitude, int32_t form, int32_t type, int32_t precision = -1) {
        GCOOR position;
        position.latitude = DegreesToGcoor(latitude);
        position.longitude = DegreesToGcoor(longitude);
        WSTRING text;
        Store().CreateGcoorFormatter(form, type, precision)->Format(position, text);
        return U16(text);
    }
    std::string Unit(const UNIT_FORMATTER& formatter, int32_t value) {
        WSTRING text;
        formatter.Format(value, text);
        return Narrow(text);
    }

    SERVICE_OBJECT* store_ = nullptr;
};

struct DISTANCE_CASE {
    int32_t unitSystem;
    int32_t kind;
    int32_t metres;
    const char* text;
};

TEST_F(UnitFormattingTest, TableRuleWithTheDefaultRows) {
    LoadTexts();
    // Kind 0 rounds to the nearest step and kind 3 downwards: 149 m gives 150 m and 140 m. The
    // decimal ends where rounding would reach 20.0, so 19949 m is 19.9 km and 19950 m is 20 km.
    // Unit system 7 behaves like 2.
    const DISTANCE_CASE cases[] = {
        {1, 0, 5, "5 m"},         {1, 0, 149, "150 m"},       {1, 0, 999, "1000 m"},     {1, 0, 1999, "2.0 km"},
        {1, 0, 19949, "19.9 km"}, {1, 0, 19950, "20 km"},     {1, 0, 123456, "123 km"},  {1, 3, 5, "10 m"},
        {1, 3, 149, "140 m"},     {1, 3, 999, "1 km"},        {1, 3, 1949, "1.9 km"},    {1, 3, 1950, "2 km"},
        {0, 0, 700, "770 yd"},    {0, 0, 805, "0.5 mi"},      {0, 0, 1609, "1.0 mi"},    {2, 0, 300, "0.2 mi"},
        {2, 0, 30, "98 ft"},      {7, 0, 300, "0.2 mi"},      {7, 0, 30, "98 ft"},       {1, 9, 149, "150 m"},
        {1, 5, 999, "1 km"},      {1, 4, 123456, "123456 m"}, {1, 4, -1, "-1 m"},        {1, 15 + 16, 5, ""},
    };
    for (const DISTANCE_CASE& c : cases) {
        EXPECT_EQ(Distance(c.metres, c.unitSystem, c.kind), c.text) << c.unitSystem << "/" << c.kind << "/" << c.metres;
    }
    // Implied decimals: centimetres, and a count beyond 9 taken as 9.
    EXPECT_EQ(Distance(14950, 1, 0 + (2 << 4)), "150 m");
    // The low four bits of the kind choose the rule and the bits above them the implied decimals.
    // With 2 << 4 the value 5 means 0.05.
    EXPECT_EQ(Distance(5, 1, 0 + (2 << 4)), "0.05 m");
    // A count of 12 is taken as 9, so 1999 shrinks to about 0.000002 and shows as 0.00.
    EXPECT_EQ(Distance(1999, 1, 0 + (12 << 4)), "0.00 m");
}

TEST_F(UnitFormattingTest, ClassicRule) {
    LoadTexts();
    // Kind 1 rounds to the nearest step, which grows with the distance: 149 gives 150, but 949
    // gives 900 and 950 gives 1000. Kind 6 rounds down, 99 to 90, and stays in metres even at
    // 1950.
    const DISTANCE_CASE cases[] = {
        {1, 1, 949, "900 m"},    {1, 1, 950, "1000 m"},   {1, 1, 1975, "2.0 km"}, {1, 1, 19949, "19.9 km"},
        {1, 1, 19950, "20 km"},  {1, 1, 149, "150 m"},    {1, 6, 99, "90 m"},     {1, 6, 149, "140 m"},
        {1, 6, 1950, "1950 m"},  {1, 6, 1004, "1000 m"},  {0, 1, 100, "100 yd"},  {2, 1, 400, "0.2 mi"},
    };
    for (const DISTANCE_CASE& c : cases) {
        EXPECT_EQ(Distance(c.metres, c.unitSystem, c.kind), c.text) << c.unitSystem << "/" << c.kind << "/" << c.metres;
    }
}

TEST_F(UnitFormattingTest, OutputsAndOddKinds) {
    LoadTexts();
    // Output 0 gives number and unit, 1 the unit and 2 the number. Values outside are held to the
    // ends, so 5 acts as 2 and -3 as 0.
    EXPECT_EQ(Distance(149, 1, 0, 2), "150");
    EXPECT_EQ(Distance(149, 1, 0, 1), "m");
    EXPECT_EQ(Distance(149, 1, 0, 5), "150");
    EXPECT_EQ(Distance(149, 1, 0, -3), "150 m");
    for (int32_t kind = 0; kind <= 9; ++kind) {
        // -1 stands for no distance and gives an empty text, except for kind 4, which prints it as
        // a number.
        EXPECT_EQ(Distance(-1, 1, kind), kind == 4 ? "-1 m" : "") << kind;
        EXPECT_EQ(Distance(1234, 1, 2), "") << kind;
    }
    EXPECT_EQ(Distance(1234, 1, 7), "");

    // The preset words show which results a call writes and which it leaves alone.
    std::u16string number = u"keep";
    std::u16string unit = u"keep";
    DISTANCE_NUMERIC numeric;
    // The kind comes before the unit system here, the reverse of the DISTANCE_FORMATTER
    // constructor.
    FormatUnitValue(1234, 8, 1, 0, number, unit, &numeric);
    EXPECT_EQ(number, u"1.23");
    EXPECT_EQ(unit, u"m");
    EXPECT_EQ(numeric.unit, 0);   // kind 8 writes no numeric result
    number = u"keep";
    // With -1 the number is not cleared but left as it was, so a caller must not expect an empty
    // string.
    FormatUnitValue(-1, 0, 1, 0, number, unit, &numeric);
    EXPECT_EQ(number, u"keep");
    FormatUnitValue(1999, 1, 0, 0, number, unit, &numeric);
    EXPECT_EQ(unit, u"mi");
    // 1000 m are 1093.6 yd and 3280.8 ft, rounded to the nearest whole. Unit system 5 is converted
    // to feet.
    EXPECT_EQ(MetresToUnitSystem(1000, 0), 1094);
    EXPECT_EQ(MetresToUnitSystem(1000, 1), 1000);
    EXPECT_EQ(MetresToUnitSystem(1000, 5), 3281);

    VARIANT_ARRAY stack;
    // Entries 0 to 2 are the value, the unit system and the kind; entries 3 and 4 receive the
    // shown number and the index of its unit.
    for (int i = 0; i < 5; ++i) stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 5, -1);
    args.SetInt(0, 1999);
    args.SetInt(1, 1);
    args.SetInt(2, 0);
    Store().GetCommand("format_distance_numeric")->Invoke(args);
    double shown = -1;
    int32_t unitIndex = -1;
    EXPECT_TRUE(args.GetDouble(3, shown));
    EXPECT_TRUE(args.GetInt(4, unitIndex));
    EXPECT_DOUBLE_EQ(shown, 2.0);
    EXPECT_EQ(unitIndex, 3);

    args.SetInt(0, 30);
    args.SetInt(1, 2);
    args.SetInt(2, 0);
    // Entry 3, which held the shown number, now serves as the output choice, since this command
    // writes its text to entry 4.
    args.SetInt(3, 0);
    Store().GetCommand("format_distance")->Invoke(args);
    WSTRING text;
    EXPECT_TRUE(args.GetWString(4, text));
    EXPECT_EQ(Narrow(text), "98 ft");
}

TEST_F(UnitFormattingTest, ConfiguredRowsReplaceTheDefaultsOfTheirMode) {
    // The first number in a key is the mode and the second the row. Rounding -1 in row 1 ends the
    // list, so row 2 is never reached and the 5 m step of row 0 applies to larger distances too.
    AddConfig(
        "[interface]\n"
        "distance_limit_meters_0_0=0\ndistance_rounding_meters_0_0=5\n"
        "distance_limit_meters_0_1=100\ndistance_rounding_meters_0_1=-1\n"
        "distance_limit_meters_0_2=1000\ndistance_rounding_meters_0_2=1000\n");
    LoadTexts();
    EXPECT_EQ(Distance(7, 1, 0), "5 m");
    EXPECT_EQ(Distance(1500, 1, 0), "1500 m");    // the row after the ended list is not read
    EXPECT_EQ(Distance(2500, 1, 0), "2.500 km");  // decimals of a 5 m step
    // 700 m are 765.5 yd. The configured rows took the place of the whole mode, so this unit
    // system has none left and gets no rounding step.
    EXPECT_EQ(Distance(700, 0, 0), "766 yd");     // no rows: unrounded
    EXPECT_EQ(Distance(2000, 0, 0), "1 mi");       // above the unit limit, no decimals
    EXPECT_EQ(Distance(149, 1, 3), "140 m");      // other modes keep their defaults
    EXPECT_EQ(DISTANCE_FORMAT_TABLE::Get().GetMode(0).rows[1].size(), 1u);
}

TEST_F(UnitFormattingTest, ParsingCommands) {
    struct CASE {
        const char* command;
        const char16_t* text;
        int32_t unit;
        int32_t result;
    };
    // A distance is read in thousands of the base unit: "1" is 1000 yd or 914 m for unit 0, and
    // 1000 ft or 305 m for unit 2. Text that is not wholly a number gives 0, and 9999999 km stops
    // at the largest 32-bit value.
    const CASE cases[] = {
        {"parse_distance", u"1.5", 1, 1500}, {"parse_distance", u"1", 0, 914}, {"parse_distance", u"1", 2, 305},
        {"parse_distance", u"abc", 1, 0},    {"parse_distance", u"1x", 1, 0},  {"parse_distance", u"9999999", 1, 2147483647},
        {"parse_weight", u"2.5", 0, 2500},   {"parse_weight", u"1", 1, 1016},  {"parse_weight", u"1", 2, 907},
        {"parse_weight", u"x", 0, 0},        {"parse_weight", u"", 0, 0},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetWString(0, WSTRING::ConstructCopy(c.text));
        args.SetInt(1, c.unit);
        Store().GetCommand(c.command)->Invoke(args);
        // None of the cases expects -1, so a command that writes nothing is noticed.
        int32_t result = -1;
        EXPECT_TRUE(args.GetInt(2, result));
        EXPECT_EQ(result, c.result) << c.command << " " << Narrow(c.text);
    }
}

class CoordinateTest : public UnitFormattingTest {
protected:
    // Sets the four hemisphere words, of which north can be chosen. It has to run before the first
    // Store() call, which loads them.
    void WriteWords(const char* north) {
        WriteAppFile("i18n/dictionary.lang", std::string("[words]\nGECOOR_N=") + north +
                                                 "\nGECOOR_S=S\nGECOOR_E=E\nGECOOR_W=W\n");
    }
};

TEST_F(CoordinateTest, AngleForms) {
    WriteWords("N");
    struct CASE {
        double latitude;
        double longitude;
        int32_t form;
        int32_t type;
        int32_t precision;
        const char16_t* text;
    };
    // Type 0 is the latitude, 1 the longitude and 2 both. The sign turns into the hemisphere
    // letter, so -33.5 reads S33.5. A whole number of degrees drops its decimals at the default
    // precision, while minutes and seconds keep theirs.
    const CASE cases[] = {
        {47.5, 0, 0, 0, -1, u"N47.5000000\u00B0"},
        {47, 0, 0, 0, -1, u"N47\u00B0"},
        {-33.5, 0, 0, 0, -1, u"S33.5000000\u00B0"},
        {47.5, 0, 1, 0, -1, u"N47\u00B030.00000\u2032"},
        {47.5, 0, 2, 0, -1, u"N47\u00B030\u20320.000\u2033"},
        {47.5, 19.25, 0, 2, -1, u"N47.5000000\u00B0E19.2500000\u00B0"},
        {47.5, -19.25, 0, 1, 2, u"W19.25\u00B0"},
        {47.5, 0, 0, 0, 12, u"N47.500000000\u00B0"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Coordinate(c.latitude, c.longitude, c.form, c.type, c.precision), c.text)
            << c.form << "/" << c.type << "/" << c.latitude;
    }
    for (int32_t type : {0, 1, 2, 9, 10}) EXPECT_EQ(Coordinate(47.5, 19.25, 3, type), u"") << type;
    // Precision is held to at most 9 and the type to 0 to 10. Form 4 has no decimals by default.
    EXPECT_EQ(Store().CreateGcoorFormatter(0, 0, 12)->GetPrecision(), 9);
    EXPECT_EQ(Store().CreateGcoorFormatter(4, 0, -1)->GetPrecision(), 0);
    EXPECT_EQ(Store().CreateGcoorFormatter(0, 14, -1)->GetType(), 10);
    EXPECT_EQ(Store().CreateGcoorFormatter(0, -4, -1)->GetType(), 0);
    // The Tokyo datum: no hemisphere word, the angle's magnitude.
    GCOOR position;
    position.latitude = DegreesToGcoor(35.0);
    position.longitude = DegreesToGcoor(139.0);
    double tokyoLatitude = 0;
    double tokyoLongitude = 0;
    GcoorToTokyoDegrees(position, tokyoLatitude, tokyoLongitude);
    // Just the whole degrees are compared, taken from the conversion itself, so the test does not
    // depend on how the decimals are printed.
    const std::string whole = std::to_string(static_cast<int>(tokyoLatitude)) + ".";
    EXPECT_EQ(Narrow(Coordinate(35.0, 139.0, 0, 9).c_str()).substr(0, whole.size()), whole);
    EXPECT_NE(tokyoLatitude, 35.0);
}

TEST_F(CoordinateTest, UtmTypes) {
    WriteWords("N");
    GCOOR position;
    position.latitude = DegreesToGcoor(47.5);
    position.longitude = DegreesToGcoor(19.25);
    int zone = 0;
    char16_t band = 0;
    int32_t easting = 0;
    int32_t northing = 0;
    // Zone, band and metres come from the conversion, and the formatter must show the same ones.
    // Longitude 19.25 lies in the six-degree zone from 18 to 24, number 34.
    ASSERT_TRUE(GeoToUtm(position, zone, band, easting, northing));
    const std::u16string zoneText = std::u16string(u"34") + band;
    EXPECT_EQ(zone, 34);
    EXPECT_EQ(Coordinate(47.5, 19.25, 0, 3), zoneText);
    EXPECT_EQ(Narrow(Coordinate(47.5, 19.25, 0, 4).c_str()), std::to_string(easting));
    EXPECT_EQ(Narrow(Coordinate(47.5, 19.25, 0, 5).c_str()), std::to_string(northing));
    const std::string values = " " + std::to_string(easting) + " " + std::to_string(northing);
    EXPECT_EQ(Coordinate(47.5, 19.25, 0, 6), zoneText + std::u16string(values.begin(), values.end()));
}

TEST_F(CoordinateTest, BracketedPairs) {
    WriteWords("N");
    struct CASE {
        int32_t id;
        const char16_t* text;
    };
    // Ids 0 to 2 choose degrees, minutes or seconds with 5, 3 and 1 decimals, and ids 3 to 5 the
    // same forms with 2, 1 and 0. Id 9 looks like id 0.
    const CASE cases[] = {
        {0, u"[N 47.50000\u00B0 x E 19.25000\u00B0]"},
        {1, u"[N 47\u00B030.000\u2032 x E 19\u00B015.000\u2032]"},
        {2, u"[N 47\u00B030\u20320.0\u2033 x E 19\u00B015\u20320.0\u2033]"},
        {3, u"[N 47.50\u00B0 x E 19.25\u00B0]"},
        {4, u"[N 47\u00B030.0\u2032 x E 19\u00B015.0\u2032]"},
        {5, u"[N 47\u00B030\u20320\u2033 x E 19\u00B015\u20320\u2033]"},
        {9, u"[N 47.50000\u00B0 x E 19.25000\u00B0]"},
    };
    for (const CASE& c : cases) {
        Store().SetGcoorFormatId(c.id);
        // The form passed here stays 0. For type 7 the store's own format id decides, which is why
        // it is set before each call.
        EXPECT_EQ(Coordinate(47.5, 19.25, 0, 7), c.text) << c.id;
    }
    Store().SetGcoorFormatId(0);
    EXPECT_EQ(Coordinate(-47.5, -19.25, 0, 7), u"[S 47.50000\u00B0 x W 19.25000\u00B0]");
}

TEST_F(CoordinateTest, TranslatedHemisphereWords) {
    WriteWords("Nord");
    // Loads the texts now, after the words were written.
    Store();
    // Type 8 uses the translated word, while type 7 keeps the plain letter.
    EXPECT_EQ(Coordinate(47.5, 19.25, 0, 8), u"[Nord 47.50000\u00B0 x E 19.25000\u00B0]");
    EXPECT_EQ(Coordinate(47.5, 19.25, 0, 7), u"[N 47.50000\u00B0 x E 19.25000\u00B0]");
    // The leading letter is matched in either case and the rest of the text is kept. A text that
    // starts with another letter comes back unchanged.
    EXPECT_EQ(LocalizeHemisphere(u"n 1"), u"Nord 1");
    EXPECT_EQ(LocalizeHemisphere(u"x 1"), u"x 1");
    EXPECT_EQ(LocalizeHemisphere(u""), u"");

    LOCALIZATION* service = Localization();
    // The way back: the translated word becomes its letter, the blank after it goes, and the prime
    // signs become plain quote characters.
    EXPECT_EQ(U16(service->DelocalizeCoordinateText(WSTRING::ConstructLiteral(u"Nord 47\u00B030\u2032"))),
              u"N47\u00B030'");
    EXPECT_EQ(U16(service->DelocalizeCoordinateText(WSTRING::ConstructLiteral(u"47.5"))), u"47.5");
    EXPECT_EQ(U16(service->DelocalizeCoordinateText(WSTRING::ConstructLiteral(u"W19\u00B015\u20320\u2033"))),
              u"W19\u00B015'0\"");
    EXPECT_EQ(U16(service->DelocalizeCoordinateText(WSTRING::ConstructLiteral(u"Sud 1"))), u"Sud 1");
    // An empty word would match at the start of any text, so it must not count as a hemisphere.
    const std::u16string emptyWords[4];
    EXPECT_EQ(DelocalizeCoordinate(u"47.5", emptyWords), u"47.5");
}

TEST_F(CoordinateTest, CoordinateCommands) {
    WriteWords("N");
    VARIANT_ARRAY stack;
    for (int i = 0; i < 4; ++i) stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 4, -1);
    GCOOR position;
    position.latitude = DegreesToGcoor(47.5);
    position.longitude = DegreesToGcoor(19.25);
    args.SetGcoor(0, position);
    // Entry 1 is the form and entry 2 the type, here both angles in degrees; the text arrives in
    // entry 3.
    args.SetInt(1, 0);
    args.SetInt(2, 2);
    Store().GetCommand("format_gcoor")->Invoke(args);
    WSTRING text;
    ASSERT_TRUE(args.GetWString(3, text));
    EXPECT_EQ(U16(text), u"N47.5000000\u00B0E19.2500000\u00B0");

    args.SetWString(0, WSTRING::ConstructLiteral(u"N47.5 E19.25"));
    Store().GetCommand("parse_gcoor")->Invoke(args);
    GCOOR parsed;
    ASSERT_TRUE(args.GetGcoor(3, parsed));
    EXPECT_EQ(parsed.latitude, GCOOR::UNSET);
    EXPECT_EQ(parsed.longitude, GCOOR::UNSET);
}

TEST_F(UnitFormattingTest, SpeedsAndWeights) {
    LoadTexts();
    struct CASE {
        const char* kind;
        int32_t unit;
        int32_t mode;
        int32_t output;
        int32_t value;
        const char* text;
    };
    // Mode 0 shows two decimals and mode 1 none. Speeds are converted to a whole number first: 100
    // km/h is 62.1 mph and reads 62.00. Weights are converted in kilograms and shown in thousands,
    // so 1500 kg in unit 2 is 1653 and reads 1.65. Speed unit 4 has no unit word, which leaves the
    // blank at the end.
    const CASE cases[] = {
        {"speed", 1, 0, 0, 100, "100.00 km/h"}, {"speed", 1, 1, 0, 100, "100 km/h"}, {"speed", 1, 1, 2, 100, "100"},
        {"speed", 1, 0, 1, 100, "km/h"},        {"speed", 0, 1, 0, 100, "62 mph"},   {"speed", 0, 0, 0, 100, "62.00 mph"},
        {"speed", 0, 1, 0, 0, "0 mph"},         {"speed", 2, 5, 7, 100, "62"},       {"speed", 4, 1, 0, 100, "62 "},
        {"weight", 0, 0, 0, 1500, "1.50 t"},    {"weight", 0, 1, 0, 1500, "2 t"},    {"weight", 0, 0, 2, 1494, "1.49"},
        {"weight", 0, 1, 2, 1494, "1"},         {"weight", 2, 0, 0, 1500, "1.65 t"}, {"weight", 1, 0, 0, 1500, "1.48 t"},
        {"weight", 3, 1, 1, 1500, ""},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<UNIT_FORMATTER> formatter = std::string(c.kind) == "speed"
                                                        ? Store().CreateSpeedFormatter(c.unit, c.mode, c.output)
                                                        : Store().CreateWeightFormatter(c.unit, c.mode, c.output);
        EXPECT_EQ(Unit(*formatter, c.value), c.text) << c.kind << " " << c.unit << "/" << c.mode << "/" << c.output;
    }
    EXPECT_EQ(Store().CreateSpeedFormatter(2, 5, 7)->GetMode(), 1);
    EXPECT_EQ(Store().CreateSpeedFormatter(2, 5, 7)->GetOutput(), 2);
    // A distance mode is not cut to a small range, because it also carries the implied decimals:
    // 35 is rule 3 with two decimals.
    EXPECT_EQ(Store().CreateDistanceFormatter(2, 35, -1)->GetMode(), 35);
    EXPECT_EQ(KilogramsToWeightUnit(1500, 2), 1653);
    EXPECT_EQ(KilogramsToWeightUnit(1500, 7), 1500);

    std::u16string number;
    std::u16string unit;
    std::u16string key;
    FormatSpeedParts(100, 0, number, unit, 0, &key);
    EXPECT_EQ(number, u"62.00");
    EXPECT_EQ(unit, u"mph");
    EXPECT_EQ(key, u"mph");
    FormatSpeedParts(100, 3, number, unit, 1);
    // The number still held 62.00 from the call before, so the empty result shows that it was
    // cleared.
    EXPECT_EQ(number, u"");
    // The mode comes second and the unit last: mode 1 with unit 0 gives 2 t, where unit 1 with
    // mode 0 would give 1.48 t.
    FormatWeightParts(1500, 1, number, unit, 0);
    EXPECT_EQ(number + u" " + unit, u"2 t");
}

TEST_F(UnitFormattingTest, TemperaturesAndSizes) {
    LoadTexts();
    struct CASE {
        int32_t unit;
        int32_t mode;
        int32_t celsius;
        const char* text;
    };
    // Mode 1 rounds to the nearest whole, so -5.8 F becomes -6. The unknown unit 5 keeps the
    // Celsius value and leaves the unit word empty.
    const CASE cases[] = {
        {1, 0, 21, "69.80 F"}, {1, 1, 21, "70 F"},  {2, 0, 21, "294.15 K"}, {2, 1, 21, "294 K"},
        {0, 0, 21, "21.00 C"}, {0, 1, 21, "21 C"},  {1, 0, -21, "-5.80 F"}, {1, 1, -21, "-6 F"},
        {0, 1, -5, "-5 C"},    {0, 0, -5, "-5.00 C"}, {5, 1, 3, "3 "},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Unit(*Store().CreateTemperatureFormatter(c.unit, c.mode, 0), c.celsius), c.text)
            << c.unit << "/" << c.mode << "/" << c.celsius;
    }
    std::u16string number;
    std::u16string unit;
    FormatTemperatureParts(-1, 0, number, unit, 1);   // 30.20 F
    EXPECT_EQ(number, u"30.20");
    // The whole part is 0 here, so the minus sign cannot come from it and must be kept separately.
    // Rounded to a whole number below, the same value is 0 without a sign.
    FormatTemperatureParts(-18, 0, number, unit, 1);  // -0.40 F
    EXPECT_EQ(number, u"-0.40");
    EXPECT_EQ(unit, u"F");
    FormatTemperatureParts(-18, 1, number, unit, 1);
    EXPECT_EQ(number, u"0");

    struct SIZE_CASE {
        uint64_t size;
        const char* text;
    };
    // The steps are 1024, and the numbers of the middle sizes are filled with blanks to four
    // places. 1536 bytes are 1.5 KBytes and show as 2. Gigabytes are the largest unit, so 2 to the
    // 40th reads 1024.00.
    const SIZE_CASE sizes[] = {{1000, "1000 Bytes"},
                               {1536, "   2 KBytes"},
                               {5242880, " 5.0 MBytes"},
                               {3221225472ULL, "3.00 GBytes"},
                               {1ULL << 40, "1024.00 GBytes"}};
    for (const SIZE_CASE& s : sizes) {
        WSTRING text;
        Store().CreateSizeFormatter(0)->Format(text, s.size);
        EXPECT_EQ(Narrow(text), s.text) << s.size;
    }
    WSTRING text = WSTRING::ConstructLiteral(u"old");
    // A size format other than 0 clears the text, so the old content does not stay behind.
    Store().CreateSizeFormatter(1)->Format(text, 1000);
    EXPECT_EQ(Narrow(text), "");
}

TEST_F(UnitFormattingTest, UnitCommands) {
    struct CASE {
        const char* command;
        int32_t value;
        int32_t unit;
        int32_t mode;
        int32_t output;
        const char* text;
    };
    // The commands hold mode and output to their ranges as well: weight mode 3 acts as 1 and
    // output 9 as 2, so 1500 kg gives a bare 2.
    const CASE cases[] = {
        {"format_speed", 100, 1, 0, 0, "100.00 km/h"},
        {"format_weight", 1500, 0, 3, 9, "2"},
        {"format_temperature", 21, 1, 1, 0, "70 F"},
        {"format_distance", 149, 1, 0, 2, "150"},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 5; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 5, -1);
        args.SetInt(0, c.value);
        args.SetInt(1, c.unit);
        args.SetInt(2, c.mode);
        args.SetInt(3, c.output);
        Store().GetCommand(c.command)->Invoke(args);
        WSTRING text;
        EXPECT_TRUE(args.GetWString(4, text));
        EXPECT_EQ(Narrow(text), c.text) << c.command;
    }
}

TEST_F(UnitFormattingTest, TranslatedUnitPatterns) {
    WriteAppFile("i18n/dictionary.lang",
                 "[words]\n"
                 "DISTWUNIT~%1$d.%2$01d %3$s=%1$d,%2$01d %3$s\n"
                 "DISTWUNIT~%1$d %2$s=%2$s%1$d %9$d%d%s\n"
                 "km=Kilometer\n");
    LoadTexts();
    // The translated pattern changes the decimal sign, and the unit word is translated through a
    // key of its own.
    EXPECT_EQ(Distance(1999, 1, 0), "2,0 Kilometer");
    // Argument 9 does not exist and vanishes, while the plain %d and %s after numbered places stay
    // in the text as they are. The unit comes last although the pattern names it first.
    EXPECT_EQ(Distance(149, 1, 0), "150 %d%sm");
}

}  // namespace
}  // namespace localization_test
