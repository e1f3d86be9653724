// Menus over user lists: walking the id tree, the members that select,
// rename, swap and report, actions, and the menus that definitions make.
#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"
#include "ui/lists/userlists/callback_string_model.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_builder.h"
#include "ui/lists/userlists/userlist_call_adapter.h"
#include "ui/lists/userlists/userlist_menu.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_order.h"
#include "ui/lists/userlists/userlist_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace userlist_menu_test {
namespace {

using userlist_test::DEFINITION_LIST;
using userlist_test::Show;
using Ids = std::vector<std::string>;

// A script object that counts its calls.
class COUNTED_ACTION : public DYNAMIC_OBJECT {
public:
    COUNTED_ACTION() : DYNAMIC_OBJECT(6) {}
    // Only MEMBER_CALL raises the counter. Any other member goes on to DYNAMIC_OBJECT, so a count
    // of 1 proves that RunAction invoked the object itself, and did so once.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return DYNAMIC_OBJECT::CallMethod(member, frame);
        ++calls;
        return 0;
    }
    int calls = 0;
};

// Each test gets its list from MakeMenu, drives the menu through Call or Text, and compares what
// Shown, Current and actions_ report. Members are destroyed in reverse order of declaration, so
// list_ goes before types_, the service it was built with. The action models keep a pointer to
// this fixture and write to actions_, so they must not run once the fixture is gone.
class UserListMenuTest : public ::testing::Test {
protected:
    // A list "id:str;act:ui;vis:bool=1" shown through a menu, with a row
    // per id; every row's action logs its id.
    USERLIST_MENU& MakeMenu(const Ids& ids, const char* definition = "id:str;act:ui;vis:bool=1;create_menu(id, act, vis)") {
        // The log starts empty for each list, so a test that calls MakeMenu repeatedly sees only
        // the actions of the latest one. The assignment below also replaces the previous list, so
        // references to the earlier menu and its rows must not be used afterwards.
        actions_.clear();
        list_ = std::make_unique<DEFINITION_LIST>(types_, definition);
        std::string lines;
        // Each id stands alone on its line and so fills column 0 only. The other columns take
        // their defaults, which is why vis=1 makes every row start visible. The text is widened
        // character by character below, which is right for ASCII ids only.
        for (const std::string& id : ids) lines += id + "\n";
        (*list_)->AddLinesFromText(FromStd(std::u16string(lines.begin(), lines.end())));
        USERLIST& list = **list_;
        // The index is negative when the definition has no "act" column. The rows are then left
        // without an action instead of being written at a bad index.
        const int32_t action = list.GetColumns().FindByName("act", 3);
        for (const auto& row : list.GetRows()) {
            const std::string id = Show(row->GetCell(0));
            if (action < 0) continue;
            // The lambda copies id, since the loop variable is gone by the time an action runs.
            // The adapter model is released into the cell, which owns it from then on.
            row->SetCell(action, TAGGED_MODEL::Owned(USERLIST_CALL_ADAPTER::MakeModel(
                                     USERLIST_CALL_SHAPE::NONE, [this, id](USERLIST_CALL_VALUES&) { actions_.push_back(id); })
                                                          .release()));
        }
        // Casting a reference throws std::bad_cast if the default view is no menu, so a definition
        // without create_menu fails here and not later through a null pointer.
        return dynamic_cast<USERLIST_MENU&>(*list.GetDefaultView());
    }
    USERLIST& List() { return **list_; }
    // Searches the list and not the menu, so hidden rows and rows of other groups are found too.
    // It answers the first match, or null when no row has the id; the callers here use the result
    // unchecked and must name an existing row.
    USERLIST_ROW* Row(const std::string& id) {
        for (const auto& row : List().GetRows()) {
            if (Show(row->GetCell(0)) == id) return row.get();
        }
        return nullptr;
    }
    // Writes straight into the model of cell 2 without telling the list or the menu. The cast is
    // unchecked, so this works only with definitions whose third column is a bool, as in
    // MakeMenu's default one.
    void SetVisible(const std::string& id, bool visible) {
        static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(Row(id)->GetCell(2))->Set(visible);
    }

