/*
 * Runs expressions through the interpreter and compares what is left, written as a short typed
 * string such as "int 5", with table rows. Code comes in two ways: text goes through the parser,
 * while arithmetic and malformed code are put together cell by cell so that operand types and
 * operator counts are exact. Names resolve through a namespace with a fake environment or through
 * a live scope frame; models resolve through a fixture that installs itself as the path registry
 * and must put the previous one back. Side effects are checked too: function calls, reads of a
 * name, watched models and cells below the arguments.
 */
#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "databind/value_models.h"
#include "tests/databind/list_test_support.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace expression_interpreter_test {
namespace {

using expression_test::TEXT_PARSER;
using expression_test::Typed;
using CELL = std::function<void(VARIANT&)>;

// Interning gives equal names the same number, so the fakes below can recognise a name with a
// plain integer comparison.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }


// A maker holds a value and writes it when handed a cell, so a table row can describe a cell
// before the array that will contain it exists.
CELL Int(int32_t v) { return [v](VARIANT& c) { c.SetInt(v); }; }
CELL Int64(int64_t v) { return [v](VARIANT& c) { c.SetInt64(v); }; }
CELL Double(double v) { return [v](VARIANT& c) { c.SetDouble(v); }; }
// Captures the pointer and not the characters, so the string must outlive the maker; the string
// literals used here do.
CELL Text(const char* v) { return [v](VARIANT& c) { c.SetString(v); }; }
CELL Wide(const char16_t* v) { return [v](VARIANT& c) { c.SetWString(v); }; }
// Writes nothing and relies on being handed a cell that is already nil. A reused cell has to be
// set to nil first.
CELL Nil() { return [](VARIANT&) {}; }
// The word is packed once, outside the lambda. The count is signed because jumps also go
// backwards, as with the -5 in the malformed cases.
CELL Op(uint32_t code, uint32_t modifier = 0, int32_t count = 0) {
    const uint32_t word = MakeOperatorWord(code, modifier, count);
    return [word](VARIANT& c) { c.SetOperator(word); };
}

// A code block of the cells (the caller releases it).
VARIANT_LIST* Cells(const std::vector<CELL>& cells) {
    // Code is in postfix order: operands go in first and their operator follows them.
    VARIANT_ARRAY array;
    for (const CELL& make : cells) make(*array.AddEmpty());
    return array.ToList();
}

// The block outlives the local parser. Whoever receives it must release it or hand it on to an
// owner.
VARIANT_LIST* CompileText(const std::string& text) {
    TEXT_PARSER parser(text);
    return parser->CompileExpressionTail();
}

// Uses up the code: it is released here, so a block can go through this helper once. The text is
// made before the result is cleared because Typed reads the cell's contents.
std::string Evaluate(VARIANT_LIST* code, KVUI_NAMESPACE* nameSpace = nullptr, MULTI_VIEWER* viewer = nullptr) {
    VARIANT result;
    EvaluateExpression(result, code, nameSpace, viewer);
    const std::string text = Typed(result);
    result.Clear();
    code->Release();
    return text;
}

TEST(ExpressionInterpreterTest, Arithmetic) {
    // Dividing the smallest integer by -1 has no representable quotient, and doing it directly in
    // C++ is undefined. The rows below expect the quotient to wrap to the smallest value again and
    // the remainder to be 0.
    const int32_t smallest = std::numeric_limits<int32_t>::min();
    const int64_t smallest64 = std::numeric_limits<int64_t>::min();
    struct CASE {
        const char* what;
        CELL left;
        CELL right;
        uint32_t op;
        const char* expected;
    };
    // The result type depends on the operator as well as the operands. Adding follows the left
    // side, so 2 + 0.75 cuts 0.75 to 0 and stays int 2, while 7 - 2.5 becomes double 4.5. Integer
    // division cuts toward zero: -7 / 2 is -3. Remainder works on whole numbers even for doubles:
    // 7.5 mod 2 is 7 mod 2 = 1, and 7.5 mod 0.5 has the divisor 0 and gives nil. Text on the left
    // of a sum appends the right side.
    const CASE cases[] = {
        {"2 + 0.75", Int(2), Double(0.75), OP_ADD, "int 2"},
        {"0.5 + 2", Double(0.5), Int(2), OP_ADD, "double 2.5"},
        {"max + 1", Int(2147483647), Int(1), OP_ADD, "int -2147483648"},
        {"7 - 2.5", Int(7), Double(2.5), OP_SUBTRACT, "double 4.5"},
        {"-7 / 2", Int(-7), Int(2), OP_DIVIDE, "int -3"},
        {"-7 mod 3", Int(-7), Int(3), OP_MOD, "int -1"},
        {"7.5 mod 2", Double(7.5), Int(2), OP_MOD, "double 1"},
        {"qword 5 * 3", Int64(5), Int(3), OP_MULTIPLY, "int64 15"},
        {"3 * qword 5", Int(3), Int64(5), OP_MULTIPLY, "int64 15"},
        {"n= + 5", Text("n="), Int(5), OP_ADD, "text n=5"},
        {"L n + 5", Wide(u"n"), Int(5), OP_ADD, "wide n5"},
        {"n= + nil", Text("n="), Nil(), OP_ADD, "text n="},
        {"nil + 1", Nil(), Int(1), OP_ADD, "nil"},
        {"a - 1", Text("a"), Int(1), OP_SUBTRACT, "text a"},
        {"2 * a", Int(2), Text("a"), OP_MULTIPLY, "int 2"},
        // Nothing traps: division and remainder by zero give nil.
        {"7 / 0", Int(7), Int(0), OP_DIVIDE, "nil"},
        {"7 mod 0", Int(7), Int(0), OP_MOD, "nil"},
        {"7.5 mod 0.5", Double(7.5), Double(0.5), OP_MOD, "nil"},
        {"qword 7 / 0", Int64(7), Int(0), OP_DIVIDE, "nil"},
        {"qword 7 mod 0", Int64(7), Int64(0), OP_MOD, "nil"},
        {"smallest / -1", Int(smallest), Int(-1), OP_DIVIDE, "int -2147483648"},
        {"smallest mod -1", Int(smallest), Int(-1), OP_MOD, "int 0"},
        {"smallest64 / -1", Int64(smallest64), Int(-1), OP_DIVIDE, "int64 -9223372036854775808"},
        {"smallest64 mod -1", Int64(smallest64), Int(-1), OP_MOD, "int64 0"},
        {"1e30 mod 7", Double(1e30), Int(7), OP_MOD, "double 0"},
        {"7 / 0.0", Int(7), Double(0.0), OP_DIVIDE, "double inf"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Evaluate(Cells({c.left, c.right, Op(c.op)})), c.expected) << c.what;
    }
}

// Names of the namespace: variables, and script functions that count their
// calls and answer 42.
class NAMES : public NAMESPACE_ENVIRONMENT {
public:
    DYNAMIC_OBJECT* CreateObject(const char*) override { return nullptr; }
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE&) override { return nullptr; }
    // The return value is the number of results pushed, here one. The argument count is noted so
    // that a test can check what the call site passed.
    int32_t CallFunction(uint32_t name, CALL_ARGS& frame) override {
        if (name != Atom("f")) return DYNAMIC_OBJECT::NO_SUCH_METHOD;
        ++calls;
        arguments = frame.count;
        frame.stack->PushInt(42);
        return 1;
    }
    int32_t calls = 0;
    // Starts at -1 so that "never called" differs from a call without arguments.
    int32_t arguments = -1;
};

