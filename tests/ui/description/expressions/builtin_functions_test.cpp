/*
 * Checks the functions that expression texts can call, mostly by compiling a text, evaluating it
 * and comparing the typed text of the result. The helpers at the top do this without a namespace
 * or models; the fixture further down adds a namespace with named objects and installs itself as
 * the model registry, so that names and model paths resolve. Some tests skip the compiler and run
 * a function straight on an EVALUATION_STACK, to control exactly what lies on it. The function
 * table is shared by the whole program, which matters to the test that inserts functions and to
 * the last one, which frees the table.
 */
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "databind/value_models.h"
#include "tests/databind/list_test_support.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/builtin_runtime.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace builtin_functions_test {
namespace {

using expression_test::TEXT_PARSER;
using expression_test::Typed;


// The compiled list outlives the parser, which ends with this call. The caller has to release it.
VARIANT_LIST* CompileText(const std::string& text) {
    TEXT_PARSER parser(text);
    return parser->CompileExpressionTail();
}

// The result is turned into text before it is cleared and before the code is released, so the
// returned string depends on neither. Leaving out the namespace and the viewer evaluates the text
// with neither names to look up nor a viewer to register models with.
std::string Eval(const std::string& text, KVUI_NAMESPACE* nameSpace = nullptr, MULTI_VIEWER* viewer = nullptr) {
    VARIANT_LIST* code = CompileText(text);
    VARIANT result;
    EvaluateExpression(result, code, nameSpace, viewer);
    const std::string typed = Typed(result);
    result.Clear();
    code->Release();
    return typed;
}

// Evaluates to one object value and hands it to the check.
template <typename CHECK>
void WithObject(const std::string& text, CHECK check) {
    // The object is handed over without a reference of its own and is good only during the check,
    // because the result that holds it is cleared right after. A fatal assertion returns from the
    // function it stands in, which therefore has to return void.
    VARIANT_LIST* code = CompileText(text);
    VARIANT result;
    EvaluateExpression(result, code, nullptr, nullptr);
    ASSERT_EQ(result.GetType(), VT_OBJECT) << text;
    check(result.GetObject());
    result.Clear();
    code->Release();
}

struct CASE {
    const char* text;
    const char* expected;
};

void ExpectAll(const std::vector<CASE>& cases) {
    for (const CASE& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

// Equal values keep the argument that came first, with its type: max(2, 2.0) is an int and
// max(2.0, 2) a double. Texts given to qword stop at the 32-bit limits, so "5000000000" yields
// 2147483647 although the result is an int64. Fractions are cut towards zero, -2.9 giving -2, and
// abs returns the smallest int unchanged, as it has no positive counterpart.
TEST(BuiltinFunctionsTest, OrderAndNumbers) {
    ExpectAll({
        {"min(4, -1, 7)", "int -1"},
        {"min(3, 1, 1.0)", "int 1"},
        {"max(2, 2.0)", "int 2"},
        {"max(2.0, 2)", "double 2"},
        {"max(\"a\", \"b\")", "text b"},
        {"min(3, 2.5)", "double 2.5"},
        {"min(2.5, \"x\")", "text x"},
        {"abs(-2.5)", "double 2.5"},
        {"abs(-7)", "int 7"},
        {"abs(0 - 2147483647 - 1)", "int -2147483648"},
        {"abs(qword(-5))", "int64 5"},
        {"abs(\"x\")", "int 0"},
        {"qword(\"5000000000\")", "int64 2147483647"},
        {"qword(\"-7\")", "int64 -7"},
        {"qword(L\"-9000000000\")", "int64 -2147483648"},
        {"qword(2.9)", "int64 2"},
        {"double(\"2.5\")", "double 2.5"},
        {"double(L\"0.25\")", "double 0.25"},
        {"double(3)", "double 3"},
        {"int(\"12abc\")", "int 12"},
        {"int(-2.9)", "int -2"},
        {"defined(%no.such.model)", "int 0"},
        {"defined(0)", "int 1"},
    });
}

TEST(BuiltinFunctionsTest, AbsLeavesAHostObjectUnchanged) {
    EVALUATION_STACK stack;
    DYNAMIC_OBJECT* host = new PROPERTY_OBJECT();
    stack.AddEmpty()->SetHostObject(host, true);
    BuildBuiltinFunctionTable().FindByName("abs")->Execute(stack, 1);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].GetType(), VT_HOST_OBJECT);
    EXPECT_EQ(stack[0].GetObject(), host);
    // One reference comes from creating the object and one is held by the stack entry, so abs has
    // neither dropped nor added any.
    EXPECT_EQ(host->GetRefCount(), 2u);
    stack.Free();
    host->Release();
}

// Narrow text is counted in bytes, so the two-byte letter makes five letters 6 long, while wide
// text gives 5. A single index takes one character and a negative one counts from the end, -2 in
// "abcdef" being e. An undefined end means up to the end of the text. With step 3, the range 1 to
// 7 of "abcdefg" picks indexes 1 and 4, which gives "be". An index of -10 is raised to 0, and a
// step of 0 returns the text whole.
TEST(BuiltinFunctionsTest, LengthsAndSlices) {
    ExpectAll({
        {"len(\"h\xC3\xA9llo\")", "int 6"},
        {"len(L\"h\xC3\xA9llo\")", "int 5"},
        {"len(5)", "nil"},
        {"get_slice(\"abcdef\", -2)", "text e"},
        {"get_slice(\"abcdef\", 1, %no.such.model)", "text bcdef"},
        {"get_slice(\"abcdef\", 1, 4)", "text bcd"},
        {"get_slice(\"abcdef\", 0, 6, 2)", "text ace"},
        {"get_slice(\"abcdefg\", 1, 7, 3)", "text be"},
        {"get_slice(\"abcdef\", -10)", "text a"},
        {"get_slice(\"abcdef\", 1, -1)", "text bcde"},
        {"get_slice(\"abcdef\", 1, 4, 0)", "text abcdef"},
        {"get_slice(\"abc\", 5)", "text "},
        {"get_slice(L\"h\xC3\xA9llo\", 1, 3)", "wide <E9>l"},
        {"get_slice(7, 0)", "int 7"},
    });
}

// Answers "__len" with 4.
class LENGTH_OBJECT : public DYNAMIC_OBJECT {
public:
    LENGTH_OBJECT() : DYNAMIC_OBJECT(6) {}
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != GetGlobalAtomTable()->Intern("__len", true)) return false;
        out.SetInt(4);
        return true;
    }
};

