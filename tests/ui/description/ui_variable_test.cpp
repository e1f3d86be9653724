// UI variables: the change handler and the value properties, and the
// methods that read, clear, extend and index the value.
#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "basic/watch_table.h"
#include "databind/value_models.h"
#include "tests/ui/description/formatbased_viewer_fixture.h"
#include "ui/description/property_bindings.h"
#include "ui/description/ui_variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_variable_test {
namespace {

// SetProperty and CallMethod take a member as a number, so the tests intern the readable name in
// the global table first.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Counts its calls and remembers the first argument's object.
class HANDLER : public DYNAMIC_OBJECT {
public:
    HANDLER() : DYNAMIC_OBJECT(6) {}
    // Anything but MEMBER_CALL is refused before the counter moves, so calls holds just the runs
    // of the handler itself.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        ++calls;
        // The count is tested first, so GetArg(0) is not reached in a call without arguments. Each
        // call overwrites the pointer, with null when the first argument is no object. No
        // reference is taken, so use it for comparing only.
        argument = frame.count > 0 && frame.GetArg(0).GetType() == VT_OBJECT ? frame.GetArg(0).GetObject() : nullptr;
        return 0;
    }
    int calls = 0;
    DYNAMIC_OBJECT* argument = nullptr;
};

class DROP_VIEWER : public VIEWER {
public:
    // Keeps a reference to the caller's flag, so the flag must outlive the viewer. The destructor
    // raises it, which lets a test see the deletion without touching the deleted viewer.
    explicit DROP_VIEWER(bool& deleted) : deleted_(deleted) {}
    ~DROP_VIEWER() override { deleted_ = true; }
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}

private:
    bool& deleted_;
};

VARIANT Int(int32_t n) {
    VARIANT value;
    value.SetInt(n);
    return value;
}

// Callers that keep such a value in a local or in a case table Clear it themselves when they are
// done with it.
VARIANT Text(const char* text) {
    VARIANT value;
    value.SetString(text);
    return value;
}

// Puts the type number before the text, so one comparison checks both: the int 5 gives "1:5",
// while a narrow text "5" would give "3:5". A nil value shows as "0:", and a wide text starts with
// 4.
std::string Show(const VARIANT& value) {
    CSTRING text;
    value.ToString(text);
    return std::to_string(value.GetType()) + ":" + text.GetText();
}

// A list value of ints.
VARIANT List(const std::vector<int32_t>& items) {
    VARIANT value;
    VARIANT_LIST* list = VARIANT_LIST::Allocate(uint32_t(items.size()));
    // The items are written in place in the allocated list. With no items the loop does not run
    // and the value holds a list of length 0.
    for (size_t i = 0; i < items.size(); ++i) list->GetItems()[i].SetInt(items[i]);
    // The type is set first and the list pointer then goes in as the payload, in integer form.
    value.Reset(VT_LIST);
    value.SetPayload(reinterpret_cast<uintptr_t>(list));
    return value;
}

// Calls the method with the arguments; the variables stay referenced by
// the stack while it runs.
void Call(UI_VARIABLE* variable, const char* method, const std::vector<std::function<void(VARIANT&)>>& arguments) {
    VARIANT_ARRAY stack;
    // Each slot is filled before the next one is added, so no pointer into the array is held while
    // it may grow.
    for (const auto& make : arguments) make(*stack.AddEmpty());
    CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
    // Every method called here must return 0, even when it can do nothing with its arguments, as
    // GET with an int in place of a variable. The outcome is read from the variables afterwards.
    EXPECT_EQ(variable->CallMethod(Atom(method), frame), 0) << method;
    stack.Free();
}

// Holds a variable that starts as nil and a second one for results that starts as the text
// "unchanged", so a method that writes nothing can be told from one that writes nil.
class UiVariableTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler_ = new HANDLER();
        variable_ = UI_VARIABLE::Create(VARIANT());
        VARIANT unchanged = Text("unchanged");
        result_ = UI_VARIABLE::Create(unchanged);
        unchanged.Clear();
    }
    void TearDown() override {
        // The fixture gives back just its own references, those from Create and from new.
        variable_->Release();
        result_->Release();
        handler_->Release();
    }
    // Called anew in each round of a case table, because the rounds also take the handler away.
    void SetHandler() {
        VARIANT handler;
        handler.SetObject(handler_);
        EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), handler));
        handler.Clear();
    }
    std::function<void(VARIANT&)> ResultArgument() {
        // The function reads result_ when it runs, inside Call, and hands over the variable
        // itself, so the method under test can write into it.
        return [this](VARIANT& v) { v.SetObject(result_); };
    }

    HANDLER* handler_ = nullptr;
    UI_VARIABLE* variable_ = nullptr;
    UI_VARIABLE* result_ = nullptr;
};