    // Reads the rows the view holds now, in its order. Compare List().GetRows(), which also has
    // the hidden rows and those of other groups.
    static Ids Shown(USERLIST_VIEW& view) {
        Ids ids;
        for (USERLIST_ROW* row : view.GetRows()) ids.push_back(Show(row->GetCell(0)));
        return ids;
    }
    static std::string Current(USERLIST_VIEW& view) {
        USERLIST_ROW* row = view.GetCurrentRow();
        return row != nullptr ? Show(row->GetCell(0)) : "<none>";
    }

    // Calls a member of the view with text arguments; answers the
    // arguments as the call left them.
    static std::vector<std::string> Call(USERLIST_VIEW& view, const char* member, std::vector<std::string> texts,
                                         bool withFlag = false) {
        IMODEL* model = view.GetMember(MODEL_KIND_CALL, member, int32_t(std::strlen(member)));
        // ASSERT_NE needs a function returning void, so a missing member is reported here and the
        // function then leaves by hand before the pointer is used.
        EXPECT_NE(model, nullptr) << member;
        if (model == nullptr) return {};
        VARIANT_ARRAY stack;
        for (const std::string& text : texts) {
            VARIANT v;
            v.SetString(text.c_str());
            // The stack takes its own copy, so the local variant can be cleared at once.
            stack.AddCopy(v);
            v.Clear();
        }
        // The flag follows the texts, so with one text it is argument 1. It starts at 0, which
        // lets a test see whether the member wrote to it.
        if (withFlag) {
            VARIANT v;
            v.SetInt(0);
            stack.AddCopy(v);
        }
        CALL_ARGS args(&stack, 0, stack.GetCount(), -1);
        static_cast<CALL_MODEL*>(model)->Invoke(args);
        std::vector<std::string> after;
        // The arguments are read through the same frame after the call, which is how values the
        // member wrote back become visible. An argument that GetString refuses shows as "?".
        for (int32_t i = 0; i < stack.GetCount(); ++i) {
            CSTRING text;
            after.push_back(args.GetString(i, text) ? std::string(text.GetText(), size_t(text.GetLength())) : "?");
        }
        return after;
    }
    // Answers null when the member is missing or is not a text model. The callers dereference it
    // directly, so use it only for members the menu is known to have.
    static SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>* Text(USERLIST_VIEW& view, const char* member) {
        return dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(
            view.GetMember(MODEL_KIND_CSTRING, member, int32_t(std::strlen(member))));
    }

    USERLISTMODEL types_;
    std::unique_ptr<DEFINITION_LIST> list_;
    std::vector<std::string> actions_;
};

TEST_F(UserListMenuTest, SelectingWalksDownTheTreeAndToParentWalksBackUp) {
    // "ab.c" checks that groups are split at the dot: it is not a child of "a" although its id
    // begins with that letter, and without a row "ab" it does not show at the top level either.
    USERLIST_MENU& menu = MakeMenu({"a", "a.b", "a.b.c", "c", "ab.c"});
    EXPECT_EQ(Shown(menu), Ids({"a", "c"}));
    Call(menu, "select_menu", {"a"});
    EXPECT_EQ(Shown(menu), Ids({"a.b"}));
    EXPECT_EQ(ToStd(menu.GetGroup()), "a");
    Call(menu, "select_menu", {"a.b"});
    EXPECT_EQ(Shown(menu), Ids({"a.b.c"}));
    // "a.b.c" has no children, so there is no group to enter. The menu stays where it is, makes
    // the row current and still runs its action.
    Call(menu, "select_menu", {"a.b.c"});
    EXPECT_EQ(Shown(menu), Ids({"a.b.c"}));
    EXPECT_EQ(Current(menu), "a.b.c");
    EXPECT_EQ(actions_, Ids({"a", "a.b", "a.b.c"}));

    // The text comes back as the group that was left; the parent's action runs.
    EXPECT_EQ(Call(menu, "to_parent", {""}), std::vector<std::string>({"a.b"}));
    EXPECT_EQ(Shown(menu), Ids({"a.b"}));
    EXPECT_EQ(Current(menu), "a.b");
    EXPECT_EQ(actions_.back(), "a");
}