TEST(BuiltinFunctionsTest, LengthOfListsAndObjects) {
    EVALUATION_STACK stack;
    VARIANT list;
    VARIANT_ARRAY items;
    for (int32_t i = 0; i < 3; ++i) items.PushInt(i);
    list.Reset(VT_LIST);
    // The list made from the items goes straight into the variant, and clearing the variant below
    // is its only release here.
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    VARIANT length;
    ValueLength(list, length);
    EXPECT_EQ(Typed(length), "int 3");
    list.Clear();

    databind_test::VECTOR_LIST model;
    databind_test::ITEM a(u"a");
    databind_test::ITEM b(u"b");
    // The model is given bare pointers to nodes that the two items own, so both items must live as
    // long as the length is being asked for.
    model.items = {a.node.get(), b.node.get()};
    VARIANT pointer;
    pointer.SetPointer(&model);
    // Set back to nil, so that an answer left from the previous call cannot pass for a new one.
    length.SetNil();
    ValueLength(pointer, length);
    EXPECT_EQ(Typed(length), "int 2");

    LENGTH_OBJECT* object = new LENGTH_OBJECT();
    VARIANT held;
    held.SetObject(object);
    // The variant keeps the object from here on, and clearing it at the end drops the last
    // reference held by the test.
    object->Release();
    length.SetNil();
    ValueLength(held, length);
    EXPECT_EQ(Typed(length), "int 4");
    held.Clear();
}

// Writes the members as "name=value" in the order of the iterator. An object that offers no
// iterator gives the same empty text as one without members.
std::string Members(DYNAMIC_OBJECT* object) {
    std::string text;
    std::unique_ptr<MEMBER_ITERATOR> walk(object->CreateIterator());
    // HasItem decides about the first member, and after that Next both moves on and tells whether
    // there is another.
    for (bool more = walk && walk->HasItem(); more; more = walk->Next()) {
        uint32_t atom = 0;
        walk->Key(atom);
        VARIANT value;
        walk->Current(value);
        text += std::string(text.empty() ? "" : ", ") + GetGlobalAtomTable()->GetName(atom) + "=" + Typed(value);
        value.Clear();
    }
    return text;
}

