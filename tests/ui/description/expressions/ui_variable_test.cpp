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
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/ipersistent_storage.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/expressions/ui_variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui_variable_test {
namespace {

// Drives a UI variable through SetProperty, CallMethod and direct writes to its value, then checks
// the stored value, the calls its change handler received and the viewer kept for it in
// WATCH_TABLE. Most tests run a table of cases on one shared variable, so each round first resets
// the value, handler or counters the round before left behind. Arguments travel as small functions
// that fill a VARIANT, so each call builds its own. The later fixtures add published models, a
// replaced global namespace, and services that record what they are asked through one shared
// pointer.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Counts its calls and remembers the first argument's object.
class HANDLER : public DYNAMIC_OBJECT {
public:
    HANDLER() : DYNAMIC_OBJECT(6) {}
    // Answers only MEMBER_CALL. A call whose first argument is missing or is not an object sets
    // argument back to null, so a pointer from an earlier call cannot pass for the current one.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        ++calls;
        argument = frame.count > 0 && frame.GetArg(0).GetType() == VT_OBJECT ? frame.GetArg(0).GetObject() : nullptr;
        return 0;
    }
    int calls = 0;
    DYNAMIC_OBJECT* argument = nullptr;
};

// Makes the end of a viewer visible: the destructor sets the caller's flag. The flag is held by
// reference, so it has to outlive the viewer.
class DROP_VIEWER : public VIEWER {
public:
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

VARIANT Text(const char* text) {
    VARIANT value;
    value.SetString(text);
    return value;
}

// Puts the type number in front of the text, so one comparison checks both: int 5 gives "1:5", the
// text "5" gives "3:5", a wide text starts with "4:", and nil gives "0:" with nothing after it.
std::string Show(const VARIANT& value) {
    CSTRING text;
    value.ToString(text);
    return std::to_string(value.GetType()) + ":" + text.GetText();
}

// A list value of ints.
VARIANT List(const std::vector<int32_t>& items) {
    VARIANT value;
    VARIANT_LIST* list = VARIANT_LIST::Allocate(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) list->GetItems()[i].SetInt(items[i]);
    // The value is made a list before it gets its payload, which is the list pointer carried as an
    // integer. With no items it is still a VT_LIST value, so the empty-list cases test an empty
    // list and not nil.
    value.Reset(VT_LIST);
    value.SetPayload(reinterpret_cast<uintptr_t>(list));
    return value;
}

// Calls the method with the arguments; the variables stay referenced by
// the stack while it runs.
void Call(UI_VARIABLE* variable, const char* method, const std::vector<std::function<void(VARIANT&)>>& arguments) {
    // The arguments are made in place on a stack of their own, and the frame covers them from
    // index 0. Zero is expected from every call made here, including those that find nothing to
    // do, such as VECTOR_COUNT on an int.
    VARIANT_ARRAY stack;
    for (const auto& make : arguments) make(*stack.AddEmpty());
    CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
    EXPECT_EQ(variable->CallMethod(Atom(method), frame), 0) << method;
    stack.Free();
}

// Starts each test with a nil variable that has no handler, and a second variable for methods that
// write their result into an argument. The fixture keeps its own reference to the handler, so its
// counters can still be read after the variable has let go of it.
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
        variable_->Release();
        result_->Release();
        handler_->Release();
    }
    // Installs the handler through the ONCHANGE property. Tests call it again in each round,
    // because a case may have removed or replaced the handler.
    void SetHandler() {
        VARIANT handler;
        handler.SetObject(handler_);
        EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), handler));
        handler.Clear();
    }
    // The returned function reads result_ when it runs, not when the case table is built. It
    // captures the fixture, so it may only be used within the test.
    std::function<void(VARIANT&)> ResultArgument() {
        return [this](VARIANT& v) { v.SetObject(result_); };
    }

    HANDLER* handler_ = nullptr;
    UI_VARIABLE* variable_ = nullptr;
    UI_VARIABLE* result_ = nullptr;
};