TEST_F(UserListMenuTest, TheMenuStateReadsAndWritesTheGroupAndCurrentRows) {
    USERLIST_MENU& menu = MakeMenu({"a", "a.b", "a.c", "c"});
    EXPECT_EQ(ToStd(Text(menu, "menu_state")->Get()), ".");
    Call(menu, "select_menu", {"a"});
    // "1" is an index into the shown rows a.b and a.c, so it picks a.c. That row is a leaf, so the
    // group stays "a" and only the second half of the state changes.
    Call(menu, "select_menu", {"1"});
    // The literal is split because a hex escape takes every hex digit that follows: "\x01a.c"
    // would be the character 0x1A and then ".c".
    EXPECT_EQ(ToStd(Text(menu, "menu_state")->Get()), std::string("a\x01" "a.c"));
    Call(menu, "select_menu", {"0"});
    EXPECT_EQ(ToStd(Text(menu, "menu_state")->Get()), std::string("a\x01" "a.b"));

    MakeMenu({"a", "a.b", "a.c", "c"});
    USERLIST_MENU& fresh = dynamic_cast<USERLIST_MENU&>(*List().GetDefaultView());
    // An id without the separator is enough here. The menu enters the group "a", which contains
    // the row, and makes a.c current. Restoring a state runs no action, as the empty log below
    // shows.
    Text(fresh, "menu_state")->Set(FromStd(std::string("a.c")));
    EXPECT_EQ(ToStd(fresh.GetGroup()), "a");
    EXPECT_EQ(Shown(fresh), Ids({"a.b", "a.c"}));
    EXPECT_EQ(Current(fresh), "a.c");
    EXPECT_TRUE(actions_.empty());
    // "menu_group" reads the group; writing enters a group with members.
    EXPECT_EQ(ToStd(Text(fresh, "menu_group")->Get()), "a");
    // No row lies under this group, so the write is ignored and the menu keeps showing the
    // children of "a".
    Text(fresh, "menu_group")->Set(FromStd(std::string("nothing.here")));
    EXPECT_EQ(Shown(fresh), Ids({"a.b", "a.c"}));
    // Empty text leads back to the top level, with the first row current. The log checked at the
    // end shows that neither this write nor the refused one ran an action.
    Text(fresh, "menu_group")->Set(CSTRING());
    EXPECT_EQ(Shown(fresh), Ids({"a", "c"}));
    EXPECT_EQ(Current(fresh), "a");
    // Writing an id selects that row: its children show.
    Text(fresh, "menu_group")->Set(FromStd(std::string("a")));
    EXPECT_EQ(Shown(fresh), Ids({"a.b", "a.c"}));
    EXPECT_EQ(actions_, Ids({"a"}));
}

