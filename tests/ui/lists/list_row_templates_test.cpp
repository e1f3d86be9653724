// The list's row templates and the row groups made from them: template
// names and style models from "+" lists, bound template settings, the
// template a row's item chooses, the cached row groups, a row scrolled into
// view and the settling on a row after a scroll, on a running screen whose
// dispatcher holds the automatic focus. Rows of FAKE_LIST models.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/simple_bool_model.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/animation/animation_steps.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/row_group_applier.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace list_row_templates_test {
namespace {

using list_rows_test::FAKE_LIST;

// Runs one LIST2 at a time against a screen and a hand-fired timer host. A test calls Make for an
// empty list with its settings, then Show for a model and the first activation; tests that look at
// the state before activation do Show's steps themselves.
class ListRowTemplatesTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        // The empty-page settings are static, shared by all lists in the process. They are reset
        // before and after a test, so that one test neither inherits nor leaves any.
        LIST2::ResetEmptyPageSettings();
    }
    void TearDown() override {
        // The list goes first: its row groups were given plain pointers to the models. Both go
        // before the base class takes the screen down.
        list.reset();
        models.clear();
        LIST2::ResetEmptyPageSettings();
        SCREEN_TEST::TearDown();
    }

    // A smooth list of the height with rows of `rowHeight` pixels; each row
    // group made is counted.
    LIST2& Make(int32_t height, int32_t rowHeight) {
        // Assigning destroys the list of an earlier call. The models stay until they are cleared,
        // and `made` is not set back, so it counts across calls.
        list = std::make_unique<LIST2>(nullptr, timers);
        list->w = 100;
        list->h = int16_t(height);
        SetInt("SMOOTHSCROLLING", 1);
        SetInt("CELLH", rowHeight);
        list->SetRowMaker([this](uint32_t, LIST_ROW_GROUP& rowGroup) {
            ++made;
            return new ELEMENT_GROUP(nullptr, &rowGroup);
        });
        // Kept so that Show can give the cursor the same height as the CELLH setting.
        rowHeight_ = rowHeight;
        return *list;
    }
    // Puts a model of `entries` rows behind the first template and activates the list. Activation
    // comes last, because the rows are realised there from the model and the cell height. A model
    // is added to `models`, never exchanged, so an earlier one stays alive for a group that still
    // points to it.
    void Show(int32_t entries) {
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(1);
        models.push_back(std::make_unique<FAKE_LIST>(entries));
        cursor.GetGroup(0)->SetListModel(models.back().get());
        cursor.SetCellHeight(rowHeight_);
        list->Activate();
    }
    void SetInt(const char* name, int32_t number) { list_rows_test::SetIntProperty(*list, name, number); }
    void SetText(const char* name, const char* text) { list_rows_test::SetTextProperty(*list, name, text); }
    // Atom 0 stands for no name and is compared as an empty text, so a failed comparison can still
    // print it.
    static const char* NameOf(uint32_t atom) { return atom == 0 ? "" : GetGlobalAtomTable()->GetName(atom); }
    // Asking for the player makes it if the sublayer has none yet, so even a read through this
    // helper can change the sublayer.
    ANIMATION_PLAYER& Player() { return list->GetSublayer().GetOrMakePlayer(); }
    SCROLL_MODEL& Scroll() { return list->GetScrollModel(); }

    // Declared before the list, so that it outlives the list that was built on it even where
    // members are destroyed without TearDown.
    animation_test::MANUAL_TIMER_HOST timers{1000};
    std::vector<std::unique_ptr<FAKE_LIST>> models;
    std::unique_ptr<LIST2> list;
    int32_t made = 0;
    int32_t rowHeight_ = 40;
};

// --- Template names, style models and bound settings ---