TEST(BuiltinFunctionsTest, Containers) {
    WithObject("Array(1, 2)", [](DYNAMIC_OBJECT* object) {
        auto* array = static_cast<ARRAY_OBJECT*>(object);
        ASSERT_EQ(array->GetCount(), 2);
        EXPECT_EQ(Typed(array->GetItems()[0]), "int 1");
        EXPECT_EQ(Typed(array->GetItems()[1]), "int 2");
    });
    WithObject("[1, 2]", [](DYNAMIC_OBJECT* object) { EXPECT_EQ(static_cast<ARRAY_OBJECT*>(object)->GetCount(), 2); });
    // A key left without a value is dropped, and a repeated key keeps its last value. An undefined
    // argument in the place of a key is skipped alone, not together with its neighbour, so "a" and
    // 2 still form a pair.
    const CASE dictionaries[] = {
        {"Dict(\"a\", 1, \"b\")", "a=int 1"},
        {"Dict(%no.such.model, \"a\", 2)", "a=int 2"},
        {"Dict(\"k\", 1, \"k\", 2)", "k=int 2"},
        {"Dict()", ""},
    };
    for (const CASE& c : dictionaries) {
        WithObject(c.text, [&c](DYNAMIC_OBJECT* object) { EXPECT_EQ(Members(object), c.expected) << c.text; });
    }
}

// The longitude fills the upper 32 bits and the latitude the lower ones. The latitude passes
// through uint32_t first, since a negative one would otherwise extend its sign over the longitude.
std::string Packed(int64_t latitude, int64_t longitude) {
    return "int64 " + std::to_string(int64_t((uint64_t(uint32_t(longitude)) << 32) | uint32_t(latitude)));
}