// Answers the name "x" with a value and counts how often it was asked.
class X_FRAME : public SCOPE_FRAME {
public:
    explicit X_FRAME(int32_t value) : value_(value) {}
    // Counts successful reads of "x"; other names are declined, which leaves them to be looked up
    // elsewhere.
    bool GetValue(uint32_t atom, VARIANT& out) override {
        if (atom != Atom("x")) return false;
        ++reads;
        out.SetInt(value_);
        return true;
    }
    int32_t reads = 0;

private:
    int32_t value_;
};

// Gives each test a fresh namespace whose environment is the NAMES fake. The namespace owns the
// environment, so names_ is a borrowed pointer, valid until TearDown releases the namespace.
class InterpreterNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto names = std::make_unique<NAMES>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        names_ = names.get();
        space_->SetEnvironment(std::move(names));
    }
    void TearDown() override { space_->Release(); }

    // The variable is handed over to the namespace; tests use the returned pointer without
    // releasing it.
    VALUE_OBJECT* AddVariable(const char* name) {
        VALUE_OBJECT* variable = new VALUE_OBJECT();
        variable->SetName(name);
        space_->AddChild(variable);
        return variable;
    }
    // Passes no viewer, so this path is for names and not for watching models.
    std::string Run(const std::string& text) { return Evaluate(CompileText(text), space_); }

    KVUI_NAMESPACE* space_ = new KVUI_NAMESPACE(nullptr);
    NAMES* names_ = nullptr;
};

