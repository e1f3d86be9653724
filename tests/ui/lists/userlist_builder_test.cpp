// Lists built from `userlist` definition nodes: columns from the tag's
// attributes, rows and defaults from its children, the views, and the
// creation handlers run with the list as SELF.
#include "ui/lists/userlists/userlist_builder.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/some_model.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"
#include "ui/description/scope_frame.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"
#include "ui/description/ui_atoms.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace userlist_builder_test {
namespace {

using userlist_test::Atom;
using userlist_test::ColumnNames;
using userlist_test::Show;
using userlist_test::ShowRow;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// A handler that records the list SELF names while it runs.
class CREATION_HANDLER : public DYNAMIC_OBJECT {
public:
    CREATION_HANDLER() : DYNAMIC_OBJECT(6) {}
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        // Anything but MEMBER_CALL goes to the base class, so other method calls on the handler
        // add nothing to seen and an entry there stands for one run.
        if (member != MEMBER_CALL) return DYNAMIC_OBJECT::CallMethod(member, frame);
        // SELF is looked up through the scope frames while the call is running, so it resolves
        // only if the builder has its frame in place at that moment. A SELF that is missing or is
        // no USERLIST records -1, which keeps it apart from 0, an empty list.
        auto* list = dynamic_cast<USERLIST*>(ResolveInScopeFrames(nullptr, ATOM_UI_SELF));
        seen.push_back(list != nullptr ? int32_t(list->GetRows().size()) : -1);
        return 0;
    }
    std::vector<int32_t> seen;   // the rows SELF held at each call
};

// A `userlist` tree written node by node: the tag first, then its children
// in document order.
class DEFINITION {
public:
    // The tag becomes node 0 and last_ starts at 0, so attributes written before the first Child
    // land on the tag itself and declare the columns.
    DEFINITION() {
        PARSE_NODE* root = nodes_.Append();
        root->tag = GetDescriptionAtoms().userlist;
    }
    DEFINITION& Child(const char* tag, const char* name = nullptr) {
        PARSE_NODE* child = nodes_.AppendChild(&nodes_[0]);
        child->tag = Atom(tag);
        child->name = name != nullptr ? Atom(name) : 0;
        last_ = nodes_.GetCount() - 1;
        return *this;
    }
    // Attributes of the last node written.
    DEFINITION& Text(const char* attribute, const char* value) {
        Cell(attribute).SetString(value);
        return *this;
    }
    DEFINITION& Int(const char* attribute, int32_t value) {
        Cell(attribute).SetInt(value);
        return *this;
    }
    DEFINITION& AtomValue(const char* attribute, const char* word) {
        Cell(attribute).SetAtom(userlist_test::Atom(word));
        return *this;
    }
    // Compiled expression code.
    DEFINITION& Code(const char* attribute, const char* text) {
        UI_PARSER parser(GetGlobalUiNamespace());
        parser.UseText(text, int32_t(std::strlen(text)));
        VARIANT_LIST* code = parser.CompileExpressionTail();
        VARIANT& cell = Cell(attribute);
        // Reset picks the type first and the payload is filled in afterwards as a raw pointer.
        // Nothing here releases the compiled list, so the cell is left holding it.
        cell.Reset(VT_CODE);
        cell.SetPayload(reinterpret_cast<uintptr_t>(code));
        return *this;
    }
    // A two-element list {text, atom}.
    DEFINITION& TextAndAtom(const char* attribute, const char* text, const char* word) {
        VARIANT_LIST* pair = VARIANT_LIST::Allocate(2);
        pair->GetItems()[0].SetString(text);
        pair->GetItems()[1].SetAtom(userlist_test::Atom(word));
        VARIANT& cell = Cell(attribute);
        cell.Reset(VT_LIST);
        cell.SetPayload(reinterpret_cast<uintptr_t>(pair));
        return *this;
    }
    DEFINITION& Object(const char* attribute, DYNAMIC_OBJECT* object) {
        Cell(attribute).SetObject(object);
        return *this;
    }
    const PARSE_NODE& Root() const { return nodes_[0]; }

private:
    VARIANT& Cell(const char* attribute) { return ParseNode_AddCell(nodes_[last_], Atom(attribute))->value; }

    PARSE_NODE_ARRAY nodes_;
    int32_t last_ = 0;
};