// Doubles and texts are degrees, scaled by 8388608, so 52.5 becomes 440401920, while an int such
// as 5 is taken as it is. Angles have 4096 steps to the circle, and the bearing is that of the
// first position seen from the second. The direction adds its third argument and wraps: 1024 +
// 3072 + 4096 = 8192 comes out as 0. With an argument of the wrong type the first argument is
// returned.
TEST(BuiltinFunctionsTest, Positions) {
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"gcoor(1.0, 2.0)", Packed(8388608, 16777216)},
        {"gcoor(\"52.5\", 13.25)", Packed(440401920, 111149056)},
        {"gcoor(L\"-1\", 5)", Packed(-8388608, 5)},
        {"gcoor(%no.such.model, 1)", "int64 0"},
        {"distance(gcoor(0.0, 0.0), gcoor(1.0, 0.0))", "int 111104"},
        {"distance(5, gcoor(1.0, 0.0))", "int 5"},
        {"distance(gcoor(1.0, 0.0), \"x\")", Packed(8388608, 0)},
        {"spheric_bearing(gcoor(0.5, 0.5), gcoor(0.5, 0.5))", "int 0"},
        {"spheric_bearing(gcoor(-1.0, 0.0), gcoor(0.0, 0.0))", "int 2048"},
        {"spheric_bearing(gcoor(0.0, -1.0), gcoor(0.0, 0.0))", "int 3072"},
        {"spheric_bearing(gcoor(0.0, 1.0), gcoor(0.0, 0.0))", "int 1024"},
        {"spheric_bearing(1, gcoor(0.0, 0.0))", "int 1"},
        {"direction(gcoor(1.0, 0.0), gcoor(0.0, 0.0), 0)", "int 0"},
        {"direction(gcoor(0.0, 1.0), gcoor(0.0, 0.0), 3072)", "int 0"},
        {"direction(gcoor(0.0, 1.0), gcoor(0.0, 0.0), 3072 + 4096)", "int 0"},
        {"direction(gcoor(0.0, 1.0), gcoor(0.0, 0.0), 1024)", "int 2048"},
        {"direction(gcoor(1.0, 0.0), gcoor(0.0, 0.0), \"x\")", Packed(8388608, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

// In narrow text just the ASCII letters change and the other bytes stay, whereas wide text also
// converts Greek and Cyrillic. The literals are split after \x9F because a hex escape takes in
// each hex digit that follows, and the E would become part of it.
TEST(BuiltinFunctionsTest, LetterCase) {
    ExpectAll({
        {"lower(\"AbC\xC3\x80\")", "text abc\xC3\x80"},
        {"upper(\"stra\xC3\x9F" "e\")", "text STRA\xC3\x9F" "E"},
        {"lower(L\"\xCE\x91\xCE\x92\xCE\x93\")", "wide <3B1><3B2><3B3>"},
        {"upper(L\"\xD0\xB6z\")", "wide <416>Z"},
        {"lower(5)", "int 5"},
    });
}

// A run-time call with fewer values than its arguments works on what is
// there and never reaches below the stack.
TEST(BuiltinFunctionsTest, ShortStacksAreNeverReadBelow) {
    for (const char* name : {"min", "max", "get_slice", "gcoor", "distance", "direction", "spheric_bearing", "defined",
                             "abs", "Dict", "observe", "len", "lower", "exists", "invert"}) {
        BUILTIN_FUNCTION* function = BuildBuiltinFunctionTable().FindByName(name);
        ASSERT_NE(function, nullptr) << name;
        EVALUATION_STACK empty;
        // Three arguments are announced, but the stack holds none here and one in the second
        // round. At most one value, the result, may remain afterwards.
        function->Execute(empty, 3);
        EXPECT_LE(empty.GetCount(), 1) << name;
        empty.Free();
        EVALUATION_STACK one;
        one.PushInt(-4);
        function->Execute(one, 3);
        EXPECT_LE(one.GetCount(), 1) << name;
    }
    // Although two arguments are announced, abs still works on the single value that is there.
    EVALUATION_STACK stack;
    stack.PushInt(-4);
    BuildBuiltinFunctionTable().FindByName("abs")->Execute(stack, 2);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(Typed(stack[0]), "int 4");
}

// Of the functions listed, invert and observe alone ask for references, as they need the variable
// or model itself and not its value. A function wrongly marked would get its arguments in the
// other form.
TEST(BuiltinFunctionsTest, TableRegistersEveryRunTimeBuiltin) {
    const struct {
        const char* name;
        bool raw;
    } names[] = {{"defined", false}, {"invert", true},  {"observe", true}, {"min", false},  {"max", false},
                 {"abs", false},     {"qword", false},  {"double", false}, {"int", false},  {"len", false},
                 {"Dict", false},    {"get_slice", false}, {"exists", false}, {"gcoor", false}, {"distance", false},
                 {"direction", false}, {"spheric_bearing", false}, {"lower", false}, {"upper", false}};
    for (const auto& entry : names) {
        BUILTIN_FUNCTION* function = BuildBuiltinFunctionTable().FindByName(entry.name);
        ASSERT_NE(function, nullptr) << entry.name;
        EXPECT_EQ(function->WantsReferences(), entry.raw) << entry.name;
    }
}

// Counts the changes of the models it watches.
class COUNTING_VIEWER : public MULTI_VIEWER {
public:
    void Update() override { ++updates; }
    int32_t updates = 0;
};

// An object with one readable property "p", one method "m" and one
// member "q" that only a read reveals.
class PROBE_OBJECT : public PROPERTY_OBJECT {
public:
    uint32_t QueryCapability(uint32_t member) override {
        if (member == Atom("m")) return CAN_CALL;
        // Declared as unknown although GetProperty answers it with 9, so that exists can find it
        // only by trying to read it.
        if (member == Atom("q")) return NOT_DECLARED;
        return PROPERTY_OBJECT::QueryCapability(member);
    }
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member == Atom("q")) {
            out.SetInt(9);
            return true;
        }
        return PROPERTY_OBJECT::GetProperty(member, out);
    }
    static uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }
};

