/*
 * Compiles expression texts and compares the resulting cells, written out as short strings, with
 * the expected ones. Operands come before their operator, and jumps carry the number of cells to
 * pass over. Further tests call the compiler's cell editing directly, check the built-in function
 * table and its effect on calls, and bind compiled code to models. Where a text is at fault, the
 * captured log is checked along with the cells, because compiling goes on and still gives a
 * result.
 */
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "databind/value_models.h"
#include "tests/support/log_capture.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/code_binding.h"
#include "ui/description/expressions/expression_compiler.h"
#include "ui/description/expressions/expression_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace expression_compiler_test {
namespace {

using expression_test::Compile;
using expression_test::Describe;
using expression_test::TEXT_PARSER;
using Cells = std::vector<std::string>;

const char* const TOO_FEW = "Parser error '8' reading 'Too few arguments for built-in function'";
const char* const TOO_LONG = "Parser error '8' reading 'Expression too long'";

// The cells are in the form Describe gives: an operator's code, then "^" and its flags if it has
// some, then its count in brackets. So "28^1(1)" is code 28 with flag 1 and count 1.
struct CASE {
    const char* text;
    Cells cells;
};

void ExpectCompiles(const std::vector<CASE>& cases) {
    for (const CASE& c : cases) EXPECT_EQ(Compile(c.text), c.cells) << c.text;
}

// Operands come first, so "1 + 2 * 3" gives 1, 2, 3, then 9 for the product and 6 for the sum. In
// a call the arguments come before the function, and 29 carries their number. Names joined by "."
// follow a single 28 that counts them, while an index in the chain turns it into a 30 after all
// its parts.
TEST(ExpressionCompilerTest, OperatorsAccessCallsAndLists) {
    // The word forms group differently from the signs. In "a && b || c" a false a skips one cell,
    // b, and then meets the or. In "a and b or c" it skips three, b, 22(1) and c, so the whole
    // rest belongs to the and.
    ExpectCompiles({
        {"a - -2", {"a", "-2", "7"}},
        {"-x", {"x", "18"}},
        {"-2 * 3", {"-2", "3", "9"}},
        {"1 - 2 - 3", {"1", "2", "7", "3", "7"}},
        {"1 + 2 * 3", {"1", "2", "3", "9", "6"}},
        {"!a == b", {"a", "b", "0", "17"}},
        {"not a == b", {"a", "b", "0", "17"}},
        {"*a", {"a", "19"}},
        {"a.b.c", {"a", "28(2)", "b", "c"}},
        {"a[i].b", {"a", "i", "b", "30(2)"}},
        {"x[i][j]", {"x", "i", "j", "30(2)"}},
        {"a->b", {"a", "19", "b", "30(1)"}},
        {"[1, 2, 3]", {"1", "2", "3", "Array", "29(3)"}},
        {"[]", {"Array", "29(0)"}},
        {"f(1, 2)", {"1", "2", "f", "29(2)"}},
        {"f()", {"f", "29(0)"}},
        {"a.f(x)", {"x", "a", "28^2(1)", "f", "29(1)"}},
        {"%m(1)", {"1", "%m", "29^1(1)"}},
        {"(1, 2)", {"1", "2"}},   // the comma ends the group and is consumed
        {"(a + b) * c", {"a", "b", "6", "c", "9"}},
        {"a; b;", {"a", "24", "b"}},
        {";; a", {"a"}},
        {"c ? a : b", {"c", "26(1)", "a", "27(1)", "b"}},
        {"a = b = c", {"a", "b", "c", "11", "11"}},
        {"a.b = 1", {"a", "28^1(1)", "b", "1", "11"}},
        {"x += 2", {"x", "2", "6^1", "11^6"}},
        {"a && b || c", {"a", "21(1)", "b", "22(1)", "c"}},
        {"a and b or c", {"a", "21(3)", "b", "22(1)", "c"}},
        {"a // b", {"a", "23(1)", "b"}},
        {"return a", {"a", "25"}},
        {"{a; b} c", {"a", "24", "b", "24", "c"}},
        {"%a.b[1].c", {"%a.b", "1", "'c'", "31(2)"}},
        {"%int:(x)", {"x", "31^18"}},
        {"%l[current].title", {"%l", "31^2", "32", "'title'", "31^1(2)"}},
    });
}

// The operator descriptors' cells: binary operators group to the left,
// a minus before a literal folds into it, comparisons chain through a
// jump (code | 0x200) whose count skips the second comparison, the
// conditional jumps over each branch, the short circuits group to the
// right, and the prefix and keyword operators follow their operand.
TEST(ExpressionCompilerTest, OperatorDescriptorsEmitTheirCells) {
    // The counts of the conditional cover the branch alone: in "x ? y + 1 : z * 2", 26(3) stands
    // for y, 1 and 6 and leaves out the 27 behind them. In "a && b && c" the first jump passes
    // over b, 21(1) and c, straight to the end.
    ExpectCompiles({
        {"1 - 2 - 3", {"1", "2", "7", "3", "7"}},
        {"-5", {"-5"}},
        {"-x", {"x", "18"}},
        {"x < y < z", {"x", "y", "1^2(2)", "z", "1"}},
        {"x <= y == z", {"x", "y", "3^2(2)", "z", "0"}},
        {"x ? y : z", {"x", "26(1)", "y", "27(1)", "z"}},
        {"x ? y + 1 : z * 2", {"x", "26(3)", "y", "1", "6", "27(3)", "z", "2", "9"}},
        {"a && b && c", {"a", "21(3)", "b", "21(1)", "c"}},
        {"a || b || c", {"a", "22(3)", "b", "22(1)", "c"}},
        {"not x", {"x", "17"}},
        {"return x", {"x", "25"}},
    });
}

// A path whose name after "." is empty reports the fault and compiles on
// without the name.
TEST(ExpressionCompilerTest, AnEmptyPathNameIsReportedAndSkipped) {
    test_support::LOG_CAPTURE log("main");
    const Cells cells = Compile("%a[1]. + 2");
    EXPECT_EQ(log.Count("Parser error '8' reading 'empty model path expression after .'"), 1) << log.Dump();
    // The count of 31 is 1, for the index only; the empty name neither leaves a cell nor adds to
    // the count, and the sum after it compiles as usual.
    EXPECT_EQ(cells, (Cells{"%a", "1", "31(1)", "2", "6"}));
}

// A condition written last is still compiled first. In "x while c" a false c makes 21(3) skip 24,
// x and the jump back. That jump is the fifth cell, so from the position after it, 5, a count of
// -5 leads back to c at 0. In "x ||= 5" the jump skips both the value and the assignment.
TEST(ExpressionCompilerTest, StatementModifiersLoopsAndChains) {
    ExpectCompiles({
        {"x if c", {"c", "21(1)", "x"}},
        {"x unless c", {"c", "22(1)", "x"}},
        {"x while c", {"c", "21(3)", "24", "x", "27(-5)"}},
        {"x until c", {"c", "22(3)", "24", "x", "27(-5)"}},
        {"1 < x < 5", {"1", "x", "1^2(2)", "5", "1"}},
        {"x ||= 5", {"x", "22^1(2)", "5", "11^16"}},
        {"x //= 5", {"x", "23^1(2)", "5", "11^17"}},
        {"if c a else b", {"c", "26(1)", "a", "27(1)", "b"}},
        {"if c a; b", {"c", "21(1)", "a", "b"}},
    });
}

TEST(ExpressionCompilerTest, SoundBehaviourOfTheOpenCases) {
    {
        // A conditional without ":" gets nil as its second branch, and this is not reported.
        test_support::LOG_CAPTURE log("main");
        ExpectCompiles({
            {"c ? a", {"c", "26(1)", "a", "27(1)", "nil"}},
            {"c ? a; d", {"c", "26(1)", "a", "27(1)", "nil", "24", "d"}},
        });
        EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
    }
    // Bounded built-ins: the table keeps an entry it has, so these stand in
    // only while the real ones are missing, with the same bounds.
    BUILTIN_TABLE& table = BuildBuiltinFunctionTable();
    // Execute stays empty because the test compiles calls and never runs them; only the bounds
    // matter.
    struct STAND_IN : BOUNDED_BUILTIN {
        STAND_IN(int32_t minimum, int32_t maximum) : BOUNDED_BUILTIN(minimum, maximum) {}
        void Execute(EVALUATION_STACK& /*stack*/, int32_t /*count*/) override {}
    };
    table.Insert(GetGlobalAtomTable()->Intern("defined", false), std::make_unique<STAND_IN>(1, 1));
    table.Insert(GetGlobalAtomTable()->Intern("get_slice", false), std::make_unique<STAND_IN>(2, 4));
    // A call with too few arguments is replaced as a whole, arguments included, by one nil cell.
    // So in "1 + get_slice(a.b)" the cells of a.b vanish and the sum still has its two operands.
    // One report is logged for each such text.
    const CASE tooFew[] = {
        {"defined()", {"nil"}},
        {"get_slice(\"a\")", {"nil"}},
        {"1 + get_slice(a.b)", {"1", "nil", "6"}},
    };
    for (const CASE& c : tooFew) {
        test_support::LOG_CAPTURE log("main");
        EXPECT_EQ(Compile(c.text), c.cells) << c.text;
        EXPECT_EQ(log.Count(TOO_FEW), 1) << c.text << "\n" << log.Dump();
    }
    // Only the lower bound is enforced while compiling: "defined(a, b)" has one argument more than
    // the maximum of 1 and still becomes an ordinary call with count 2, without a report.
    test_support::LOG_CAPTURE log("main");
    EXPECT_EQ(Compile("defined(a, b)"), (Cells{"a", "b", "function", "29(2)"}));
    EXPECT_EQ(Compile("get_slice(s, 1)"), (Cells{"s", "1", "function", "29(2)"}));
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
}

TEST(ExpressionCompilerTest, CountsBeyondSixteenBitsCompileToNil) {
    // Each "+1" adds two cells, the number and the operator. The branch here has 1 + 2 * 17000 =
    // 34001 cells, more than the 32767 a signed sixteen-bit count can hold. The loop body is as
    // long, and the list has 33001 items.
    std::string longSum = "c ? 1";
    for (int i = 0; i < 17000; ++i) longSum += "+1";
    std::string longLoop = "x";
    for (int i = 0; i < 17000; ++i) longLoop += "+1";
    longLoop += " while c";
    std::string longList = "[1";
    for (int i = 0; i < 33000; ++i) longList += ",1";
    longList += "]";
    // This one is short in cells but nested 5000 deep. The nil stands for the whole text, so the
    // harmless "; x" behind it is lost too.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')') + "; x";
    std::string chain = "a";
    for (int i = 0; i < 3000; ++i) chain += " < a";
    for (const std::string& text : {longSum, longLoop, longList, deep}) {
        test_support::LOG_CAPTURE log("main");
        EXPECT_EQ(Compile(text), (Cells{"nil"})) << text.substr(0, 12);
        EXPECT_EQ(log.Count(TOO_LONG), 1) << log.Dump();
    }
    {
        // A long chain of comparisons needs no nesting.
        test_support::LOG_CAPTURE log("main");
        // There are 3001 operands and 3000 comparisons, 6001 cells in all.
        EXPECT_EQ(Compile(chain).size(), size_t(3001 + 3000));
        EXPECT_EQ(log.Count(TOO_LONG), 0);
    }
    // Just inside the limit nothing is reported.
    std::string fits = "c ? 1";
    for (int i = 0; i < 16000; ++i) fits += "+1";
    test_support::LOG_CAPTURE log("main");
    // The branch has 1 + 2 * 16000 = 32001 cells, which still fits. Around it stand c and 26 in
    // front, and 27 and the nil for the absent second branch behind.
    EXPECT_EQ(Compile(fits).size(), size_t(2 + 32001 + 2));
    EXPECT_EQ(log.Count(TOO_LONG), 0);
}

// A built-in may rewrite its own call while it is compiled, so most of these leave no 29.
// "value(x)" ends in the same 19 as "*x", and "propref(o.p)" turns the access into 28^1, the form
// an assignment's left side has. "ref" removes even its arguments, whereas "Array" stays a normal
// call.
TEST(ExpressionCompilerTest, CompileHooksOfTheBuiltIns) {
    ExpectCompiles({
        {"m_i18n(\"abc\")", {"'abc'"}},
        {"log(a, b)", {"a", "b"}},
        {"ref(a, b)", {}},
        {"ref()", {}},
        {"modelref(%a)", {"%a", "20"}},
        {"propref(o.p)", {"o", "28^1(1)", "p", "20"}},
        {"propref()", {}},
        {"value(x)", {"x", "19"}},
        {"Array(1)", {"1", "Array", "29(1)"}},
    });
    BUILTIN_TABLE& table = BuildBuiltinFunctionTable();
    const uint32_t atom = GetGlobalAtomTable()->Intern("value", false);
    BUILTIN_FUNCTION* first = table.FindFunction(atom);
    ASSERT_NE(first, nullptr);
    const int32_t count = table.GetCount();
    // A second entry for "value" must be turned down: lookups by atom and by name still give the
    // first function, and the count does not change.
    struct OTHER : BUILTIN_FUNCTION {
        void Execute(EVALUATION_STACK& /*stack*/, int32_t /*count*/) override {}
        bool Compile(EXPRESSION_COMPILER& /*compiler*/, int32_t /*first*/, int32_t& /*count*/) override { return true; }
    };
    table.Insert(atom, std::make_unique<OTHER>());
    EXPECT_EQ(table.FindFunction(atom), first);
    EXPECT_EQ(table.FindByName("value"), first);
    EXPECT_EQ(table.GetCount(), count);
    EXPECT_EQ(table.FindByName("no such built-in"), nullptr);
}

// Execute takes the top two cells and puts one array in their place, leaving the 7 below
// untouched. The items keep the order in which they were pushed. The stack holds the array's only
// reference.
TEST(ExpressionCompilerTest, ArrayBuiltInCollectsItsArguments) {
    EVALUATION_STACK stack;
    stack.PushInt(7);
    stack.PushInt(1);
    stack.AddEmpty()->SetString("x");
    GetArrayBuiltin()->Execute(stack, 2);
    ASSERT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack[0].AsInt(), 7);
    ASSERT_EQ(stack[1].GetType(), VT_OBJECT);
    auto* array = static_cast<ARRAY_OBJECT*>(stack[1].GetObject());
    EXPECT_EQ(array->GetRefCount(), 1u);
    ASSERT_EQ(array->GetCount(), 2);
    EXPECT_EQ(array->GetItems()[0].AsInt(), 1);
    EXPECT_STREQ(array->GetItems()[1].GetText(), "x");
    EXPECT_TRUE(array->GetItems()[1].IsOwned());
}