TEST_F(UiVariableTest, ValuePropertiesAndTheChangeHandler) {
    struct CASE {
        const char* property;
        VARIANT value;
        bool handlerRemovedFirst;
        std::string stored;
        int calls;
    };
    // In the VALUE_NO_ONCHANGE rows the stored value is 1 or 0: the text "abc" becomes 1 and the
    // int 0 stays 0, with no call. VALUE keeps the 5 as it is and runs the handler once.
    const std::vector<CASE> cases = {
        {"VALUE_NO_ONCHANGE", Text("abc"), false, "1:1", 0},
        {"VALUE_NO_ONCHANGE", Int(0), false, "1:0", 0},
        {"VALUE", Int(5), false, "1:5", 1},
        {"VALUE", Int(6), true, "1:6", 0},
    };
    for (const CASE& c : cases) {
        // Starts each round from nil, so a value left by the round before cannot pass for a stored
        // one.
        variable_->GetValue().SetNil();
        SetHandler();
        if (c.handlerRemovedFirst) {
            // An empty text given as ONCHANGE takes the handler away, so the assignment of 6 that
            // follows is stored without a call.
            EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), Text("")));
        }
        // Cleared after the set-up steps, so that only the assignment under test is counted.
        handler_->calls = 0;
        handler_->argument = nullptr;
        EXPECT_TRUE(variable_->SetProperty(Atom(c.property), c.value)) << c.property;
        EXPECT_EQ(Show(variable_->GetValue()), c.stored) << c.property;
        EXPECT_EQ(handler_->calls, c.calls) << c.property;
        if (c.calls > 0) {
            // The handler receives the changed variable itself as its argument. In rows without a
            // call the pointer is still null and is not checked.
            EXPECT_EQ(handler_->argument, variable_);
        }
    }
    for (const CASE& c : cases) const_cast<VARIANT&>(c.value).Clear();
    // Without a handler nothing is left watched.
    EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), Int(0)));
    // A null record, not merely an empty one, is expected once the handler is gone. The int 0
    // removes it just as the empty text does above.
    EXPECT_EQ(WATCH_TABLE::Get(variable_), nullptr);
}

TEST_F(UiVariableTest, ListMethodsWriteIntoTheResultVariable) {
    struct CASE {
        const char* name;
        VARIANT value;
        const char* method;
        std::vector<std::function<void(VARIANT&)>> arguments;
        std::string result;
    };
    // The inner function copies n, because it runs later, in Call, when the parameter of the outer
    // one is gone.
    auto index = [](int32_t n) { return [n](VARIANT& v) { v.SetInt(n); }; };
    // With the items 7 and 8 the valid indexes are 0 and 1, so -1 and 2 leave the result variable
    // alone while 1 writes 8. The top of an empty list does write: the result becomes nil.
    // VECTOR_COUNT on an int writes nothing.
    const std::vector<CASE> cases = {
        {"at -1", List({7, 8}), "VECTOR_AT", {index(-1), ResultArgument()}, "3:unchanged"},
        {"at count", List({7, 8}), "VECTOR_AT", {index(2), ResultArgument()}, "3:unchanged"},
        {"at 1", List({7, 8}), "VECTOR_AT", {index(1), ResultArgument()}, "1:8"},
        {"top of empty", List({}), "VECTOR_TOP", {ResultArgument()}, "0:"},
        {"top", List({7, 8}), "VECTOR_TOP", {ResultArgument()}, "1:8"},
        {"count", List({7, 8}), "VECTOR_COUNT", {ResultArgument()}, "1:2"},
        {"is empty", List({}), "VECTOR_ISEMPTY", {ResultArgument()}, "1:1"},
        {"is not empty", List({7}), "VECTOR_ISEMPTY", {ResultArgument()}, "1:0"},
        {"count of a non-list", Int(3), "VECTOR_COUNT", {ResultArgument()}, "3:unchanged"},
        {"get", Int(4), "GET", {ResultArgument()}, "1:4"},
        {"get without a variable", Int(4), "GET", {index(9)}, "3:unchanged"},
    };
    for (const CASE& c : cases) {
        variable_->GetValue().Assign(c.value);
        // Put back in each round. Otherwise a method that writes nothing would leave the answer of
        // an earlier row, such as "1:8", in the variable.
        result_->GetValue().SetString("unchanged");
        Call(variable_, c.method, c.arguments);
        EXPECT_EQ(Show(result_->GetValue()), c.result) << c.name;
    }
    for (const CASE& c : cases) const_cast<VARIANT&>(c.value).Clear();
}