// VALUE_NO_ONCHANGE stores a truth value without running the handler: the text "abc" becomes int 1
// and int 0 stays 0. VALUE stores the int it is given and runs the handler once, with the variable
// itself as the argument.
TEST_F(UiVariableTest, ValuePropertiesAndTheChangeHandler) {
    struct CASE {
        const char* property;
        VARIANT value;
        bool handlerRemovedFirst;
        std::string stored;
        int calls;
    };
    const std::vector<CASE> cases = {
        {"VALUE_NO_ONCHANGE", Text("abc"), false, "1:1", 0},
        {"VALUE_NO_ONCHANGE", Int(0), false, "1:0", 0},
        {"VALUE", Int(5), false, "1:5", 1},
        {"VALUE", Int(6), true, "1:6", 0},
    };
    for (const CASE& c : cases) {
        variable_->GetValue().SetNil();
        SetHandler();
        if (c.handlerRemovedFirst) {
            EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), Text("")));
        }
        // Cleared only now, because SetNil above is itself an assignment and can run the handler
        // that the previous case left installed.
        handler_->calls = 0;
        handler_->argument = nullptr;
        EXPECT_TRUE(variable_->SetProperty(Atom(c.property), c.value)) << c.property;
        EXPECT_EQ(Show(variable_->GetValue()), c.stored) << c.property;
        EXPECT_EQ(handler_->calls, c.calls) << c.property;
        if (c.calls > 0) {
            EXPECT_EQ(handler_->argument, variable_);
        }
    }
    // The table's variants are cleared by hand once the last case has used them. The cast is
    // needed because the loop sees the cases as const.
    for (const CASE& c : cases) const_cast<VARIANT&>(c.value).Clear();
    // Without a handler nothing is left watched.
    EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), Int(0)));
    EXPECT_EQ(WATCH_TABLE::Get(variable_), nullptr);
}

// Each method takes the variable for its result as the last argument. Where there is no result to
// give, as for a bad index or a value that is not a list, the result variable keeps its old value
// and the call still returns 0.
TEST_F(UiVariableTest, ListMethodsWriteIntoTheResultVariable) {
    struct CASE {
        const char* name;
        VARIANT value;
        const char* method;
        std::vector<std::function<void(VARIANT&)>> arguments;
        std::string result;
    };
    auto index = [](int32_t n) { return [n](VARIANT& v) { v.SetInt(n); }; };
    // Indexes count from 0, so for the list 7, 8 index 1 gives 8, while -1 and 2 lie outside and
    // write nothing. VECTOR_TOP gives the last item, but on an empty list it does write: the
    // result becomes nil, "0:". In the last case no variable is passed at all, only the int 9.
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
        // Set anew for each case. Otherwise "count of a non-list" would find the "1:0" of the case
        // before it and could not show that nothing was written.
        result_->GetValue().SetString("unchanged");
        Call(variable_, c.method, c.arguments);
        EXPECT_EQ(Show(result_->GetValue()), c.result) << c.name;
    }
    for (const CASE& c : cases) const_cast<VARIANT&>(c.value).Clear();
}

// Covers the methods that change the variable itself, and whether each change reaches the handler.
// The second part checks that DROPMODEL destroys the viewer without removing the whole watch
// record.
TEST_F(UiVariableTest, AddClearAndDropModelChangeTheVariable) {
    struct CASE {
        const char* name;
        std::function<void(VARIANT&)> start;
        const char* method;
        std::vector<std::function<void(VARIANT&)>> arguments;
        std::string value;
        int calls;
    };
    // ADD goes by the type already stored: 2 and 3 give 5, "ab" and "c" give "abc", and a narrow
    // "y" added to a wide "x" gives a wide "xy". A double is left as it was, at 1.5, and the
    // handler stays silent. CLEAR leaves nil and counts as one change.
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
        // An int in ONCHANGE takes off the handler of the previous case, so the start value is
        // written unobserved.
        variable_->SetProperty(Atom("ONCHANGE"), Int(0));
        c.start(variable_->GetValue());
        SetHandler();
        handler_->calls = 0;
        Call(variable_, c.method, c.arguments);
        EXPECT_EQ(Show(variable_->GetValue()), c.value) << c.name;
        EXPECT_EQ(handler_->calls, c.calls) << c.name;
    }

    bool deleted = false;
    // The watch record takes the viewer over: nothing here deletes it, and DROPMODEL below is what
    // ends it.
    WATCH_TABLE::SetViewer(variable_, new DROP_VIEWER(deleted));
    Call(variable_, "DROPMODEL", {});
    EXPECT_TRUE(deleted);
    // The last case left its handler installed, so the variable is still watched and its record
    // remains, now without a viewer.
    ASSERT_NE(WATCH_TABLE::Get(variable_), nullptr);
    EXPECT_EQ(WATCH_TABLE::Get(variable_)->viewer, nullptr);
}

// Adds a handler and a start text to a variable on top of the viewer fixture, through which the
// tests publish their models. The handler is there before the first binding, so the load that a
// binding performs is counted too.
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
    // Undoes SetUp in reverse: the variable, with its binding, goes before the base fixture is
    // torn down.
    void TearDown() override {
        variable_->Release();
        handler_->Release();
        ViewerFixture::TearDown();
    }
    void Set(const char* property, const char* text) {
        VARIANT value = Text(text);
        EXPECT_TRUE(variable_->SetProperty(Atom(property), value)) << property;
        value.Clear();
    }
    // Gives null both when the variable has no watch record and when the record holds no viewer.
    // The second is the usual unbound state here, since the change handler alone keeps a record.
    VIEWER* Bound() {
        WATCH_RECORD* record = WATCH_TABLE::Get(variable_);
        return record != nullptr ? record->viewer : nullptr;
    }

    HANDLER* handler_ = nullptr;
    UI_VARIABLE* variable_ = nullptr;
};