// Holds one list at a time: Build stores the reference in list_ and TearDown gives it back, so a
// test that ends early on a failed ASSERT still releases its list.
class UserListBuilderTest : public ::testing::Test {
protected:
    USERLIST* Build(const DEFINITION& definition) {
        // The previous value of list_ is overwritten without a release, so a test that builds
        // repeatedly must release the list and null list_ between builds.
        list_ = BuildUserList(types_, definition.Root());
        return list_;
    }
    void TearDown() override {
        if (list_ != nullptr) list_->Release();
    }
    Rows AllRows() const {
        Rows rows;
        for (const auto& row : list_->GetRows()) rows.push_back(ShowRow(*row));
        return rows;
    }

    USERLISTMODEL types_;
    USERLIST* list_ = nullptr;
};

// The rejected "bad" leaves no gap: name, extra and count get the indexes 0, 1 and 2. A type may
// be given under another spelling, as "integer" yields the type that calls itself "int".
TEST_F(UserListBuilderTest, AttributesDeclareColumns) {
    DEFINITION definition;
    // A value that is no text makes a "ui" column; a text naming no type
    // makes none.
    definition.Text("name", "str").Int("extra", 1).Text("bad", "nosuchtype").Text("count", "integer");
    Build(definition);
    EXPECT_EQ(ColumnNames(*list_), "name,extra,count");
    EXPECT_STREQ(list_->GetColumns().GetType(1)->GetTypeName(), "ui");
    EXPECT_STREQ(list_->GetColumns().GetType(2)->GetTypeName(), "int");
    EXPECT_EQ(list_->GetColumns().FindByAtom(Atom("count")), 2);
}

// Defaults apply to rows that come after them, so the same omission gives different cells
// depending on position. "second" lacks a count and reads 0, since no default was read yet; the
// last row has no attributes and reads "late" and 5.
TEST_F(UserListBuilderTest, RowsAndDefaultsComeInDocumentOrder) {
    DEFINITION definition;
    definition.Text("name", "str").Text("count", "int");
    definition.Child("row").Text("name", "first").Int("count", 1);
    definition.Child("row").Text("name", "second").Text("nosuch", "skipped");
    // Within one node the later value of a repeated attribute wins, so name ends as "late"; the
    // unknown column is skipped without spoiling the rest.
    definition.Child("default").Text("name", "early").Int("nosuch", 3).Text("name", "late").Int("count", 5);
    // Defaults fill just the cells a row leaves out: count stays 2 and name becomes "late".
    definition.Child("row").Int("count", 2);
    // A rows file's node gives no defaults.
    definition.Child("default").Text("FILENAME", "rows.txt").Text("name", "ignored");
    definition.Child("row");
    definition.Child("other").Text("name", "not a row");
    Build(definition);
    EXPECT_EQ(AllRows(), Rows({{"first", "1"}, {"second", "0"}, {"late", "2"}, {"late", "5"}}));
}

TEST_F(UserListBuilderTest, AListWithoutViewsGetsAPlainDefaultViewNamedList) {
    DEFINITION definition;
    definition.Text("name", "str");
    definition.Child("row").Text("name", "a");
    Build(definition);
    ASSERT_EQ(list_->GetViews().size(), 1u);
    USERLIST_VIEW* view = list_->GetDefaultView();
    EXPECT_EQ(view->GetNameAtom(), Atom("list"));
    // The last argument is the length of the name and has to change with the text: "list" is 4,
    // "list.size" is 9, "@0.name" is 7.
    EXPECT_EQ(list_->GetModelFace().GetMember(0, "list", 4), view);
    EXPECT_EQ(Show(list_->GetModelFace().GetMember(MODEL_KIND_INT, "list.size", 9)), "1");
    EXPECT_EQ(list_->GetModelFace().GetMember(0, "@0.name", 7), list_->GetRows()[0]->GetCell(0));
}

// The named node is written first, yet its view ends at index 1, because index 0 belongs to the
// default view. Two view nodes give exactly two views: the nameless one takes the default's place,
// and no plain view is added beside it.
TEST_F(UserListBuilderTest, ViewNodesAreAddedAfterTheDefaultView) {
    DEFINITION definition;
    definition.Text("name", "str").Text("shown", "bool");
    definition.Child("row").Text("name", "a");
    // A filter that names no bool column shows every row.
    definition.Child("view", "byname").Text("visibility_filter", "name");
    definition.Child("view").Text("visibility_filter", "nosuchcolumn");
    Build(definition);
    ASSERT_EQ(list_->GetViews().size(), 2u);
    USERLIST_VIEW* first = list_->GetViews()[0].get();
    USERLIST_VIEW* named = list_->GetViews()[1].get();
    // The nameless view node came first and is the default view "list".
    EXPECT_EQ(first->GetNameAtom(), Atom("list"));
    EXPECT_EQ(named->GetNameAtom(), Atom("byname"));
    EXPECT_EQ(list_->GetModelFace().GetMember(0, "byname", 6), named);
    EXPECT_EQ(list_->GetModelFace().GetMember(0, "list", 4), first);
    EXPECT_EQ(named->GetRows().size(), 1u);
}

