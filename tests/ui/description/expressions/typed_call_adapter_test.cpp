/*
 * Runs C++ member functions as commands over a stack of variants and checks what they receive and
 * what they leave behind. An adapter describes the function's parameters as typed slots, a
 * CALL_MODEL wraps the adapter, and a CALL_ARGUMENT_VIEW lays a frame over the values on top of
 * the stack. The order is fixed: make the view, invoke the command, then finish the view, which
 * takes the arguments off and keeps the results. Further tests reach the distance command through
 * a model path, cut texts into slices and call a function through a delegate.
 */
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/builtin_runtime.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/text_slice.h"
#include "ui/description/formats/callback_delegate.h"
#include "ui/description/typed_call_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace typed_call_adapter_test {
namespace {

// Records what the commands received.
struct RECORDER {
    GCOOR first;
    GCOOR second;
    // No test expects -5, so a command that never ran can be told from one that received 0.
    int32_t amount = -5;
    int32_t percent = -5;
    TIMETYPE time;
    CSTRING text = CSTRING::ConstructCopy("untouched");
    int32_t calls = 0;

    // The result is the last parameter here, a non-const reference, while the adapter's template
    // arguments name its type first, before those of the arguments.
    void Positions(const GCOOR& a, const GCOOR& b, int32_t& result) {
        first = a;
        second = b;
        result = 77;
        ++calls;
    }
    void Scroll(const int32_t& by, const int32_t& scale) {
        amount = by;
        percent = scale;
        ++calls;
    }
    // The two numbers are added, so one field takes both; the text returned is fixed and does not
    // depend on the time.
    void DayPeriod(const TIMETYPE& at, const int32_t& a, const int32_t& b, WSTRING& result) {
        time = at;
        amount = a + b;
        result = WSTRING::ConstructCopy(u"pm");
    }
    void Rename(const CSTRING& kind, const WSTRING& /*value*/) { text = kind; }
    void Select(const VARIANT_SLOT& item, int32_t& result) { result = item.value.AsInt() * 2; }
    // Both the item and the result are variant slots, so the command itself chooses the type of
    // its result, here an int.
    void Size(const VARIANT_SLOT& item, const int32_t& axis, VARIANT_SLOT& result) { result.value.SetInt(item.value.AsInt() + axis); }
    void Nothing() { ++calls; }
    void Flag(const bool& flag) { amount = flag ? 1 : 0; }
};

// Type 0 marks the end of the slots, so a command without any gives an empty list. The loop has no
// other limit and relies on the adapter answering 0 past its last slot.
std::vector<int32_t> SlotTypes(TYPED_CALL_ADAPTER& adapter) {
    std::vector<int32_t> types;
    for (int32_t i = 0;; ++i) {
        const int32_t type = adapter.GetSlotType(i);
        if (type == 0) break;
        types.push_back(type);
    }
    return types;
}

TEST(TypedCallAdapterTest, SignaturesAndSlotTypes) {
    RECORDER r;
    // The slots are the arguments followed by the result, and NO_RESULT adds none: Positions has
    // two coordinates and an int, which makes 3. All slots count as required, the result too,
    // unless the adapter is made with a required count and defaults; Scroll is given 1, 0 and 100
    // and so has 2 slots with 1 required. In the types 0x101 is an int argument and 0x201 an int
    // result.
    const struct {
        std::shared_ptr<TYPED_CALL_ADAPTER> adapter;
        int16_t slots;
        int16_t required;
        std::vector<int32_t> types;
    } cases[] = {
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, int32_t, GCOOR, GCOOR>>(&r, &RECORDER::Positions), 3, 3,
         {0x107, 0x107, 0x201}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, NO_RESULT, CSTRING, WSTRING>>(&r, &RECORDER::Rename), 2, 2,
         {0x104, 0x105}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, WSTRING, TIMETYPE, int32_t, int32_t>>(&r, &RECORDER::DayPeriod),
         4, 4, {0x108, 0x101, 0x101, 0x205}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, int32_t, VARIANT_SLOT>>(&r, &RECORDER::Select), 2, 2,
         {0x10c, 0x201}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, VARIANT_SLOT, VARIANT_SLOT, int32_t>>(&r, &RECORDER::Size), 3, 3,
         {0x10c, 0x101, 0x20c}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, NO_RESULT>>(&r, &RECORDER::Nothing), 0, 0, {}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, NO_RESULT, bool>>(&r, &RECORDER::Flag, int16_t(0), false), 1, 0,
         {0x102}},
        {std::make_shared<MEMBER_CALL_ADAPTER<RECORDER, NO_RESULT, int32_t, int32_t>>(&r, &RECORDER::Scroll, int16_t(1), 0,
                                                                                         100),
         2, 1, {0x101, 0x101}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        int16_t slots = -1;
        int16_t required = -1;
        cases[i].adapter->GetSignature(&slots, &required);
        EXPECT_EQ(slots, cases[i].slots) << i;
        EXPECT_EQ(required, cases[i].required) << i;
        EXPECT_EQ(SlotTypes(*cases[i].adapter), cases[i].types) << i;
        // This holds for the adapters made with defaults as well: those values are used in the
        // call but are not handed out here.
        EXPECT_EQ(cases[i].adapter->GetArgDefault(0), nullptr) << i;
    }
}

// Calls the command over the stack as the interpreter does.
void CallOver(CALL_MODEL& command, VARIANT_ARRAY& stack, int32_t arguments) {
    // The view needs both numbers: how many values on top of the stack belong to the call, and how
    // many slots the command has, its result included.
    CALL_ARGUMENT_VIEW view(stack, arguments, command.GetArgCount());
    command.Invoke(view);
    // Until this call the arguments are still on the stack.
    view.Finish();
}

TEST(TypedCallAdapterTest, MissingArgumentsKeepUnsetValuesOrDefaults) {
    RECORDER r;
    CALL_MODEL positions(std::make_unique<MEMBER_CALL_ADAPTER<RECORDER, int32_t, GCOOR, GCOOR>>(&r, &RECORDER::Positions));
    VARIANT_ARRAY stack;
    stack.PushInt(-3);   // below the call: must stay
    // A position travels as one 64-bit number with the latitude in the low half and the longitude
    // in the high half, so this is latitude 10 and longitude 20.
    stack.AddEmpty()->SetInt64((int64_t(20) << 32) | 10);
    // Only the first of the two positions is given; the second must arrive as unset and not as 0,
    // which would be a real place. Afterwards the stack holds -3 and the result 77.
    CallOver(positions, stack, 1);
    EXPECT_EQ(r.first.latitude, 10);
    EXPECT_EQ(r.first.longitude, 20);
    EXPECT_EQ(r.second.latitude, GCOOR::UNSET);
    EXPECT_EQ(r.second.longitude, GCOOR::UNSET);
    ASSERT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack[0].AsInt(), -3);
    EXPECT_EQ(stack[1].GetType(), VT_INT);
    EXPECT_EQ(stack[1].GetInt(), 77);

