/*
 * Runs the printf builtin on lists of values, the format first and its arguments after it, and
 * compares the result as a type and a text. Built with false it acts as sprintf, which keeps the
 * kind of the format text; built with true it acts as format, which also translates narrow texts
 * and handles the %{...} categories. The plain tests need no store, while the category tests first
 * set units, time format and translations on a fixture. Their expected texts come from the same
 * formatting helpers, so they check which settings and arguments reach the formatter and not the
 * exact spelling of a distance or time.
 */
#include "basic/date_formatter.h"
#include "basic/geodesy.h"
#include "basic/time_formatter.h"
#include "basic/variant_list.h"
#include "databind/localization/distance_format_table.h"
#include "kvcore/interface/iformat_store.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "tests/ui/description/expressions/format_test_support.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/expressions/variant_printf.h"
#include "ui/description/formats/format_categories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace variant_printf_test {
namespace {

using namespace format_test;

// The first value is the format and the rest are its arguments. The expected text begins with the
// type of the result, so a wide result cannot pass for a narrow one.
struct CASE {
    std::vector<VALUE> values;
    const char* expected;
};

// Names a failing row by its format text. An empty list has no first value and gets a fixed label.
std::string Label(const std::vector<VALUE>& values) { return values.empty() ? "()" : values[0].text; }

TEST(VariantPrintfTest, ConversionsFlagsAndArguments) {
    PRINTF_BUILTIN sprintf(false);
    // Zero padding goes behind the sign, so -42 in five places is -0042. A negative width from an
    // argument means left alignment, and %*2$d takes its width from the second argument. A
    // conversion that is not understood, or whose position lies past the arguments, loses its
    // percent sign and leaves its last letters as text. Nil prints nothing, not even padding, and
    // a double given to %d is cut towards zero.
    const CASE cases[] = {
        {{S("%-4d|"), I(7)}, "text 7   |"},
        {{S("%+d"), I(5)}, "text +5"},
        {{S("% d"), I(5)}, "text  5"},
        {{S("%x"), I(255)}, "text ff"},
        {{S("%#X"), I(255)}, "text 0XFF"},
        {{S("%o"), I(8)}, "text 10"},
        {{S("%05d"), I(-42)}, "text -0042"},
        {{S("%3$s %1$s"), S("a"), S("b"), S("c")}, "text c a"},
        {{S("%2$d %1$d"), I(1), I(2)}, "text 2 1"},
        {{S("%3$d"), I(1), I(2)}, "text d"},
        {{S("%hd"), I(5)}, "text hd"},
        {{S("%ld"), I(5)}, "text ld"},
        {{S("%*d"), I(3), I(7)}, "text   7"},
        {{S("%*d"), I(-3), I(7)}, "text 7  "},
        {{S("%*2$d|"), I(7), I(4)}, "text    7|"},
        {{S("%.*f"), I(2), D(2.5)}, "text 2.50"},
        {{S("%c"), I(65)}, "text A"},
        {{S("%s"), I(42)}, "text 42"},
        {{S("%.2s"), S("abc")}, "text ab"},
        {{S("[%5s]"), Nil()}, "text []"},
        {{S("[%5s]"), S("ab")}, "text [   ab]"},
        {{S("%d"), Q(5000000000LL)}, "text 5000000000"},
        {{S("%x"), Q(0x100000000LL)}, "text 100000000"},
        {{S("%d"), D(-2.9)}, "text -2"},
        {{S("%5.1f"), D(3.14159)}, "text   3.1"},
        {{S("%e"), D(1500.0)}, "text 1.500000e+03"},
        {{S("%g"), I(3)}, "text 3"},
        {{S("50%%")}, "text 50%"},
        {{S("%d")}, "text "},
        {{S("a%"), I(1)}, "text a"},
        {{S("%{time}"), I(5)}, "text {time}"},
        {{W("%d%s"), I(4), S("x")}, "wide 4x"},
        {{W("%s"), W("\xC3\xA9")}, "wide <E9>"},
        {{W("%c"), I(0x416)}, "wide <416>"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Call(sprintf, c.values), c.expected) << Label(c.values);
}

// Without a text as its first value the call formats nothing: 12 stays as the result, and 3 and
// "x" are removed. An empty call leaves no value behind.
TEST(VariantPrintfTest, AFormatThatIsNoTextStaysAndTheArgumentsGo) {
    PRINTF_BUILTIN sprintf(false);
    EXPECT_EQ(Call(sprintf, {I(12), I(3), S("x")}), "int 12");
    EXPECT_EQ(Call(sprintf, {}), "0 values");
}

TEST(VariantPrintfTest, HugeFiguresAreCappedAndTheRunGoesOn) {
    PRINTF_BUILTIN sprintf(false);
    // Width and precision are each capped at 4096, whether they stand in the format or come from
    // an argument. The bar after the left-aligned number makes 4097 and shows that the rest of the
    // format is still processed.
    const std::string wide = TextOf(sprintf, {S("%99999999d"), I(1)});
    EXPECT_EQ(wide.size(), 4096u);
    EXPECT_EQ(wide.back(), '1');
    const std::string left = TextOf(sprintf, {S("%-*d|"), I(2000000000), I(1)});
    EXPECT_EQ(left.size(), 4097u);
    EXPECT_EQ(left.front(), '1');
    // "1." and the capped number of decimals.
    EXPECT_EQ(TextOf(sprintf, {S("%.99999999f"), D(1.0)}).size(), 4098u);
    EXPECT_EQ(TextOf(sprintf, {S("%.5000s"), S(std::string(5000, 'x'))}).size(), 4096u);
}

TEST(VariantPrintfTest, LongResultsGrowPastTheInlineBuffer) {
    PRINTF_BUILTIN sprintf(false);
    const std::string a(1000, 'a');
    const std::string b(1500, 'b');
    // The result has 2503 characters, and the second argument alone is longer than the first. The
    // wide format has to give the same text.
    EXPECT_EQ(TextOf(sprintf, {S("<%s|%s>"), S(a), S(b)}), "<" + a + "|" + b + ">");
    EXPECT_EQ(TextOf(sprintf, {W("<%s|%s>"), S(a), S(b)}), "<" + a + "|" + b + ">");
    // The literal part ends at 1023 characters, so the five digits run across the 1024 mark.
    EXPECT_EQ(TextOf(sprintf, {S(std::string(1023, 'c') + "%d"), I(12345)}), std::string(1023, 'c') + "12345");
}

TEST(VariantPrintfTest, CountSetsAUiVariable) {
    PRINTF_BUILTIN sprintf(false);
    UI_VARIABLE* variable = UI_VARIABLE::Create(VARIANT());
    // The conversion prints nothing and stores the number of characters produced so far, 2 for
    // "ab". In the wide call below it is 4, for "xyz-", and the exclamation mark is not counted.
    EXPECT_EQ(Call(sprintf, {S("ab%n"), Object(variable)}), "text ab");
    EXPECT_EQ(expression_test::Typed(variable->GetValue()), "int 2");
    EXPECT_EQ(Call(sprintf, {W("%s-%n!"), S("xyz"), Object(variable)}), "wide xyz-!");
    EXPECT_EQ(expression_test::Typed(variable->GetValue()), "int 4");
    // Anything else is left alone and nothing is written.
    EXPECT_EQ(Call(sprintf, {S("ab%n|"), I(5)}), "text ab|");
    variable->Release();
}

TEST(VariantPrintfTest, PointerConversionsShowNoAddresses) {
    PRINTF_BUILTIN sprintf(false);
    UI_VARIABLE* object = UI_VARIABLE::Create(VARIANT());
    // The text for 0 is taken from the builtin itself. Objects, texts and 64 bit ints have to give
    // exactly that text, and only a plain int shows its value, 255 as FF padded to sixteen digits.
    const std::string zero = Call(sprintf, {S("%p"), I(0)});
    EXPECT_EQ(Call(sprintf, {S("%p"), Object(object)}), zero);
    EXPECT_EQ(Call(sprintf, {S("%p"), S("text")}), zero);
    EXPECT_EQ(Call(sprintf, {S("%p"), Q(77)}), zero);
    EXPECT_EQ(Call(sprintf, {S("%p"), I(255)}), "text 00000000000000FF");
    object->Release();
}

TEST(VariantPrintfTest, TheTableCompilesCallsOfBothNames) {
    for (const char* name : {"sprintf", "format"}) {
        BUILTIN_FUNCTION* function = BuildBuiltinFunctionTable().FindByName(name);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_FALSE(function->WantsReferences()) << name;
    }
    // Goes the whole way from source text through compiled code to the result. The narrow format
    // decides the type, so the wide argument is turned into narrow text.
    expression_test::TEXT_PARSER parser("sprintf(\"%d-%s\", 4, L\"x\")");
    VARIANT_LIST* code = parser->CompileExpressionTail();
    VARIANT result;
    EvaluateExpression(result, code, nullptr, nullptr);
    EXPECT_EQ(expression_test::Typed(result), "text 4-x");
    result.Clear();
    code->Release();
}

using PrintfFormatTest = FormatFixture;

// Only narrow texts are looked up, whether they are the format or an argument; a wide format is
// used as it stands. When no translation exists, the part up to the tilde is dropped, so
// "CTX~plain %d" gives "plain 1".
TEST_F(PrintfFormatTest, FormatTranslatesNarrowFormatsAndTexts) {
    AddTranslation("GREET %d", "Hallo %d");
    AddTranslation("NAME", "Welt");
    PRINTF_BUILTIN format(true);
    PRINTF_BUILTIN sprintf(false);
    EXPECT_EQ(Call(format, {S("GREET %d"), I(3)}), "wide Hallo 3");
    EXPECT_EQ(Call(format, {W("GREET %d"), I(3)}), "wide GREET 3");
    EXPECT_EQ(Call(format, {W("%s!"), S("NAME")}), "wide Welt!");
    EXPECT_EQ(Call(format, {S("CTX~plain %d"), I(1)}), "wide plain 1");
    EXPECT_EQ(Call(sprintf, {S("GREET %d"), I(3)}), "text GREET 3");
    EXPECT_EQ(Call(sprintf, {W("%s!"), S("NAME")}), "wide NAME!");
    EXPECT_EQ(Call(sprintf, {S("%{time}"), I(5)}), "text {time}");
}

// The number and unit texts the store gives for a distance.
std::string DistanceText(int32_t metres, int32_t kind, int32_t unitSystem, const char* between) {
    std::u16string number, unit;
    FormatUnitValueSimple(metres, kind, unitSystem, number, unit);
    const std::string n = viewer_test::Narrow(WSTRING::ConstructFromChars(number.data(), int32_t(number.size())));
    const std::string u = viewer_test::Narrow(WSTRING::ConstructFromChars(unit.data(), int32_t(unit.size())));
    // The number is trimmed of its padding before the unit is joined on. If it is all blanks,
    // find_first_not_of gives npos and the number counts as empty.
    const size_t start = n.find_first_not_of(' ');
    const size_t end = n.find_last_not_of(' ');
    return (start == std::string::npos ? std::string() : n.substr(start, end - start + 1)) + between + u;
}

TEST_F(PrintfFormatTest, CategoryConversionsFormatThroughTheStore) {
    // Categories that name no unit system or time format fall back on these settings, so they have
    // to be made before the expected texts are built.
    store_->SetUnits(1);
    store_->SetTimeFormatId(2);
    GCOOR position;
    position.latitude = 47 * 8388608;
    position.longitude = 19 * 8388608;
    // Longitude fills the upper half and latitude the lower. The casts to unsigned keep a negative
    // latitude from spreading its sign bits over the longitude.
    const int64_t packed = int64_t((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
    PRINTF_BUILTIN format(true);
    // Makes sure that the unit systems used below give different texts; otherwise a row could pass
    // with the wrong one.
    ASSERT_NE(DistanceText(1500, 0, 1, " "), DistanceText(1500, 0, 0, " "));
    ASSERT_NE(DistanceText(1500, 4, 2, " "), DistanceText(1500, 4, 0, " "));
    // Figures after the colon select the kind and the unit system, and stars take them from the
    // arguments, so %d then gets the 9. 30600000 is 8.5 hours in milliseconds and shows as 8:30,
    // while the -l and -u forms of one moment are two hours apart. An unknown category prints
    // nothing but uses up its argument, and one without its closing brace ends the output.
    const struct {
        std::vector<VALUE> values;
        std::string expected;
    } cases[] = {
        {{W("<%{distance:0:1}>"), I(1500)}, "<" + DistanceText(1500, 0, 1, " ") + ">"},
        {{W("%{distance:0:0}"), I(1500)}, DistanceText(1500, 0, 0, " ")},
        {{W("%{distance:*:*}|%d"), I(1500), I(0), I(0), I(9)}, DistanceText(1500, 0, 0, " ") + "|9"},
        {{W("%{distance}"), I(1500)}, DistanceText(1500, 1, 1, " ")},
        {{W("%{distance[%D%%%U]}"), I(1500)}, DistanceText(1500, 1, 1, "%")},
        {{W("%{altitude:4:0}"), I(1500)}, DistanceText(1500, 4, 2, " ")},
        {{W("%{gcoor[%lon]}"), Q(packed)}, GcoorText(store_->GetGcoorFormatId(), 1, -1, position)},
        {{W("%{gcoor[%lat/%lon%x]}"), Q(packed)},
         GcoorText(store_->GetGcoorFormatId(), 0, -1, position) + "/" + GcoorText(store_->GetGcoorFormatId(), 1, -1, position) + "x"},
        {{W("%{time}"), I(30600000)}, Trimmed(TimeText(2, 8, 30, 0))},
        {{W("%{time:3}"), I(30600000)}, Trimmed(TimeText(3, 8, 30, 0)) + " " + TimeText(3, 8, 30, 2)},
        {{W("%{time-l}"), I(int32_t(MORNING_UTC))}, Trimmed(TimeText(2, 8, 30, 0))},
        {{W("%{time-u}"), I(int32_t(MORNING_UTC))}, Trimmed(TimeText(2, 6, 30, 0))},
        {{W("%{date-l:6}"), Q(MORNING_UTC)}, DateText(6, 2020, 1, 1)},
        {{W("[%{nosuch}]"), I(5)}, "[]"},
        {{W("[%{nosuch}%d]"), I(5), I(6)}, "[6]"},
        {{W("a%{distance:0:1"), I(1500)}, "a"},
        {{W("a%{distance[%D"), I(1500)}, "a"},
        {{W("[%{distance}]")}, "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(format, c.values), c.expected) << c.values[0].text;
}

TEST_F(PrintfFormatTest, TimeCategoryDropsAnEmptyDayPeriod) {
    // The translated pattern swaps the parts and joins them with a dot. Time format 2 has no day
    // period, and the result is the bare time, so the dot goes together with the empty part.
    AddTranslation("%T %P", "%P.%T");
    PRINTF_BUILTIN format(true);
    EXPECT_EQ(TextOf(format, {W("%{time:3}"), I(30600000)}), TimeText(3, 8, 30, 2) + "." + Trimmed(TimeText(3, 8, 30, 0)));
    EXPECT_EQ(TextOf(format, {W("%{time:2}"), I(30600000)}), Trimmed(TimeText(2, 8, 30, 0)));
}

}  // namespace
}  // namespace variant_printf_test