// Follows the negation both ways: model true loads 0, model false loads 1, and a 0 assigned to the
// variable makes the model true. The model is read after each load to show that loading does not
// alter it.
TEST_F(UiVariableBindingTest, AnInvertedBoolModelIsFollowedAndNeverWrittenBack) {
    BOOL_VALUE_MODEL* flag = Publish<BOOL_VALUE_MODEL>("a.b");
    flag->Set(true);
    Set("BOOLMODEL", "!a.b");
    ASSERT_NE(Bound(), nullptr);
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    EXPECT_EQ(handler_->calls, 1);
    EXPECT_TRUE(flag->Get());
    // An assignment to the model from outside: the variable follows and its
    // handler runs, and the negated load is not stored back.
    flag->Set(false);
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    EXPECT_EQ(handler_->calls, 2);
    EXPECT_FALSE(flag->Get());
    // The flag must be down again once the update is through. The assignment below is the
    // variable's own and has to reach the model.
    EXPECT_FALSE(variable_->HasFlags(VALUE_OBJECT::LOADING));
    // The variable's own assignment is stored, negated.
    variable_->GetValue().SetInt(0);
    EXPECT_TRUE(flag->Get());
}

// Checks which model a property accepts and what happens when the path finds none. A failed lookup
// leaves the variable unbound with its old value and is no error: SetProperty still returns true.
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
    // "n.text" is a narrow model. TEXTMODEL_WSTR still binds to it, sets TEXT_WIDTH_SWAP and
    // yields the wide "4:road", while TEXTMODEL_STR takes it directly as "3:road". With
    // "model_exists:" the variable is bound even if the path finds nothing, and its value then
    // says so: 1 for "n.count", 0 for "n.nothing".
    const std::vector<CASE> cases = {
        {"TEXTMODEL_WSTR", "n.text", true, true, "4:road"},
        {"TEXTMODEL_STR", "n.text", true, false, "3:road"},
        {"TEXTMODEL_STR", "n.nothing", false, false, "3:before"},
        {"VALUEMODEL", "n.count", true, false, "1:4"},
        {"VALUEMODEL", "n.nothing", false, false, "3:before"},
        {"BOOLMODEL", "model_exists:n.count", true, false, "1:1"},
        {"BOOLMODEL", "model_exists:n.nothing", true, false, "1:0"},
    };
    for (const CASE& c : cases) {
        // The old binding has to go before the start text is written. An assignment to a bound
        // variable is stored in its model, so "before" would otherwise end up in the model of the
        // previous case.
        Call(variable_, "DROPMODEL", {});
        variable_->GetValue().SetString("before");
        Set(c.property, c.path);
        EXPECT_EQ(Bound() != nullptr, c.bound) << c.property << " " << c.path;
        EXPECT_EQ(variable_->HasFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP), c.swapped) << c.property << " " << c.path;
        EXPECT_EQ(Show(variable_->GetValue()), c.value) << c.property << " " << c.path;
    }
    // DROPMODEL: the value stays, the binding goes.
    Set("VALUEMODEL", "n.count");
    Call(variable_, "DROPMODEL", {});
    EXPECT_EQ(Bound(), nullptr);
    count->Set(5);
    EXPECT_EQ(Show(variable_->GetValue()), "1:4");
}