TEST_F(ListRowTemplatesTest, TemplateNamesGoToTheFirstTemplatesInOrder) {
    Make(200, 40);
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    cursor.ReserveGroups(3);
    VARIANT keep;
    keep.SetAtom(Atom("kept"));
    // The third template gets a name and a model of its own before the setting arrives, so that a
    // list of two names can be seen to leave both alone.
    cursor.GetGroup(2)->SetProperty(Atom("ELEMENT_TEMPLATE"), keep);
    FAKE_LIST third(4);
    cursor.GetGroup(2)->SetListModel(&third);

    SetText("ELEMENT_TEMPLATE", "a+b");
    // Two names for three templates: the names go to templates 0 and 1 and the count stays at 3. A
    // short list does not cut the templates down.
    ASSERT_EQ(cursor.GetGroupCount(), 3);
    EXPECT_STREQ(NameOf(cursor.GetGroup(0)->GetTemplate()), "a");
    EXPECT_STREQ(NameOf(cursor.GetGroup(1)->GetTemplate()), "b");
    EXPECT_STREQ(NameOf(cursor.GetGroup(2)->GetTemplate()), "kept");
    // The template beyond the names keeps its model as well.
    EXPECT_EQ(cursor.GetGroup(2)->GetListModel(), &third);

    // More names than templates: a template for each.
    SetText("ELEMENT_TEMPLATE", "p+q+r+s");
    // Four names for three templates: the missing fourth is added, and it takes the last name.
    ASSERT_EQ(cursor.GetGroupCount(), 4);
    EXPECT_STREQ(NameOf(cursor.GetGroup(3)->GetTemplate()), "s");
    // `third` lives on the stack and ends before TearDown destroys the list, so the group has to
    // let go of it here.
    cursor.GetGroup(2)->SetListModel(nullptr);
}

TEST_F(ListRowTemplatesTest, StyleModelsComeFromTheModelRegistryByPath) {
    Make(200, 40);
    FAKE_LIST styles(3);
    ISYSMODEL* sysModel = sysModel_;
    ASSERT_NE(sysModel, nullptr);
    // Registered by name, since the setting holds paths and not pointers. The model is a local, so
    // the name is removed again at the end of the test.
    sysModel->SetChild(&styles, "templatetest_styles");
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    cursor.ReserveGroups(3);

    // Two paths for three templates: the first finds `styles`, the second finds nothing, and the
    // third template has no path at all. The last two both end with a null style model.
    SetText("STYLELISTMODEL", "templatetest_styles+templatetest_nothing");
    EXPECT_EQ(cursor.GetGroup(0)->GetStyleModel(), &styles);
    EXPECT_EQ(cursor.GetGroup(1)->GetStyleModel(), nullptr)
        << "a path that names no model; found " << FindModelByPath("templatetest_nothing", MODEL_KIND_LIST, 1);
    EXPECT_EQ(cursor.GetGroup(2)->GetStyleModel(), nullptr) << "a template beyond the paths";

    // A shorter list takes the style model of a template it no longer names.
    SetText("STYLELISTMODEL", "templatetest_nothing");
    // The only path left names no model, so template 0 goes from `styles` back to null. As with
    // template names, the shorter list keeps the three templates.
    EXPECT_EQ(cursor.GetGroup(0)->GetStyleModel(), nullptr);
    EXPECT_EQ(cursor.GetGroupCount(), 3);
    sysModel->RemoveChild("templatetest_styles");
}