TEST(ExpressionCompilerTest, EmitOperatorInsertsBeforeTheReadAheadCells) {
    TEXT_PARSER parser("");
    EXPRESSION_STATE& state = parser->GetExpressionState();
    state.tokens.PushInt(1);
    state.tokens.PushInt(2);
    state.tokens.PushInt(3);
    // The last two cells, 2 and 3, have been read ahead and are not yet part of the compiled code.
    // An operator therefore goes in front of them, at index 1, and the next one follows at index
    // 2, as the returned positions show.
    state.pushedBack = 2;
    EXPRESSION_COMPILER compiler(*parser);
    EXPECT_EQ(compiler.EmitOperator(7), 1);
    EXPECT_EQ(compiler.EmitOperator(6), 2);
    Cells cells;
    for (int32_t i = 0; i < state.tokens.GetCount(); ++i) cells.push_back(Describe(state.tokens[i]));
    EXPECT_EQ(cells, (Cells{"1", "7", "6", "2", "3"}));
    // Removal with read-ahead cells closes the gap.
    compiler.RemoveCell(1);
    EXPECT_EQ(Describe(state.tokens[1]), "6");
    EXPECT_EQ(state.tokens.GetCount(), 4);
}

// Insertion may have to move the cells to larger storage, and then the pointer passed in no longer
// points into them. The returned pointer must be at the same offset in whatever storage is
// current. All four combinations of full or not and end or inside are tried.
TEST(ExpressionCompilerTest, FunctionCellsLandAtTheirOffsetWhetherOrNotTheCellsGrow) {
    BUILTIN_FUNCTION* abs = BuildBuiltinFunctionTable().FindByName("abs");
    ASSERT_NE(abs, nullptr);
    struct Case {
        const char* what;
        bool full;
        bool atEnd;
    };
    for (const Case& c : {Case{"full, at the end", true, true}, Case{"full, inside", true, false},
                          Case{"room left, at the end", false, true}, Case{"room left, inside", false, false}}) {
        TEXT_PARSER parser("");
        VARIANT_ARRAY& tokens = parser->GetExpressionState().tokens;
        Cells expected;
        // Filled up to its capacity, or one short of it.
        do {
            // Each cell holds its own index, so a cell that is lost, doubled or out of place shows
            // up in the comparison.
            tokens.PushInt(tokens.GetCount());
            expected.push_back(std::to_string(tokens.GetCount() - 1));
        } while (tokens.GetCount() < 3 || (tokens.GetCount() < tokens.GetCapacity() - (c.full ? 0 : 1)));
        // Makes sure the filling reached the state the case is about, whatever capacity the array
        // chose.
        ASSERT_EQ(tokens.GetCount() == tokens.GetCapacity(), c.full) << c.what;
        const int32_t offset = c.atEnd ? tokens.GetCount() : 1;
        expected.insert(expected.begin() + offset, "fn");
        const VARIANT* storage = tokens.GetItems();
        const VARIANT secondBefore = tokens[1];

        EXPRESSION_COMPILER compiler(*parser);
        VARIANT* cell = compiler.InsertFunctionCell(tokens.GetItems() + offset, abs);
        EXPECT_EQ(cell, tokens.GetItems() + offset) << c.what;
        EXPECT_EQ(cell->GetType(), VT_FUNCTION) << c.what;
        EXPECT_TRUE(cell->IsOwned()) << c.what;
        EXPECT_EQ(reinterpret_cast<BUILTIN_FUNCTION*>(cell->GetPayload()), abs) << c.what;
        // The storage changes exactly when the array was full; with room left the cells must stay
        // where they are.
        EXPECT_EQ(tokens.GetItems() == storage, !c.full) << c.what;
        Cells cells;
        for (int32_t i = 0; i < tokens.GetCount(); ++i) {
            cells.push_back(tokens[i].GetType() == VT_FUNCTION ? "fn" : Describe(tokens[i]));
        }
        EXPECT_EQ(cells, expected) << c.what;
        // At the end nothing moved: the cells before keep their places.
        if (c.atEnd && !c.full) {
            EXPECT_EQ(tokens[1].GetPayload(), secondBefore.GetPayload()) << c.what;
        }
    }
}