// Gives each source a value that would show if the wrong one were followed. The handler count
// stays at the 1 that came from loading the bool model, although the conditions change the value
// several times.
TEST_F(UiVariableBindingTest, OnlyTheLastConditionIsFollowedWithoutTheHandler) {
    INT_VALUE_MODEL* a = Publish<INT_VALUE_MODEL>("c.a");
    INT_VALUE_MODEL* b = Publish<INT_VALUE_MODEL>("c.b");
    BOOL_VALUE_MODEL* flag = Publish<BOOL_VALUE_MODEL>("c.flag");
    // A condition takes the place of a model binding.
    flag->Set(true);
    Set("BOOLMODEL", "c.flag");
    EXPECT_EQ(handler_->calls, 1);
    a->Set(5);
    Set("BOOLEXPR", "c.a > 1");
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    // Were the bool model still bound, this would turn the value to 0. It stays at 1 because "c.a
    // > 1" holds with a at 5.
    flag->Set(false);
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    Set("BOOLEXPR", "c.b > 1");
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    // The condition sits in the variable's watch record as its viewer, and the shared table of
    // property bindings counts none for the variable. This is why DROPMODEL can remove it like a
    // model binding.
    EXPECT_NE(dynamic_cast<PROPERTY_BINDING*>(Bound()), nullptr);
    EXPECT_EQ(GetPropertyBindings()->GetBindingCount(variable_), 0u);
    // The two models are moved in opposite directions: first a is 0 and b is 2, which gives 1 only
    // if b is followed, then a is 7 and b is 0, which gives 0 only if b is followed.
    a->Set(0);
    b->Set(2);
    EXPECT_EQ(Show(variable_->GetValue()), "1:1");
    a->Set(7);
    b->Set(0);
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
    EXPECT_EQ(handler_->calls, 1);
    // DROPMODEL removes the condition.
    Call(variable_, "DROPMODEL", {});
    EXPECT_EQ(Bound(), nullptr);
    // With the condition still in place, 3 > 1 would turn the value to 1.
    b->Set(3);
    EXPECT_EQ(Show(variable_->GetValue()), "1:0");
}

// The text between dollar signs names a kind and a model path, the rest is literal, and the
// assembled value is a wide text. The handler runs only when the assembled text differs from the
// stored one, not whenever a model changes.
TEST_F(UiVariableBindingTest, CombinedTextsAssembleTheValue) {
    INT_VALUE_MODEL* n = Publish<INT_VALUE_MODEL>("n");
    n->Set(3);
    // Literal pieces are translated.
    AddTranslation("Total: ", "Total: ");
    Set("COMBINED_TEXTMODEL", "Total: $int:n$");
    ASSERT_NE(Bound(), nullptr);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 3");
    // Later checks compare against this count, so they do not depend on how many times the handler
    // ran while the binding was set up.
    const int calls = handler_->calls;
    // The same text again changes nothing.
    Bound()->Update();
    EXPECT_EQ(handler_->calls, calls);
    n->Set(12);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 12");
    EXPECT_EQ(handler_->calls, calls + 1);
    // A change whose text is the same changes nothing.
    DOUBLE_VALUE_MODEL* d = Publish<DOUBLE_VALUE_MODEL>("d");
    // The double appears without decimals: 3.2 and 3.4 both read "3", so going from one to the
    // other leaves the text alone, while 4.1 reads "4" and is a change.
    d->Set(3.2);
    Set("COMBINED_TEXTMODEL", "Total: $double:d$");
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 3");
    const int before = handler_->calls;
    d->Set(3.4);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 3");
    EXPECT_EQ(handler_->calls, before);
    d->Set(4.1);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 4");
    EXPECT_EQ(handler_->calls, before + 1);
    // A text that does not parse removes the binding.
    Set("COMBINED_TEXTMODEL", "Total: $int:n");
    EXPECT_EQ(Bound(), nullptr);
    // The closing dollar sign was missing, so neither the new text nor the one before it is in
    // force. Both models are changed to show that neither is followed, and the last assembled text
    // stays.
    n->Set(13);
    d->Set(5.0);
    EXPECT_EQ(Show(variable_->GetValue()), "4:Total: 4");
}

// Changes the model from Lua instead of through the C++ object. The variable must follow, run its
// handler exactly once, and leave the model at what the script assigned.
TEST_F(UiVariableBindingTest, AScriptAssignmentToTheBoundModelIsFollowed) {
    INT_VALUE_MODEL* count = Publish<INT_VALUE_MODEL>("s.count");
    count->Set(1);
    BOOL_VALUE_MODEL* flag = Publish<BOOL_VALUE_MODEL>("s.flag");
    flag->Set(true);
    ILUA* host = static_cast<ILUA*>(repository_->GetService(ILUA::NAME()));
    ASSERT_NE(host, nullptr);
    struct CASE {
        const char* property;
        const char* path;
        const char* script;
        std::string value;
        // Reads the model after the script has run. In the inverted case the script sets false and
        // the variable becomes 1; storing that 1 back as it stands would make the model true
        // again.
        std::function<bool()> modelUnchangedByTheLoad;
    };
    const std::vector<CASE> cases = {
        {"VALUEMODEL", "s.count", "MODEL.s.count = 9", "1:9", [&] { return count->Get() == 9; }},
        {"BOOLMODEL", "!s.flag", "MODEL.s.flag = false", "1:1", [&] { return !flag->Get(); }},
    };
    for (const CASE& c : cases) {
        Set(c.property, c.path);
        // Taken after the property is set, because binding loads the model's value and that load
        // can run the handler as well.
        const int calls = handler_->calls;
        EXPECT_TRUE(host->DoBuffer(c.script, -1, "=test", false, nullptr)) << c.script;
        EXPECT_EQ(Show(variable_->GetValue()), c.value) << c.script;
        EXPECT_EQ(handler_->calls, calls + 1) << c.script;
        EXPECT_TRUE(c.modelUnchangedByTheLoad()) << c.script;
    }
    // Pairs with GetService above, which handed out the interface under the same name.
    repository_->ReleaseService(ILUA::NAME(), host);
}

