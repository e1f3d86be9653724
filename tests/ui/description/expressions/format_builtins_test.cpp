/*
 * Tests the builtins that format distances, positions, times and dates, together with
 * convert_unit, at three levels. Builtins made by NewFormatBuiltin are run directly on a stack,
 * whole expressions are compiled and evaluated by Eval, and bindings are attached to see whether a
 * change of units re-evaluates them. Expected texts come mostly from the underlying formatters
 * instead of literals, so the tests check which format, unit and part is chosen and how templates
 * are filled. The store's unit, time and date settings are shared by fixture, builtins and
 * expected values, so they have to be set before either side is computed.
 */
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "databind/localization/distance_format_table.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/iformat_store.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "tests/ui/description/expressions/format_test_support.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/format_builtins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace format_builtins_test {
namespace {

using namespace format_test;

// Builds the expected text from the same unit formatter, as number, separator and unit. The outer
// blanks are trimmed because the builtin's result is expected without them, as the case with the
// template "  %d %u\t" shows.
std::string Distance(int32_t metres, int32_t kind, int32_t unitSystem, const char* between) {
    std::u16string number, unit;
    FormatUnitValueSimple(metres, kind, unitSystem, number, unit);
    std::string text = viewer_test::Narrow(WSTRING::ConstructFromChars(number.data(), int32_t(number.size()))) +
                       between +
                       viewer_test::Narrow(WSTRING::ConstructFromChars(unit.data(), int32_t(unit.size())));
    const size_t start = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::unique_ptr<BUILTIN_FUNCTION> Builtin(const char* name) {
    std::unique_ptr<BUILTIN_FUNCTION> function = NewFormatBuiltin(name, nullptr);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

// Runs a text through compiler and interpreter and returns the result with its type. The typed
// text is taken before the result is cleared, and the code is released last, after nothing refers
// to the evaluation any more.
std::string Eval(const std::string& text) {
    expression_test::TEXT_PARSER parser(text);
    VARIANT_LIST* code = parser->CompileExpressionTail();
    VARIANT result;
    EvaluateExpression(result, code, nullptr, nullptr);
    const std::string typed = expression_test::Typed(result);
    result.Clear();
    code->Release();
    return typed;
}

using FormatBuiltinsTest = FormatFixture;

TEST_F(FormatBuiltinsTest, UnitBuiltinsFillTheirTemplates) {
    store_->SetUnits(1);
    // If both unit systems gave the same text, the cases below could not tell a builtin that
    // follows the store from one that uses a fixed system.
    ASSERT_NE(Distance(1500, 1, 1, ""), Distance(1500, 1, 0, ""));
    auto distance = Builtin("format_distance");
    auto altitude = Builtin("format_altitude");
    // The arguments are value, template, kind and unit system. Missing or non-integer ids fall
    // back to the defaults, here kind 1 and the store's system 1, so S("x") and S("y") change
    // nothing. A value that is no number counts as 0. For altitude with kind 4, the fourth
    // arguments 0 and 2 both end in unit system 2.
    const struct {
        BUILTIN_FUNCTION* function;
        std::vector<VALUE> values;
        std::string expected;
    } cases[] = {
        {distance.get(), {I(1500)}, Distance(1500, 1, 1, "")},
        {distance.get(), {I(1500), W("%d %u")}, Distance(1500, 1, 1, " ")},
        {distance.get(), {I(1500), W("  %d %u\t")}, Distance(1500, 1, 1, " ")},
        {distance.get(), {I(1500), W("%d%u"), I(0), I(0)}, Distance(1500, 0, 0, "")},
        {distance.get(), {I(1500), W("%d%u"), S("x"), S("y")}, Distance(1500, 1, 1, "")},
        {distance.get(), {S("x")}, Distance(0, 1, 1, "")},
        {distance.get(), {I(1500), W("none")}, "none"},
        {altitude.get(), {I(1500), W("%d%u"), I(4), I(0)}, Distance(1500, 4, 2, "")},
        {altitude.get(), {I(1500), W("%d%u"), I(4), I(2)}, Distance(1500, 4, 2, "")},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(*c.function, c.values), c.expected) << c.values.size();
}

TEST_F(FormatBuiltinsTest, NarrowTemplatesAreTranslated) {
    AddTranslation("DIST~%d+%u", "(%u)%d");
    auto distance = Builtin("format_distance");
    store_->SetUnits(1);
    // The bar separates number and unit, so that the expected text can swap them the way the
    // translated template does: (unit)number.
    const std::string number = Distance(1500, 1, 1, "|");
    const size_t bar = number.find('|');
    EXPECT_EQ(TextOf(*distance, {I(1500), S("DIST~%d+%u")}), "(" + number.substr(bar + 1) + ")" + Trimmed(number.substr(0, bar)));
    // Without a translation the key's context prefix goes.
    EXPECT_EQ(TextOf(*distance, {I(1500), S("CTX~%d")}), Trimmed(number.substr(0, bar)));
}

TEST_F(FormatBuiltinsTest, PositionsAndTimes) {
    store_->SetTimeFormatId(2);
    store_->SetDateFormatId(6);
    GCOOR position;
    position.latitude = 47 * 8388608;
    position.longitude = 19 * 8388608;
    // Longitude goes into the upper 32 bits and latitude into the lower. The casts through
    // uint32_t keep a negative latitude from spreading its sign bits over the longitude.
    const int64_t packed = int64_t((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
    const int32_t form = store_->GetGcoorFormatId();
    auto gcoor = Builtin("format_gcoor");
    auto time = Builtin("format_time");
    auto date = Builtin("format_date");
    // 30600000 ms are 8.5 hours, hence 8:30, and a whole day of 86400000 ms more or less gives the
    // same time, even when the value turns negative. For %t the third argument is the format id
    // and the fourth the part, with 0 for the clock and 2 for the designator. The same moment
    // reads 6:30 through %dt and 8:30 through %lt, the two hours the fixture's time zone adds.
    const struct {
        BUILTIN_FUNCTION* function;
        std::vector<VALUE> values;
        std::string expected;
    } cases[] = {
        {gcoor.get(), {Q(packed), W("%lon %lat")}, GcoorText(form, 1, -1, position) + " " + GcoorText(form, 0, -1, position)},
        {gcoor.get(), {Q(packed), W("%lat"), I(form), I(2)}, GcoorText(form, 0, 2, position)},
        {time.get(), {I(30600000), W("%t")}, Trimmed(TimeText(2, 8, 30, 1))},
        {time.get(), {I(30600000 + 86400000), W("%t")}, Trimmed(TimeText(2, 8, 30, 1))},
        {time.get(), {I(30600000 - 86400000), W("%t")}, Trimmed(TimeText(2, 8, 30, 1))},
        {time.get(), {I(30600000), W("%t"), I(3), I(0)}, Trimmed(TimeText(3, 8, 30, 0))},
        {time.get(), {I(30600000), W("%t"), I(3), I(2)}, TimeText(3, 8, 30, 2)},
        {time.get(), {I(30600000), W("%t"), I(2), I(2)}, ""},
        {time.get(), {I(30600000), W("%t"), I(2), I(7)}, ""},
        {time.get(), {I(int32_t(MORNING_UTC)), W("<%lt>")}, "<" + TimeText(2, 8, 30, 1) + ">"},
        {time.get(), {Q(MORNING_UTC), W("<%dt>")}, "<" + TimeText(2, 6, 30, 1) + ">"},
        {date.get(), {Q(MORNING_UTC), W("on %dd!")}, "on " + DateText(6, 2020, 1, 1) + "!"},
        {date.get(), {I(int32_t(DATETYPE(2021, 3, 4).GetPacked())), W("%T"), I(0)}, DateText(0, 2021, 3, 4)},
    };
    // Format 2 has no designator and format 3 has one. Without this check the cases that expect an
    // empty text, and the one that expects a designator, would prove little.
    ASSERT_TRUE(TimeText(2, 8, 30, 2).empty());
    ASSERT_FALSE(TimeText(3, 8, 30, 2).empty());
    for (const auto& c : cases) EXPECT_EQ(TextOf(*c.function, c.values), c.expected) << c.values[1].text;
}

TEST_F(FormatBuiltinsTest, WithoutArgumentsTheResultIsNil) {
    for (const char* const* name = FORMAT_BUILTIN_NAMES; *name != nullptr; ++name) {
        auto function = Builtin(*name);
        EXPECT_EQ(Call(*function, {}), "nil") << *name;
        // Four arguments of plausible types must give a wide text from every builtin in the
        // null-terminated name list. Just the type word is compared, as the text differs from one
        // to the next.
        EXPECT_EQ(Call(*function, {I(1), W("x"), I(1), I(1)}).substr(0, 4), "wide") << *name;
    }
    EXPECT_EQ(NewFormatBuiltin("format_nothing", nullptr), nullptr);
}

// Counts the re-evaluations of its expression.
class COUNTING_BINDING : public EXPRESSION_BINDING {
public:
    // The value is kept as typed text, so the result can be cleared at once and the test can still
    // compare it with a later one.
    void Update() override {
        ++updates;
        VARIANT result;
        Evaluate(result);
        last = expression_test::Typed(result);
        result.Clear();
    }
    int updates = 0;
    std::string last;
};

TEST_F(FormatBuiltinsTest, BindingsFollowTheUnitsOnlyWithoutAFormatId) {
    Publish<INT_VALUE_MODEL>("trip.length")->Set(1500);
    store_->SetUnits(1);
    // A binding follows the store's units as long as the call leaves the unit system open. The
    // integer 2 as fourth argument fixes it, whereas "x" is no id and is treated like a missing
    // argument, so that expression still follows.
    const struct {
        const char* expression;
        bool follows;
    } cases[] = {
        {"format_distance(%trip.length)", true},
        {"format_distance(%trip.length, \"%d%u\", 1, 2)", false},
        {"format_distance(%trip.length, \"%d%u\", 1, \"x\")", true},
    };
    for (const auto& c : cases) {
        expression_test::TEXT_PARSER parser(c.expression);
        VARIANT_LIST* code = parser->CompileExpressionTail();
        COUNTING_BINDING binding;
        binding.SetExpression(code, nullptr, false);
        code->Release();
        binding.Attach();
        // The baseline is taken after Attach, so evaluations made while attaching are not mistaken
        // for a reaction to the change of units.
        const int before = binding.updates;
        const std::string first = binding.last;
        store_->SetUnits(0);
        EXPECT_EQ(binding.updates > before, c.follows) << c.expression;
        if (c.follows) {
            EXPECT_NE(binding.last, first) << c.expression;
        }
        // Puts the units back to 1, so that the next case again sees a real change when it
        // switches to 0.
        store_->SetUnits(1);
        binding.Detach();
    }
}

TEST_F(FormatBuiltinsTest, ConvertUnit) {
    store_->SetUnits(0);
    store_->SetWeightUnits(2);
    // Results are rounded to the nearest integer: 1000 metres are 3280.8 feet and give 3281, and
    // 10 metres are 10.94 yards and give 11. Without a unit argument the store decides, here 0 for
    // distance and 2 for weight, so 1000 gives 1102 for mass with and without the 2. The category
    // may be narrow or wide text, and an unknown or non-text category gives 0.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"convert_unit(\"distance\", 1000, 2)", "int 3281"},
        {"convert_unit(\"distance\", 100, 1)", "int 100"},
        {"convert_unit(\"distance\", 100, 0)", "int 109"},
        {"convert_unit(\"distance\", 10)", "int 11"},
        {"convert_unit(L\"distance\", 10)", "int 11"},
        {"convert_unit(\"mass\", 500, 1)", "int 492"},
        {"convert_unit(\"mass\", 1000, 2)", "int 1102"},
        {"convert_unit(\"mass\", 500, 3)", "int 500"},
        {"convert_unit(\"mass\", 1000)", "int 1102"},
        {"convert_unit(\"speed\", 5)", "int 0"},
        {"convert_unit(3, 5)", "int 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(FormatBuiltinsTest, FormatTimeDayPeriodIsPublishedInOther) {
    MODEL_NODE* other = Publish<MODEL_NODE>("other");
    auto time = NewFormatBuiltin("format_time", other);
    // Creating the builtin with the node is what publishes the command, as nothing else here adds
    // it. 21 is the length of the child's name.
    auto* command = dynamic_cast<CALL_MODEL*>(other->FindChild("format_time_dayperiod", 21));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetArgCount(), 4);
    EXPECT_EQ(command->GetRequiredArgCount(), 4);
    const int32_t types[] = {0x108, 0x101, 0x101, 0x205, 0};
    // The loop goes one past the four arguments on purpose: index 4 must read as type 0.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(command->GetArgType(i), types[i]) << i;
    const std::string period = TimeText(3, 20, 15, 2);
    ASSERT_FALSE(period.empty());
    // 72900000 ms are 20.25 hours, so 20:15. Part 2 with format 2 still gives a wide text, but an
    // empty one, since that format has no designator.
    EXPECT_EQ(Eval("%other.format_time_dayperiod(72900000, 3, 2)"), "wide " + period);
    EXPECT_EQ(Eval("%other.format_time_dayperiod(72900000, 2, 2)"), "wide ");
    EXPECT_EQ(Eval("%other.format_time_dayperiod(72900000, 2, 0)"), "wide " + TimeText(2, 20, 15, 0));
    // Empties the node while the builtin that published the command is still alive.
    other->Clear();
}

TEST(FormatBuiltinsTableTest, TheTableHoldsEveryFormatBuiltin) {
    for (const char* const* name = FORMAT_BUILTIN_NAMES; *name != nullptr; ++name) {
        EXPECT_NE(BuildBuiltinFunctionTable().FindByName(*name), nullptr) << *name;
    }
    EXPECT_NE(BuildBuiltinFunctionTable().FindByName("convert_unit"), nullptr);
}

}  // namespace
}  // namespace format_builtins_test

namespace format_builtins_test {
namespace {

// A call with fewer values than its count works on what is there.
TEST(FormatBuiltinsTableTest, ShortStacksAreNeverReadBelow) {
    std::vector<const char*> names = {"sprintf", "format", "convert_unit"};
    for (const char* const* name = FORMAT_BUILTIN_NAMES; *name != nullptr; ++name) names.push_back(*name);
    for (const char* name : names) {
        BUILTIN_FUNCTION* function = BuildBuiltinFunctionTable().FindByName(name);
        ASSERT_NE(function, nullptr) << name;
        EVALUATION_STACK stack;
        stack.PushInt(5);
        // The count claims four values but the stack holds one, so trusting it would reach three
        // cells below the bottom. The single value has to be replaced by exactly one result.
        function->Execute(stack, 4);
        EXPECT_EQ(stack.GetCount(), 1) << name;
        stack.Free();
    }
}

}  // namespace
}  // namespace format_builtins_test