    // One argument is required and both have defaults, 0 and 100.
    CALL_MODEL scroll(std::make_unique<MEMBER_CALL_ADAPTER<RECORDER, NO_RESULT, int32_t, int32_t>>(
        &r, &RECORDER::Scroll, int16_t(1), 0, 100));
    // Called with fewer values than the required count: the command still runs, and both
    // parameters take their defaults.
    CallOver(scroll, stack, 0);
    EXPECT_EQ(r.amount, 0);
    EXPECT_EQ(r.percent, 100);
    // The 6 goes on top of -3 and 77, fills the first parameter and is removed again, so the count
    // returns to 2.
    stack.PushInt(6);
    CallOver(scroll, stack, 1);
    EXPECT_EQ(r.amount, 6);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(stack.GetCount(), 2) << "a command without results leaves no argument";

    CALL_MODEL period(std::make_unique<MEMBER_CALL_ADAPTER<RECORDER, WSTRING, TIMETYPE, int32_t, int32_t>>(
        &r, &RECORDER::DayPeriod));
    // Without values the time arrives as -1, the mark of an unset time. The stack grows from 2 to
    // 3, with the wide text on top.
    CallOver(period, stack, 0);
    EXPECT_EQ(r.time.value, -1);
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack[2].GetType(), VT_WTEXT);
}