// The calls column shows whether the right side ran: "0 && f()" must stop at 0 without calling f.
// A logical operator answers the deciding operand itself, so "1 && f()" is 42 and not 1. The //
// operator moves on for nil alone, which is why 0 and the empty text stay, while an unknown name
// reads as nil and gives 9.
TEST_F(InterpreterNamesTest, Logic) {
    struct CASE {
        const char* text;
        const char* expected;
        int32_t calls;
    };
    const CASE cases[] = {
        {"0 && f()", "int 0", 0},
        {"1 && f()", "int 42", 1},
        {"1 || f()", "int 1", 0},
        {"undef // 9", "int 9", 0},
        {"nil // 9", "int 9", 0},
        {"0 // 9", "int 0", 0},
        {"\"\" // 9", "text ", 0},
        {"3 == 3.0", "int 1", 0},
        {"2 != 2", "int 0", 0},
        {"!0", "int 1", 0},
        {"1 ? 5 : 6", "int 5", 0},
        {"0 ? 5 : 6", "int 6", 0},
        {"f(1, 2) + 1", "int 43", 1},
    };
    for (const CASE& c : cases) {
        // The fake lives through the whole table, so its counter starts over for each row.
        names_->calls = 0;
        EXPECT_EQ(Run(c.text), c.expected) << c.text;
        EXPECT_EQ(names_->calls, c.calls) << c.text;
    }
    // Depends on "f(1, 2) + 1" being the last row: the fake remembers the argument count of its
    // latest call.
    EXPECT_EQ(names_->arguments, 2);
}

// A binding made in a namespace takes the UI variables its expression
// names as their models: it shows their values and follows their changes.
TEST_F(InterpreterNamesTest, ABindingFollowsTheVariablesItsExpressionNames) {
    VALUE_OBJECT* count = AddVariable("count");
    count->GetValue().SetInt(2);
    struct CASE {
        const char* text;
        const char* before;
        const char* after;   // once "count" holds 5
    };
    // With count at 2 the second row shows 2 * 10 + 1 = 21, and at 5 it shows 51. The conditional
    // changes from 8 to 7 because 5 passes the limit of 3.
    const CASE cases[] = {
        {"count", "int 2", "int 5"},
        {"count * 10 + 1", "int 21", "int 51"},
        {"count > 3 ? 7 : 8", "int 8", "int 7"},
        {"nil // count", "int 2", "int 5"},
    };
    for (const CASE& c : cases) {
        // The value is written in place and the change is announced separately. The row before
        // left 5 here, so without this reset the "before" column would not match.
        count->GetValue().SetInt(2);
        VALUE_OBJECT::NotifyChanged(count);
        VALUE_OBJECT* shown = new VALUE_OBJECT();
        VARIANT code;
        // The compiled block is placed in the cell without a release of its own; clearing the cell
        // at the end of the row gives it up.
        code.Reset(VT_CODE);
        code.SetPayload(reinterpret_cast<uintptr_t>(CompileText(c.text)));
        std::unique_ptr<VALUE_BINDING> binding = CreateValueBinding(code, shown, space_, false);
        ASSERT_NE(binding, nullptr) << c.text;
        binding->Attach();
        EXPECT_EQ(expression_test::Typed(shown->GetValue()), c.before) << c.text;
        count->GetValue().SetInt(5);
        VALUE_OBJECT::NotifyChanged(count);
        EXPECT_EQ(expression_test::Typed(shown->GetValue()), c.after) << c.text;
        // The binding goes first because it was made from both the code cell and the shown object,
        // which are given up after it.
        binding.reset();
        code.Clear();
        shown->Release();
    }
}

