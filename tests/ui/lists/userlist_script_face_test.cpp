// User lists: the list's script face (rows by number, views by name, the
// array methods) and its enumeration.
#include "ui/lists/userlists/userlist.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/property_table.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace userlist_script_face_test {
namespace {

using userlist_test::Atom;
using userlist_test::Show;
using userlist_test::DEFINITION_LIST;
using Names = std::vector<std::string>;

// A script table of {name, text} fields.
using FIELD_LIST = std::vector<std::pair<std::string, std::string>>;

// Plays the part of a table built by a script. Its fields come out of CreateIterator in the order
// of the list, and their values are text throughout. A number is therefore given as text, such as
// {"n", "5"}, and the list converts it to the type of the column.
class TABLE : public DYNAMIC_OBJECT {
public:
    explicit TABLE(FIELD_LIST fields) : DYNAMIC_OBJECT(6), fields_(std::move(fields)) {}
    // The caller owns the iterator. It keeps a reference to this table, so the table has to
    // outlive it.
    MEMBER_ITERATOR* CreateIterator() override { return new FIELDS(*this); }

private:
    class FIELDS : public MEMBER_ITERATOR {
    public:
        explicit FIELDS(TABLE& table) : table_(table) {}
        // Key and Current index the fields without a check of their own, so a reader has to get
        // true here first. A table without fields answers false at once.
        bool HasItem() override { return index_ < table_.fields_.size(); }
        void Key(uint32_t& atom) override { atom = Atom(table_.fields_[index_].first.c_str()); }
        void Current(VARIANT& out) override { out.SetString(table_.fields_[index_].second.c_str()); }
        // Steps first and then tells whether a field is there: with two fields the first call
        // answers true and the second false.
        bool Next() override { return ++index_ < table_.fields_.size(); }