TEST(TypedCallAdapterTest, OnlyResultSlotsWithinTheMaskStay) {
    RECORDER r;
    CALL_MODEL select(std::make_unique<MEMBER_CALL_ADAPTER<RECORDER, int32_t, VARIANT_SLOT>>(&r, &RECORDER::Select));
    // Select has two slots, its item and its result. Without a value the item reads as 0 and the
    // result is 0; otherwise the first value is 4 and the result is 8. Surplus values are removed
    // with the rest, so one value is left in each case.
    const struct {
        int32_t arguments;
        int32_t left;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {40, 1}};
    for (const auto& c : cases) {
        VARIANT_ARRAY stack;
        for (int32_t i = 0; i < c.arguments; ++i) stack.PushInt(i + 4);
        CALL_ARGUMENT_VIEW view(stack, c.arguments, select.GetArgCount());
        // The larger of the command's slots and the values present: 2 for no values, 40 for forty.
        EXPECT_EQ(view.GetArgCount(), c.arguments > 2 ? c.arguments : 2);
        EXPECT_EQ(view.count, c.arguments) << "the frame covers only the values present";
        select.Invoke(view);
        view.SetInt(35, 1);   // beyond the mask: removed like an argument
        view.Finish();
        ASSERT_EQ(stack.GetCount(), c.left) << c.arguments;
        EXPECT_EQ(stack[0].AsInt(), c.arguments > 0 ? 8 : 0) << c.arguments;
    }
}

// The fixture is itself the registry of model paths, so a path in an evaluated expression is
// looked up in its own small tree of nodes.
class CalcDistanceTest : public ::testing::Test, public MODEL_PATH_REGISTRY {
protected:
    void SetUp() override {
        // The registry is global. The one before is kept and put back in TearDown, since this one
        // is destroyed with the fixture.
        previous_ = SetModelPathRegistry(this);
        root_.SetChild(&other_, "other");
    }
    void TearDown() override {
        other_.Clear();
        SetModelPathRegistry(previous_);
    }
    bool IsAvailable() override { return true; }
    // Uses the same lookup as GetModel, so the two cannot disagree about a path.
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length);
    }
    // Compiles and evaluates the text and gives an int with its value, anything else by its type
    // number only, so a wrong type shows in the comparison. The text is built before the result is
    // cleared and the code released.
    std::string Eval(const std::string& text) {
        expression_test::TEXT_PARSER parser(text);
        VARIANT_LIST* code = parser->CompileExpressionTail();
        VARIANT result;
        EvaluateExpression(result, code, nullptr, nullptr);
        std::string typed = result.GetType() == VT_INT ? "int " + std::to_string(result.GetInt())
                                                       : "type " + std::to_string(result.GetType());
        result.Clear();
        code->Release();
        return typed;
    }

    MODEL_PATH_REGISTRY* previous_ = nullptr;
    MODEL_NODE root_;
    MODEL_NODE other_;
};

TEST_F(CalcDistanceTest, TheDistanceBuiltinPublishesItsCommand) {
    // Making the built-in has a side effect: it puts a command named "calc_distance" (13
    // characters) into the node given to it.
    std::unique_ptr<BUILTIN_FUNCTION> distance = NewDistanceBuiltin(&other_);
    auto* command = dynamic_cast<CALL_MODEL*>(other_.FindChild("calc_distance", 13));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetArgCount(), 3);
    EXPECT_EQ(command->GetRequiredArgCount(), 3);
    EXPECT_EQ(command->GetArgType(0), 0x107);
    EXPECT_EQ(command->GetArgType(1), 0x107);
    EXPECT_EQ(command->GetArgType(2), 0x201);
    EXPECT_EQ(command->GetArgType(3), 0);
    EXPECT_EQ(Eval("%other.calc_distance(gcoor(0.0, 0.0), gcoor(1.0, 0.0))"), "int 111104");
    // With the ends swapped the distance stays the same and does not turn negative.
    EXPECT_EQ(Eval("%other.calc_distance(gcoor(1.0, 0.0), gcoor(0.0, 0.0))"), "int 111104");
    // Done here because the built-in is a local and is destroyed at the end of this body, before
    // TearDown would clear the node.
    other_.Clear();
}

