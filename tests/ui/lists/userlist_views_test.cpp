// User lists: the views following the list (selection, flag filter,
// sorted), their current row, the view members and the view script
// objects.
#include "ui/lists/userlists/userlist.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/some_model.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/property_table.h"
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_kinds.h"
#include "ui/lists/userlists/userlist_view_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace userlist_views_test {
namespace {

using userlist_test::Atom;
using userlist_test::Show;
using userlist_test::DEFINITION_LIST;
using Names = std::vector<std::string>;

WSTRING Wide(const std::u16string& text) {
    WSTRING wide;
    wide.AssignChars(text.data(), int32_t(text.size()));
    return wide;
}

// Rows are told apart by their first cell, which is the name column in these tests, and come in
// the order the view shows them.
Names NamesOf(const USERLIST_VIEW& view) {
    Names names;
    for (USERLIST_ROW* row : view.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

Names NamesOf(const USERLIST& list) {
    Names names;
    for (const auto& row : list.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

// The cast is unchecked, so the definition must give this column the type bool. Writing through
// the cell's own model is what lets a watching view notice the change.
void SetBool(USERLIST_ROW& row, int32_t column, bool value) {
    static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(row.GetCell(column))->Set(value);
}

// As with SetBool, the column must be declared int in the list's definition.
void SetInt(USERLIST_ROW& row, int32_t column, int32_t value) {
    static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(row.GetCell(column))->Set(value);
}

// Invokes the view member with integer arguments.
void CallMember(USERLIST_VIEW& view, const char* member, std::vector<int32_t> arguments) {
    IMODEL* model = view.GetMember(MODEL_KIND_CALL, member, int32_t(std::strlen(member)));
    // A fatal assertion needs a void function and leaves only this helper, so the calling test
    // goes on after a failure here.
    ASSERT_NE(model, nullptr) << member;
    VARIANT_ARRAY stack;
    for (int32_t argument : arguments) stack.PushInt(argument);
    // The frame starts at 0 and takes its argument count from the stack, so the arguments must be
    // pushed before it is made.
    CALL_ARGS args(&stack, 0, stack.GetCount(), -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

class UserListViewsTest : public ::testing::Test {
protected:
    // Declared in the fixture so that it outlives the lists, which are locals of the test bodies.
    USERLISTMODEL types_;
};

TEST_F(UserListViewsTest, AFlagViewFollowsItsFlagsWithoutAnyCall) {
    DEFINITION_LIST list(types_, "name:str;shown:bool");
    list->AddLinesFromText(Wide(u"a;1\nb;0\nc;1"));
    // The list is handed the view as a unique_ptr, and the raw pointer that comes back is used
    // only while the list lives. Column 1 is the bool column that decides which rows show.
    auto* view = static_cast<USERLIST_FLAG_VIEW*>(list->AddView(std::make_unique<USERLIST_FLAG_VIEW>(*list, 1)));
    EXPECT_EQ(NamesOf(*view), Names({"a", "c"}));
    // Index 1 is "c" at this point. Hiding "a" moves it to index 0 and showing "b" moves it back
    // to 1, while the current row stays the same row.
    view->SetCurrentIndex(1);
    SetBool(*list->GetRows()[0], 1, false);
    EXPECT_EQ(NamesOf(*view), Names({"c"}));
    EXPECT_EQ(view->GetCurrentRow(), list->GetRows()[2].get());
    SetBool(*list->GetRows()[1], 1, true);
    EXPECT_EQ(NamesOf(*view), Names({"b", "c"}));
    EXPECT_EQ(view->GetCurrentRow(), list->GetRows()[2].get());
    // A filtered-out current row leaves the index as it was.
    SetBool(*list->GetRows()[0], 1, true);
    EXPECT_EQ(NamesOf(*view), Names({"a", "b", "c"}));
    view->SetCurrentIndex(1);
    SetBool(*list->GetRows()[1], 1, false);
    EXPECT_EQ(NamesOf(*view), Names({"a", "c"}));
    // Index 1 named "b" before it was hidden; the number stays and now falls on "c".
    EXPECT_EQ(view->GetCurrentIndex(), 1);
    SetBool(*list->GetRows()[0], 1, false);
    SetBool(*list->GetRows()[2], 1, false);

    // Added rows pass the test; removed and spliced rows stop being
    // watched before they go.
    list->AddLinesFromText(Wide(u"d;1\ne;0"));
    EXPECT_EQ(NamesOf(*view), Names({"d"}));
    // The list is a, b, c, d, e here. This takes out "b", and the splice at 3 then takes out "e",
    // leaving a, c, d.
    list->RemoveRow(list->GetRows()[1].get());
    list->Splice(3, 1, {});
    // Compares addresses only: each watched model must be the flag cell of a row still in the
    // list, or the watcher would point at a cell whose row is gone.
    for (IMODEL* watched : view->GetWatcher().GetModels()) {
        bool held = false;
        for (const auto& row : list->GetRows()) held = held || row->GetCell(1) == watched;
        EXPECT_TRUE(held);
    }
    EXPECT_EQ(NamesOf(*view), Names({"d"}));
}

TEST_F(UserListViewsTest, ASelectionViewHoldsOnlyWhatScriptsPutIn) {
    DEFINITION_LIST list(types_, "name:str");
    list->AddLinesFromText(Wide(u"a\nb\nc"));
    auto* view = static_cast<USERLIST_SELECTED_VIEW*>(list->AddView(std::make_unique<USERLIST_SELECTED_VIEW>(*list)));
    // Neither rows from text nor a row added by hand may enter the selection on their own; the
    // flag view, by contrast, takes in new rows that pass.
    list->AddLinesFromText(Wide(u"d"));
    list->AddRow(list->RowFromPairs({}));
    EXPECT_TRUE(view->GetRows().empty());
    // The rows go in out of list order on purpose: the selection must keep the order c, a, b it
    // was given.
    view->SpliceRows(0, 0, {list->GetRows()[2].get(), list->GetRows()[0].get(), list->GetRows()[1].get()});
    view->SetCurrentIndex(2);
    EXPECT_EQ(NamesOf(*view), Names({"c", "a", "b"}));
    list->RemoveRow(list->GetRows()[0].get());
    EXPECT_EQ(NamesOf(*view), Names({"c", "b"}));
    // A splice of the list drops the rows it took out; the current index
    // follows its row.
    view->SetCurrentIndex(1);
    // With "a" gone the list is b, c, so the splice at 1 removes "c". That row stood before "b" in
    // the selection, so the current index drops from 1 to 0.
    list->Splice(1, 1, {});   // "c"
    EXPECT_EQ(NamesOf(*view), Names({"b"}));
    EXPECT_EQ(view->GetCurrentIndex(), 0);
}

TEST_F(UserListViewsTest, ASortedViewSortsFollowsChangesAndKeepsItsCurrentRow) {
    DEFINITION_LIST list(types_, "name:str;n:int");
    list->AddLinesFromText(Wide(u"a;3\nb;1\nc;2"));
    // The sorted view is given a plain view of the same list to draw its rows from. Until a sort
    // column is set, the rows keep the list's order.
    auto* sorted = static_cast<USERLIST_SORTED_VIEW*>(
        list->AddView(std::make_unique<USERLIST_SORTED_VIEW>(*list, std::make_unique<USERLIST_VIEW>(*list))));
    EXPECT_EQ(NamesOf(*sorted), Names({"a", "b", "c"}));
    VARIANT by;
    by.SetString("n");
    // The text "n" names the column to sort by. Its values 3, 1, 2 for a, b, c give the order b,
    // c, a.
    sorted->SetSortBy(by);
    by.Clear();
    sorted->Refresh();
    EXPECT_EQ(NamesOf(*sorted), Names({"b", "c", "a"}));
    sorted->SetCurrentIndex(1);   // c
    // Kept as a pointer because the index of "c" changes with each sort below, and the current row
    // has to be this same row throughout.
    USERLIST_ROW* c = list->GetRows()[2].get();

    // Auto-refresh on: a changed sort value sorts at once.
    SetInt(*list->GetRows()[0], 1, 0);
    EXPECT_EQ(NamesOf(*sorted), Names({"a", "b", "c"}));
    EXPECT_EQ(sorted->GetCurrentRow(), c);
    list->AddLinesFromText(Wide(u"d;-1"));
    EXPECT_EQ(NamesOf(*sorted), Names({"d", "a", "b", "c"}));
    // A row made from no pairs has an empty name and 0 for n. It ties with "a", whose n was set to
    // 0 above.
    list->AddRow(list->RowFromPairs({}));   // n = 0, after "a"
    EXPECT_EQ(sorted->GetRows().size(), 5u);
    EXPECT_EQ(sorted->GetCurrentRow(), c);

    // Off: it waits for a refresh.
    sorted->SetAutoRefresh(false);
    // With auto-refresh off no cell is watched, which is why the -5 set next leaves "c" in last
    // place.
    EXPECT_TRUE(sorted->GetWatcher().GetModels().empty());
    SetInt(*c, 1, -5);
    EXPECT_EQ(NamesOf(*sorted).back(), "c");
    // Turning it on again sorts at once, without a call to Refresh, and brings "c" with -5 to the
    // front.
    sorted->SetAutoRefresh(true);
    EXPECT_EQ(NamesOf(*sorted).front(), "c");
    EXPECT_EQ(sorted->GetCurrentRow(), c);

    // The view members act on the rows in the order shown.
    CallMember(*sorted, "move_item", {0, 1});   // c to the list place of d
    EXPECT_EQ(NamesOf(*list), Names({"a", "b", "d", "c", ""}));

    // Removed rows stop being watched.
    list->Resize(1);
    // Only "a" is left, so its n cell is the one model that may still be watched.
    for (IMODEL* watched : sorted->GetWatcher().GetModels()) EXPECT_EQ(watched, list->GetRows()[0]->GetCell(1));
    list->Resize(0);
    EXPECT_TRUE(sorted->GetWatcher().GetModels().empty());
}

TEST_F(UserListViewsTest, AnExpressionViewFollowsTheModelsItRead) {
    DEFINITION_LIST list(types_, "name:str;n:int");
    list->AddLinesFromText(Wide(u"a;3\nb;1\nc;2"));
    UI_PARSER parser(GetGlobalUiNamespace());
    const char* text = "$1.n > 1";
    parser.UseText(text, int32_t(std::strlen(text)));
    // The parser compiles the text set by UseText, so that call has to come first. In the
    // expression $1 stands for the row under test, and n is read from it by column name.
    VARIANT_LIST* code = parser.CompileExpressionTail();
    ASSERT_NE(code, nullptr);
    auto* view = list->AddView(std::make_unique<USERLIST_EXPR_VIEW>(*list, code));
    // Drops the test's own reference. The view still evaluates the expression after this, when
    // cells change and rows are added.
    code->Release();
    EXPECT_EQ(NamesOf(*view), Names({"a", "c"}));
    view->SetCurrentIndex(1);
    // Raising n of "b" from 1 to 5 makes 5 > 1 true, so "b" enters between "a" and "c" and the
    // current row "c" moves from index 1 to 2.
    SetInt(*list->GetRows()[1], 1, 5);
    EXPECT_EQ(NamesOf(*view), Names({"a", "b", "c"}));
    EXPECT_EQ(Show(view->GetCurrentRow()->GetCell(0)), "c");
    SetInt(*list->GetRows()[0], 1, 0);
    EXPECT_EQ(NamesOf(*view), Names({"b", "c"}));
    list->AddLinesFromText(Wide(u"d;0"));
    // Rows that fail the expression stay out, among them this one made from no pairs, as "d" does
    // with its 0.
    list->AddRow(list->RowFromPairs({}));
    EXPECT_EQ(NamesOf(*view), Names({"b", "c"}));
}

TEST_F(UserListViewsTest, ViewMembersMoveAndRemoveRowsOfTheView) {
    // The second argument of move_item is an offset, not a target: {2, -2} takes r2 to 0, while
    // {1, 5} would land on 6 and changes nothing. For remove, -1 means the current row, so it does
    // nothing when current is -1 and removes r1 when current is 1. An index outside the rows
    // leaves the list as it was.
    struct Case {
        const char* member;
        std::vector<int32_t> arguments;
        int32_t current;
        Names expected;
    } cases[] = {
        {"move_item", {0, 2}, -1, {"r1", "r2", "r0"}},
        {"move_item", {2, -2}, -1, {"r2", "r0", "r1"}},
        {"move_item", {1, 5}, -1, {"r0", "r1", "r2"}},
        {"move_item", {1, 0}, -1, {"r0", "r1", "r2"}},
        {"move_item", {-1, 1}, -1, {"r0", "r1", "r2"}},
        {"move_current", {1}, 2, {"r0", "r1", "r2"}},
        {"move_current", {1}, 0, {"r1", "r0", "r2"}},
        {"move_current", {-1}, -1, {"r0", "r1", "r2"}},
        {"remove", {-1}, -1, {"r0", "r1", "r2"}},
        {"remove", {-1}, 1, {"r0", "r2"}},
        {"remove", {2}, -1, {"r0", "r1"}},
        {"remove", {3}, -1, {"r0", "r1", "r2"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new list, so a move in one case can't affect the next.
        DEFINITION_LIST list(types_, "name:str");
        list->AddLinesFromText(Wide(u"r0\nr1\nr2"));
        USERLIST_VIEW& view = *list->GetDefaultView();
        view.SetCurrentIndex(c.current);
        USERLIST_ROW* current = view.GetCurrentRow();
        CallMember(view, c.member, c.arguments);
        EXPECT_EQ(NamesOf(*list), c.expected) << c.member << c.arguments[0];
        EXPECT_EQ(NamesOf(view), c.expected) << c.member << c.arguments[0];
        // When the case removed the current row itself, IndexOfRow comes back negative and there
        // is no row left to compare.
        if (current != nullptr && list->IndexOfRow(current) >= 0) {
            EXPECT_EQ(view.GetCurrentRow(), current) << c.member;
        }
    }
    // The members are made once and kept by the view.
    DEFINITION_LIST list(types_, "name:str");
    USERLIST_VIEW& view = *list->GetDefaultView();
    // The 9 is the length of "move_item". Both lookups after this one must return the same
    // pointer, not a second model.
    IMODEL* move = view.GetMember(0, "move_item", 9);
    EXPECT_EQ(view.GetMember(0, "move_item", 9), move);
    EXPECT_EQ(view.FindMember("move_item", 9), move);
    EXPECT_EQ(static_cast<CALL_MODEL*>(move)->GetArgType(1), 0x101);
}

// --- Script objects ---

int32_t Call(DYNAMIC_OBJECT& object, const char* method, VARIANT_ARRAY& stack) {
    CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
    return object.CallMethod(Atom(method), frame);
}

TEST_F(UserListViewsTest, ViewObjectsIndexRowsOfTheirViewOnly) {
    DEFINITION_LIST list(types_, "name:str");
    DEFINITION_LIST other(types_, "name:str");
    list->AddLinesFromText(Wide(u"a\nb\nc"));
    other->AddLinesFromText(Wide(u"x"));
    auto* selection =
        static_cast<USERLIST_SELECTED_VIEW*>(list->AddView(std::make_unique<USERLIST_SELECTED_VIEW>(*list)));
    DYNAMIC_OBJECT* object = selection->CreateScriptObject();
    // Row objects are made with new and held by reference count, so the test keeps one reference
    // to each until the loop at the end.
    auto* b = new USERLIST_ROW_OBJECT(*list, *list->GetRows()[1]);
    auto* c = new USERLIST_ROW_OBJECT(*list, *list->GetRows()[2]);
    auto* x = new USERLIST_ROW_OBJECT(*other, *other->GetRows()[0]);
    // This row names the list but is never added to it, so it has no index there.
    auto* detached = new USERLIST_ROW_OBJECT(*list, list->RowFromPairs({}));
    {
        // Each call gets its own stack in its own scope, so arguments start at 0 again and the
        // stack is gone before the objects are released.
        VARIANT_ARRAY stack;
        stack.AddObject(c);
        stack.AddObject(detached);
        stack.AddObject(x);
        stack.AddObject(b);
        EXPECT_EQ(Call(*object, "append", stack), 0);
    }
    // The detached row and the other list's are refused.
    EXPECT_EQ(NamesOf(*selection), Names({"c", "b"}));
    {
        VARIANT_ARRAY stack;
        stack.AddObject(b);
        stack.AddObject(x);
        stack.AddObject(c);
        EXPECT_EQ(Call(*object, "get_index", stack), 3);
        // The selection holds c, b, so the arguments b, x, c give 1, -1 and 0, with -1 for the row
        // that isn't in the view.
        EXPECT_EQ(stack[3].GetInt(), 1);
        EXPECT_EQ(stack[4].GetInt(), -1);
        EXPECT_EQ(stack[5].GetInt(), 0);
    }
    {
        // Position 1 of the selection is "b". Removing through the selection's object takes the
        // row out of the selection only, and the list keeps all three rows.
        VARIANT_ARRAY stack;
        stack.PushInt(1);
        EXPECT_EQ(Call(*object, "remove", stack), 0);
    }
    EXPECT_EQ(NamesOf(*selection), Names({"c"}));
    EXPECT_EQ(NamesOf(*list), Names({"a", "b", "c"}));
    for (DYNAMIC_OBJECT* held : {static_cast<DYNAMIC_OBJECT*>(b), static_cast<DYNAMIC_OBJECT*>(c),
                                 static_cast<DYNAMIC_OBJECT*>(x), static_cast<DYNAMIC_OBJECT*>(detached), object}) {
        held->Release();
    }
}

TEST_F(UserListViewsTest, SelectionsTakeRowModelsAndViewObjectsEnumerateTheirRows) {
    DEFINITION_LIST list(types_, "name:str");
    DEFINITION_LIST other(types_, "name:str");
    list->AddLinesFromText(Wide(u"a\nb\nc"));
    other->AddLinesFromText(Wide(u"x"));
    auto* selection =
        static_cast<USERLIST_SELECTED_VIEW*>(list->AddView(std::make_unique<USERLIST_SELECTED_VIEW>(*list)));
    DYNAMIC_OBJECT* object = selection->CreateScriptObject();
    // Wraps a bare model pointer as a script value. Reset sets the type first, then the payload
    // carries the pointer as an integer.
    auto modelOf = [](IMODEL* model) {
        VARIANT value;
        value.Reset(VT_MODEL);
        value.SetPayload(reinterpret_cast<uintptr_t>(model));
        return value;
    };
    {
        VARIANT_ARRAY stack;
        stack.AddCopy(modelOf(list->GetRows()[2]->GetModel()));
        stack.AddCopy(modelOf(other->GetRows()[0]->GetModel()));
        // A view is a model as well, but not the model of a row, so append has to skip it along
        // with the other list's row.
        stack.AddCopy(modelOf(list->GetDefaultView()));
        stack.AddCopy(modelOf(list->GetRows()[0]->GetModel()));
        EXPECT_EQ(Call(*object, "append", stack), 0);
    }
    // Only the row models of the list's own rows name rows.
    EXPECT_EQ(NamesOf(*selection), Names({"c", "a"}));

    // The caller owns the iterator, and the unique_ptr deletes it.
    std::unique_ptr<MEMBER_ITERATOR> rows(object->CreateIterator());
    ASSERT_NE(rows, nullptr);
    Names seen;
    for (; rows->HasItem(); rows->Next()) {
        uint32_t key = 0;
        rows->Key(key);
        VARIANT value;
        rows->Current(value);
        // The type is tested before the object is read. A value that is no row object, or whose
        // row can't be found, shows as "?", so it turns up in the comparison below instead of
        // crashing the loop.
        auto* row = value.GetType() == VT_OBJECT ? dynamic_cast<USERLIST_ROW_OBJECT*>(value.GetObject()) : nullptr;
        seen.push_back(std::to_string(ATOM_TABLE::AtomToNumber(key)) + "=" +
                       (row != nullptr && row->FindRow() != nullptr ? Show(row->FindRow()->GetCell(0)) : "?"));
        // Each turn clears its value before the iterator moves on.
        value.Clear();
    }
    EXPECT_EQ(seen, Names({"0=c", "1=a"}));
    object->Release();
}

TEST_F(UserListViewsTest, RemovingARowBeforeTheCurrentOneKeepsItCurrent) {
    DEFINITION_LIST list(types_, "name:str");
    list->AddLinesFromText(Wide(u"a\nb\nc\nd"));
    USERLIST_VIEW& view = *list->GetDefaultView();
    view.SetCurrentIndex(2);
    VARIANT_ARRAY stack;
    stack.PushInt(0);
    // The removal goes through the list's own script method, not the view. Row 0 stood before the
    // current row, so index 2 becomes 1 and still names "c".
    Call(*list, "remove", stack);
    EXPECT_EQ(view.GetCurrentIndex(), 1);
    EXPECT_EQ(Show(view.GetCurrentRow()->GetCell(0)), "c");
}

TEST_F(UserListViewsTest, ASortedViewObjectTakesSortByAndAutoRefresh) {
    DEFINITION_LIST list(types_, "name:str;n:int");
    list->AddLinesFromText(Wide(u"a;3\nb;1"));
    auto* sorted = static_cast<USERLIST_SORTED_VIEW*>(
        list->AddView(std::make_unique<USERLIST_SORTED_VIEW>(*list, std::make_unique<USERLIST_VIEW>(*list))));
    DYNAMIC_OBJECT* object = sorted->CreateScriptObject();
    VARIANT value;
    value.SetInt(0);
    EXPECT_TRUE(object->SetProperty(Atom("cmp"), value));
    // Turned off before sort_by is set, so the sorted order checked later comes from turning it on
    // again.
    EXPECT_TRUE(object->SetProperty(Atom("auto_refresh"), value));
    ASSERT_TRUE(object->GetProperty(Atom("auto_refresh"), value));
    EXPECT_EQ(value.GetType(), VT_INT);
    EXPECT_EQ(value.GetInt(), 0);
    value.SetString("n");
    EXPECT_TRUE(object->SetProperty(Atom("sort_by"), value));
    // The name "n" resolves to its position in the definition "name:str;n:int", which is 1.
    EXPECT_EQ(sorted->GetSortColumn(), 1);
    value.SetInt(1);
    EXPECT_TRUE(object->SetProperty(Atom("auto_refresh"), value));
    EXPECT_EQ(NamesOf(*sorted), Names({"b", "a"}));
    // The length is that of the view's rows, two here, read through the predefined atom for
    // "__len".
    ASSERT_TRUE(object->GetProperty(ATOM_META_LEN, value));
    EXPECT_EQ(value.GetInt(), 2);
    value.Clear();
    object->Release();

    // The sorted view's names, then the view object's.
    const PROPERTY_TABLE<USERLIST_SORTED_VIEW_OBJECT>& table = USERLIST_SORTED_VIEW_OBJECT::Properties();
    // The order of the entries is checked as well as the names, so moving a property within its
    // table fails here.
    ASSERT_EQ(3u, table.GetCount());
    EXPECT_STREQ("sort_by", table.At(0).name);
    EXPECT_STREQ("auto_refresh", table.At(1).name);
    EXPECT_STREQ("cmp", table.At(2).name);
    const PROPERTY_TABLE<USERLIST_VIEW_OBJECT>& viewTable = USERLIST_VIEW_OBJECT::Properties();
    ASSERT_EQ(2u, viewTable.GetCount());
    EXPECT_STREQ("__len", viewTable.At(0).name);
    EXPECT_STREQ("size", viewTable.At(1).name);
    // The predefined constant must equal the atom interned from the text, or lookups by name and
    // by constant would part ways.
    EXPECT_EQ(ATOM_SIZE, Atom("size"));
}

}  // namespace
}  // namespace userlist_views_test