// A global namespace installed for the test, whose environment makes a
// handler for the one name it knows.
class MAKING_ENVIRONMENT : public NAMESPACE_ENVIRONMENT {
public:
    // The handler is kept without a reference of its own, so whoever installs this environment
    // must keep the handler alive longer.
    explicit MAKING_ENVIRONMENT(HANDLER* made) : made_(made) {}
    // Adds a reference for the caller and returns the same object each time. Without it, the
    // caller's release would use up the reference the fixture drops in TearDown. Any other name
    // yields null.
    DYNAMIC_OBJECT* CreateObject(const char* name) override {
        if (std::string(name) != "uiVariableMadeHandler") return nullptr;
        made_->AddRef();
        return made_;
    }
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE&) override { return nullptr; }
    int32_t CallFunction(uint32_t, CALL_ARGS&) override { return DYNAMIC_OBJECT::NO_SUCH_METHOD; }

private:
    HANDLER* made_;
};

// Records each call: the value of the watched variable at that moment and
// the arguments.
class RECORDING_CALLABLE : public DYNAMIC_OBJECT {
public:
    // The watched variable is not referenced and must outlive the last call. It may be null, in
    // which case "-" stands in place of its value.
    explicit RECORDING_CALLABLE(VALUE_OBJECT* watched) : DYNAMIC_OBJECT(6), watched_(watched) {}
    // Reads the watched value during the call, since the next item overwrites it. With the item at
    // 7 and the arguments "x" and 2, the entry is "1:7 3:x 1:2".
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        std::string call = watched_ != nullptr ? Show(watched_->GetValue()) : "-";
        for (int32_t i = 0; i < frame.count; ++i) call += " " + Show(frame.GetArg(i));
        calls.push_back(call);
        return 0;
    }
    std::vector<std::string> calls;

private:
    VALUE_OBJECT* watched_;
};

// Replaces the global namespace for the length of one test, so that names are looked up among
// objects the test has entered or its environment makes.
class UiVariableGlobalTest : public UiVariableTest {
protected:
    void SetUp() override {
        UiVariableTest::SetUp();
        global_ = new KVUI_NAMESPACE(nullptr);
        made_ = new HANDLER();
        global_->SetEnvironment(std::make_unique<MAKING_ENVIRONMENT>(made_));
        previous_ = SetGlobalUiNamespace(global_);
    }
    // The previous namespace is put back before this one is released, so the global pointer does
    // not refer to a released object. The made handler goes after the namespace whose environment
    // points to it.
    void TearDown() override {
        SetGlobalUiNamespace(previous_);
        global_->Release();
        made_->Release();
        UiVariableTest::TearDown();
    }
    // Enters the object into the global namespace under the name.
    void AddGlobal(DYNAMIC_OBJECT* object, const char* name) {
        // The object carries its own name, and AddChild receives only the object, so the name is
        // set first. The added reference is the one the namespace takes over; the caller keeps its
        // own and still has to release it.
        object->SetNameAtom(Atom(name));
        object->AddRef();
        global_->AddChild(object);
    }

    KVUI_NAMESPACE* global_ = nullptr;
    KVUI_NAMESPACE* previous_ = nullptr;
    HANDLER* made_ = nullptr;
};