TEST_F(UserListMenuTest, SelectMenuTakesIndexesOfVisibleRowsAndIds) {
    struct Case {
        const char* text;
        std::string current;
        Ids actions;
    };
    // With c hidden the visible rows are a, b, d, so index 2 means d and index 3 is out of range.
    // "-1" and empty text select the current row b again and run its action. The long numbers are
    // 2^32+2 and -(2^32)-1: cut to 32 bits they would become 2 and -1 and select a row, so they
    // must be refused before any narrowing.
    const Case cases[] = {
        {"2", "d", {"d"}},
        {"-1", "b", {"b"}},
        {"", "b", {"b"}},
        {"3", "b", {}},
        {"4294967298", "b", {}},
        {"-4294967297", "b", {}},
        {"d", "d", {"d"}},
        {"zz", "b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        USERLIST_MENU& menu = MakeMenu({"a", "b", "c", "d"});
        SetVisible("c", false);
        menu.SetCurrentIndex(1);
        // Clears whatever the setup may have logged, so the comparison covers only what
        // select_menu runs.
        actions_.clear();
        Call(menu, "select_menu", {c.text});
        EXPECT_EQ(Current(menu), c.current);
        EXPECT_EQ(actions_, c.actions);
    }
}

// Each step changes only the flag model in a row's cell and then reads the menu. Nothing here asks
// for a refresh, so the menu has to take account of the flags by itself, both when listing rows
// and when deciding whether a row has children to enter.
TEST_F(UserListMenuTest, VisibilityFollowsTheFlagsAtOnce) {
    USERLIST_MENU& menu = MakeMenu({"a", "a.b", "c"});
    SetVisible("c", false);
    EXPECT_EQ(Shown(menu), Ids({"a"}));
    SetVisible("c", true);
    EXPECT_EQ(Shown(menu), Ids({"a", "c"}));
    // Only hidden children: "a" is selected as a leaf.
    SetVisible("a.b", false);
    Call(menu, "select_menu", {"a"});
    EXPECT_EQ(Shown(menu), Ids({"a", "c"}));
    EXPECT_EQ(Current(menu), "a");
    EXPECT_EQ(actions_, Ids({"a"}));
}

TEST_F(UserListMenuTest, SelectMenuListShowsChildrenInTheSubMenu) {
    USERLIST_MENU& menu = MakeMenu({"a", "a.b", "a.c", "c"});
    // Element 1 is the flag passed in as 0. It comes back as 1 when the row has children for the
    // sub-menu, and as 0 for the leaf "c" further down.
    EXPECT_EQ(Call(menu, "select_menu_list", {"a"}, true)[1], "1");
    USERLIST_MENU* sub = menu.GetSubMenu(false);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Shown(*sub), Ids({"a.b", "a.c"}));
    // Unlike select_menu, this member leaves the main menu in its own group; only the sub-menu
    // shows the children.
    EXPECT_EQ(Shown(menu), Ids({"a", "c"}));
    EXPECT_EQ(menu.GetMember(0, "sublist", 7), static_cast<IMODEL*>(sub));
    EXPECT_EQ(Call(menu, "select_menu_list", {"c"}, true)[1], "0");
    EXPECT_EQ(Current(menu), "c");
    EXPECT_EQ(actions_, Ids({"a", "c"}));
    // The state goes on into the sub-menu.
    menu.SetCurrentIndex(0);
    sub->SetCurrentIndex(1);
    // The current row of the main menu comes first, then that of the sub-menu, separated by the
    // character 1: "a" and then "a.c".
    EXPECT_EQ(ToStd(menu.ReadMenuState()), std::string("a\x01" "a.c"));
}

TEST_F(UserListMenuTest, GiveAltNameEntersTheMenuUnderANewNameOnly) {
    list_ = std::make_unique<DEFINITION_LIST>(types_, "id:str;vis:bool=1");
    // The definition makes no menu, so one is built by hand: ids in column 0, no action column
    // (-1), visibility in column 1.
    auto menu = std::make_unique<USERLIST_MENU>(List(), 0, -1, 1);
    // The pointer is taken before the move, after which the list owns the menu and the local
    // unique_ptr is empty.
    USERLIST_MENU* added = menu.get();
    List().AddView(std::move(menu));
    Call(*added, "give_alt_name", {"settings"});
    EXPECT_EQ(List().GetModelFace().GetMember(0, "settings", 8), static_cast<IMODEL*>(added));
    // "list" and "load" resolve already.
    Call(*added, "give_alt_name", {"list"});
    Call(*added, "give_alt_name", {"load"});
    EXPECT_EQ(List().GetModelFace().GetMember(0, "list", 4), static_cast<IMODEL*>(List().GetDefaultView()));
    EXPECT_NE(List().GetModelFace().GetMember(0, "load", 4), static_cast<IMODEL*>(added));
}