TEST_F(ListRowTemplatesTest, ABoundSettingTakesOnlyBindingsAndKeepsTheNewestOne) {
    Make(200, 40);
    Show(4);
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    LIST_ROW_GROUP* group = cursor.GetGroup(0);
    VARIANT plain;
    // 0 would hide the group if it were applied. That the group stays shown proves the value was
    // neither bound nor set.
    plain.SetInt(0);
    EXPECT_FALSE(cursor.BindProperty(group, Atom("VISIBLE"), plain, nullptr));
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 0);
    EXPECT_TRUE(group->IsShown()) << "a plain value is not bound";
    // From a description a model given to a bound setting is ignored.
    SIMPLE_BOOL_MODEL hidden(false);
    ATTRIBUTE_CELL cell;
    cell.atom = Atom("VISIBLE");
    // The model holds false, so a binding made from it would hide the group and be noticed.
    cell.value.SetPointer(&hidden);
    ROW_GROUP_DEF_ATTRIBUTE_APPLIER applier(nullptr, *group);
    // The applier answers true although nothing is bound: the attribute counts as handled.
    EXPECT_TRUE(applier.Apply(cell));
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 0);
    EXPECT_TRUE(group->IsShown());

    // The two models hold opposite values, so the group's visibility tells which of them is in
    // force.
    SIMPLE_BOOL_MODEL older(true);
    SIMPLE_BOOL_MODEL newer(false);
    VARIANT reference;
    reference.SetPointer(&older);
    ASSERT_TRUE(cursor.BindProperty(group, Atom("VISIBLE"), reference, nullptr));
    reference.SetPointer(&newer);
    ASSERT_TRUE(cursor.BindProperty(group, Atom("VISIBLE"), reference, nullptr));
    // A second binding of the same setting on the same group replaces the first, so the count is 1
    // and not 2.
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 1);
    EXPECT_FALSE(group->IsShown()) << "the newer binding decides";
    // Set to false and back to true, so that the value really changes. A binding still attached to
    // `older` would show the group at the second step.
    older.Set(false);
    older.Set(true);
    EXPECT_FALSE(group->IsShown()) << "the older one is gone";
    newer.Set(true);
    EXPECT_TRUE(group->IsShown());
    // The bound models are locals, while the list lives until TearDown. The bindings must go
    // before the models do.
    cursor.ClearPropertyBindings();
}

// --- The template a row chooses ---