// A narrow text is looked up first as a child of the global namespace or made by its environment.
// A value that yields no object does not leave the old handler in place: it removes it, and
// SetProperty still returns true.
TEST_F(UiVariableGlobalTest, OnChangeTakesAnObjectOrTheObjectItsNameFinds) {
    HANDLER* named = new HANDLER();
    AddGlobal(named, "onTotal");
    struct CASE {
        const char* name;
        std::function<void(VARIANT&)> value;
        HANDLER* called;   // null: no handler is left
    };
    const std::vector<CASE> cases = {
        {"an object", [&](VARIANT& v) { v.SetObject(handler_); }, handler_},
        {"a name in the global namespace", [](VARIANT& v) { v.SetString("onTotal"); }, named},
        {"a name the environment makes", [](VARIANT& v) { v.SetString("uiVariableMadeHandler"); }, made_},
        {"a name that finds nothing", [](VARIANT& v) { v.SetString("uiVariableNoHandler"); }, nullptr},
        {"an empty name", [](VARIANT& v) { v.SetString(""); }, nullptr},
        {"a wide name", [](VARIANT& v) { v.SetWString(u"onTotal"); }, nullptr},
        {"an int", [](VARIANT& v) { v.SetInt(1); }, nullptr},
    };
    int32_t next = 0;
    for (const CASE& c : cases) {
        // A handler set before is replaced or removed.
        SetHandler();
        // Cleared after SetHandler and before the new value is set, so the counts below come from
        // this case alone.
        for (HANDLER* h : {handler_, named, made_}) h->calls = 0;
        VARIANT value;
        c.value(value);
        EXPECT_TRUE(variable_->SetProperty(Atom("ONCHANGE"), value)) << c.name;
        value.Clear();
        // Each case assigns a number not used before, so the assignment is a real change of value
        // every time.
        variable_->GetValue().SetInt(++next);
        for (HANDLER* h : {handler_, named, made_}) EXPECT_EQ(h->calls, h == c.called ? 1 : 0) << c.name;
        if (c.called != nullptr) {
            EXPECT_EQ(c.called->argument, variable_) << c.name;
        } else {
            // This variable has no model binding, so once the handler is gone its watch record
            // goes too.
            EXPECT_EQ(WATCH_TABLE::Get(variable_), nullptr) << c.name;
        }
    }
    named->Release();
}

// For each item the method first stores it in the global variable "vVectorForEachItem" and then
// calls the callable. The callable learns the item from that variable, not from its arguments.
TEST_F(UiVariableGlobalTest, ForEachHandsEveryItemToTheGlobalItemVariable) {
    VARIANT nil;
    UI_VARIABLE* item = UI_VARIABLE::Create(nil);
    AddGlobal(item, "vVectorForEachItem");
    RECORDING_CALLABLE* callable = new RECORDING_CALLABLE(item);
    struct CASE {
        const char* name;
        VARIANT list;
        std::vector<std::function<void(VARIANT&)>> arguments;
        std::vector<std::string> calls;
    };
    auto text = [](const char* t) { return [t](VARIANT& v) { v.SetString(t); }; };
    auto object = [callable](VARIANT& v) { v.SetObject(callable); };
    // The first argument is the callable and is not passed on; those after it are handed over
    // unchanged on each call. So the list 7, 8 with "x" and 2 gives two calls that differ only in
    // the item. Without a callable, or on a value that is not a list, nothing is called and the
    // method still returns 0.
    const std::vector<CASE> cases = {
        {"empty list", List({}), {object, text("x")}, {}},
        {"two items", List({7, 8}), {object, text("x"), [](VARIANT& v) { v.SetInt(2); }},
         {"1:7 3:x 1:2", "1:8 3:x 1:2"}},
        {"no further arguments", List({5}), {object}, {"1:5"}},
        {"no callable", List({7, 8}), {text("x")}, {}},
        {"not a list", Int(7), {object}, {}},
    };
    for (const CASE& c : cases) {
        item->GetValue().SetString("unchanged");
        callable->calls.clear();
        variable_->GetValue().Assign(c.list);
        Call(variable_, "VECTOR_FOREACH", c.arguments);
        EXPECT_EQ(callable->calls, c.calls) << c.name;
    }
    for (const CASE& c : cases) const_cast<VARIANT&>(c.list).Clear();
    // The callable goes before the item variable it points to.
    callable->Release();
    item->Release();
}

// The services the variables reach through the repository, recording
// what they are asked.
struct SERVICE_CALLS {
    std::vector<std::string> binds;   // "path.name"
    int listsMade = 0;
    int listsDeleted = 0;
    // Not owned, and kept only for comparing addresses. It dangles once the variable holding the
    // list is gone.
    IMODEL* lastList = nullptr;
    std::vector<std::string> commands;   // "command argument"
};
// The factories create the services without arguments, so they reach the running test's record
// through this pointer. It is set only between SetUp and TearDown of the services fixture.
SERVICE_CALLS* g_calls = nullptr;

class FAKE_STORE : public IPERSISTENT_STORAGE {
public:
    // Joins the path and the name with dots: the path "menu" and the name "volume" give
    // "menu.volume", and an empty path gives the name alone. A call with a null variable succeeds
    // but is not recorded.
    bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) override {
        std::string place;
        for (uint32_t atom : path) place += std::string(GetGlobalAtomTable()->GetName(atom)) + ".";
        place += GetGlobalAtomTable()->GetName(name);
        if (variable != nullptr) g_calls->binds.push_back(place);
        return true;
    }
};

// A command that records its name and its first argument as text.
class RECORDING_COMMAND : public CALL_FUNCTOR {
public:
    explicit RECORDING_COMMAND(const char* name) : name_(name) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 1;
        *requiredCount = 1;
    }
    // Reads the argument as text whatever its type, so an int 5 given to "add" is recorded as "add
    // 5".
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING text;
        args.GetString(0, text);
        g_calls->commands.push_back(name_ + " " + text.GetText());
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    std::string name_;
};