// The parser is lent out in the middle of its own text: the other text is compiled with it, and
// afterwards both its reading position and its flags must be as before. The returned object
// belongs to the caller, who releases it.
TEST(ExpressionCompilerTest, TextsCompileToExpressionObjectsAndTheParserIsRestored) {
    TEXT_PARSER parser("outer text");
    parser->SetFlags(UI_PARSER::INITIAL_FLAGS);
    DYNAMIC_OBJECT* object = CompileTextToExpressionObject(*parser, "a = 1; b");
    ASSERT_NE(object, nullptr);
    // The kind is checked before the cast to EXPRESSION_OBJECT below relies on it.
    EXPECT_EQ(object->GetKind(), 6u);
    EXPECT_EQ(Describe(static_cast<EXPRESSION_OBJECT*>(object)->GetCode()), (Cells{"a", "1", "11", "24", "b"}));
    object->Release();
    EXPECT_EQ(parser.Rest(), "outer text");
    EXPECT_EQ(parser->GetFlags(), UI_PARSER::INITIAL_FLAGS);
    // The same checks as at load time.
    test_support::LOG_CAPTURE log("main");
    object = CompileTextToExpressionObject(*parser, "defined()");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Describe(static_cast<EXPRESSION_OBJECT*>(object)->GetCode()), (Cells{"nil"}));
    object->Release();
}