    private:
        TABLE& table_;
        size_t index_ = 0;
    };
    FIELD_LIST fields_;
};

// A view that logs refreshes and the destruction of rows it held.
class LOGGING_VIEW : public USERLIST_VIEW {
public:
    // The log is borrowed and has to be alive whenever the list refreshes this view.
    LOGGING_VIEW(USERLIST& list, std::vector<std::string>* log) : USERLIST_VIEW(list), log_(log) {}
    void Refresh() override {
        log_->push_back("refreshed");
        USERLIST_VIEW::Refresh();
    }

private:
    std::vector<std::string>* log_;
};

// Arguments of a method call: integers, nil (NIL) and tables.
constexpr int32_t NIL = INT32_MIN;
// A non-null tableName wins over the number. Since INT32_MIN stands for nil, that one value cannot
// be passed as an integer.
struct ARG {
    int32_t number;
    const char* tableName;   // a table {name = tableName} when not null
};
ARG I(int32_t n) { return {n, nullptr}; }
ARG T(const char* name) { return {0, name}; }

// Calls the method; answers column 0 of each row object it returned, or
// the integers.
Names CallMethod(DYNAMIC_OBJECT& object, const char* method, const std::vector<ARG>& args, int32_t* results = nullptr) {
    VARIANT_ARRAY stack;
    for (const ARG& arg : args) {
        if (arg.tableName != nullptr) {
            auto* table = new TABLE(FIELD_LIST{{"name", arg.tableName}});
            stack.AddObject(table);
            // Gives up the reference that came with new. This has to follow AddObject, as the
            // stack's entry then keeps the table alive for the call.
            table->Release();
        } else if (arg.number == NIL) {
            stack.AddEmpty();
        } else {
            stack.PushInt(arg.number);
        }
    }
    CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
    const int32_t returned = object.CallMethod(Atom(method), frame);
    // The raw count is handed out because a negative one, the answer for an unknown method, looks
    // the same as no results in the returned names.
    if (results != nullptr) *results = returned;
    Names out;
    // The results are the last entries on the stack: with a count of 4 and 2 returned, the loop
    // reads entries 2 and 3. A negative answer is raised to 0, so nothing is read.
    for (int32_t i = stack.GetCount() - std::max(returned, 0); i < stack.GetCount(); ++i) {
        const VARIANT& value = stack[i];
        // A result that is neither an integer nor a row object adds nothing, so an empty answer
        // means that no row and no number came back.
        if (value.GetType() == VT_INT) out.push_back(std::to_string(value.GetInt()));
        auto* row = value.GetType() == VT_OBJECT ? dynamic_cast<USERLIST_ROW_OBJECT*>(value.GetObject()) : nullptr;
        if (row != nullptr) out.push_back(Show(row->GetRow().GetCell(0)));
    }
    return out;
}

Names NamesOf(const USERLIST& list) {
    Names names;
    for (const auto& row : list.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

class UserListScriptFaceTest : public ::testing::Test {
protected:
    // Builds a list of five rows, r0 to r4, with the logging view added behind the list's default
    // view. A test may call this again to start over, which replaces the list and empties the log.
    void SetUp() override {
        list_ = std::make_unique<DEFINITION_LIST>(types_, "name:str;n:int");
        (*list_)->AddLinesFromText(Wide(u"r0\nr1\nr2\nr3\nr4"));
        (*list_)->AddView(std::make_unique<LOGGING_VIEW>(**list_, &log_));
        // Adding the view refreshes it, and that entry would be counted as the work of the first
        // method called.
        log_.clear();
    }
    static WSTRING Wide(const std::u16string& text) {
        WSTRING wide;
        wide.AssignChars(text.data(), int32_t(text.size()));
        return wide;
    }
    USERLIST& List() { return **list_; }

    // Declared before list_ and so destroyed after it, because the list's columns use the value
    // types found here.
    USERLISTMODEL types_;
    std::unique_ptr<DEFINITION_LIST> list_;
    std::vector<std::string> log_;
};

TEST_F(UserListScriptFaceTest, ArrayMethodsEditTheRowsWithOneRefreshPerCall) {
    // Each case runs on a fresh list. Negative positions count from the end, so remove(-1) drops
    // r4. Calls with unfitting arguments, such as remove with three numbers or insert with a table
    // alone, leave the rows as they are and refresh nothing.
    struct Case {
        const char* method;
        // A nil second argument of remove or __getitem reaches to the last row: remove(3, nil)
        // leaves r0 to r2. Without a count, splice(1) removes everything from row 1 on, while
        // __splice(2, x) replaces row 2 alone. The 7 among the arguments of append is passed over.
        std::vector<ARG> args;
        Names returned;
        Names rows;
        // Counted per call, not per row: the splice that removes two rows and puts in three still
        // refreshes once.
        int refreshes;
    } cases[] = {
        {"remove", {I(1)}, {}, {"r0", "r2", "r3", "r4"}, 1},
        {"remove", {I(-1)}, {}, {"r0", "r1", "r2", "r3"}, 1},
        {"remove", {I(1), I(2)}, {}, {"r0", "r3", "r4"}, 1},
        {"remove", {I(3), I(NIL)}, {}, {"r0", "r1", "r2"}, 1},
        {"remove", {I(1), I(1), I(1)}, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"splice", {I(1)}, {}, {"r0"}, 1},
        {"splice", {I(1), I(2), T("x"), T("y"), T("z")}, {}, {"r0", "x", "y", "z", "r3", "r4"}, 1},
        {"splice", {I(4), T("x")}, {}, {"r0", "r1", "r2", "r3", "x"}, 1},
        {"splice", {I(NIL), I(0), T("x")}, {}, {"r0", "r1", "r2", "r3", "r4", "x"}, 1},
        {"__splice", {I(2), T("x")}, {}, {"r0", "r1", "x", "r3", "r4"}, 1},
        {"append", {T("x"), I(7), T("y")}, {}, {"r0", "r1", "r2", "r3", "r4", "x", "y"}, 1},
        {"ADDLISTENTRY", {T("x")}, {}, {"r0", "r1", "r2", "r3", "r4", "x"}, 1},
        {"insert", {I(0), T("x")}, {}, {"x", "r0", "r1", "r2", "r3", "r4"}, 1},
        {"insert", {I(NIL), T("x")}, {}, {"r0", "r1", "r2", "r3", "r4", "x"}, 1},
        {"insert", {T("x")}, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"resize", {I(2)}, {}, {"r0", "r1"}, 1},
        {"clear", {}, {}, {}, 1},
        {"__getitem", {I(-1)}, {"r4"}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"__getitem", {I(5)}, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"__getitem", {I(2), I(NIL)}, {"r2", "r3", "r4"}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"__getitem", {I(1), I(2)}, {"r1", "r2"}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"__getitem", {I(1), I(2), I(3)}, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {"__getitem", {T("x")}, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
    };
    for (const Case& c : cases) {
        // Without a new list the edits of one case would carry over into the next, and so would
        // its logged refreshes.
        SetUp();
        EXPECT_EQ(CallMethod(List(), c.method, c.args), c.returned) << c.method;
        EXPECT_EQ(NamesOf(List()), c.rows) << c.method;
        EXPECT_EQ(int(std::count(log_.begin(), log_.end(), "refreshed")), c.refreshes) << c.method;
    }
    SetUp();
    int32_t returned = 0;
    CallMethod(List(), "nosuchmethod", {}, &returned);
    EXPECT_LT(returned, 0);
}

TEST_F(UserListScriptFaceTest, WritingARowNumberReplacesOrRemovesTheRow) {
    VARIANT value;
    value.SetNil();
    // Nil removes the row, so the rows behind it move up and r3 becomes number 2.
    EXPECT_TRUE(List().SetProperty(ATOM_TABLE::NumberToAtom(2), value));
    EXPECT_EQ(NamesOf(List()), Names({"r0", "r1", "r3", "r4"}));
    auto* table = new TABLE(FIELD_LIST{{"name", "x"}, {"n", "5"}});
    value.SetObject(table);
    table->Release();
    // After the removal four rows are left, so -1 means index 3, which held r4. The row is
    // replaced in place and the count stays the same.
    EXPECT_TRUE(List().SetProperty(ATOM_TABLE::NumberToAtom(-1), value));
    value.Clear();
    EXPECT_EQ(NamesOf(List()), Names({"r0", "r1", "r3", "x"}));
    EXPECT_EQ(Show(List().GetRows()[3]->GetCell(1)), "5");
    // One refresh for the removal and one for the replacement.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "refreshed"), 2);
    value.SetInt(1);
    // A column name is a member of a row, not of the list, so the write is refused.
    EXPECT_FALSE(List().SetProperty(Atom("name"), value));
}

TEST_F(UserListScriptFaceTest, ReadingGivesRowsSizeAndViewsByName) {
    // This becomes view 2: the list's default view is 0 and the logging view from SetUp is 1.
    USERLIST_VIEW* named = List().AddView(std::make_unique<USERLIST_VIEW>(List()));
    named->SetNameAtom(Atom("favourites"));
    struct Case {
        // With five rows, -2 gives r3, and 5 lies one past the end and is not found. A view
        // answers to its name atom, while the column name "name" means nothing to the list.
        uint32_t member;
        std::string expected;
    } cases[] = {
        {ATOM_META_LEN, "5"},
        {ATOM_SIZE, "5"},
        {ATOM_TABLE::NumberToAtom(0), "row r0"},
        {ATOM_TABLE::NumberToAtom(-2), "row r3"},
        {ATOM_TABLE::NumberToAtom(5), "not found"},
        {Atom("list"), "view 0"},
        {Atom("favourites"), "view 2"},
        {Atom("name"), "not found"},
    };
    for (const Case& c : cases) {
        VARIANT value;
        std::string seen = "not found";
        if (List().GetProperty(c.member, value)) {
            if (value.GetType() == VT_INT) seen = std::to_string(value.GetInt());
            DYNAMIC_OBJECT* object = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
            if (auto* row = dynamic_cast<USERLIST_ROW_OBJECT*>(object)) seen = "row " + Show(row->GetRow().GetCell(0));
            if (auto* view = dynamic_cast<USERLIST_VIEW_OBJECT*>(object)) {
                const auto& views = List().GetViews();
                for (size_t i = 0; i < views.size(); ++i) {
                    // Views are told apart by address, so the script object has to lead back to
                    // the very view that the list holds.
                    if (views[i].get() == &view->GetView()) seen = "view " + std::to_string(i);
                }
            }
        }
        // The object pointer above is borrowed from value, so clearing comes after its last use.
        value.Clear();
        EXPECT_EQ(seen, c.expected) << c.member;
    }

    // Enumeration: {number atom, row object} per row.
    std::unique_ptr<MEMBER_ITERATOR> rows(List().CreateIterator());
    Names names;
    for (uint32_t i = 0; rows->HasItem(); rows->Next(), ++i) {
        uint32_t atom = 0;
        rows->Key(atom);
        EXPECT_EQ(atom, ATOM_TABLE::NumberToAtom(int32_t(i)));
        VARIANT value;
        rows->Current(value);
        // The name is copied out before value is cleared, as the row object may go with it. The
        // unchecked cast relies on the enumeration yielding row objects.
        names.push_back(Show(static_cast<USERLIST_ROW_OBJECT*>(value.GetObject())->GetRow().GetCell(0)));
        value.Clear();
    }
    EXPECT_EQ(names, NamesOf(List()));
}

TEST_F(UserListScriptFaceTest, TheTableNamesComeBeforeAViewOfTheSameName) {
    const PROPERTY_TABLE<USERLIST>& table = USERLIST::Properties();
    // A further property in the table fails this check and the positions below, which also fix the
    // order of the entries.
    ASSERT_EQ(2u, table.GetCount());
    EXPECT_STREQ("__len", table.At(0).name);
    EXPECT_STREQ("size", table.At(1).name);
    EXPECT_EQ(ATOM_META_LEN, Atom("__len"));
    EXPECT_EQ(ATOM_SIZE, Atom("size"));
    // Read only: writing them changes nothing.
    EXPECT_EQ(nullptr, table.At(0).set);
    EXPECT_EQ(nullptr, table.At(1).set);
    VARIANT value;
    EXPECT_FALSE(List().SetProperty(ATOM_SIZE, value));

    USERLIST_VIEW* shadowed = List().AddView(std::make_unique<USERLIST_VIEW>(List()));
    shadowed->SetNameAtom(ATOM_SIZE);
    // The view now bears the name "size", yet the answer is still the row count as an integer and
    // not a view object.
    ASSERT_TRUE(List().GetProperty(ATOM_SIZE, value));
    ASSERT_EQ(VT_INT, value.GetType());
    EXPECT_EQ(5, value.GetInt());
    value.Clear();
}

TEST_F(UserListScriptFaceTest, SortAndGetIndexTakeNamesRowsAndModels) {
    DEFINITION_LIST other(types_, "name:str");
    other->AddLinesFromText(Wide(u"o0"));
    VARIANT_ARRAY stack;
    auto* own = new USERLIST_ROW_OBJECT(List(), *List().GetRows()[3]);
    auto* foreign = new USERLIST_ROW_OBJECT(*other, *other->GetRows()[0]);
    // RowFromPairs makes a row without adding it to the list, so this object refers to a row that
    // has no index.
    auto* detached = new USERLIST_ROW_OBJECT(List(), List().RowFromPairs({}));
    stack.AddObject(own);
    stack.AddObject(foreign);
    stack.AddObject(detached);
    stack.AddEmpty()->SetPointer(List().GetRows()[1]->GetModel());
    // A plain integer is not taken as an index: although row 3 exists, the answer for it is -1.
    stack.PushInt(3);
    for (DYNAMIC_OBJECT* object : {static_cast<DYNAMIC_OBJECT*>(own), static_cast<DYNAMIC_OBJECT*>(foreign),
                                   static_cast<DYNAMIC_OBJECT*>(detached)}) {
        object->Release();
    }
    CALL_ARGS frame(&stack, 0, 5, -1);
    ASSERT_EQ(List().CallMethod(Atom("get_index"), frame), 5);
    std::vector<int32_t> indexes;
    // The five arguments stay in entries 0 to 4 and the answers follow in the same order, one for
    // each argument.
    for (int32_t i = 5; i < 10; ++i) indexes.push_back(stack[i].GetInt());
    EXPECT_EQ(indexes, std::vector<int32_t>({3, -1, -1, 1, -1}));

    VARIANT_ARRAY sortStack;
    sortStack.AddEmpty()->SetString("name");
    sortStack.PushInt(1);
    CALL_ARGS sortFrame(&sortStack, 0, 2, -1);
    EXPECT_EQ(List().CallMethod(Atom("sort"), sortFrame), 0);
    // With 1 as the second argument the names run downwards, the reverse of the order they were
    // added in.
    EXPECT_EQ(NamesOf(List()), Names({"r4", "r3", "r2", "r1", "r0"}));
    VARIANT_ARRAY unknownStack;
    unknownStack.AddEmpty()->SetString("nosuch");
    CALL_ARGS unknownFrame(&unknownStack, 0, 1, -1);
    log_.clear();
    // An unknown column gives 0 results, not the negative answer of an unknown method, and the
    // views are not refreshed. The log was emptied just before to drop what the first sort had
    // written.
    EXPECT_EQ(List().CallMethod(Atom("sort"), unknownFrame), 0);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace userlist_script_face_test
