// User lists: column declarations, rows from text and from pairs, the row
// model and the row's script object, the plain view and the list's life.
#include "ui/lists/userlists/userlist.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/field_text.h"
#include "basic/member_enumerator.h"
#include "basic/some_model.h"
#include "basic/variant.h"
#include "basic/viewer.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace userlist_test_cases {
namespace {

using userlist_test::Atom;
using userlist_test::ColumnNames;
using userlist_test::ReadRows;
using userlist_test::Show;
using userlist_test::ShowRow;
using userlist_test::DEFINITION_LIST;
using Rows = std::vector<std::vector<std::string>>;

// Holds the value types and nothing else, so each test builds its own list from them. A list local
// to a test is gone before types_ is.
class UserListTest : public ::testing::Test {
protected:
    USERLISTMODEL types_;
};

// --- Column declarations ---

TEST_F(UserListTest, DefinitionsDeclareColumnsAndDefaults) {
    // An unknown type costs just its own column: "b:nosuchtype" is dropped and c is still read. A
    // declaration without ':' stops the reading, so in "a:int;b;c:bool" the column c is lost too.
    struct Case {
        const char* definition;
        const char* columns;
        // One text per declared column. A column without a default, or with an empty one as in
        // "a:int=", shows the empty value of its type: 0, false or "".
        std::vector<std::string> defaults;   // the template row
    } cases[] = {
        // A '(' without a later ')' is no call segment; "(broken" has no
        // ':' and ends the reading.
        {"name:str=x;id:int;(broken", "name,id", {"x", "0"}},
        {"a:int;b:nosuchtype;c:bool", "a,c", {"0", "false"}},
        {"a:int;b;c:bool", "a", {"0"}},
        {"a:int;b:str=none", "a,b", {"0", "none"}},
        // The default of a column that is left out waits for the next one.
        {"a:int;b:nosuchtype=7;c:int", "a,c", {"0", "7"}},
        {"a:int;b:nosuchtype=7;c:int=8", "a,c", {"0", "8"}},
        // A call segment is taken out of the declarations.
        {"a:int=3;visibility_filter(b);b:str=y", "a,b", {"3", "y"}},
        {"create_menu(a, b, c);a:str", "a", {""}},
        // Names and types are taken as written.
        {"a:int ;b :str", "a,b ", {"0", ""}},
        {"a:int=", "a", {"0"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        DEFINITION_LIST list(types_, c.definition);
        EXPECT_EQ(ColumnNames(*list), c.columns) << c.definition;
        EXPECT_EQ(ShowRow(*list->GetTemplateRow()), c.defaults) << c.definition;
        // The default view comes with the list, even when the definition is empty and declares no
        // column.
        EXPECT_EQ(list->GetViews().size(), 1u) << c.definition;
    }
}

TEST_F(UserListTest, ColumnsAreFoundByNameAndAtomAndKind) {
    DEFINITION_LIST list(types_, "a:int;b:str;c:ui;a:bool");
    const USERLIST_COLUMNS& columns = list->GetColumns();
    // The name is resolved first and the kind is checked afterwards. "a" leads to column 3, a
    // bool, so a request for an int fails with -1 and does not fall back to column 0, which is an
    // int of the same name.
    struct Case {
        const char* name;
        // A request of kind 0 accepts a column of whatever kind.
        int32_t kind;
        int32_t index;
    } cases[] = {
        {"a", 0, 3},                    // the second "a" took the name over
        {"a", MODEL_KIND_BOOL, 3},      {"a", MODEL_KIND_INT, -1},
        {"b", MODEL_KIND_CSTRING, 1},   {"b", MODEL_KIND_INT, -1},
        {"c", MODEL_KIND_BOOL, 2},      // kind 0 takes any request
        {"d", 0, -1},                   {"", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(columns.FindByName(c.name, int32_t(std::strlen(c.name)), c.kind), c.index) << c.name << c.kind;
        // The empty name is looked up by text alone and not turned into an atom.
        if (*c.name != 0) {
            EXPECT_EQ(columns.FindByAtom(Atom(c.name), c.kind), c.index) << c.name << c.kind;
        }
    }
    // The first "a" can no longer be reached by name, but it keeps its place, so it is still
    // counted and can be read by index.
    EXPECT_EQ(columns.GetCount(), 4);
    EXPECT_STREQ(columns.GetType(0)->GetTypeName(), "int");
}

// --- Rows from text ---

TEST_F(UserListTest, RowTextFillsTheColumnsInOrder) {
    DEFINITION_LIST list(types_, "p:str;q:str=dflt");
    // Fields are split at ';' and a backslash takes the next character out of that role: a\;b;c
    // gives "a;b" and "c". An escape without a meaning of its own, such as \x, yields the bare
    // character. Columns the text does not reach take their default, here "dflt" for q.
    struct Case {
        std::u16string text;
        uint32_t options;
        // The number of rows to read from the one buffer. In line mode an empty text still yields
        // a row of p empty and q "dflt" for both reads.
        int32_t rows;
        Rows expected;
    } cases[] = {
        {u"a\\;b;c", 0, 1, {{"a;b", "c"}}},
        {u"a", 0, 1, {{"a", "dflt"}}},
        {u"", 0, 1, {{"", "dflt"}}},
        {u"", TEXT_BUFFER::LINE_MODE, 2, {{"", "dflt"}, {"", "dflt"}}},
        {u"a\\\\;\\x", 0, 1, {{"a\\", "x"}}},
        // Line mode: fields past the last column are skipped with the line.
        {u"a;b;c;d\ne;f", TEXT_BUFFER::LINE_MODE, 2, {{"a", "b"}, {"e", "f"}}},
        {u"a\nb;c", TEXT_BUFFER::LINE_MODE, 2, {{"a", "dflt"}, {"b", "c"}}},
        // With carriage returns CR LF ends a record; without them a CR is
        // an ordinary character.
        {u"a\r\nb\r\n", TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::CRLF, 2, {{"a", "dflt"}, {"b", "dflt"}}},
        {u"a\r\nb", TEXT_BUFFER::LINE_MODE, 2, {{"a\r", "dflt"}, {"b", "dflt"}}},
        // Without line mode a line feed belongs to the field.
        {u"a\nb;c", 0, 1, {{"a\nb", "c"}}},
        {u"a\\nb;\\r", 0, 1, {{"a\nb", "\r"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRows(*list, c.text, c.options, c.rows), c.expected) << ::testing::PrintToString(c.expected);
    }
}

TEST_F(UserListTest, RowTextEscapesKeepWideCharacters) {
    DEFINITION_LIST list(types_, "p:wstr;q:wstr");
    const std::u16string text = u"\\n\\r\\0\\B;\u00e9\u4e2d";
    // Sizes are in bytes, two for each char16_t: the text has 11 units, eight for the escapes, one
    // separator and two letters, so 22 bytes are copied.
    TEXT_BUFFER buffer(int32_t(text.size() * 2), 0);
    std::memcpy(buffer.GetStorage(), text.data(), text.size() * 2);
    buffer.Attach(int32_t(text.size() * 2), false);
    std::unique_ptr<USERLIST_ROW> row = list->RowFromText(buffer);
    auto wide = [&](int32_t column) {
        // The unchecked cast holds because both columns are declared as wstr.
        auto* model = static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(row->GetCell(column));
        const WSTRING value = model->Get();
        // Built from the length, as the first field contains a zero character that would end a
        // search for the terminator.
        return std::u16string(value.GetText(), size_t(value.GetLength()));
    };
    // The count of 4 is needed for the same reason: without it the expected string would stop
    // before \0. The escape \B stands for U+FEFF.
    EXPECT_EQ(wide(0), std::u16string(u"\n\r\0\ufeff", 4));
    EXPECT_EQ(wide(1), u"\u00e9\u4e2d");
}

// --- Rows from pairs ---

TEST_F(UserListTest, RowsFromPairsSkipUnknownNamesAndTakeTheLastValue) {
    DEFINITION_LIST list(types_, "p:str;q:int;r:str=zz;s:int");
    VARIANT one, two, five, seven;
    one.SetString("one");
    two.SetString("two");
    five.SetInt(5);
    seven.SetInt(7);
    // The pairs point to the variants, which therefore have to live until the row is made. q is
    // given twice and ends up as 7. r is not given and takes "zz", and s has no default and shows
    // 0.
    std::unique_ptr<USERLIST_ROW> row = list->RowFromPairs({{Atom("p"), &one},
                                                            {Atom("nosuchcolumn"), &two},
                                                            {Atom("q"), &five},
                                                            {Atom("q"), &seven}});
    EXPECT_EQ(ShowRow(*row), std::vector<std::string>({"one", "7", "zz", "0"}));
    // The row owns its cells whether they came from a pair or from a default.
    for (int32_t i = 0; i < row->GetCellCount(); ++i) EXPECT_TRUE(row->IsCellOwned(i)) << i;
    for (VARIANT* v : {&one, &two, &five, &seven}) v->Clear();
}

TEST_F(UserListTest, MissingCellsTakeTheDefaultsOfTheirRecord) {
    DEFINITION_LIST list(types_, "p:str;q:int=4");
    // A definition default is made from its value by the column's type.
    auto values = std::make_unique<USERLIST_VALUE_DEFAULTS>();
    VARIANT nine;
    nine.SetInt(9);
    values->Set(1, nine);
    nine.SetInt(10);   // a copy was kept
    values->Set(0, nine);
    nine.SetString("later");
    values->Set(0, nine);   // a later value replaces the earlier
    nine.Clear();
    list->GetColumns().SetDefaults(std::move(values));
    // Column 1 shows 9 although the variant was changed to 10 after that Set, and column 0 shows
    // the last of its two values.
    EXPECT_EQ(ShowRow(*list->RowFromPairs({})), std::vector<std::string>({"later", "9"}));

    // Without a record every cell is its type's empty value.
    list->GetColumns().SetDefaults(nullptr);
    EXPECT_EQ(ShowRow(*list->RowFromPairs({})), std::vector<std::string>({"", "0"}));
}

// --- Rows as models and objects ---

TEST_F(UserListTest, ARowModelReachesItsCellsByColumnName) {
    DEFINITION_LIST list(types_, "zeta:str=z;alpha:int=1;any:ui;node:ui");
    std::unique_ptr<USERLIST_ROW> row = list->RowFromPairs({});
    MODEL_NODE node;
    INT_VALUE_MODEL x;
    x.Set(42);
    node.SetChild(&x, "x");
    // Borrowed leaves node with this test, so the row must not destroy it. The cell that
    // RowFromPairs made for column 3 is replaced.
    row->SetCell(3, TAGGED_MODEL::Borrowed(&node));
    USERLIST_ROW_MODEL* model = row->GetModel();
    EXPECT_EQ(row->GetModel(), model);   // one model per row
    EXPECT_EQ(model->GetKind(), MODEL_KIND_NODE);

    struct Case {
        const char* path;
        // The kind applies to the model at the end of the path: "node.x" fits an int request
        // because x is an int, and asking for narrow text there gives null.
        int32_t kind;
        // Compared by address, so the row model has to hand out the cell itself and not a copy of
        // it.
        IMODEL* expected;
    } cases[] = {
        {"zeta", 0, row->GetCell(0)},
        {"zeta", MODEL_KIND_CSTRING, row->GetCell(0)},
        {"zeta", MODEL_KIND_INT, nullptr},           // a cell of another kind
        {"alpha", MODEL_KIND_INT, row->GetCell(1)},
        {"any", MODEL_KIND_INT, row->GetCell(2)},    // a cell of kind 0 takes any request
        {"node.x", MODEL_KIND_INT, &x},              // the path goes on into the cell
        {"node.x", MODEL_KIND_CSTRING, nullptr},
        {"nosuch", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(model->GetMember(c.kind, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;

    // Members in column order, not name order.
    std::unique_ptr<MEMBER_ENUMERATOR> members(model->CreateMemberEnumerator());
    std::vector<std::string> names;
    for (; members->HasCurrent(); members->Next()) {
        CSTRING name;
        members->GetName(name);
        names.push_back(name.GetText());
        // Enumeration and lookup by name have to lead to the same model for each column.
        EXPECT_EQ(members->GetModel(), model->GetMember(0, name.GetText(), name.GetLength()));
    }
    EXPECT_EQ(names, std::vector<std::string>({"zeta", "alpha", "any", "node"}));
    // Destroyed here, ahead of the node and x, so that the next line can show that both survived
    // the row.
    row.reset();   // the borrowed cell is not destroyed with the row
    EXPECT_EQ(node.FindChild("x", 1), &x);
}

TEST_F(UserListTest, OnlyNarrowTextCellsReadAsText) {
    DEFINITION_LIST list(types_, "s:str=abc;w:wstr=wide;i:int=1;u:ui");
    std::unique_ptr<USERLIST_ROW> row = list->RowFromPairs({});
    struct Case {
        // Columns 4 and -1 lie outside the four cells and are refused like a cell of the wrong
        // kind.
        int32_t column;
        bool read;
        const char* text;
    } cases[] = {{0, true, "abc"}, {1, false, ""}, {2, false, ""}, {3, false, ""}, {4, false, ""}, {-1, false, ""}};
    for (const Case& c : cases) {
        // A new text for each case, so the check below also shows that a refused read leaves it
        // empty.
        CSTRING text;
        EXPECT_EQ(row->ReadCellText(c.column, text), c.read) << c.column;
        EXPECT_STREQ(text.GetText(), c.text) << c.column;
    }
}

TEST_F(UserListTest, ARowObjectReadsAndWritesItsCells) {
    DEFINITION_LIST list(types_, "name:str=n;count:int");
    // The list takes the row over, so it is fetched again from GetRows for the object.
    list->AddRow(list->RowFromPairs({}));
    USERLIST_ROW& row = *list->GetRows()[0];
    auto* object = new USERLIST_ROW_OBJECT(*list, row);

    VARIANT value;
    ASSERT_TRUE(object->GetProperty(Atom("name"), value));
    EXPECT_EQ(value.GetType(), VT_MODEL);
    // Reading a column gives the cell's own model, so a script that holds it sees later changes to
    // the cell.
    EXPECT_EQ(value.GetModel(), row.GetCell(0));

    VARIANT written;
    written.SetString("renamed");
    EXPECT_TRUE(object->SetProperty(Atom("name"), written));
    written.SetInt(12);
    EXPECT_TRUE(object->SetProperty(Atom("count"), written));
    EXPECT_EQ(ShowRow(row), std::vector<std::string>({"renamed", "12"}));

    // A name that is no column reads as nothing and cannot be written.
    value.SetNil();
    EXPECT_FALSE(object->GetProperty(Atom("nosuch"), value));
    EXPECT_EQ(value.GetType(), VT_NIL);
    EXPECT_FALSE(object->SetProperty(Atom("nosuch"), written));

    struct Case {
        uint32_t member;
        uint8_t type;
        // The value's raw content as an integer. Pointers are compared by address:
        // ATOM_PRIVATE_USERLIST_ROW gives the script object, while ATOM_META_WHICH gives the row
        // behind it.
        uintptr_t payload;
    } cases[] = {
        {ATOM_META_LEN, VT_INT, 2},
        {ATOM_PRIVATE_CONTAINER_TAG, VT_INT, 2},
        {ATOM_PRIVATE_USERLIST_ROW, VT_RAW_POINTER, reinterpret_cast<uintptr_t>(object)},
        {ATOM_META_WHICH, VT_RAW_POINTER, reinterpret_cast<uintptr_t>(&row)},
    };
    for (const Case& c : cases) {
        // Reset each time, so that the answer to the member before cannot pass for this one.
        value.SetNil();
        ASSERT_TRUE(object->GetProperty(c.member, value)) << c.member;
        EXPECT_EQ(value.GetType(), c.type) << c.member;
        EXPECT_EQ(value.GetPayload(), c.payload) << c.member;
    }

    // The list's own answers.
    value.SetNil();
    ASSERT_TRUE(list->GetProperty(ATOM_PRIVATE_CONTAINER_TAG, value));
    // The container tag is 1 for a list and 2 for a row object. A script object of a view answers
    // 1 as well.
    EXPECT_EQ(value.GetInt(), 1);
    ASSERT_TRUE(list->GetProperty(ATOM_PRIVATE_USERLIST, value));
    EXPECT_EQ(value.GetPayload(), reinterpret_cast<uintptr_t>(list.Get()));

    // The members as {column atom, cell model}, in column order.
    std::unique_ptr<MEMBER_ITERATOR> members(object->CreateIterator());
    std::vector<uint32_t> atoms;
    for (; members->HasItem(); members->Next()) {
        uint32_t atom = 0;
        members->Key(atom);
        atoms.push_back(atom);
        value.SetNil();
        members->Current(value);
        // The atom was pushed just above, so the size less one is the current column: 0 for "name"
        // and 1 for "count".
        EXPECT_EQ(value.GetModel(), row.GetCell(int32_t(atoms.size() - 1)));
    }
    EXPECT_EQ(atoms, std::vector<uint32_t>({Atom("name"), Atom("count")}));
    // The iterator and the values go before the last reference to the object is given up.
    members.reset();
    value.Clear();
    written.Clear();
    object->Release();
}

// A script may keep a row object after the list removed its row: the
// object then reads nothing and takes no writes (the row is gone).
TEST_F(UserListTest, ARowObjectOfARemovedRowIsEmpty) {
    DEFINITION_LIST list(types_, "name:str=n;count:int");
    list->AddRow(list->RowFromPairs({}));
    list->AddRow(list->RowFromPairs({}));
    auto* object = new USERLIST_ROW_OBJECT(*list, *list->GetRows()[0]);
    // Made while the row still exists, to check further down that an iterator already under way
    // finds out about the removal.
    std::unique_ptr<MEMBER_ITERATOR> members(object->CreateIterator());
    list->RemoveRow(list->GetRows()[0].get());

    EXPECT_EQ(object->FindRow(), nullptr);
    VARIANT value;
    // The casts give the braced list a single element type, which the language needs to deduce it.
    for (uint32_t member : {Atom("name"), uint32_t(ATOM_META_LEN), uint32_t(ATOM_META_WHICH)}) {
        EXPECT_FALSE(object->GetProperty(member, value)) << member;
    }
    value.SetInt(3);
    EXPECT_FALSE(object->SetProperty(Atom("count"), value));
    EXPECT_FALSE(members->HasItem());
    // The second row has moved up to index 0, and the refused write of 3 must not land in it.
    EXPECT_EQ(ShowRow(*list->GetRows()[0]), std::vector<std::string>({"n", "0"}));
    members.reset();
    value.Clear();
    object->Release();
}

// --- Views ---

// A view that records what the list tells it.
class RECORDING_VIEW : public USERLIST_VIEW {
public:
    // The log is borrowed and written by the destructor too, so it has to outlive the list that
    // owns the view. The id tells several views in one log apart.
    RECORDING_VIEW(USERLIST& list, std::vector<std::string>* log, const char* id)
        : USERLIST_VIEW(list), log_(log), id_(id) {}
    ~RECORDING_VIEW() override { log_->push_back(id_ + " destroyed"); }
    // Like the other overrides this logs first and then calls the base, which keeps the view's
    // rows up to date. Without that call GetRows would miss the new row.
    void RowAdded(USERLIST_ROW* row) override {
        log_->push_back(id_ + " added");
        USERLIST_VIEW::RowAdded(row);
    }
    void RowRemoved(USERLIST_ROW* row) override {
        log_->push_back(id_ + " removed");
        USERLIST_VIEW::RowRemoved(row);
    }
    void Refresh() override {
        log_->push_back(id_ + " refreshed");
        USERLIST_VIEW::Refresh();
    }

private:
    std::vector<std::string>* log_;
    std::string id_;
};

// Counts the updates a view sends out. The model functions are empty because the tests look at the
// count alone.
class COUNTING_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

std::vector<std::string> Names(USERLIST_VIEW& view) {
    std::vector<std::string> names;
    for (USERLIST_ROW* row : view.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

// The list needs a column called "name", since RowFromPairs skips unknown names and the row would
// then hold defaults. The value is cleared after the row has been made from it.
void AddNamed(USERLIST& list, const char* name) {
    VARIANT value;
    value.SetString(name);
    list.AddRow(list.RowFromPairs({{Atom("name"), &value}}));
    value.Clear();
}

TEST_F(UserListTest, EveryViewHearsOfAnAddedRowInOrder) {
    // Declared outside the block, because the views write to it while the list is destroyed at the
    // end of the block.
    std::vector<std::string> log;
    {
        DEFINITION_LIST list(types_, "name:str");
        list->AddView(std::make_unique<RECORDING_VIEW>(*list, &log, "second"));
        list->AddView(std::make_unique<RECORDING_VIEW>(*list, &log, "third"));
        // A view is refreshed once as it joins, and adding the third does not refresh the second
        // again.
        EXPECT_EQ(log, std::vector<std::string>({"second refreshed", "third refreshed"}));
        log.clear();
        AddNamed(*list, "a");
        // Adding a row reaches the views through RowAdded alone, without a refresh.
        EXPECT_EQ(log, std::vector<std::string>({"second added", "third added"}));
        for (const auto& view : list->GetViews()) EXPECT_EQ(Names(*view), std::vector<std::string>({"a"}));
        // Only the first view entered itself as "list".
        EXPECT_EQ(list->GetModelFace().GetMember(0, "list", 4), list->GetDefaultView());
        log.clear();
    }
    // The views go in the order they were added, with no notice of removed rows before that.
    EXPECT_EQ(log, std::vector<std::string>({"second destroyed", "third destroyed"}));
}

TEST_F(UserListTest, APlainViewFollowsTheListAndKeepsItsCurrentRow) {
    DEFINITION_LIST list(types_, "name:str");
    for (const char* name : {"a", "b", "c", "d"}) AddNamed(*list, name);
    USERLIST_VIEW& view = *list->GetDefaultView();
    COUNTING_VIEWER viewer;
    view.AddViewer(&viewer, false);
    EXPECT_EQ(Names(view), std::vector<std::string>({"a", "b", "c", "d"}));
    view.SetCurrentIndex(2);
    USERLIST_ROW* current = view.GetCurrentRow();
    EXPECT_EQ(Show(current->GetCell(0)), "c");

    // The rows change wholesale: the current row stays current.
    std::reverse(list->MutableRows().begin(), list->MutableRows().end());
    list->RefreshViews();
    EXPECT_EQ(Names(view), std::vector<std::string>({"d", "c", "b", "a"}));
    // "c" was at index 2 of a, b, c, d and is at index 1 of d, c, b, a. The view follows the row
    // and not the number.
    EXPECT_EQ(view.GetCurrentIndex(), 1);
    EXPECT_EQ(view.GetCurrentRow(), current);
    EXPECT_GT(viewer.updates, 0);

    // A removed row leaves the view, its first occurrence only.
    USERLIST_ROW* d = list->GetRows()[0].get();
    // Tells the view alone and leaves the list as it is, which puts the same row into the view
    // twice.
    view.RowAdded(d);
    EXPECT_EQ(Names(view), std::vector<std::string>({"d", "c", "b", "a", "d"}));
    view.RowRemoved(d);
    EXPECT_EQ(Names(view), std::vector<std::string>({"c", "b", "a", "d"}));
    // Taken just before the call, so the comparison sees the updates of this removal and not the
    // earlier ones.
    int before = viewer.updates;
    list->RemoveRow(d);
    EXPECT_EQ(Names(view), std::vector<std::string>({"c", "b", "a"}));
    EXPECT_GT(viewer.updates, before);
    before = viewer.updates;
    list->RemoveRow(d);   // not in the list any more: nothing
    EXPECT_EQ(viewer.updates, before);

    // The list model's members and items.
    IMODEL* size = list->GetModelFace().GetMember(MODEL_KIND_INT, "size", 4);
    EXPECT_EQ(Show(size), "3");
    EXPECT_EQ(list->GetModelFace().GetMember(0, "@0", 2), list->GetRows()[0]->GetModel());
    // The last argument is the length of the path. With rows c, b and a left, "@last" is row 2 and
    // ".name" goes on to its cell in column 0.
    EXPECT_EQ(list->GetModelFace().GetMember(0, "@last.name", 10), list->GetRows()[2]->GetCell(0));
    EXPECT_EQ(list->GetModelFace().GetMember(0, "list.@first", 11), view.GetItemModel(0));
    EXPECT_EQ(list->GetModelFace().GetMember(0, "nosuch", 6), nullptr);
    // The viewer is declared after the list and is destroyed before it, so it has to be taken off
    // the view first.
    view.RemoveViewer(&viewer);
}

TEST_F(UserListTest, AViewScriptObjectReadsTheViewsRows) {
    DEFINITION_LIST list(types_, "name:str");
    for (const char* name : {"a", "b"}) AddNamed(*list, name);
    // The object comes with a reference that the test gives back at the end.
    DYNAMIC_OBJECT* object = list->GetDefaultView()->CreateScriptObject();
    VARIANT value;
    struct Case {
        uint32_t member;
        std::string expected;
    } cases[] = {
        {ATOM_META_LEN, "2"},
        {ATOM_SIZE, "2"},
        {ATOM_PRIVATE_CONTAINER_TAG, "1"},
        {ATOM_TABLE::NumberToAtom(0), "a"},
        {ATOM_TABLE::NumberToAtom(-1), "b"},
        {ATOM_TABLE::NumberToAtom(2), "<not found>"},
    };
    for (const Case& c : cases) {
        value.SetNil();
        std::string seen = "<not found>";
        if (object->GetProperty(c.member, value)) {
            if (value.GetType() == VT_INT) seen = std::to_string(value.GetInt());
            if (value.GetType() == VT_OBJECT) {
                auto* row = dynamic_cast<USERLIST_ROW_OBJECT*>(value.GetObject());
                // The view hands out the same kind of row object as the list does, and its row
                // leads to the cell text.
                seen = row != nullptr ? Show(row->GetRow().GetCell(0)) : "<object>";
            }
        }
        EXPECT_EQ(seen, c.expected) << c.member;
    }
    value.SetNil();
    ASSERT_TRUE(object->GetProperty(ATOM_PRIVATE_USERLIST_VIEW, value));
    // This member answers with the address of the script object itself, not that of the view.
    EXPECT_EQ(value.GetPayload(), reinterpret_cast<uintptr_t>(object));
    value.Clear();
    object->Release();
}

// --- Template row and lifetime ---

TEST_F(UserListTest, TheTemplateRowIsMadeOnceFromTheDefaults) {
    DEFINITION_LIST list(types_, "a:int=4;b:str=q");
    USERLIST_ROW* first = list->GetTemplateRow();
    EXPECT_EQ(ShowRow(*first), std::vector<std::string>({"4", "q"}));
    auto later = std::make_unique<USERLIST_TEXT_DEFAULTS>();
    // The new record covers column 0 alone. The old default "q" goes with the old record, so a new
    // row has "" in column 1.
    later->Set(0, CSTRING::ConstructLiteral("9"));
    list->GetColumns().SetDefaults(std::move(later));
    // The template was made by the first call and is kept, so defaults set afterwards reach new
    // rows but not the template.
    EXPECT_EQ(list->GetTemplateRow(), first);
    EXPECT_EQ(ShowRow(*list->GetTemplateRow()), std::vector<std::string>({"4", "q"}));
    EXPECT_EQ(ShowRow(*list->RowFromPairs({})), std::vector<std::string>({"9", ""}));
}

// A type whose models and defaults log their end.
class LOGGED_MODEL : public CSTRING_VALUE_MODEL {
public:
    LOGGED_MODEL(std::vector<std::string>* log, std::string text) : log_(log), text_(std::move(text)) {}
    // Logged once when the model is deleted, with the text it was made from, so each cell can be
    // told apart.
    ~LOGGED_MODEL() override { log_->push_back("cell " + text_); }

private:
    std::vector<std::string>* log_;
    std::string text_;
};

class LOGGED_KIND : public VALUE_KIND {
public:
    explicit LOGGED_KIND(std::vector<std::string>* log) : log_(log) {}
    // The text is copied by its length and does not depend on a terminator. Owned makes the holder
    // of the result responsible for deleting the model.
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return TAGGED_MODEL::Owned(new LOGGED_MODEL(log_, std::string(text.text, size_t(text.length))));
    }
    TAGGED_MODEL CreateFromValue(const VARIANT&) override { return CreateFromText(CSTRING_REF("value", 5)); }
    // Logs and does not delete. The deletion shows up separately as a "cell" entry, so the end of
    // a model leaves two entries.
    void ReleaseModel(IMODEL*) override { log_->push_back("released"); }
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
    int32_t GetModelKind() const override { return MODEL_KIND_CSTRING; }
    const char* GetTypeName() const override { return "logged"; }

private:
    std::vector<std::string>* log_;
};

class LOGGED_DEFAULTS : public USERLIST_TEXT_DEFAULTS {
public:
    // Sets "d" for column 0, which makes the template row's cell recognisable as "cell d" in the
    // log.
    explicit LOGGED_DEFAULTS(std::vector<std::string>* log) : log_(log) { Set(0, CSTRING::ConstructLiteral("d")); }
    ~LOGGED_DEFAULTS() override { log_->push_back("defaults"); }

private:
    std::vector<std::string>* log_;
};

TEST_F(UserListTest, DestroyingAListDestroysViewsRowsTemplateAndDefaultsOnce) {
    std::vector<std::string> log;
    // The kind stays in types_ after the body has ended and its log is gone, so the models it made
    // have to be released before that.
    ASSERT_TRUE(types_.RegisterValueType(new LOGGED_KIND(&log), nullptr, true));
    // Made with new and held by reference count: the list ends with its last Release and not with
    // a scope.
    auto* list = new USERLIST();
    list->GetColumns().Add(types_.FindValueType("logged", 6), "v", 1, 0);
    list->GetColumns().SetDefaults(std::make_unique<LOGGED_DEFAULTS>(&log));
    list->AddView(std::make_unique<RECORDING_VIEW>(*list, &log, "view"));
    for (const char16_t* text : {u"r1", u"r2"}) {
        const std::u16string row(text);
        TEXT_BUFFER buffer(int32_t(row.size() * 2), 0);
        std::memcpy(buffer.GetStorage(), row.data(), row.size() * 2);
        buffer.Attach(int32_t(row.size() * 2), false);
        list->AddRow(list->RowFromText(buffer));
    }
    // Makes the first row's model, so that the destruction also covers a row that has one. It
    // should add no log entry of its own.
    list->GetRows()[0]->GetModel();
    // Asks for the template so that it exists. It holds the third logged cell, next to those of r1
    // and r2.
    list->GetTemplateRow();
    // A row object keeps the list alive.
    auto* object = new USERLIST_ROW_OBJECT(*list, *list->GetRows()[1]);
    // Drops what the view logged when it was added and when the rows came in.
    log.clear();
    list->Release();
    // The row object still holds the list, so giving up the test's reference destroys nothing yet.
    EXPECT_TRUE(log.empty());
    object->Release();
    // One entry for the view, two for each of the three cells and one for the defaults: 1 + 6 + 1
    // = 8. A double or missed destruction would change the sum.
    ASSERT_EQ(log.size(), 8u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), "view destroyed");
    EXPECT_EQ(log.back(), "defaults");
    std::vector<std::string> cells(log.begin() + 1, log.end() - 1);
    // Sorted because the order among the rows and the template is left open. What is fixed is that
    // the view goes first and the defaults go last.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, std::vector<std::string>({"cell d", "cell r1", "cell r2", "released", "released", "released"}));
}

}  // namespace
}  // namespace userlist_test_cases