// A list model with the commands "load" and "add".
class FAKE_LIST : public IMODEL {
public:
    FAKE_LIST()
        : load_(std::make_unique<RECORDING_COMMAND>("load")), add_(std::make_unique<RECORDING_COMMAND>("add")) {}
    ~FAKE_LIST() override { ++g_calls->listsDeleted; }
    int32_t GetKind() const override { return MODEL_KIND_LIST; }
    // The name comes with a length, so it is cut to that length before comparing. The returned
    // command models are part of the list and live only as long as it does.
    IMODEL* GetMember(int32_t, const char* name, int32_t length) override {
        const std::string member(name, size_t(length));
        if (member == "load") return &load_;
        if (member == "add") return &add_;
        return nullptr;
    }

private:
    CALL_MODEL load_;
    CALL_MODEL add_;
};

class FAKE_LISTS : public IUSERLISTMODEL {
public:
    // The refused definition returns before the count, so listsMade counts only lists really made.
    // The address is noted before ownership passes to the caller.
    std::unique_ptr<IMODEL> CreateListModel(const char* definition, int32_t length) override {
        if (std::string(definition, size_t(length)) == "unknown:type") return nullptr;
        ++g_calls->listsMade;
        auto list = std::make_unique<FAKE_LIST>();
        g_calls->lastList = list.get();
        return list;
    }
    DYNAMIC_OBJECT_REF CreateUserList(const PARSE_NODE&) override { return DYNAMIC_OBJECT_REF(); }
    VALUE_KIND* FindValueType(const char*, int32_t) override { return nullptr; }
    bool RegisterValueType(VALUE_KIND*, const char*, bool) override { return false; }
};

template <typename T>
class FAKE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};
FAKE_FACTORY<FAKE_STORE> g_storeFactory;
FAKE_FACTORY<FAKE_LISTS> g_listsFactory;

// Registers the recording store and list service with the repository and gives the test a variable
// named "speed".
class UiVariableServicesTest : public viewer_test::ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the repository is used. The variable then stays null, which TearDown allows for.
        if (HasFatalFailure()) return;
        g_calls = &calls_;
        const IMPL_ENTRY entries[] = {
            {&g_storeFactory, &IPERSISTENT_STORAGE::NAME(), "FAKE_STORE", 0},
            {&g_listsFactory, &IUSERLISTMODEL::NAME(), "FAKE_LISTS", 0},
        };
        repository_->RegisterImplementations(&executable_, entries, 2);
        repository_->RegisterFactories(entries, 2);
        VARIANT nil;
        variable_ = UI_VARIABLE::Create(nil);
        variable_->SetNameAtom(Atom("speed"));
    }
    // The loader is reset in case a test ended early while its local parser was current. The
    // record pointer is cleared last, because releasing the variable can destroy a list whose
    // destructor still counts through it.
    void TearDown() override {
        UI_SCRIPT_CONTEXT::SetCurrentLoader(nullptr);
        if (variable_ != nullptr) variable_->Release();
        ViewerFixture::TearDown();
        g_calls = nullptr;
    }
    void Set(const char* property, const std::function<void(VARIANT&)>& make) {
        VARIANT value;
        make(value);
        EXPECT_TRUE(variable_->SetProperty(Atom(property), value)) << property;
        value.Clear();
    }
    // Within this fixture it hides the free function of the same name and returns a function that
    // fills a value, as Set expects. Only the pointer is captured, so the text must live until the
    // function has run.
    static std::function<void(VARIANT&)> Text(const char* text) {
        return [text](VARIANT& v) { v.SetString(text); };
    }

    SERVICE_CALLS calls_;
    UI_VARIABLE* variable_ = nullptr;
};