// A registry of named models.
class ONE_MODEL_REGISTRY : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    // Knows the single path "a.b" for any kind. The path is compared over the given length and not
    // up to a terminator.
    IMODEL* GetModel(int32_t /*kind*/, const char* path, int32_t length) override {
        return std::string(path, size_t(length)) == "a.b" ? &model : nullptr;
    }
    INT_VALUE_MODEL model;
};

// Binding replaces "%a.b" by the model the registry finds and leaves "%c.d", which it does not
// know, as a path. "_" becomes "$1" only for a handler. The registry is local, so the previous one
// is put back before the test ends.
TEST(ExpressionCompilerTest, BindingResolvesPathsAndTheHandlerArgument) {
    ONE_MODEL_REGISTRY registry;
    MODEL_PATH_REGISTRY* previous = SetModelPathRegistry(&registry);
    TEXT_PARSER parser("_ + %a.b + %c.d + (x)");
    VARIANT_LIST* code = parser->CompileExpressionTail();
    ASSERT_NE(code, nullptr);
    struct BIND_CASE {
        bool handler;
        Cells cells;
    };
    const BIND_CASE cases[] = {
        {false, {"_", "model", "6", "%c.d", "6", "x", "6"}},
        {true, {"$1", "model", "6", "%c.d", "6", "x", "6"}},
    };
    // The same code is bound twice. The result is a list of its own with one share, and the second
    // round must not see changes from the first.
    for (const BIND_CASE& c : cases) {
        BINDING_CONTEXT context;
        context.handler = c.handler;
        VARIANT_LIST* bound = BindCompiledCode(code, context);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(Describe(bound), c.cells);
        EXPECT_EQ(bound->shares, 1u);
        EXPECT_EQ(bound->GetItems()[1].GetModel(), &registry.model);
        bound->Release();
    }
    code->Release();
    BINDING_CONTEXT context;
    // Empty code comes back as the shared empty list itself and not as a new one.
    EXPECT_EQ(BindCompiledCode(VARIANT_LIST::GetEmpty(), context), VARIANT_LIST::GetEmpty());
    SetModelPathRegistry(previous);
}