// Its method "twice" answers its argument doubled; it has no properties.
class DOUBLER : public DYNAMIC_OBJECT {
public:
    DOUBLER() : DYNAMIC_OBJECT(6) {}
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        // A wrong number of arguments gets the same answer as an unknown name, so GetArg(0) below
        // always has an argument to read.
        if (member != Atom("twice") || frame.count != 1) return NO_SUCH_METHOD;
        frame.stack->PushInt(frame.GetArg(0).AsInt() * 2);
        return 1;
    }
};

// In the nested row the inner call turns 1 into 2, the outer one turns 2 into 4, and the sum is 5.
// With propref the method reference itself is the result; Typed has no word for that type and
// prints its number.
TEST_F(InterpreterNamesTest, MethodsAreCalledThroughPropertyReferences) {
    DOUBLER* doubler = new DOUBLER();
    doubler->SetName("o");
    space_->AddChild(doubler);
    struct CASE {
        const char* text;
        const char* expected;
    };
    const CASE cases[] = {
        {"o.twice(4)", "int 8"},
        {"o.twice(o.twice(1)) + 1", "int 5"},
        {"o.missing(4)", "int 4"},   // an unknown method leaves its arguments
        {"o.size", "nil"},           // a missing property ends the access with nil
        {"propref(o.twice)", "type 16"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

// The chain means 1 < x and x < 5. Plain left-to-right evaluation would compare the first answer
// with 5: for x = 7 that is 1 < 5, which is true, while the chain must give 0. With x = 0 the
// first comparison already decides. The read count stays at one in both situations.
TEST_F(InterpreterNamesTest, AChainedComparisonReadsItsMiddleOperandOnce) {
    struct CASE {
        int32_t x;
        const char* expected;
    };
    const CASE cases[] = {{7, "int 0"}, {3, "int 1"}, {0, "int 0"}};
    for (const CASE& c : cases) {
        // The frame is not passed to Run; it is found because it is alive, so it must be declared
        // before the call and stay in scope until after it.
        X_FRAME frame(c.x);
        EXPECT_EQ(Run("1 < x < 5"), c.expected) << c.x;
        EXPECT_EQ(frame.reads, 1) << c.x;
    }
}

// An assignment is also a value, so the same text is expected from the expression and from the
// variable. The logical forms may leave the variable alone: "x ||= 5" keeps a 3, and "x &&= 5"
// keeps a 0.
TEST_F(InterpreterNamesTest, CompoundAssignmentsChangeTheVariable) {
    VALUE_OBJECT* x = AddVariable("x");
    struct CASE {
        const char* text;
        CELL before;
        const char* after;
    };
    const CASE cases[] = {
        {"x ||= 5", Int(0), "int 5"},
        {"x ||= 5", Int(3), "int 3"},
        {"x &&= 5", Int(3), "int 5"},
        {"x &&= 5", Int(0), "int 0"},
        {"x //= 5", Nil(), "int 5"},
        {"x += 2", Int(3), "int 5"},
        {"x -= 0.5", Double(3), "double 2.5"},
        {"x = 9", Text("a"), "int 9"},
    };
    for (const CASE& c : cases) {
        // Needed for the row that starts from nil, since its maker writes nothing. Without this
        // line x would still hold the 0 of the row before, and "x //= 5" would keep that 0.
        x->GetValue().SetNil();
        c.before(x->GetValue());
        EXPECT_EQ(Run(c.text), c.after) << c.text;
        EXPECT_EQ(Typed(x->GetValue()), c.after) << c.text;
    }
}

TEST_F(InterpreterNamesTest, ListsAndArguments) {
    VALUE_OBJECT* l = AddVariable("l");
    VARIANT_LIST* items = Cells({Int(10), Int(20), Int(30)});
    l->GetValue().Reset(VT_LIST);
    // The list passes to the variable's cell along with the pointer; the test does not release it.
    l->GetValue().SetPayload(reinterpret_cast<uintptr_t>(items));
    struct CASE {
        const char* text;
        const char* expected;
    };
    // Negative indexes count from the end, so -1 is 30. An index outside the three items, such as
    // 5 or -4, comes back as the result itself. Several values left over are gathered into a list,
    // one stays as it is, and none gives nil.
    const CASE cases[] = {
        {"l[-1]", "int 30"}, {"l[1]", "int 20"}, {"l[5]", "int 5"}, {"l[-4]", "int -4"},
        {"[7, 8, 9][1]", "int 8"}, {"1, 2", "list [int 1, int 2]"}, {"", "nil"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;

    struct ARGUMENT_CASE {
        const char* text;
        const char* expected;
    };
    // Arguments are numbered from 1. With 4 and 5 pushed, "$2 + 1" is 5 + 1 = 6; $0 and $3 lie
    // outside the range and give nil.
    const ARGUMENT_CASE arguments[] = {{"$1", "int 4"}, {"$2 + 1", "int 6"}, {"$3", "nil"}, {"$0", "nil"}};
    for (const ARGUMENT_CASE& c : arguments) {
        EVALUATION_STACK stack(nullptr, space_);
        stack.PushInt(4);
        stack.PushInt(5);
        VARIANT_LIST* code = CompileText(c.text);
        RunExpression(code, stack);
        // The two arguments stay on the stack and the result lies above them at index 2. A nil
        // result takes up a cell as well, so the count is 3 in every row.
        ASSERT_EQ(stack.GetCount(), 3) << c.text;
        EXPECT_EQ(Typed(stack[2]), c.expected) << c.text;
        code->Release();
    }
}

// Two values left count as true whatever they hold, so "0, 0" is true. A single value is judged by
// its content, and no value at all is false. The results are taken off again, leaving just the
// argument pushed beforehand.
TEST_F(InterpreterNamesTest, EvaluatingAsBoolCountsTheValuesLeft) {
    struct CASE {
        const char* text;
        bool expected;
    };
    const CASE cases[] = {{"0, 0", true}, {"0", false}, {"3", true}, {"\"\"", false}, {"", false}};
    for (const CASE& c : cases) {
        EVALUATION_STACK stack(nullptr, space_);
        stack.PushInt(1);
        VARIANT_LIST* code = CompileText(c.text);
        EXPECT_EQ(EvaluateExpressionAsBool(code, stack), c.expected) << c.text;
        EXPECT_EQ(stack.GetCount(), 1) << c.text;
        code->Release();
    }
}

TEST_F(InterpreterNamesTest, AnExpressionObjectRunsWithItsArguments) {
    EXPRESSION_OBJECT* object = new EXPRESSION_OBJECT(CompileText("$1 * 10, $2"), space_);
    struct CASE {
        int32_t wanted;
        int32_t results;
        std::vector<std::string> stack;
    };
    // With the arguments 3 and 4 the code yields 3 * 10 = 30 and 4. A wanted count of -1 keeps all
    // results, while 1 and 0 cut them from the end.
    const CASE cases[] = {
        {-1, 2, {"int 7", "int 30", "int 4"}},
        {1, 1, {"int 7", "int 30"}},
        {0, 0, {"int 7"}},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        stack.PushInt(7);
        stack.PushInt(3);
        stack.PushInt(4);
        // The arguments start at index 1 and there are two of them; the 7 at index 0 belongs to
        // the caller and has to survive.
        CALL_ARGS frame(&stack, 1, 2, c.wanted);
        const int32_t results = object->CallMethod(DYNAMIC_OBJECT::MEMBER_CALL, frame);
        EXPECT_EQ(results, c.results) << c.wanted;
        // Takes the arguments out from under the results, so 7, 3, 4, 30, 4 becomes 7, 30, 4.
        VARIANT_ARRAY::PopCallArgs(frame, results);
        std::vector<std::string> left;
        for (int32_t i = 0; i < stack.GetCount(); ++i) left.push_back(Typed(stack[i]));
        EXPECT_EQ(left, c.stack) << c.wanted;
    }
    // This frame has no stack, so the unknown member has to be refused before arguments or results
    // are touched.
    CALL_ARGS none(nullptr, 0, 0, -1);
    EXPECT_EQ(object->CallMethod(Atom("other"), none), DYNAMIC_OBJECT::NO_SUCH_METHOD);

    // Called from an expression through a variable that holds it.
    VALUE_OBJECT* g = AddVariable("g");
    g->GetValue().SetObject(object);
    // Gives up the test's own reference; from here on the variable keeps the object alive for the
    // calls below.
    object->Release();
    EXPECT_EQ(Run("g(2, 5)"), "list [int 20, int 5]");
    // A call in an expression may leave several values, and the operator works on the topmost one:
    // 5 + 1 is 6, while 20 stays below it.
    EXPECT_EQ(Run("g(2, 5) + 1"), "list [int 20, int 6]");
    EXPECT_EQ(Run("g(2)"), "list [int 20, nil]");
}

// The object's code calls the variable that holds the object, so nothing in the expression stops
// the recursion. The interpreter has to end it itself, and the outcome is nil.
TEST_F(InterpreterNamesTest, AnExpressionObjectCallingItselfEnds) {
    VALUE_OBJECT* r = AddVariable("r");
    EXPRESSION_OBJECT* object = new EXPRESSION_OBJECT(CompileText("r()"), space_);
    r->GetValue().SetObject(object);
    object->Release();
    EXPECT_EQ(Run("r()"), "nil");
    // Lets go of the object before TearDown releases the namespace it was created with.
    r->GetValue().SetNil();
}

// Counts the changes of the models it watches.
class COUNTING_VIEWER : public MULTI_VIEWER {
public:
    void Update() override { ++updates; }
    int32_t updates = 0;
};

// A registry over one model tree: "a.b" an int, "flag" a bool, "l" a list of
// nodes with a "title".
class InterpreterModelsTest : public ::testing::Test, public MODEL_PATH_REGISTRY {
protected:
    void SetUp() override {
        // Paths written with % are looked up through the installed registry, so the fixture takes
        // that place and remembers the one before it.
        previous_ = SetModelPathRegistry(this);
        b_.Set(12);
        a_.SetChild(&b_, "b");
        root_.SetChild(&a_, "a");
        root_.SetChild(&list_, "l");
        for (const char16_t* title : {u"zero", u"one", u"two"}) {
            items_.push_back(std::make_unique<databind_test::ITEM>(title));
            // The list gets plain pointers; items_ owns the nodes and has to keep them while the
            // list is in use.
            list_.items.push_back(items_.back()->node.get());
        }
        list_.NotifyAllItemsChanged();
        // Set once the three items are in, so that 2 is a valid index and means "two".
        list_.SetCurrentIndex(2);
    }
    void TearDown() override {
        // The viewer lets go of the models while they still exist. Restoring the registry
        // afterwards keeps later tests from reaching into a destroyed fixture.
        viewer_.Detach();
        SetModelPathRegistry(previous_);
    }

    bool IsAvailable() override { return true; }
    // Asks the same lookup as GetModel, so an existence query and a read cannot disagree about a
    // path.
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        return root_.GetMember(kind, path, length);
    }

    // Uses the fixture's one viewer, so watched models add up over the calls within a test.
    std::string Watch(const std::string& text) { return Evaluate(CompileText(text), nullptr, &viewer_); }
    bool Watches(IMODEL* model) const {
        for (IMODEL* watched : viewer_.GetModels()) {
            if (watched == model) return true;
        }
        return false;
    }

    MODEL_PATH_REGISTRY* previous_ = nullptr;
    MODEL_NODE root_;
    MODEL_NODE a_;
    INT_VALUE_MODEL b_;
    databind_test::VECTOR_LIST list_;
    std::vector<std::unique_ptr<databind_test::ITEM>> items_;
    COUNTING_VIEWER viewer_;
};

// The sum reads b_ and gives 12 + 1 = 13. Paths that lead nowhere read as nil and add nothing to
// the watched models, so the list is still just b_ at the end.
TEST_F(InterpreterModelsTest, ReadingAModelWatchesIt) {
    EXPECT_EQ(Watch("%a.b + 1"), "int 13");
    EXPECT_EQ(viewer_.GetModels(), std::vector<IMODEL*>{&b_});
    EXPECT_EQ(Watch("%a.c"), "nil");
    EXPECT_EQ(Watch("%nothing.here // 4"), "int 4");
    EXPECT_EQ(viewer_.GetModels(), std::vector<IMODEL*>{&b_});
}

TEST_F(InterpreterModelsTest, ExistenceQueries) {
    struct CASE {
        const char* text;
        const char* expected;
    };
    const CASE cases[] = {
        {"%exists:a.b", "int 1"}, {"%exists:a.c", "int 0"}, {"%exists:x.b", "int 0"}, {"!%exists:a.b", "int 0"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Watch(c.text), c.expected) << c.text;
}

TEST_F(InterpreterModelsTest, TheCurrentItemOfAListScope) {
    EXPECT_EQ(Watch("%l[current].title"), "wide two");
    EXPECT_TRUE(Watches(items_[2]->title));
    // The index has to be watched as well as the title, because moving the current item changes
    // the answer without changing any title. The 5 is the length of "index".
    EXPECT_TRUE(Watches(list_.GetMember(0, "index", 5)));
    EXPECT_EQ(Watch("%l[0].title"), "wide zero");
    EXPECT_EQ(Watch("%l[-1].title"), "wide two");
    EXPECT_EQ(Watch("%l[3].title"), "nil");
    list_.SetCurrentIndex(1);
    EXPECT_EQ(Watch("%l[current].title"), "wide one");
}

// The value goes into the model behind the path, and the assignment answers what was stored; the
// second step starts from that 5 and gives 7.
TEST_F(InterpreterModelsTest, AssigningAModelStoresItsValue) {
    EXPECT_EQ(Watch("%a.b = 5"), "int 5");
    EXPECT_EQ(b_.Get(), 5);
    EXPECT_EQ(Watch("%a.b += 2"), "int 7");
    EXPECT_EQ(b_.Get(), 7);
}

// An unmarked variable, model pointer or model path on top is replaced by the value behind it. The
// mark suppresses this, so the same variable shows as "object" and the same path keeps its own
// type. An empty stack answers null for both accessors.
TEST_F(InterpreterModelsTest, TheStackDereferencesVariablesAndModels) {
    VALUE_OBJECT* variable = new VALUE_OBJECT();
    variable->GetValue().SetString("held");
    EVALUATION_STACK stack(&viewer_);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.TopDereferenced(), nullptr);
    struct CASE {
        CELL cell;
        bool marked;
        const char* expected;
    };
    const CASE cases[] = {
        {[&](VARIANT& c) { c.SetObject(variable); }, false, "text held"},
        {[&](VARIANT& c) { c.SetObject(variable); }, true, "object"},
        {[&](VARIANT& c) { c.SetPointer(&b_); }, false, "int 12"},
        {[](VARIANT& c) { c.SetString("a.b", VT_MODEL_PATH); }, false, "int 12"},
        {[](VARIANT& c) { c.SetString("a.none", VT_MODEL_PATH); }, false, "nil"},
        {[](VARIANT& c) { c.SetString("a.b", VT_MODEL_PATH); }, true, "type 12"},
        {Int(4), false, "int 4"},
    };
    for (const CASE& c : cases) {
        // Cells pile up from row to row; the new one is always on top, which is the cell being
        // examined.
        c.cell(*stack.AddEmpty());
        stack.Top()->SetMark(c.marked);
        EXPECT_EQ(Typed(*stack.TopDereferenced()), c.expected) << c.expected;
    }
    // b_ was read both by pointer and by path, yet it is listed once. The path without a model
    // added nothing.
    EXPECT_EQ(viewer_.GetModels(), std::vector<IMODEL*>{&b_});
    // The stack's cells refer to the variable, so they are freed before the test gives up its
    // reference.
    stack.Free();
    variable->Release();
}

TEST(ExpressionInterpreterBoundsTest, MalformedCodeEndsTheRun) {
    struct CASE {
        const char* what;
        std::vector<CELL> cells;
        std::vector<std::string> left;
    };
    // An operator that lacks operands, or a jump out of the block, stops the run and keeps the
    // values so far. In the jump rows the 2 is therefore never pushed. The conditional has already
    // taken its 0 when the skip fails, so nothing remains. An argument number of -1 is no reason
    // to stop; it reads as nil.
    const CASE cases[] = {
        {"[6] alone", {Op(OP_ADD)}, {}},
        {"a call of three over one value", {Int(1), Op(OP_CALL, 0, 3)}, {"int 1"}},
        {"a jump past the end", {Int(1), Op(OP_JUMP, 0, 5), Int(2)}, {"int 1"}},
        {"a jump before the start", {Int(1), Op(OP_JUMP, 0, -5), Int(2)}, {"int 1"}},
        {"a skip past the end", {Int(0), Op(OP_CONDITIONAL, 0, 4), Int(2)}, {}},
        {"keys past the end", {Int(1), Op(OP_MEMBER_KEYS, 0, 3), Int(2)}, {"int 1"}},
        {"an access without a base", {Int(1), Op(OP_ACCESS, 0, 1)}, {"int 1"}},
        {"a path over too few", {Op(OP_MODEL_PATH, 0, 2)}, {}},
        {"a comparison of one", {Int(1), Op(OP_LESS)}, {"int 1"}},
        {"an assignment of one", {Int(1), Op(OP_ASSIGN)}, {"int 1"}},
        {"not of nothing", {Op(OP_NOT), Int(3)}, {}},
        {"$-1", {[](VARIANT& c) { c.Reset(VT_IMMEDIATE); c.SetPayload(uint32_t(-1)); }}, {"nil"}},
    };
    for (const CASE& c : cases) {
        EVALUATION_STACK stack;
        stack.PushInt(99);   // an argument below the base stays untouched
        VARIANT_LIST* code = Cells(c.cells);
        RunExpression(code, stack);
        std::vector<std::string> left;
        // Starts above the 99, which is checked on its own below: an operator short of operands
        // must not reach down and use it.
        for (int32_t i = 1; i < stack.GetCount(); ++i) left.push_back(Typed(stack[i]));
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(Typed(stack[0]), "int 99") << c.what;
        code->Release();
    }
}

}  // namespace
}  // namespace expression_interpreter_test