TEST_F(UiVariableTest, AddClearAndDropModelChangeTheVariable) {
    struct CASE {
        const char* name;
        // The starting value is made by a function that writes straight into the variable, so the
        // table itself holds no values to Clear.
        std::function<void(VARIANT&)> start;
        const char* method;
        std::vector<std::function<void(VARIANT&)>> arguments;
        std::string value;
        int calls;
    };
    // ADD sums ints (2 and 3 give 5) and appends texts, keeping the variable's width: a narrow "y"
    // added to a wide "x" leaves type 4. A double is left at 1.5 and, as nothing changed, the
    // handler does not run. CLEAR leaves nil and counts as a change.
    const std::vector<CASE> cases = {
        {"add to an int", [](VARIANT& v) { v.SetInt(2); }, "ADD", {[](VARIANT& v) { v.SetInt(3); }}, "1:5", 1},
        {"append to a text", [](VARIANT& v) { v.SetString("ab"); }, "ADD", {[](VARIANT& v) { v.SetString("c"); }},
         "3:abc", 1},
        {"append to a wide text", [](VARIANT& v) { v.SetWString(u"x"); }, "ADD",
         {[](VARIANT& v) { v.SetString("y"); }}, "4:xy", 1},
        {"add to a double", [](VARIANT& v) { v.SetDouble(1.5); }, "ADD", {[](VARIANT& v) { v.SetInt(1); }},
         "5:1.500000", 0},
        {"clear", [](VARIANT& v) { v.SetInt(2); }, "CLEAR", {}, "0:", 1},
    };
    for (const CASE& c : cases) {
        // The handler of the round before is removed first, so writing the starting value does not
        // run it.
        variable_->SetProperty(Atom("ONCHANGE"), Int(0));
        c.start(variable_->GetValue());
        SetHandler();
        handler_->calls = 0;
        Call(variable_, c.method, c.arguments);
        EXPECT_EQ(Show(variable_->GetValue()), c.value) << c.name;
        EXPECT_EQ(handler_->calls, c.calls) << c.name;
    }

    bool deleted = false;
    // The viewer is handed to the variable's watch record, and DROPMODEL is what deletes it. The
    // test frees nothing itself.
    WATCH_TABLE::SetViewer(variable_, new DROP_VIEWER(deleted));
    Call(variable_, "DROPMODEL", {});
    EXPECT_TRUE(deleted);
    // The last round left its handler set, so the record must stay when the viewer goes. Dropping
    // the whole record would lose the handler as well.
    ASSERT_NE(WATCH_TABLE::Get(variable_), nullptr);
    EXPECT_EQ(WATCH_TABLE::Get(variable_)->viewer, nullptr);
}

// Starts the variable as the text "before" with a handler in place, so the handler sees the first
// load from a bound model too.
class UiVariableBindingTest : public viewer_test::ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        handler_ = new HANDLER();
        VARIANT before = Text("before");
        variable_ = UI_VARIABLE::Create(before);
        before.Clear();
        VARIANT handler;
        handler.SetObject(handler_);
        variable_->SetProperty(Atom("ONCHANGE"), handler);
        handler.Clear();
    }
    void TearDown() override {
        // The variable goes before the base fixture is torn down, the reverse of SetUp.
        variable_->Release();
        handler_->Release();
        ViewerFixture::TearDown();
    }
    void Set(const char* property, const char* text) {
        VARIANT value = Text(text);
        EXPECT_TRUE(variable_->SetProperty(Atom(property), value)) << property;
        value.Clear();
    }
    VIEWER* Bound() {
        WATCH_RECORD* record = WATCH_TABLE::Get(variable_);
        // The record may exist without a viewer, because the handler keeps it too. Both cases
        // count as not bound.
        return record != nullptr ? record->viewer : nullptr;
    }

    HANDLER* handler_ = nullptr;
    UI_VARIABLE* variable_ = nullptr;
};

TEST_F(UiVariableBindingTest, AnInvertedBoolModelIsFollowedAndNeverWrittenBack) {
    // The model is published before the property is set, since the binding looks it up by its
    // path.
    BOOL_VALUE_MODEL* flag = Publish<BOOL_VALUE_MODEL>("a.b");
    flag->Set(true);
    Set("BOOLMODEL", "!a.b");
    ASSERT_NE(Bound(), nullptr);
    // The model is true and the "!" turns it into 0. Going from "before" to 0 is a change, hence
    // the one call below.
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    EXPECT_EQ(handler_->calls, 1);
    EXPECT_TRUE(flag->Get());
    // An assignment to the model from outside: the variable follows and its
    // handler runs, and the negated load is not stored back.
    flag->Set(false);
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    EXPECT_EQ(handler_->calls, 2);
    EXPECT_FALSE(flag->Get());
    // The flag must be down again after a load, for the next assignment is expected to reach the
    // model.
    EXPECT_FALSE(variable_->HasFlags(VALUE_OBJECT::LOADING));
    // The variable's own assignment is stored, negated.
    variable_->GetValue().SetInt(0);
    // The value was written through GetValue, not SetProperty, and still arrived: 0 is negated and
    // stored as true.
    EXPECT_TRUE(flag->Get());
}