TEST_F(UserListMenuTest, SwapMenusExchangesGroupsAndPlaces) {
    struct Case {
        const char* first;
        const char* second;
        Ids ids;
    };
    // The rows trade places and groups but keep the last part of their ids. In the first case b.y
    // moves to the place of a.x and becomes a.y, while a.x becomes b.x. Within one group only the
    // places change. An unknown id, or the same id twice, leaves the list as it was.
    const Case cases[] = {
        {"a.x", "b.y", {"a", "b", "a.y", "b.x", "a.z"}},
        {"a.x", "a.z", {"a", "b", "a.z", "b.y", "a.x"}},
        {"a.x", "nope", {"a", "b", "a.x", "b.y", "a.z"}},
        {"a.x", "a.x", {"a", "b", "a.x", "b.y", "a.z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        USERLIST_MENU& menu = MakeMenu({"a", "b", "a.x", "b.y", "a.z"});
        Call(menu, "swap_menus", {c.first, c.second});
        Ids ids;
        // Read from the list, since the menu at its top level would show only "a" and "b".
        for (const auto& row : List().GetRows()) ids.push_back(Show(row->GetCell(0)));
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(UserListMenuTest, SwappedIdsComeBackFromTheOrderRecord) {
    USERLIST_MENU& menu = MakeMenu({"a", "b", "a.x", "b.y"});
    USERLIST_ORDER* order = List().GetOrderRecord();
    Call(menu, "swap_menus", {"a.x", "b.y"});
    EXPECT_EQ(order->GetKeyColumn(), 0);
    const std::vector<uint8_t> file = order->Format();
    // Every piece is given its length because it contains zero bytes, at which a plain string
    // constructor would stop. The last piece pairs each old id with its new one, b.y with a.y and
    // a.x with b.x: four texts of three letters, each with its terminator, make 16 bytes.
    const std::string expected = std::string("\x24\x00\x00\x42", 4) + std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8) +
                                 std::string("\x03\x00\x00\x00\x02\x00\x00\x00", 8) + std::string("\xFF\xFF\xFF\xFF", 4) +
                                 std::string("\x00\x00\x00\x00", 4) + std::string("b.y\0a.y\0a.x\0b.x\0", 16);
    EXPECT_EQ(std::string(file.begin(), file.end()), expected);

    // A new list with the original ids stands in for a later start. The record belonged to the
    // list replaced here, but file is a separate vector and stays valid.
    USERLIST_MENU& rebuilt = MakeMenu({"a", "b", "a.x", "b.y"});
    List().GetOrderRecord()->Apply(file.data(), file.size());
    Ids ids;
    for (const auto& row : List().GetRows()) ids.push_back(Show(row->GetCell(0)));
    EXPECT_EQ(ids, Ids({"a", "b", "a.y", "b.x"}));
    // The menu finds its groups by the restored ids: "a" now holds a.y, the row that began as b.y.
    Call(rebuilt, "select_menu", {"a"});
    EXPECT_EQ(Shown(rebuilt), Ids({"a.y"}));
}

TEST_F(UserListMenuTest, ActionsRunCallModelsAndScriptObjects) {
    // A call model in the action cell.
    USERLIST_MENU& menu = MakeMenu({"a"});
    menu.RunAction(Row("a"));
    EXPECT_EQ(actions_, Ids({"a"}));

    // A script object in the action cell.
    MakeMenu({}, "id:str;act:ui;create_menu(id, act)");
    // The test keeps its own reference until the counter has been read; Release at the end of this
    // part gives it back.
    auto* action = new COUNTED_ACTION();
    VARIANT value;
    value.SetObject(action);
    List().AddRow(List().RowFromPairs({{userlist_test::Atom("id"), nullptr}, {userlist_test::Atom("act"), &value}}));
    value.Clear();
    USERLIST_MENU& scripted = dynamic_cast<USERLIST_MENU&>(*List().GetDefaultView());
    scripted.RunAction(List().GetRows().front().get());
    EXPECT_EQ(action->calls, 1);
    action->Release();

    // No action column: nothing runs.
    USERLIST_MENU& silent = MakeMenu({"a"}, "id:str;act:ui;create_menu(id)");
    // The row's "act" cell still holds a call model from MakeMenu. It stays silent because
    // create_menu(id) named no action column, and not because the cell is empty.
    silent.RunAction(Row("a"));
    EXPECT_TRUE(actions_.empty());
    EXPECT_EQ(silent.GetActionColumn(), -1);
}

TEST_F(UserListMenuTest, DefinitionsAndViewNodesMakeMenus) {
    struct Case {
        const char* definition;
        int32_t id;
        int32_t action;
        int32_t visibility;
    };
    // An argument left out or left blank gives -1, and the keyword may be in capitals. An int
    // column is refused as the id column, also giving -1, whereas the "ui" column act is accepted
    // for both action and visibility.
    const Case cases[] = {
        {"id:str;act:ui;vis:bool;create_menu(id, act, vis)", 0, 1, 2},
        {"id:str;act:ui;vis:bool;CREATE_MENU(id)", 0, -1, -1},
        {"n:int;act:ui;vis:bool;create_menu(n, act, act)", -1, 1, 1},
        {"id:str;vis:bool;create_menu(id, , vis)", 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        DEFINITION_LIST list(types_, c.definition);
        auto* menu = dynamic_cast<USERLIST_MENU*>(list->GetDefaultView());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetIdColumn(), c.id);
        EXPECT_EQ(menu->GetActionColumn(), c.action);
        EXPECT_EQ(menu->GetFlagColumn(), c.visibility);
    }
    DEFINITION_LIST flags(types_, "id:str;vis:bool;visibility_filter(vis)");
    auto* flagView = dynamic_cast<USERLIST_FLAG_VIEW*>(flags->GetDefaultView());
    ASSERT_NE(flagView, nullptr);
    EXPECT_EQ(flagView->GetFlagColumn(), 1);

    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* root = nodes.Append();
    root->tag = GetDescriptionAtoms().userlist;
    ParseNode_AddCell(*root, userlist_test::Atom("id"))->value.SetString("str");
    ParseNode_AddCell(*root, userlist_test::Atom("act"))->value.SetString("ui");
    PARSE_NODE* view = nodes.AppendChild(&nodes[0]);
    view->tag = userlist_test::Atom("view");
    view->name = userlist_test::Atom("tree");
    ParseNode_AddCell(*view, userlist_test::Atom("type"))->value.SetString("menu");
    ParseNode_AddCell(*view, userlist_test::Atom("id"))->value.SetString("id");
    // The action column is named by an atom here and the id column by a string; both must resolve
    // to column indexes. No visibility cell is given, so the flag column stays -1.
    ParseNode_AddCell(*view, userlist_test::Atom("ONSELECT"))->value.SetAtom(userlist_test::Atom("act"));
    USERLIST* built = BuildUserList(types_, nodes[0]);
    auto* tree = dynamic_cast<USERLIST_MENU*>(built->GetModelFace().GetMember(0, "tree", 4));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetIdColumn(), 0);
    EXPECT_EQ(tree->GetActionColumn(), 1);
    EXPECT_EQ(tree->GetFlagColumn(), -1);
    built->Release();
}

TEST_F(UserListMenuTest, TheParentMemberReadsTheParentRowAndSurvivesItsRemoval) {
    USERLIST_MENU& menu = MakeMenu({"a", "a.b"});
    // The model is fetched once and kept through all the steps below. It has to look up the parent
    // row at each read, because a stored row pointer would dangle after the Splice.
    IMODEL* parent = menu.GetMember(0, "parent", 6);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Show(parent->GetMember(0, "id", 2)), "");
    Call(menu, "select_menu", {"a"});
    EXPECT_EQ(Show(parent->GetMember(0, "id", 2)), "a");
    // Removes row 0, which is "a", while the menu is still inside its group. The parent then reads
    // as empty text, just as it does at the top level.
    List().Splice(0, 1, {});
    EXPECT_EQ(Show(parent->GetMember(0, "id", 2)), "");
    Call(menu, "select_menu", {"a.b"});
    List().RemoveRow(Row("a.b"));
    EXPECT_EQ(Show(parent->GetMember(0, "id", 2)), "");
}

}  // namespace
}  // namespace userlist_menu_test