TEST(ExpressionCompilerTest, SharedTextsReferencesAndTextLists) {
    char* text = NewSharedText(3);
    ASSERT_NE(text, nullptr);
    // Only the three characters are written, yet the text reads back as "abc", so the end mark is
    // already in place.
    std::memcpy(text, "abc", 3);
    VARIANT cell;
    cell.Reset(VT_TEXT);
    cell.SetPayload(reinterpret_cast<uintptr_t>(text));
    EXPECT_STREQ(cell.GetText(), "abc");
    // Setting the payload adds no share: the one from NewSharedText passes to the cell, and Clear
    // gives it up.
    EXPECT_EQ(VARIANT::GetTextShares(text), 1u);
    cell.Clear();
    // Texts of length 0 have no share count, so nothing is released for them here.
    EXPECT_EQ(VARIANT::GetTextShares(NewSharedText(0)), 0u);
    EXPECT_EQ(VARIANT::GetWTextShares(NewSharedWideText(0)), 0u);
    char16_t* wide = NewSharedWideText(2);
    wide[0] = u'h';
    wide[1] = u'i';
    cell.Reset(VT_WTEXT);
    cell.SetPayload(reinterpret_cast<uintptr_t>(wide));
    EXPECT_EQ(Describe(cell), "L'hi'");
    cell.Clear();

    const char* const texts[] = {"x", "yz"};
    VARIANT_LIST* list = MakeTextList(2, texts);
    EXPECT_EQ(Describe(list), (Cells{"'x'", "'yz'"}));
    EXPECT_EQ(list->shares, 1u);
    list->Release();

    DYNAMIC_OBJECT* object = new DYNAMIC_OBJECT(0);
    cell.SetInt(5);
    // The reference takes the place of the 5 and holds a share of the object, raising its count
    // from 1 to 2. Clearing the cell gives that share back, and the last Release ends the object.
    MakePropertyReference(cell, object, 42);
    EXPECT_EQ(object->GetRefCount(), 2u);
    ASSERT_EQ(cell.GetType(), VT_MEMBER_REF);
    const auto* reference = reinterpret_cast<const MEMBER_REFERENCE*>(cell.GetPayload());
    EXPECT_EQ(reference->object, object);
    EXPECT_EQ(reference->member, 42u);
    cell.Clear();
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
}

}  // namespace
}  // namespace expression_compiler_test