TEST_F(UiVariableBindingTest, TextModelsBindByTheirFirstOrSecondKind) {
    CSTRING_VALUE_MODEL* narrow = Publish<CSTRING_VALUE_MODEL>("n.text");
    narrow->Set(CSTRING::ConstructCopy("road"));
    INT_VALUE_MODEL* count = Publish<INT_VALUE_MODEL>("n.count");
    count->Set(4);
    struct CASE {
        const char* property;
        const char* path;
        bool bound;
        bool swapped;
        std::string value;
    };
    // The narrow model also binds under TEXTMODEL_WSTR: the variable then holds wide text (type 4)
    // and carries TEXT_WIDTH_SWAP. A path without a model leaves the variable unbound and its
    // value as it was.
    const std::vector<CASE> cases = {
        {"TEXTMODEL_WSTR", "n.text", true, true, "4:road"},
        {"TEXTMODEL_STR", "n.text", true, false, "3:road"},
        {"TEXTMODEL_STR", "n.nothing", false, false, "3:before"},
        {"VALUEMODEL", "n.count", true, false, "1:4"},
    };
    for (const CASE& c : cases) {
        // Must come before the write of "before". A bound variable stores its assignments in the
        // model, so the other order would overwrite the "road" in n.text that the next row
        // expects.
        Call(variable_, "DROPMODEL", {});
        variable_->GetValue().SetString("before");
        Set(c.property, c.path);
        EXPECT_EQ(Bound() != nullptr, c.bound) << c.property << " " << c.path;
        // The row after the swapped one expects the flag to be down, so it must not outlive its
        // binding.
        EXPECT_EQ(variable_->HasFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP), c.swapped) << c.property << " " << c.path;
        EXPECT_EQ(Show(variable_->GetValue()), c.value) << c.property << " " << c.path;
    }
    // DROPMODEL: the value stays, the binding goes.
    Set("VALUEMODEL", "n.count");
    Call(variable_, "DROPMODEL", {});
    EXPECT_EQ(Bound(), nullptr);
    count->Set(5);
    // The model has moved on to 5 and the variable stays at 4.
    EXPECT_EQ(Show(variable_->GetValue()), "1:4");
}

TEST_F(UiVariableBindingTest, OnlyTheLastConditionIsFollowedWithoutTheHandler) {
    INT_VALUE_MODEL* a = Publish<INT_VALUE_MODEL>("c.a");
    INT_VALUE_MODEL* b = Publish<INT_VALUE_MODEL>("c.b");
    a->Set(5);
    Set("BOOLEXPR", "c.a > 1");
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    Set("BOOLEXPR", "c.b > 1");
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    // The second BOOLEXPR replaced the first. With two bindings, a change of c.a could still
    // overwrite the value.
    EXPECT_EQ(GetPropertyBindings()->GetBindingCount(variable_), 1u);
    // From here a is moved against b each time, so following the wrong model would give the
    // opposite value: b = 2 with a = 0 must give 1, and b = 0 with a = 7 must give 0.
    a->Set(0);
    b->Set(2);
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    a->Set(7);
    b->Set(0);
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    EXPECT_EQ(handler_->calls, 0);
    // The bindings are kept outside the variable under its address, so the entry is taken out
    // before TearDown releases the variable.
    GetPropertyBindings()->RemoveElement(variable_);
}

TEST_F(UiVariableBindingTest, CombinedTextsAssembleTheValue) {
    INT_VALUE_MODEL* n = Publish<INT_VALUE_MODEL>("n");
    n->Set(3);
    // Literal pieces are translated.
    AddTranslation("Total: ", "Total: ");
    // A piece between two "$" names a kind and a path. The text around it is literal and serves as
    // a translation key, which is why "Total: " was added first.
    Set("COMBINED_TEXTMODEL", "Total: $int:n$");
    ASSERT_NE(Bound(), nullptr);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 3");
    // Binding may have run the handler already, so the later checks count from here.
    const int calls = handler_->calls;
    // The same text again changes nothing.
    Bound()->Update();
    EXPECT_EQ(handler_->calls, calls);
    n->Set(12);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 12");
    EXPECT_EQ(handler_->calls, calls + 1);
    // A text that does not parse removes the binding.
    Set("COMBINED_TEXTMODEL", "Total: $int:n");
    // The closing "$" is left out. The old binding goes even though no new one replaces it, and
    // the value keeps its last text, "Total: 12", when n changes to 13.
    EXPECT_EQ(Bound(), nullptr);
    n->Set(13);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 12");
}

}  // namespace
}  // namespace ui_variable_test