// A registry over one model tree: "a.b" an int, "flag" a bool.
class BuiltinReferencesTest : public ::testing::Test, public MODEL_PATH_REGISTRY {
protected:
    // The fixture makes itself the registry and remembers the one before it. The property p starts
    // at 0, which gives invert a defined first step to 1. Both objects get their names before they
    // join the namespace in which the expressions look them up.
    void SetUp() override {
        previous_ = SetModelPathRegistry(this);
        a_.SetChild(&b_, "b");
        root_.SetChild(&a_, "a");
        root_.SetChild(&flag_, "flag");
        probe_->SetName("o");
        VARIANT zero;
        zero.SetInt(0);
        probe_->SetProp(PROBE_OBJECT::Atom("p"), zero, nullptr);
        space_->AddChild(probe_);
        variable_->SetName("v");
        space_->AddChild(variable_);
    }
    // The viewer lets go of its models while they still exist, as they are members of the fixture
    // and are destroyed later. The probe and the variable have no release of their own here and
    // are left to the namespace.
    void TearDown() override {
        viewer_.Detach();
        SetModelPathRegistry(previous_);
        space_->Release();
    }

    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length);
    }

    // Names resolve as the code runs; the viewer only when asked for.
    std::string Eval(const std::string& text, MULTI_VIEWER* viewer = nullptr) {
        // The qualified name is needed because this method hides the free function Eval;
        // unqualified, the call would look among the fixture's own members.
        return builtin_functions_test::Eval(text, space_, viewer);
    }

    MODEL_PATH_REGISTRY* previous_ = nullptr;
    MODEL_NODE root_;
    MODEL_NODE a_;
    INT_VALUE_MODEL b_;
    BOOL_VALUE_MODEL flag_;
    COUNTING_VIEWER viewer_;
    // GoogleTest builds a new fixture object for each test, so these objects and the model values
    // start afresh and no test sees changes made by another.
    KVUI_NAMESPACE* space_ = new KVUI_NAMESPACE(nullptr);
    PROBE_OBJECT* probe_ = new PROBE_OBJECT();
    UI_VARIABLE* variable_ = UI_VARIABLE::Create(VARIANT());
};