TEST(CalcDistanceMissingTest, WithoutTheNodeNothingIsPublishedAndDistanceWorks) {
    std::unique_ptr<BUILTIN_FUNCTION> distance = NewDistanceBuiltin(nullptr);
    EVALUATION_STACK stack;
    stack.AddEmpty()->SetInt64(0);
    // The value lies in the low half, so it is a latitude. It gives the same distance as
    // gcoor(1.0, 0.0) above, so one degree is 8388608, or 2 to the power of 23.
    stack.AddEmpty()->SetInt64(8388608);
    distance->Execute(stack, 2);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].GetType(), VT_INT);
    EXPECT_EQ(stack[0].GetInt(), 111104);
}

TEST(TextSliceTest, NarrowAndWide) {
    // The end is exclusive and both bounds are cut to the text: 0 to 6 by 2 takes the indices 0, 2
    // and 4, "ace"; 1 to 7 by 3 takes 1 and 4, "be". A negative start means 0 and does not count
    // from the end, so -3 to 2 gives "ab". A step of 0 gives an empty text instead of a loop
    // without end.
    const struct {
        int32_t start;
        int32_t end;
        int32_t step;
        const char* expected;
    } cases[] = {
        {1, 4, 1, "bcd"}, {0, 6, 2, "ace"}, {1, 7, 3, "be"}, {4, 2, 1, ""}, {-3, 2, 1, "ab"}, {5, 99, 1, "f"}, {0, 6, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TextSlice("abcdef", 6, c.start, c.end, c.step).GetText(), c.expected) << c.start << c.end << c.step;
        const WSTRING wide = TextSlice(u"abcdef", 6, c.start, c.end, c.step);
        EXPECT_EQ(wide.GetLength(), int32_t(std::string(c.expected).size()));
    }
    // Starts at 5, so that the 0 afterwards must have been written by the callback.
    int32_t result = 5;
    EmptyCallback(result);
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace typed_call_adapter_test

namespace callback_delegate_test {
namespace {

// The sum shows where each part came from: 100 from the data, 2 and 3 from the arguments and 7
// from the identity make 112. If the delegate reported other data than it passed in, 1000 would be
// added.
int32_t Add(void* userData, int32_t a, int32_t b, CALLBACK_DELEGATE<int32_t, int32_t>* delegate) {
    void* data = nullptr;
    uint32_t identity = 0;
    delegate->GetIdentity(data, identity);
    return *static_cast<int32_t*>(userData) + a + b + int32_t(identity) + (data == userData ? 0 : 1000);
}

// Serves only as an address that must not match; the test does not call it.
int32_t Other(void*, int32_t, int32_t, CALLBACK_DELEGATE<int32_t, int32_t>*) { return -1; }

TEST(CallbackDelegateTest, CallsItsFunctionWithItsDataAndItself) {
    int32_t base = 100;
    CALLBACK_DELEGATE<int32_t, int32_t> delegate(&Add, &base, 7);
    EXPECT_EQ(delegate.Invoke(2, 3), 112);
    EXPECT_TRUE(delegate.Matches(&Add));
    EXPECT_FALSE(delegate.Matches(&Other));
    // A delegate without a function can be invoked and answers 0.
    CALLBACK_DELEGATE<int32_t, int32_t> empty(nullptr, nullptr, 0);
    EXPECT_EQ(empty.Invoke(2, 3), 0);
}

}  // namespace
}  // namespace callback_delegate_test