TEST_F(ListRowTemplatesTest, ARowsItemChoosesItsTemplate) {
    // No LIST2 is needed here: the cursor works on any owner, and the choice is made in the row
    // group alone.
    list_rows_test::RECORDING_OWNER owner;
    LIST_ROW_CURSOR cursor(&owner);
    cursor.ReserveGroups(1);
    LIST_ROW_GROUP& group = *cursor.GetGroup(0);
    VARIANT fallback;
    fallback.SetAtom(Atom("plain_row"));
    // The template the choice falls back to when the row's item gives no usable name.
    group.SetProperty(Atom("ELEMENT_TEMPLATE"), fallback);

    struct CASE {
        const char* name;
        const char* path;          // TEMPLATE_TYPE_MODEL
        bool item;                 // the row's item is a model
        bool wide;                 // the type member is wide text, else narrow
        const char16_t* value;     // nullptr: no such member
        std::set<std::string> existing;
        const char* expected;
    };
    // A single name is taken as it is: "big_row" is chosen although `existing` is empty. A list
    // separated by semicolons is tried from the left against `existing`: "x;y;*" gives "y" if only
    // y exists and "x" if both do. If neither exists the result is the group's own "plain_row", as
    // it is for an empty value, a missing member, an empty path or an item that is no model.
    const CASE cases[] = {
        {"a wide name", "type", true, true, u"big_row", {}, "big_row"},
        {"a narrow text id", "type", true, false, u"small_row", {}, "small_row"},
        {"the first listed template that exists", "type", true, true, u"x;y;*", {"y"}, "y"},
        {"the first of two that exist", "type", true, true, u"x;y;*", {"x", "y"}, "x"},
        {"none listed exists", "type", true, true, u"x;y;*", {}, "plain_row"},
        {"an empty value", "type", true, true, u"", {"y"}, "plain_row"},
        {"no such member", "kind", true, true, u"y", {"y"}, "plain_row"},
        {"no template-type path", "", true, true, u"y", {"y"}, "plain_row"},
        {"an item that is no model", "type", false, true, u"y", {"y"}, "plain_row"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        MODEL_NODE item;
        WSTRING_VALUE_MODEL wide;
        CSTRING_VALUE_MODEL narrow;
        if (c.wide) {
            wide.Set(WSTRING::ConstructLiteral(c.value));
            item.SetChild(&wide, "type");
        } else {
            narrow.Set(WSTRING::ConstructLiteral(c.value).ToNarrow());
            item.SetChild(&narrow, "type");
        }
        // The group is shared by the cases, so the path is set in each one. The empty path must
        // replace the path of the case before.
        group.SetTemplateType(WSTRING::ConstructFromNarrow(c.path, int32_t(std::strlen(c.path))));
        // The callback is asked about atoms, so the names are turned into atoms first.
        std::set<uint32_t> existing;
        for (const std::string& name : c.existing) existing.insert(Atom(name.c_str()));
        const uint32_t chosen = group.ChooseTemplate(c.item ? &item : nullptr, [&existing](uint32_t atom) {
            return existing.count(atom) != 0;
        });
        EXPECT_STREQ(NameOf(chosen), c.expected);
        // `wide` and `narrow` are declared after `item` and destroyed before it. Removing the
        // child keeps `item` from holding a model that is gone.
        item.RemoveChild("type");
    }
}

TEST_F(ListRowTemplatesTest, RowAndSeparatorGroupsAnswerTheirCellSize) {
    list_rows_test::RECORDING_OWNER owner;
    LIST_ROW_CURSOR cursor(&owner);
    cursor.ReserveGroups(1);
    // Set once on the cursor, and answered as "W" by the row as well as by the separator. The
    // heights differ, because the row group and its separator group hold one each.
    cursor.SetCellWidth(120);
    LIST_ROW_GROUP& rows = *cursor.GetGroup(0);
    rows.SetRowHeight(40, true);
    LIST_SEPARATOR_GROUP* separators = rows.GetSeparatorGroup();
    ASSERT_NE(separators, nullptr);
    separators->SetRowHeight(16, true);
    // The second argument ties the new group to the row group or separator group from which it
    // answers its size. The group itself is given none.
    ELEMENT_GROUP* row = new ELEMENT_GROUP(nullptr, &rows);
    ELEMENT_GROUP* separator = new ELEMENT_GROUP(nullptr, separators);
    // Placed at y 80, the row of height 40 must answer 80 + 40 = 120 as its "bottom".
    row->SetPosition(0, 80, 0);
    const struct {
        ELEMENT_GROUP* group;
        const char* property;
        int32_t expected;
    } cases[] = {
        {row, "W", 120}, {row, "H", 40}, {row, "bottom", 120}, {separator, "W", 120}, {separator, "H", 16},
    };
    for (const auto& c : cases) {
        VARIANT out;
        ASSERT_TRUE(c.group->GetProperty(Atom(c.property), out)) << c.property;
        EXPECT_EQ(out.AsInt(), c.expected) << c.property << (c.group == row ? " of the row" : " of the separator");
    }
    // Both groups were made by the test and are released by it, while the cursor whose row groups
    // they refer to still exists.
    row->Release();
    separator->Release();
}

// --- The row-group cache ---

TEST_F(ListRowTemplatesTest, CachedRowGroupsAreMadeStaleAndHiddenAndAnsweredOnlyWhenCurrent) {
    Make(80, 40);
    SetInt("COL", 2);
    SetInt("CELLW", 50);
    models.push_back(std::make_unique<FAKE_LIST>(10));
    // The same steps as Show but without Activate, so that no row has been realised when the cache
    // is first asked.
    list->GetCursor().ReserveGroups(1);
    list->GetCursor().GetGroup(0)->SetListModel(models.back().get());
    list->GetCursor().SetCellHeight(40);
    list->GetCursor().SetCellWidth(50);

    // Not shown yet: nothing is cached.
    EXPECT_EQ(list->GetEntryElementGroup(3, true), nullptr) << "a missing slot";
    // With false a missing group is made; with true only a group that is current is answered. The
    // call before this one therefore made nothing, and `made` is 1 after it.
    ELEMENT_GROUP* group = list->GetEntryElementGroup(3, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_NE(group->GetState() & ELEMENT_GROUP::DROP_MARK, 0) << "a new group starts stale";
    EXPECT_EQ(group->GetState() & ELEMENT_GROUP::SHOWN, 0) << "and hidden";
    EXPECT_EQ(group->GetX(), 50) << "column 1";
    EXPECT_EQ(group->GetY(), 40) << "line 1";
    EXPECT_EQ(list->GetEntryElementGroup(3, true), nullptr) << "a stale group";
    EXPECT_EQ(list->GetEntryElementGroup(3, false), group) << "made once";

    // Realised, the rows of the page are current; a row that shares a
    // shown row's slot is not.
    list->Activate();
    // Activation has cleared the stale mark and shown the group, so the strict question is now
    // answered.
    ELEMENT_GROUP* first = list->GetEntryElementGroup(0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetState() & ELEMENT_GROUP::DROP_MARK, 0);
    EXPECT_NE(first->GetState() & ELEMENT_GROUP::SHOWN, 0);
    // The slots are used in rotation, so an entry as far on as the whole pool falls on the slot of
    // entry 0. That slot's group is current, but for another row, and must not be answered.
    const int32_t poolSize = list->GetItemsPerRow() * list->GetRowSlots();
    EXPECT_EQ(list->GetEntryElementGroup(poolSize, true), nullptr) << "a group that shows another row";
}

TEST_F(ListRowTemplatesTest, ARowGroupIsMadeWhileTheOwnerLayersLayoutWaits) {
    struct CASE {
        const char* name;
        bool pending;          // the owner layer's relayout before
        uint16_t groupState;   // state bits the template gives its group
        bool realised;         // the row group's rows follow its cell size
    };
    const CASE cases[] = {
        {"a pending layout waits and comes back", true, 0, false},
        {"no pending layout, none is made up", false, 0, false},
        {"a group anchored to its owner marks the rows realised", true, ELEMENT_GROUP::ANCHORED_TO_OWNER, true},
        {"other state bits do not", false, ELEMENT_GROUP::REBUILD_NEEDED, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto* owner = new VECTOR_LAYER(timers);
        list = std::make_unique<LIST2>(owner, timers);
        list->w = 100;
        list->h = 80;
        SetInt("CELLH", 40);
        // Starts as true, so the check below passes only if the row maker ran and found no
        // relayout pending.
        bool pendingWhileMade = true;
        list->SetRowMaker([&](uint32_t, LIST_ROW_GROUP& rowGroup) {
            pendingWhileMade = owner->IsRelayoutPending();
            auto* group = new ELEMENT_GROUP(nullptr, &rowGroup);
            // The bits are on the group before the list gets it back, because the list reads them
            // there to decide whether the row group's rows count as realised.
            group->SetStateBits(c.groupState);
            return group;
        });
        models.push_back(std::make_unique<FAKE_LIST>(4));
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(1);
        cursor.GetGroup(0)->SetListModel(models.back().get());
        cursor.SetCellHeight(40);
        // Set or cleared explicitly in both cases, so that whatever building the list and its
        // cursor left behind does not matter.
        if (c.pending) {
            owner->SetRelayoutPending();
        } else {
            owner->ClearRelayoutPending();
        }
        ELEMENT_GROUP* group = list->GetEntryElementGroup(1, false);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(pendingWhileMade);
        // The flag is put back to what it was and not simply set: without a relayout pending
        // before, none is pending afterwards.
        EXPECT_EQ(owner->IsRelayoutPending(), c.pending);
        EXPECT_EQ(cursor.GetGroup(0)->HasFlags(LIST_ROW_GROUP::ROWS_REALISED), c.realised);
        EXPECT_EQ(group->GetY(), 40) << "placed in its line";
        // The list was built on the owner layer, so it goes before the test releases that layer.
        list.reset();
        models.clear();
        owner->Release();
    }
}

// --- A row scrolled into view ---

TEST_F(ListRowTemplatesTest, ScrollingToARowCentresItUnlessItIsOnThePage) {
    struct CASE {
        const char* name;
        int32_t policy;
        int32_t start;
        int32_t entry;
        bool force;
        int32_t expected;
    };
    // Rows of 40 in a list 190 high: a centred row starts 75 pixels down;
    // the range is 0 to 610.
    const CASE cases[] = {
        {"a row on the page stays", 0, 0, 2, false, 0},
        {"forced, it is centred", 0, 0, 2, true, 5},
        {"forced near the start, it is clamped to the range", 0, 0, 1, true, 0},
        {"a row below the page is centred", 0, 0, 10, false, 325},
        {"a snap mode moves on to the next row's start", 1, 0, 10, false, 360},
        {"the end of the range clamps", 0, 0, 19, false, 610},
        {"a snap past the end clamps again", 2, 0, 19, false, 610},
        {"a row above the page", 0, 400, 1, false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(190, 40);
        SetInt("STOP_POLICY", c.policy);
        Show(20);
        // The place from which the page is judged: the same call leaves a row on the page alone
        // and moves to one that is not.
        Scroll().SetValue(c.start);
        // The target is the row's start less 75, kept within the range. Entry 2 forced: 80 - 75 =
        // 5. Entry 1: 40 - 75 is below 0, so 0. Entry 10: 400 - 75 = 325, which a snap mode takes
        // on to 360, the next multiple of 40. Entry 19: 760 - 75 = 685, so 610 with or without a
        // snap mode. The second argument is false for no animation, so the value can be checked
        // without firing a timer.
        list->ScrollToEntry(c.entry, false, c.force);
        EXPECT_EQ(Scroll().GetValue(), c.expected);
        list.reset();
        models.clear();
    }
}

// --- Settling after a scroll ---

TEST_F(ListRowTemplatesTest, AStoppedScrollSettlesOnARowByItsPolicy) {
    struct CASE {
        const char* name;
        int32_t policy;
        int32_t position;
        int8_t direction;
        int32_t distance;   // 0: no step
        int8_t settles;     // the step's direction
        // These defaults suit all cases but the last, which needs a range that ends inside a row.
        int32_t height = 250;
        int32_t maximum = 1550;
    };
    // Rows of 100 (the second spans 100 to 200) in a list 250 high: the
    // range is 0 to 1550.
    const CASE cases[] = {
        {"nearest, 70 in: on by 30", 2, 170, 1, 30, 1},
        {"nearest, 30 in: back by 30", 2, 130, 1, 30, -1},
        {"nearest backwards, 30 in: back by 30", 2, 130, -1, 30, -1},
        {"next, 30 in: on by 70", 1, 130, 1, 70, 1},
        {"next backwards, 30 in: back by 30", 1, 130, -1, 30, -1},
        {"3 acts as next", 3, 130, 1, 70, 1},
        {"at a row start nothing moves", 2, 200, 1, 0, 0},
        {"no policy", 0, 130, 1, 0, 0},
        {"policy 4", 4, 130, 1, 0, 0},
        {"policy 7", 7, 130, 1, 0, 0},
        {"on by no more than the range left", 1, 1530, 1, 20, 1},
        // The range ends 80 into the row: 70 on is more than half the row,
        // so it goes back, to the row's start and no further.
        {"nearest near the range's end: back to the row start", 2, 1510, 1, 10, -1, 220, 1580},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.height, 100);
        SetInt("STOP_POLICY", c.policy);
        Show(18);
        // Checks the sum the cases rest on: 18 rows of 100 less the height, so 1550 for a height
        // of 250 and 1580 for 220.
        ASSERT_EQ(Scroll().GetMaximum(), c.maximum);
        Scroll().SetValue(c.position);
        Player().Stop(false, true);
        // The direction of the scroll that has just ended. "Next" depends on it: at 130 it goes on
        // by 70 to 200 after a forward scroll and back by 30 to 100 after a backward one.
        // "Nearest" goes back by 30 after either.
        Player().SetDirection(c.direction);
        // The stop is reported by hand, so the choice of the settling step is tested without
        // running a scroll first. The handler is static and takes the list as its first argument.
        LIST2::OnScrollChanged(list.get(), ANIMATION_PLAYER::STATE_STOPPED, 0, 1);
        ANIMATION_STEP* step = Player().GetStep();
        if (c.distance == 0) {
            EXPECT_EQ(step, nullptr);
        } else {
            ASSERT_NE(step, nullptr);
            EXPECT_NE(dynamic_cast<CONSTANT_PACE_STEP*>(step), nullptr);
            // The limit is a distance without a sign; the way it is travelled is held by the
            // player. Settling may turn that direction round.
            EXPECT_EQ(step->limit, c.distance);
            EXPECT_EQ(Player().GetDirection(), c.settles);
        }
        list.reset();
        models.clear();
    }
}

TEST_F(ListRowTemplatesTest, TheSettlingStepKeepsItsPace) {
    struct CASE {
        int32_t speed;
        uint32_t after;
        int32_t expected;
    };
    // 30 into the second row, policy "next": 70 to go.
    const CASE cases[] = {
        {4, 100, 155},   // 25 units after 100 ms
        {4, 400, 200},   // never beyond the row boundary
        {0, 1, 200},     // a pace of 0 is there at once
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.speed);
        Make(300, 100);
        SetInt("STOP_POLICY", 1);
        SetInt("SCROLLSPEED", c.speed);
        Show(18);
        Scroll().SetValue(130);
        Player().SetDirection(1);
        // Called directly here; true says that a settling step was started from the position and
        // the direction set above.
        ASSERT_TRUE(list->SnapToRow());
        // Speed 4 covers 25 units in 100 ms, so 130 becomes 155. In 400 ms it would cover 100, but
        // the step is limited to 70 and ends at 200.
        timers.Fire(c.after);
        EXPECT_EQ(Scroll().GetValue(), c.expected);
        list.reset();
        models.clear();
    }
    // The same edge case on the step alone: with a pace of 0 the whole distance is answered even
    // at time 0.
    CONSTANT_PACE_STEP atOnce(70, 0.0, 1);
    EXPECT_EQ(atOnce.Compute(0), 70);
}

TEST_F(ListRowTemplatesTest, AutomaticFocusWaitsWhileTheRowsMove) {
    Make(300, 100);
    Show(18);
    KVUI_INPUT& input = screen->GetInput();
    // A request is outstanding before the rows move, so that the first report of movement can be
    // seen to take it back.
    input.RequestRefocus();
    LIST2::OnScrollChanged(list.get(), ANIMATION_PLAYER::STATE_MOVED, 5, 1);
    EXPECT_FALSE(input.IsRefocusRequested());
    EXPECT_TRUE(list->IsAutoFocusSuspended());
    // Switched once: a request made meanwhile stands.
    input.RequestRefocus();
    // The list is already suspended, so this second report must not clear the request again.
    LIST2::OnScrollChanged(list.get(), ANIMATION_PLAYER::STATE_MOVED, 5, 1);
    EXPECT_TRUE(input.IsRefocusRequested());
    // Takes the request away, so that the one found after the stop can only come from the stop
    // itself.
    input.TakeRefocus();
    LIST2::OnScrollChanged(list.get(), ANIMATION_PLAYER::STATE_STOPPED, 0, 1);
    EXPECT_TRUE(input.IsRefocusRequested());
    EXPECT_FALSE(list->IsAutoFocusSuspended());

    // A real scroll: off while it runs, on once it has stopped.
    input.RequestRefocus();
    list->ScrollToEntry(12, true, true);
    timers.Fire(10);
    EXPECT_FALSE(input.IsRefocusRequested());
    // Runs the scroll until no timer is left. The bound of 1000 ticks makes a scroll that never
    // ends fail the next check instead of hanging the test.
    for (int32_t tick = 0; tick < 1000 && timers.HasTimer(); ++tick) timers.Fire(10);
    EXPECT_TRUE(input.IsRefocusRequested());

    // A list that goes in mid-scroll gives the focus back.
    list->ScrollToEntry(2, true, true);
    timers.Fire(10);
    EXPECT_FALSE(input.IsRefocusRequested());
    // The list is destroyed while it holds the focus back. It has to ask for the refocus itself,
    // as no stop will be reported for it any more.
    list.reset();
    EXPECT_TRUE(input.IsRefocusRequested());
}

}  // namespace
}  // namespace list_row_templates_test