// A model path exists even when it names an inner node such as %a, not just a value. For an
// object, a readable property, a method and a member found only by reading all count, and a plain
// number such as 5 does not.
TEST_F(BuiltinReferencesTest, ExistsTestsModelsAndMembers) {
    const CASE cases[] = {
        {"exists(%a.b)", "int 1"}, {"exists(%a.c)", "int 0"}, {"exists(%a)", "int 1"},
        {"exists(o.p)", "int 1"},  {"exists(o.m)", "int 1"},  {"exists(o.q)", "int 1"},
        {"exists(o.r)", "int 0"},  {"exists(5)", "int 0"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

// Each kind of target is inverted twice, so both directions are seen and the value ends where it
// began. For the variable and the model the viewers also prove that one invert sends exactly one
// update.
TEST_F(BuiltinReferencesTest, InvertTogglesPropertiesVariablesAndModels) {
    EXPECT_EQ(Eval("invert(o.p)"), "type 16");
    VARIANT read;
    ASSERT_TRUE(probe_->GetProperty(PROBE_OBJECT::Atom("p"), read));
    EXPECT_EQ(Typed(read), "int 1");
    Eval("invert(o.p)");
    ASSERT_TRUE(probe_->GetProperty(PROBE_OBJECT::Atom("p"), read));
    EXPECT_EQ(Typed(read), "int 0");
    read.Clear();

    COUNTING_VIEWER variableViewer;
    variableViewer.Watch(variable_->GetModel());
    Eval("invert(v)");
    EXPECT_EQ(Typed(variable_->GetValue()), "int 1");
    EXPECT_EQ(variableViewer.updates, 1);
    Eval("invert(v)");
    EXPECT_EQ(Typed(variable_->GetValue()), "int 0");
    EXPECT_EQ(variableViewer.updates, 2);
    // A local viewer is detached before it goes out of scope, while the model it watches lives on.
    variableViewer.Detach();

    COUNTING_VIEWER flagViewer;
    flagViewer.Watch(&flag_);
    Eval("invert(%flag)");
    EXPECT_TRUE(flag_.Get());
    EXPECT_EQ(flagViewer.updates, 1);
    Eval("invert(%flag)");
    EXPECT_FALSE(flag_.Get());
    EXPECT_EQ(flagViewer.updates, 2);
    flagViewer.Detach();
}

// The property holds a path and not a number, so invert has to go on to the model it names. The
// flag itself turns true.
TEST_F(BuiltinReferencesTest, InvertFollowsAPropertyHoldingAModel) {
    VARIANT path;
    path.SetString("flag", VT_MODEL_PATH);
    probe_->SetProp(PROBE_OBJECT::Atom("p"), path, nullptr);
    path.Clear();
    Eval("invert(o.p)");
    EXPECT_TRUE(flag_.Get());
}

TEST_F(BuiltinReferencesTest, ObserveWatchesWithoutLeavingAValue) {
    EXPECT_EQ(Eval("observe(%a.b)", &viewer_), "nil");
    EXPECT_EQ(viewer_.GetModels(), std::vector<IMODEL*>{&b_});
    EXPECT_EQ(Eval("observe(%a.c, 3)", &viewer_), "nil");
    // A path without a model adds nothing, and the earlier one stays registered once. The second
    // argument, a plain 3, has no effect on the viewer either.
    EXPECT_EQ(viewer_.GetModels(), std::vector<IMODEL*>{&b_});
}

// Records the types of the arguments it receives; leaves no value.
class RECORDING_BUILTIN : public BUILTIN_FUNCTION {
public:
    // The vector is only pointed to and must outlive the function, which stays in the shared table
    // after the test that inserted it.
    RECORDING_BUILTIN(bool wantsReferences, std::vector<int>* types) : wants_(wantsReferences), types_(types) {}
    bool WantsReferences() const override { return wants_; }
    bool Compile(EXPRESSION_COMPILER&, int32_t, int32_t&) override { return true; }
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        // A negative index means that there are no arguments to work on, so nothing is recorded or
        // removed.
        if (first < 0) return;
        // A model path and a model both count as a model reference.
        for (int32_t i = first; i < stack.GetCount(); ++i) {
            const int type = stack[i].GetType();
            types_->push_back(type == VT_MODEL_PATH ? VT_MODEL : type);
        }
        // Taking the arguments off without pushing anything is what makes the call leave no value.
        stack.EraseIndices(first, stack.GetCount());
    }

private:
    bool wants_;
    std::vector<int>* types_;
};

TEST_F(BuiltinReferencesTest, OnlyFunctionsWantingReferencesGetVariablesAndModelsUnread) {
    // Static because the inserted functions keep pointers to these vectors in a table that lives
    // on after this test.
    static std::vector<int> kept;
    static std::vector<int> read;
    BUILTIN_TABLE& table = BuildBuiltinFunctionTable();
    // When the tests are repeated in one process the functions may still be registered, so they
    // are inserted only if they are missing. The vectors are cleared below for the same reason.
    if (table.FindByName("test_refs_kept") == nullptr) {
        table.Insert(GetGlobalAtomTable()->Intern("test_refs_kept", true), std::make_unique<RECORDING_BUILTIN>(true, &kept));
        table.Insert(GetGlobalAtomTable()->Intern("test_refs_read", true), std::make_unique<RECORDING_BUILTIN>(false, &read));
    }
    kept.clear();
    read.clear();
    variable_->GetValue().SetInt(6);
    b_.Set(8);
    Eval("test_refs_kept(v, %a.b)");
    Eval("test_refs_read(v, %a.b)");
    // The same two arguments arrive as the variable object and a model reference in one function,
    // and in the other as the ints read from them, 6 and 8.
    EXPECT_EQ(kept, (std::vector<int>{VT_OBJECT, VT_MODEL}));
    EXPECT_EQ(read, (std::vector<int>{VT_INT, VT_INT}));
}

TEST(BuiltinExitHooks, EachFreesItsGlobalOnceAndThenReportsNothing) {
    // Makes sure that there is a table to free, whichever tests ran before. Freeing it ends the
    // functions in it, so a pointer obtained earlier from FindByName must not be used afterwards.
    BuildBuiltinFunctionTable();
    EXPECT_TRUE(FreeBuiltinFunctionTable());
    EXPECT_FALSE(FreeBuiltinFunctionTable());
    // A later use builds the table again.
    EXPECT_NE(BuildBuiltinFunctionTable().FindByName("abs"), nullptr);
    EXPECT_NE(GetArrayBuiltin(), nullptr);

    // No frame may be open when the frame stack is freed. The stack stays allocated after its last
    // frame has closed, which is why the first call below still finds something to free.
    ASSERT_EQ(SCOPE_FRAME::GetFrameCount(), 0);
    { SCOPE_FRAME frame; }
    EXPECT_TRUE(FreeScopeFrameStack());
    EXPECT_FALSE(FreeScopeFrameStack());
    {
        // Opening a frame after the release has to set up the stack anew and count from zero
        // again.
        SCOPE_FRAME frame;
        EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 1);
    }
    EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 0);
}

}  // namespace
}  // namespace builtin_functions_test