// The variable is entered in the store when PERMANENT goes from off to on, not each time it is
// set.
TEST_F(UiVariableServicesTest, PermanentEntersTheVariableOnceByItsPlace) {
    struct STEP {
        const char* name;
        std::function<void(VARIANT&)> value;
        bool persistent;
        std::vector<std::string> binds;
    };
    // The binds add up over the steps. Setting 1 twice enters "speed" once, 0 drops the flag
    // without a new entry, and a nil value counts as on, so the last step enters it a second time.
    const std::vector<STEP> steps = {
        {"one", [](VARIANT& v) { v.SetInt(1); }, true, {"speed"}},
        {"one again", [](VARIANT& v) { v.SetInt(1); }, true, {"speed"}},
        {"zero", [](VARIANT& v) { v.SetInt(0); }, false, {"speed"}},
        {"zero again", [](VARIANT& v) { v.SetInt(0); }, false, {"speed"}},
        {"nil", [](VARIANT&) {}, true, {"speed", "speed"}},
    };
    for (const STEP& step : steps) {
        Set("PERMANENT", step.value);
        EXPECT_EQ(variable_->HasFlags(UI_VARIABLE::PERSISTENT), step.persistent) << step.name;
        EXPECT_EQ(calls_.binds, step.binds) << step.name;
    }

    // While a file loads into a nested namespace, the place is its path.
    KVUI_NAMESPACE* global = new KVUI_NAMESPACE(nullptr);
    // The global namespace adds nothing to the place, so a variable in "menu" is entered as
    // "menu.volume". AddChild takes over the reference to menu, which is why only the global one
    // is released at the end.
    KVUI_NAMESPACE* menu = new KVUI_NAMESPACE(*global, Atom("menu"));
    global->AddChild(menu);
    {
        UI_PARSER loader(menu);
        UI_SCRIPT_CONTEXT::SetCurrentLoader(&loader);
        VARIANT nil;
        UI_VARIABLE* nested = UI_VARIABLE::Create(nil);
        nested->SetNameAtom(Atom("volume"));
        VARIANT one = Int(1);
        nested->SetProperty(Atom("PERMANENT"), one);
        // Without a name there is no place.
        UI_VARIABLE* unnamed = UI_VARIABLE::Create(nil);
        // The flag is set even though there is no place to enter the variable under; the list of
        // binds checked below gains nothing from it.
        unnamed->SetProperty(Atom("PERMANENT"), one);
        EXPECT_TRUE(unnamed->HasFlags(UI_VARIABLE::PERSISTENT));
        // The parser is local to this block, so it must stop being the current loader before the
        // block ends.
        UI_SCRIPT_CONTEXT::SetCurrentLoader(nullptr);
        nested->Release();
        unnamed->Release();
    }
    EXPECT_EQ(calls_.binds, (std::vector<std::string>{"speed", "speed", "menu.volume"}));
    global->Release();
}

TEST_F(UiVariableServicesTest, AListModelDefinedOnceTakesTheFileAndTheEntries) {
    // Without an own model the commands have nothing to reach.
    Set("FILENAME", Text("early.txt"));
    // A definition the service refuses leaves the variable without a list, so the valid one that
    // follows can still succeed.
    Set("DEFINELISTMODEL", Text("unknown:type"));
    EXPECT_EQ(calls_.listsMade, 0);
    Set("DEFINELISTMODEL", Text("name:str;count:int"));
    ASSERT_EQ(calls_.listsMade, 1);
    EXPECT_EQ(variable_->GetModel(), calls_.lastList);
    // A second definition asks nothing.
    Set("DEFINELISTMODEL", Text("other:str"));
    EXPECT_EQ(calls_.listsMade, 1);
    Set("FILENAME", Text("routes.txt"));
    Set("ADDLISTENTRY", Text("home;3"));
    Set("ADDLISTENTRY", [](VARIANT& v) { v.SetInt(5); });
    // FILENAME reaches the list's "load" command and ADDLISTENTRY its "add" command. "early.txt"
    // is absent because it was set before there was a list.
    EXPECT_EQ(calls_.commands, (std::vector<std::string>{"load routes.txt", "add home;3", "add 5"}));
    // The variable owns its list.
    variable_->Release();
    // Set to null so that TearDown does not release the variable a second time.
    variable_ = nullptr;
    EXPECT_EQ(calls_.listsDeleted, 1);

    // A bound variable keeps its binding; so does one with its own model.
    INT_VALUE_MODEL* count = Publish<INT_VALUE_MODEL>("lists.count");
    count->Set(2);
    VARIANT nil;
    UI_VARIABLE* bound = UI_VARIABLE::Create(nil);
    VARIANT path;
    path.SetString("lists.count");
    bound->SetProperty(Atom("VALUEMODEL"), path);
    UI_VARIABLE* modelled = UI_VARIABLE::Create(nil);
    // Asking for the model gives this variable one of its own. The definition below must then
    // leave that model in place and request no list.
    IMODEL* own = modelled->GetModel();
    VARIANT definition;
    definition.SetString("name:str");
    for (UI_VARIABLE* v : {bound, modelled}) v->SetProperty(Atom("DEFINELISTMODEL"), definition);
    EXPECT_EQ(calls_.listsMade, 1);
    EXPECT_EQ(modelled->GetModel(), own);
    EXPECT_EQ(Show(bound->GetValue()), "1:2");
    path.Clear();
    definition.Clear();
    bound->Release();
    modelled->Release();
}

}  // namespace
}  // namespace ui_variable_test