Names ViewNames(const USERLIST_VIEW& view) {
    Names names;
    for (USERLIST_ROW* row : view.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

// A case adds its attributes to one named view node, so the default view sits at index 0 and the
// view under test, if one was made, at index 1. An empty kind means that the node made no view.
TEST_F(UserListBuilderTest, ViewNodesChooseTheirKind) {
    struct Case {
        const char* what;
        std::function<void(DEFINITION&)> view;
        std::string kind;   // of the view after the default one; "" for none
        Names rows;
    } cases[] = {
        {"user_selected text", [](DEFINITION& d) { d.Text("type", "user_selected"); }, "selected", {}},
        {"user_selected atom", [](DEFINITION& d) { d.AtomValue("type", "user_selected"); }, "selected", {}},
        {"another type", [](DEFINITION& d) { d.Text("type", "nosuchtype").Text("visibility_filter", "shown"); }, "", {}},
        {"a type that is no text", [](DEFINITION& d) { d.Int("type", 3).Text("visibility_filter", "shown"); },
         "flag", {"b", "a"}},
        {"bool filter", [](DEFINITION& d) { d.AtomValue("visibility_filter", "shown"); }, "flag", {"b", "a"}},
        {"non-bool filter", [](DEFINITION& d) { d.Text("visibility_filter", "n"); }, "plain", {"b", "c", "a"}},
        {"filter of another type", [](DEFINITION& d) { d.Int("visibility_filter", 1); }, "", {}},
        {"expression filter", [](DEFINITION& d) { d.Code("visibility_filter", "$1.n >= 2"); }, "expression",
         {"b", "c"}},
        {"no attributes", [](DEFINITION&) {}, "", {}},
        {"only sort_by", [](DEFINITION& d) { d.Text("sort_by", "n"); }, "sorted", {"a", "b", "c"}},
        {"sort_by descending", [](DEFINITION& d) { d.TextAndAtom("sort_by", "n", "descending"); }, "sorted",
         {"c", "b", "a"}},
        {"sort_by another atom", [](DEFINITION& d) { d.TextAndAtom("sort_by", "n", "ascending"); }, "sorted",
         {"a", "b", "c"}},
        {"sort_by an unknown name", [](DEFINITION& d) { d.Text("sort_by", "nosuch"); }, "sorted", {"b", "c", "a"}},
        {"filter and sort_by",
         [](DEFINITION& d) { d.Text("visibility_filter", "shown").TextAndAtom("sort_by", "n", "descending"); },
         "sorted", {"b", "a"}},
    };
    // The rows stand as b (shown, 2), c (hidden, 3), a (shown, 1), which is neither order of n. A
    // flag filter leaves b, a; "n >= 2" leaves b, c; sorting by n gives a, b, c; an unknown sort
    // column keeps the document order b, c, a.
    for (const Case& c : cases) {
        DEFINITION definition;
        definition.Text("name", "str").Text("shown", "bool").Text("n", "int");
        definition.Child("row").Text("name", "b").Int("shown", 1).Int("n", 2);
        definition.Child("row").Text("name", "c").Int("shown", 0).Int("n", 3);
        definition.Child("row").Text("name", "a").Int("shown", 1).Int("n", 1);
        definition.Child("view", "second");
        c.view(definition);
        Build(definition);
        const auto& views = list_->GetViews();
        std::string kind;
        // When the node made no view, kind stays empty and the rows are not compared, so the {} in
        // such a case says nothing about them.
        if (views.size() > 1) {
            USERLIST_VIEW* view = views[1].get();
            kind = dynamic_cast<USERLIST_SORTED_VIEW*>(view) != nullptr     ? "sorted"
                   : dynamic_cast<USERLIST_SELECTED_VIEW*>(view) != nullptr ? "selected"
                   : dynamic_cast<USERLIST_FLAG_VIEW*>(view) != nullptr     ? "flag"
                   : dynamic_cast<USERLIST_EXPR_VIEW*>(view) != nullptr     ? "expression"
                                                                            : "plain";
            EXPECT_EQ(ViewNames(*view), c.rows) << c.what;
            EXPECT_EQ(list_->GetModelFace().GetMember(0, "second", 6), view) << c.what;
        }
        EXPECT_EQ(kind, c.kind) << c.what;
        // Released here because the next Build overwrites list_, and nulled so that TearDown does
        // not release the last list a second time.
        list_->Release();
        list_ = nullptr;
    }
}

// A nameless node can carry a filter and still be the default view: here it is a flag view named
// "list" that shows b alone. The second nameless node keeps the name atom 0, and its filter on a
// str column lets both rows through.
TEST_F(UserListBuilderTest, TheFirstOfTwoNamelessViewsIsTheDefaultAndTheSecondIsNoMember) {
    DEFINITION definition;
    definition.Text("name", "str").Text("shown", "bool");
    definition.Child("row").Text("name", "a").Int("shown", 0);
    definition.Child("row").Text("name", "b").Int("shown", 1);
    definition.Child("view").Text("visibility_filter", "shown");
    definition.Child("view").Text("visibility_filter", "name");
    Build(definition);
    ASSERT_EQ(list_->GetViews().size(), 2u);
    USERLIST_VIEW* first = list_->GetViews()[0].get();
    EXPECT_NE(dynamic_cast<USERLIST_FLAG_VIEW*>(first), nullptr);
    EXPECT_EQ(first->GetNameAtom(), Atom("list"));
    EXPECT_EQ(ViewNames(*first), Names({"b"}));
    EXPECT_EQ(ViewNames(*list_->GetViews()[1]), Names({"a", "b"}));
    EXPECT_EQ(list_->GetModelFace().GetMember(0, "list", 4), first);
    EXPECT_EQ(list_->GetViews()[1]->GetNameAtom(), 0u);
}

// With auto refresh off, setting n of row a from 1 to 5 leaves the view at a, b; Refresh then puts
// 2 before 5 and gives b, a. The int cells are filled from texts here.
TEST_F(UserListBuilderTest, AutoRefreshOffWaitsForARefresh) {
    DEFINITION definition;
    definition.Text("name", "str").Text("n", "int");
    definition.Child("row").Text("name", "a").Text("n", "1");
    definition.Child("row").Text("name", "b").Text("n", "2");
    definition.Child("view", "byn").Text("sort_by", "n").Int("auto_refresh", 0);
    Build(definition);
    auto* sorted = dynamic_cast<USERLIST_SORTED_VIEW*>(list_->GetViews()[1].get());
    ASSERT_NE(sorted, nullptr);
    EXPECT_FALSE(sorted->GetAutoRefresh());
    // The cast is unchecked and holds because column 1 is declared int; another type there would
    // need another model class.
    static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(list_->GetRows()[0]->GetCell(1))->Set(5);
    EXPECT_EQ(ViewNames(*sorted), Names({"a", "b"}));
    sorted->Refresh();
    EXPECT_EQ(ViewNames(*sorted), Names({"b", "a"}));
}

// The handler nodes are written before the rows, yet the handler sees two rows, so handlers run
// after the rows are built. The single element in seen also shows that it ran once.
TEST_F(UserListBuilderTest, CreationHandlersRunOnceAtTheEndWithTheListAsSelf) {
    auto* handler = new CREATION_HANDLER();
    auto* ignored = new CREATION_HANDLER();
    {
        // The definition lives in its own block, so it is gone before the handlers are examined
        // and released below; the test's own references keep them alive until then.
        DEFINITION definition;
        definition.Text("name", "str");
        definition.Child("ONCREATE").Object("CALL", handler);
        // Besides CALL this node carries another attribute, and that alone keeps its handler from
        // running.
        definition.Child("ONCREATE").Object("CALL", ignored).Int("extra", 1);
        definition.Child("ONCREATE").Text("CALL", "not an object");
        definition.Child("row").Text("name", "a");
        definition.Child("row").Text("name", "b");
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SELF), nullptr);
        Build(definition);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SELF), nullptr);
    }
    EXPECT_EQ(handler->seen, std::vector<int32_t>({2}));
    EXPECT_TRUE(ignored->seen.empty());
    handler->Release();
    ignored->Release();
}

}  // namespace
}  // namespace userlist_builder_test
