// LIST2 as an element: its rows realised from element groups, the names a
// row binds with, selection, paging, drag gap, members, methods and
// attributes. Lists of FAKE_LIST models (item i is 10 i); rows 40 pixels
// high; no screen, so every row is an element group without a template.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/some_model.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/multi_viewer.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "ui/description/parse_node.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/scope_frame.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/style_reapplier.h"
#include "ui/lists/factory/element_factory.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/row_group_atoms.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace list2_element_test {
namespace {

using list_rows_test::FAKE_LIST;
using ui_test::Int;

// Properties, methods and row-scope names are looked up by atom, so the literals here pass through
// this table. GetMember is the exception in these tests: it takes the text and its length.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// What a row's elements saw of the row scope while they bound.
struct SEEN {
    // A field left at -2, or a null list, means that the name did not resolve or, for the fields
    // other than index, answered with another type. -2 stays distinct from -1, which the lists use
    // for "bound to nothing".
    int32_t index;
    IMODEL* list;
    int32_t style;
    int32_t item;
};

// A row member that reads the row names whenever the group applies its
// attribute to it.
class PROBE : public DYNAMIC_OBJECT {
public:
    // The object starts with one reference, the creator's, which has to be released once a group
    // has taken its own. The vector is borrowed and must outlive the property calls on the probe.
    explicit PROBE(std::vector<SEEN>* seen) : DYNAMIC_OBJECT(1), seen_(seen) {}
    // Ignores the property and its value: the call itself is the signal that the row is binding.
    // The names are resolved at that moment, while the row's scope frames are in place, and one
    // record is appended per call, so the order of the records is the order of binding.
    bool SetProperty(uint32_t, const VARIANT&) override {
        SEEN row{-2, nullptr, -2, -2};
        VARIANT value;
        if (ResolveValueInScopeFrames(nullptr, Atom("_index"), value)) row.index = value.AsInt();
        value.SetNil();
        if (ResolveValueInScopeFrames(nullptr, Atom("_list"), value) && value.GetType() == VT_MODEL) {
            row.list = value.GetModel();
        }
        value.SetNil();
        if (ResolveValueInScopeFrames(nullptr, Atom("_style"), value) && value.GetType() == VT_INT) {
            row.style = value.AsInt();
        }
        value.SetNil();
        if (ResolveValueInScopeFrames(nullptr, Atom("item"), value) && value.GetType() == VT_INT) {
            row.item = value.AsInt();
        }
        value.Clear();
        seen_->push_back(row);
        return true;
    }

private:
    std::vector<SEEN>* seen_;
};

// Holds one list at a time over models it owns separately. A test runs Make, then the settings
// that must be in force before the first binding, then Show. Tests that loop over cases drop the
// list before the models, because the row groups point at the models.
class List2ElementTest : public config_test::CORE_SERVICES_TEST {
protected:
    // The empty page settings are reset through the class and not through a list, so they would
    // carry over from one test to the next; they are reset here and again in TearDown.
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        LIST2::ResetEmptyPageSettings();
    }
    // The order matters: the list goes while its models still exist, and both go before the
    // repository is destroyed.
    void TearDown() override {
        list.reset();
        models.clear();
        DestroyRepository();
        LIST2::ResetEmptyPageSettings();
    }

    // A list of the height (rows of 40 pixels), smooth or paged.
    LIST2& Make(int32_t height, bool smooth) {
        list = std::make_unique<LIST2>();
        list->w = 100;
        list->h = int16_t(height);
        SetInt("SMOOTHSCROLLING", smooth ? 1 : 0);
        SetInt("CELLH", 40);
        return *list;
    }
    // One row group per model size, then the list shows.
    void Show(const std::vector<int32_t>& sizes) {
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(int32_t(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            models.push_back(std::make_unique<FAKE_LIST>(sizes[i]));
            cursor.GetGroup(int32_t(i))->SetListModel(models.back().get());
        }
        // The same 40 that Make gives as CELLH; the expected page sizes and scroll positions in
        // the tests rest on it.
        cursor.SetCellHeight(40);
        // Last, so that the first binding already finds the groups, their models and the row
        // height.
        list->Activate();
    }
    void SetInt(const char* name, int32_t number) { list_rows_test::SetIntProperty(*list, name, number); }
    void SetText(const char* name, const char* text) { list_rows_test::SetTextProperty(*list, name, text); }
    // Passes a nil value, which stands for an attribute written without one. For a switch such as
    // KEEPSELECTIONONSCREEN this turns it on, where the number 0 turns it off.
    void SetBare(const char* name) { list->SetProperty(Atom(name), VARIANT()); }
    std::vector<int32_t> ShownEntries() const {
        std::vector<int32_t> entries;
        for (const LIST2::SHOWN_ROW& row : list->GetShownRows()) entries.push_back(row.entry);
        return entries;
    }
    // Unlike ShownEntries, this asks what the group of each shown row is bound to: -1 for the
    // empty row of a drag gap, and the item after the dragged one is still reported under its own
    // index.
    std::vector<int32_t> ShownBindings() const {
        std::vector<int32_t> bound;
        for (const LIST2::SHOWN_ROW& row : list->GetShownRows()) bound.push_back(list->GetBoundIndex(row.group));
        return bound;
    }
    std::vector<bool> ShownEmpty() const {
        std::vector<bool> empty;
        for (const LIST2::SHOWN_ROW& row : list->GetShownRows()) empty.push_back(row.empty);
        return empty;
    }
    // Runs a list method on a stack of its own. The arguments are copied onto the stack, and the
    // vector's copies are cleared at once. The answer is the number of results, or a negative code
    // when the arguments are refused.
    int32_t Call(const char* method, std::vector<VARIANT> arguments, VARIANT_ARRAY* results = nullptr) {
        VARIANT_ARRAY stack;
        for (VARIANT& argument : arguments) {
            stack.AddCopy(argument);
            argument.Clear();
        }
        CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
        const int32_t answer = list->CallMethod(Atom(method), frame);
        if (results != nullptr) {
            // Results lie above the arguments: with one argument in stack[0], the first result is
            // stack[1].
            for (int32_t i = int32_t(arguments.size()); i < stack.GetCount(); ++i) results->AddCopy(stack[i]);
        }
        return answer;
    }
    // Invokes a command member of the list.
    void Invoke(const char* member) {
        IMODEL* model = list->GetModel()->GetMember(0, member, int32_t(std::strlen(member)));
        ASSERT_NE(model, nullptr) << member;
        VARIANT_ARRAY stack;
        CALL_ARGS frame(&stack, 0, 0, -1);
        static_cast<CALL_MODEL*>(model)->Invoke(frame);
    }
    SCROLL_MODEL& Scroll() { return list->GetScrollModel(); }

    // Declared before the list, so that even without TearDown the list would be destroyed first.
    std::vector<std::unique_ptr<FAKE_LIST>> models;
    std::unique_ptr<LIST2> list;
};

TEST_F(List2ElementTest, TheRowsOfThePageAreRealised) {
    struct CASE {
        const char* name;
        int32_t entries;
        std::vector<const char*> switches;
        int32_t firstVisible;
        std::vector<int32_t> shown;
        std::vector<bool> empty;
    };
    // A page is 200 / 40 = 5 rows. The circular case starts at 5, shows 5 and 6, then wraps to 0,
    // 1 and 2. In the filled case entries 2 to 4 have no item behind them and are flagged empty.
    const CASE cases[] = {
        {"a circular list wraps to its start", 7, {"CIRCULAR"}, 5, {5, 6, 0, 1, 2}, {false, false, false, false, false}},
        {"empty rows fill the page", 2, {"FILL_WITH_EMPTY"}, 0, {0, 1, 2, 3, 4}, {false, false, true, true, true}},
        {"without FILL_WITH_EMPTY the page ends with the entries", 2, {}, 0, {0, 1}, {false, false}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(200, false);
        // Set in the last case too, which shows that an empty template alone does not fill the
        // page; the switch is needed.
        SetText("EMPTY_TEMPLATE", "blank");
        for (const char* name : c.switches) SetInt(name, 1);
        Show({c.entries});
        list->FirstVisibleIndex().Set(c.firstVisible);
        EXPECT_EQ(ShownEntries(), c.shown);
        EXPECT_EQ(ShownEmpty(), c.empty);
        // The list first: its row groups still point at the models.
        list.reset();
        models.clear();
    }
}

TEST_F(List2ElementTest, OrderedControlsPutTheTopRowInTheFirstSlot) {
    struct CASE {
        bool ordered;
        int32_t firstVisible;
        int32_t topSlot;
    };
    // Smooth, a page of 5 rows: 6 slots.
    const CASE cases[] = {{false, 3, 3}, {true, 3, 0}, {false, 7, 1}, {true, 7, 0}, {true, 0, 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstVisible) + (c.ordered ? " ordered" : ""));
        Make(200, true);
        if (c.ordered) SetBare("ORDEREDCONTROLS");
        Show({20});
        list->FirstVisibleIndex().Set(c.firstVisible);
        ASSERT_FALSE(list->GetShownRows().empty());
        EXPECT_EQ(list->GetShownRows()[0].entry, c.firstVisible);
        EXPECT_EQ(list->GetPoolSlot(list->GetShownRows()[0].group), c.topSlot);
        list.reset();
        models.clear();
    }
}

// A smooth page of 120 pixels realises 3 rows and one more, which the scroll brings in. Moving by
// 40 pixels drops entry 0 and needs entry 4, so the group freed by the one can serve the other.
TEST_F(List2ElementTest, ScrollingByOneRowRebindsOneGroup) {
    Make(120, true);
    Show({10});
    ASSERT_EQ(ShownEntries(), (std::vector<int32_t>{0, 1, 2, 3}));
    // A copy, since the list changes its own rows when it scrolls.
    const std::vector<LIST2::SHOWN_ROW> before = list->GetShownRows();
    // Showing the list has already bound groups, so the scroll is judged by the difference from
    // this count.
    const int32_t rebinds = list->GetRebindCount();
    Scroll().SetValue(40);
    EXPECT_EQ(list->FirstVisibleIndex().Get(), 1);
    EXPECT_EQ(ShownEntries(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(list->GetRebindCount() - rebinds, 1);
    // Entries 1 to 3 keep their groups.
    for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(list->GetShownRows()[i - 1].group, before[i].group);
}

// A member made once with its bindings (no per-instance attributes) can
// not follow another item: its row gets a new group made in that row's
// names, and the old group goes.
TEST_F(List2ElementTest, ARowGroupThatCannotFollowAnotherItemIsMadeAnew) {
    // Has no attribute cell when it is added below, so the group has nothing it could apply again
    // for another item.
    struct MEMBER : public DYNAMIC_OBJECT {
        MEMBER() : DYNAMIC_OBJECT(1) {}
    };
    std::vector<int32_t> madeFor;   // the "_index" each group was made in
    Make(120, false);
    // The maker runs inside the scope of the row it makes, so "_index" resolves there; a -2 in
    // madeFor would mean that it ran outside one.
    list->SetRowMaker([&madeFor](uint32_t, LIST_ROW_GROUP& rowGroup) {
        VARIANT index;
        madeFor.push_back(ResolveValueInScopeFrames(nullptr, Atom("_index"), index) ? index.AsInt() : -2);
        auto* group = new ELEMENT_GROUP(nullptr, &rowGroup);
        auto* member = new MEMBER();
        group->AddChild(member, 0);
        // AddChild has taken the group's own reference; this drops the one the member was created
        // with.
        member->Release();
        return group;
    });
    Show({6});
    ASSERT_EQ(madeFor, (std::vector<int32_t>{0, 1, 2}));
    // Page 1 holds entries 3 to 5. The three groups of page 0 cannot be rebound, so the maker runs
    // three more times, in row order.
    list->CurrentPage().Set(1);
    EXPECT_EQ(madeFor, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ShownBindings(), (std::vector<int32_t>{3, 4, 5}));
    // The pool holds the three new groups; the old ones went (sanitizer build).
    EXPECT_EQ(list->GetPoolLength(0), 3);
}

// The dragged item gives up its row to an empty one at the same place, so the rows after it do not
// move. Giving a drop target moves the gap and leaves the drag source as it was.
TEST_F(List2ElementTest, TheDragGapShowsAnEmptyRowAndHidesTheDraggedItem) {
    Make(200, false);
    SetInt("SHOWSELECTION", 1);
    Show({5});
    list->SetDragSource(2);
    EXPECT_EQ(ShownBindings(), (std::vector<int32_t>{0, 1, -1, 3, 4}));
    EXPECT_EQ(ShownEmpty(), (std::vector<bool>{false, false, true, false, false}));

    struct CASE {
        int32_t target;
        int32_t gap;
    };
    // Target 5 equals the number of entries: the gap may stand behind the last one. Target 1 puts
    // it in front of the dragged item.
    for (const CASE& c : {CASE{5, 5}, CASE{1, 1}}) {
        SCOPED_TRACE(c.target);
        // Puts the gap back on the dragged item, so that a case does not start from the gap of the
        // one before.
        list->SetDragSource(2);
        ASSERT_EQ(list->GetCursor().GetDropGap(), 2);
        list->SetDropTarget(c.target);
        EXPECT_EQ(list->GetCursor().GetDropGap(), c.gap);
        EXPECT_EQ(list->GetCursor().GetDragSource(), 2);
    }
    // -1 ends the drag: the gap closes and item 2 has its row again.
    list->SetDragSource(-1);
    EXPECT_EQ(ShownBindings(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(List2ElementTest, ARowBindsWithItsIndexListStyleAndItem) {
    std::vector<SEEN> seen;
    Make(120, false);
    FAKE_LIST styles(3);
    list->SetRowMaker([&seen](uint32_t, LIST_ROW_GROUP& rowGroup) {
        auto* group = new ELEMENT_GROUP(nullptr, &rowGroup);
        // The cell is what makes the probe work: the group applies it to the child when it binds,
        // and that calls PROBE::SetProperty.
        ATTRIBUTE_CELL cell;
        cell.atom = Atom("probe");
        cell.value.SetInt(1);
        group->AddChild(new PROBE(&seen), 0, &cell, 1);
        // The group holds its own reference.
        group->GetChild(0).object->Release();
        cell.value.Clear();
        return group;
    });
    // Done by hand and not through Show, because the style model has to be on the group before the
    // list is activated.
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    cursor.ReserveGroups(1);
    models.push_back(std::make_unique<FAKE_LIST>(8));
    cursor.GetGroup(0)->SetListModel(models.back().get());
    VARIANT style;
    style.SetPointer(&styles);
    cursor.GetGroup(0)->SetProperty(RowGroupAtoms().styleListModel, style);
    cursor.SetCellHeight(40);
    list->Activate();
    list->CurrentPage().Set(1);   // entries 3, 4, 5
    // Guards the subtraction below as well: size() is unsigned, so with fewer than 3 records
    // size() - 3 would wrap to a huge number.
    ASSERT_GE(seen.size(), 3u);
    // Page 0 was bound first and left records of its own; the last three are those of page 1. With
    // 6 records, i runs from 3 to 5 and the entry is i - 3 + 3.
    for (size_t i = seen.size() - 3; i < seen.size(); ++i) {
        const int32_t entry = int32_t(i - (seen.size() - 3)) + 3;
        SCOPED_TRACE(entry);
        EXPECT_EQ(seen[i].index, entry);
        EXPECT_EQ(seen[i].list, models.back().get());
        // The style list has 3 items and is used in rotation: entries 3, 4 and 5 take items 0, 1
        // and 2, which are 0, 10 and 20.
        EXPECT_EQ(seen[i].style, (entry % 3) * 10);
        EXPECT_EQ(seen[i].item, entry * 10);
    }
    // Outside a row nothing answers the names.
    VARIANT value;
    EXPECT_FALSE(ResolveValueInScopeFrames(nullptr, Atom("_index"), value));
}

// Emptiness shows in the validity of the current index and not in its range. The first Resize
// makes it valid with the range 0 to 2 and selects entry 0, in the model as well as in the list.
TEST_F(List2ElementTest, AModelThatGrowsAndEmptiesMovesTheListInAndOutOfItsEmptyForm) {
    Make(200, false);
    Show({0});
    EXPECT_FALSE(list->CurrentIndex().IsValid());
    models[0]->Resize(3);
    EXPECT_TRUE(list->CurrentIndex().IsValid());
    EXPECT_EQ(list->CurrentIndex().GetMin(), 0);
    EXPECT_EQ(list->CurrentIndex().GetMax(), 2);
    EXPECT_EQ(list->CurrentIndex().Get(), 0);
    EXPECT_EQ(models[0]->GetCurrentIndex(), 0);
    EXPECT_EQ(ShownEntries(), (std::vector<int32_t>{0, 1, 2}));

    models[0]->Resize(0);
    EXPECT_FALSE(list->CurrentIndex().IsValid());
    // An empty list keeps a maximum of 0 and does not go to -1, so validity has to be asked before
    // the range means something.
    EXPECT_EQ(list->CurrentIndex().GetMax(), 0);
    EXPECT_FALSE(list->NextPageValid().Get());
    EXPECT_TRUE(ShownEntries().empty());
}

TEST_F(List2ElementTest, SelectingAnEntryOffThePageScrollsItIntoView) {
    Make(120, true);
    Show({10});
    struct CASE {
        int32_t entry;
        int32_t scroll;
    };
    // Below: the row's bottom meets the page's; above: the tops meet.
    for (const CASE& c : {CASE{5, 120}, CASE{6, 160}, CASE{1, 40}, CASE{2, 40}}) {
        SCOPED_TRACE(c.entry);
        list->CurrentIndex().Set(c.entry);
        EXPECT_EQ(Scroll().GetValue(), c.scroll);
    }
}

TEST_F(List2ElementTest, PagedSelectionAndPaging) {
    Make(160, false);   // 4 entries per page
    Show({20});
    // 9 / 4 = 2, so selecting entry 9 turns to page 2, which starts at 2 * 4 = 8. A paged list
    // moves by whole pages, where a smooth one moves just as far as the row needs.
    list->CurrentIndex().Set(9);
    EXPECT_EQ(list->CurrentPage().Get(), 2);
    EXPECT_EQ(list->FirstVisibleIndex().Get(), 8);
    EXPECT_EQ(ShownEntries(), (std::vector<int32_t>{8, 9, 10, 11}));

    struct CASE {
        bool cyclic;
        int32_t pageAfter;
    };
    for (const CASE& c : {CASE{true, 0}, CASE{false, 4}}) {
        SCOPED_TRACE(c.cyclic ? "cyclic" : "not cyclic");
        SetInt("CYCLIC", c.cyclic ? 1 : 0);
        // 20 entries in pages of 4 make pages 0 to 4, so this is the last one: nextpage wraps to 0
        // in a cyclic list and otherwise stays.
        list->CurrentPage().Set(4);
        ASSERT_EQ(list->CurrentPage().Get(), 4);
        Invoke("nextpage");
        EXPECT_EQ(list->CurrentPage().Get(), c.pageAfter);
    }
    list->CurrentPage().Set(1);
    // Takes the method route, where nextpage above was invoked as a command member. Turning the
    // page also moves the selection, here to entry 0.
    Call("prevpage", {});
    EXPECT_EQ(list->CurrentPage().Get(), 0);
    EXPECT_EQ(list->CurrentIndex().Get(), 0);
}

TEST_F(List2ElementTest, NavigationOperationsAnswerByMode) {
    struct CASE {
        bool smooth;
        int32_t first, last, lastPage, currentPage;
    };
    // 10 entries, pages of 4; page 1 asked for (a smooth list of 400 pixels
    // over a page of 160 has one page start).
    for (const CASE& c : {CASE{false, 4, 7, 2, 1}, CASE{true, 0, 9, 0, 0}}) {
        SCOPED_TRACE(c.smooth ? "smooth" : "paged");
        Make(160, c.smooth);
        Show({10});
        list->GoToPage(1);
        EXPECT_EQ(list->GetFirstIndex(), c.first);
        EXPECT_EQ(list->GetLastIndex(), c.last);
        EXPECT_EQ(list->GetLastPage(), c.lastPage);
        EXPECT_EQ(list->GetCurrentPage(), c.currentPage);
        // Counts from the first visible entry, not from the start of the list: on the paged case's
        // page it selects 4 + 1 = 5.
        list->SelectVisible(1);
        EXPECT_EQ(list->CurrentIndex().Get(), list->FirstVisibleIndex().Get() + 1);
        list.reset();
        models.clear();
    }
    Make(160, true);
    Show({10});
    // An invalid page model makes the answer -1, whatever number the model still holds.
    list->CurrentPage().SetValid(false);
    EXPECT_EQ(list->GetCurrentPage(), -1);
}

TEST_F(List2ElementTest, StepCommandsWrapOnlyInCyclicOrCircularLists) {
    struct CASE {
        const char* name;
        const char* wrap;   // null: neither
        int32_t start;
        const char* command;
        int32_t after;
        bool valid;   // the command's availability before
    };
    // Five entries, 0 to 4, fill the page exactly, so just the selection can move. Either switch
    // lets a step pass the end; without one, the step is reported unavailable and leaves the index
    // where it is.
    const CASE cases[] = {
        {"down at the end, cyclic", "CYCLIC", 4, "step_down", 0, true},
        {"down at the end", nullptr, 4, "step_down", 4, false},
        {"down inside", nullptr, 2, "step_down", 3, true},
        {"up at the start, circular", "CIRCULAR", 0, "step_up", 4, true},
        {"up at the start", nullptr, 0, "step_up", 0, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(200, false);
        if (c.wrap != nullptr) SetInt(c.wrap, 1);
        Show({5});
        list->CurrentIndex().Set(c.start);
        ASSERT_EQ(list->CurrentIndex().Get(), c.start);
        const std::string command = c.command;
        // Read before the command runs, since the step may change the availability. The command is
        // then invoked even when it is unavailable, to show that it does nothing.
        EXPECT_EQ((command == "step_down" ? list->StepDownValid() : list->StepUpValid()).Get(), c.valid);
        Invoke(c.command);
        EXPECT_EQ(list->CurrentIndex().Get(), c.after);
        list.reset();
        models.clear();
    }
}

TEST_F(List2ElementTest, MethodsAnswerAndCheckTheirArguments) {
    Make(200, true);
    Show({20});
    struct CASE {
        int32_t entry;
        int32_t value;   // -1: none
        bool model;
        int32_t index;
    };
    // An index outside 0 to 19 is not an error: the method still answers three results, but with
    // nil for the item, no model and the index -1.
    for (const CASE& c : {CASE{-1, -1, false, -1}, CASE{2, 20, true, 2}, CASE{20, -1, false, -1}}) {
        SCOPED_TRACE(c.entry);
        VARIANT_ARRAY results;
        ASSERT_EQ(Call("get_list_item", {Int(c.entry)}, &results), 3);
        EXPECT_EQ(results[0].GetType() == VT_NIL, c.value < 0);
        if (c.value >= 0) {
            EXPECT_EQ(results[0].AsInt(), c.value);
        }
        EXPECT_EQ(results[1].GetType() == VT_MODEL && results[1].GetModel() == models[0].get(), c.model);
        EXPECT_EQ(results[2].AsInt(), c.index);
    }
    VARIANT text;
    text.SetString("two");
    // An argument of the wrong type, by contrast, is refused with a negative code and not a count
    // of results.
    EXPECT_EQ(Call("get_list_item", {text}), -7);

    // Entry 3 is on the page; the forced scroll centres it at once.
    ASSERT_EQ(Scroll().GetValue(), 0);
    EXPECT_EQ(Call("scroll_to_index", {Int(3)}), 0);
    // 120 - 80 = 40: the page then covers 40 to 240, and the middle of row 3, from 120 to 160,
    // lies at its centre, 140.
    EXPECT_EQ(Scroll().GetValue(), 3 * 40 - (200 - 40) / 2);
}

TEST_F(List2ElementTest, SettingsTakeTheirValues) {
    Make(200, false);
    // Switched off first, so that the bare form below is seen to turn it on.
    SetInt("KEEPSELECTIONONSCREEN", 0);
    EXPECT_FALSE(list->KeepsSelectionOnScreen());
    SetBare("KEEPSELECTIONONSCREEN");
    EXPECT_TRUE(list->KeepsSelectionOnScreen());
    EXPECT_FALSE(list->KeepsSelectionPosition());
    // The text "pos" asks for more than the bare form: the selection stays on the screen and also
    // keeps its position.
    SetText("KEEPSELECTIONONSCREEN", "pos");
    EXPECT_TRUE(list->KeepsSelectionOnScreen());
    EXPECT_TRUE(list->KeepsSelectionPosition());

    struct CASE {
        int32_t given;
        int32_t kept;
        bool extra;
    };
    // 3 is the one value that is split in two: policy 1 with the extra flag. Numbers outside 0 to
    // 3 fall back to 0. Since 5 follows 3, the case also shows that the policy and the flag of the
    // setting before are not kept.
    for (const CASE& c : {CASE{0, 0, false}, CASE{2, 2, false}, CASE{3, 1, true}, CASE{5, 0, false},
                          CASE{7, 0, false}, CASE{-1, 0, false}}) {
        SCOPED_TRACE(c.given);
        SetInt("STOP_POLICY", c.given);
        EXPECT_EQ(list->GetStopPolicy(), c.kept);
        EXPECT_EQ(list->HasStopPolicyExtra(), c.extra);
    }
    // 3 comes straight after 2, so the 0 it gives is a reset and not a value left over.
    for (const int32_t trap : {0, 1, 2, 3, -1}) {
        SetInt("TRAPFOCUS", trap);
        EXPECT_EQ(list->GetTrapFocus(), trap >= 0 && trap <= 2 ? trap : 0);
    }
}

TEST_F(List2ElementTest, PropertiesAnswerTheListsState) {
    Make(200, false);
    VARIANT out;
    // The plus sign separates model paths, and each path gets a row group. Setting the property
    // again replaces the groups, and reading it joins the paths back into one text.
    SetText("LISTMODEL", "first.list+second.list");
    EXPECT_EQ(list->GetCursor().GetGroupCount(), 2);
    ASSERT_TRUE(list->GetProperty(Atom("LISTMODEL"), out));
    EXPECT_STREQ(out.GetText(), "first.list+second.list");
    SetText("LISTMODEL", "third.list");
    EXPECT_EQ(list->GetCursor().GetGroupCount(), 1);
    ASSERT_TRUE(list->GetProperty(Atom("LISTMODEL"), out));
    EXPECT_STREQ(out.GetText(), "third.list");
    // A nil value clears the paths; the property then still answers, with an empty text.
    list->SetProperty(Atom("LISTMODEL"), VARIANT());
    ASSERT_TRUE(list->GetProperty(Atom("LISTMODEL"), out));
    EXPECT_STREQ(out.GetText(), "");

    Show({4});
    ASSERT_TRUE(list->GetProperty(Atom("size"), out));
    EXPECT_EQ(out.AsInt(), 4);
    // The count follows the model without the list being shown again; "size" and "__len" both
    // answer it.
    models[0]->Resize(6);
    ASSERT_TRUE(list->GetProperty(Atom("__len"), out));
    EXPECT_EQ(out.AsInt(), 6);

    // Made before the property is read, so that there is a player whose address can be compared.
    // It comes back as a plain pointer in the payload, while SUBLAYER comes back as an object.
    ANIMATION_PLAYER& player = list->GetSublayer().GetOrMakePlayer();
    ASSERT_TRUE(list->GetProperty(0xC0524F4C, out));
    EXPECT_EQ(out.GetPayload(), reinterpret_cast<uintptr_t>(&player));
    ASSERT_TRUE(list->GetProperty(Atom("SUBLAYER"), out));
    EXPECT_EQ(out.GetObject(), &list->GetSublayer());
    out.Clear();
    EXPECT_STREQ(list->GetClassName(), "LIST2");
}

TEST_F(List2ElementTest, PublishedMembersAreTheListsModels) {
    Make(200, false);
    Show({12});
    struct CASE {
        const char* name;
        IMODEL* model;
    };
    const CASE cases[] = {
        {"current_index", &list->CurrentIndex()},        {"current_page", &list->CurrentPage()},
        {"first_visible_index", &list->FirstVisibleIndex()}, {"last_visible_index", &list->LastVisibleIndex()},
        {"page_counter", &list->PageCounter()},          {"page_number", &list->PageNumber()},
        {"page_count", &list->PageCount()},              {"nextpage_valid", &list->NextPageValid()},
        {"prevpage_valid", &list->PrevPageValid()},      {"scroll_pos", &list->GetScrollModel()},
    };
    // Pointers are compared, not values: whoever watches a published member has to watch the very
    // model the list updates.
    for (const CASE& c : cases) {
        EXPECT_EQ(list->GetModel()->GetMember(0, c.name, int32_t(std::strlen(c.name))), c.model) << c.name;
    }
    IMODEL* perPage = list->GetModel()->GetMember(0, "item_per_page", 13);
    ASSERT_NE(perPage, nullptr);
    ASSERT_EQ(perPage->GetKind(), MODEL_KIND_INT);
    // 5 rows of one item each; the kind is checked first because the cast does not check it.
    EXPECT_EQ(static_cast<INT_MODEL*>(perPage)->Get(), 5);
    EXPECT_EQ(list->GetModel()->GetMember(0, "no_such_member", 14), nullptr);
}

// Counts the changes of the models it watches.
class COUNTING_VIEWER : public MULTI_VIEWER {
public:
    void Update() override { ++updates; }
    int32_t updates = 0;
};

TEST_F(List2ElementTest, ItemsPerPageFollowsTheGridAndCannotBeSet) {
    Make(200, false);
    Show({12});
    auto* perPage = static_cast<INT_MODEL*>(list->GetModel()->GetMember(0, "item_per_page", 13));
    ASSERT_NE(perPage, nullptr);
    ASSERT_EQ(perPage->GetKind(), MODEL_KIND_INT);
    const int32_t rows = list->GetRows();
    ASSERT_GT(rows, 0);
    COUNTING_VIEWER viewer;
    viewer.Watch(perPage);
    // Asks for 5 + 7 = 12. The model keeps the product of rows and items per row, and since its
    // value does not change, the viewer hears nothing.
    perPage->Set(rows * list->GetItemsPerRow() + 7);
    EXPECT_EQ(perPage->Get(), rows * list->GetItemsPerRow());
    EXPECT_EQ(viewer.updates, 0);
    // Changing the grid is what does move the number: three columns make it three times the rows.
    SetInt("COL", 3);
    EXPECT_EQ(list->GetItemsPerRow(), 3);
    EXPECT_EQ(perPage->Get(), 3 * list->GetRows());
    // The viewer ends with the test body, before TearDown destroys the list and its model, so it
    // has to be unhooked here.
    viewer.RemoveModel(perPage);
}

TEST_F(List2ElementTest, HidingReleasesTheRows) {
    Make(200, false);
    SetInt("SHOWSELECTION", 1);
    Show({3});
    ASSERT_EQ(ShownEntries().size(), 3u);
    ASSERT_NE(list->GetSelectedGroup(), nullptr);
    // Copied before hiding. The groups themselves survive Deactivate and can still be asked below;
    // they lose their SHOWN state and their index.
    const std::vector<LIST2::SHOWN_ROW> rows = list->GetShownRows();
    ASSERT_TRUE(list->GetSublayer().IsVisible());
    list->Deactivate();
    EXPECT_FALSE(list->GetSublayer().IsVisible());
    EXPECT_FALSE(list->GetCursor().IsAttached());
    EXPECT_EQ(list->GetSelectedGroup(), nullptr);
    for (const LIST2::SHOWN_ROW& row : rows) {
        EXPECT_EQ(row.group->GetState() & ELEMENT_GROUP::SHOWN, 0);
        EXPECT_EQ(row.group->GetIndex(), -1);
    }
    // Model changes no longer reach the hidden list.
    models[0]->Resize(5);
    // Still the maximum for 3 entries; had the list heard of the resize to 5, it would be 4.
    EXPECT_EQ(list->CurrentIndex().GetMax(), 2);
}

TEST_F(List2ElementTest, ListModelChildrenBecomeRowGroupsWithTheirSeparators) {
    Make(200, false);
    // <LISTMODEL CELLH=30 LABEL=x><SEPARATOR INSERT_AT=0/></LISTMODEL><LISTMODEL LISTMODEL="b.list"/>
    PARSE_NODE nodes[3] = {};
    ATTRIBUTE_CELL first[2];
    first[0].atom = Atom("CELLH");
    first[0].value.SetInt(30);
    first[1].atom = Atom("LABEL");
    first[1].value.SetAtom(Atom("x"));
    ATTRIBUTE_CELL separator[1];
    separator[0].atom = Atom("INSERT_AT");
    separator[0].value.SetInt(0);
    ATTRIBUTE_CELL second[1];
    second[0].atom = Atom("LISTMODEL");
    second[0].value.SetString("b.list");
    // Nodes lie in document order, a child directly behind its parent. The separator is therefore
    // nodes[1], one place from the LISTMODEL that holds it, and the second LISTMODEL is nodes[2].
    nodes[0] = {Atom("LISTMODEL"), 0, first, 2, 2, 1, 0, 0};
    nodes[1] = {Atom("SEPARATOR"), 0, separator, 1, 1, 0, 0, 0};
    nodes[1].SetParentDistance(1);
    nodes[2] = {Atom("LISTMODEL"), 0, second, 1, 1, 0, 0, 0};
    // Just the two LISTMODEL nodes are handed over; the separator is reached through its parent,
    // which is why the second group ends up without one.
    list->AddRowGroupDefinition(nullptr, nodes[0]);
    list->AddRowGroupDefinition(nullptr, nodes[2]);

    LIST_ROW_CURSOR& cursor = list->GetCursor();
    ASSERT_EQ(cursor.GetGroupCount(), 2);
    LIST_ROW_GROUP* group = cursor.GetGroup(0);
    EXPECT_EQ(group->GetRowHeight(), 30);
    const VARIANT* label = group->GetAttributes().Find(Atom("LABEL"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetAtom(), Atom("x"));
    ASSERT_NE(group->FindSeparatorGroup(), nullptr);
    ASSERT_EQ(group->FindSeparatorGroup()->GetEntries().size(), 1u);
    EXPECT_EQ(cursor.GetGroup(1)->FindSeparatorGroup(), nullptr);
    VARIANT out;
    ASSERT_TRUE(list->GetProperty(Atom("LISTMODEL"), out));
    // The first group has no path, and its empty part is kept in front of the plus sign, so the
    // position of a path still tells its group.
    EXPECT_STREQ(out.GetText(), "+b.list");
    out.Clear();
    // Last, because the nodes point at these cells and do not hold values of their own.
    for (ATTRIBUTE_CELL* cells : {first, first + 1, separator, second}) cells->value.Clear();
}

TEST_F(List2ElementTest, ContentSetsTheContentTop) {
    Make(200, false);
    ATTRIBUTE_CELL height;
    height.atom = Atom("H");
    height.value.SetInt(30);
    PARSE_NODE content = {Atom("CONTENT"), 0, &height, 1, 1, 0, 0, 0};
    // The height of the CONTENT node becomes the content top, the offset the list answers from
    // GetContentTop.
    list->ApplyContent(content);
    EXPECT_EQ(list->GetContentTop(), 30);
}

// CONTENT sets the content top once: a reload meets the node again and
// leaves a content top changed since alone; a restyling pass applies it
// again.
TEST_F(List2ElementTest, ContentIsAppliedOnceAndAgainByRestyling) {
    class NO_STYLES : public STYLE_REAPPLIER {
    public:
        // Applies nothing, so the 30 expected after restyling has to come from the node's own
        // attributes.
        int32_t ApplyMerged(ATTRIBUTE_APPLIER&, PARSE_NODE*) override { return 0; }
        KVUI_NAMESPACE* GetScope() override { return nullptr; }
    } styles;
    auto* space = new KVUI_NAMESPACE(nullptr);
    auto* owner = new VECTOR_LAYER();
    // Made with an owner, unlike in Make: ConsumeChildNode takes the node when the build context's
    // layer is this owner and refuses it for another layer.
    list = std::make_unique<LIST2>(owner);
    ATTRIBUTE_CELL height;
    height.atom = Atom("H");
    height.value.SetInt(30);
    PARSE_NODE content = {Atom("CONTENT"), 0, &height, 1, 1, 0, 0, 0};
    ELEMENT_BUILD_CONTEXT context(*space, *owner);
    ASSERT_TRUE(list->ConsumeChildNode(context, content));
    EXPECT_EQ(list->GetContentTop(), 30);
    // Changes the content top behind the node's back; 5 then tells apart a second application,
    // which would bring 30 back, from none.
    SetInt("CONTENT_TOP", 5);
    ASSERT_TRUE(list->ConsumeChildNode(context, content)) << "a reload";
    EXPECT_EQ(list->GetContentTop(), 5);
    static_cast<COMMON&>(*list).ReapplyStyles(styles);
    EXPECT_EQ(list->GetContentTop(), 30);

    ELEMENT_BUILD_CONTEXT elsewhere(*space, list->GetSublayer());
    EXPECT_FALSE(list->ConsumeChildNode(elsewhere, content)) << "a node of another layer";
    // The list goes before the layer that owns it and the namespace, and the cell's value last,
    // since the content node still points at it.
    list.reset();
    owner->Release();
    space->Release();
    height.value.Clear();
}

// A restyling pass gives each row group and separator the style of its
// description: the pass is asked for the nodes in order, and what it
// applies reaches the group.
TEST_F(List2ElementTest, RestylingAppliesTheStyleOfEachRowGroupsDescription) {
    class STYLES : public STYLE_REAPPLIER {
    public:
        // Records the node and gives a row height through whatever applier it is handed, so the
        // result shows that the applier is tied to the right group.
        int32_t ApplyMerged(ATTRIBUTE_APPLIER& applier, PARSE_NODE* node) override {
            seen.push_back(node);
            ATTRIBUTE_CELL cell;
            cell.atom = Atom("CELLH");
            cell.value.SetInt(50);
            return applier.Apply(cell) ? 1 : 0;
        }
        KVUI_NAMESPACE* GetScope() override { return nullptr; }
        std::vector<const PARSE_NODE*> seen;
    } styles;
    Make(200, false);
    PARSE_NODE nodes[3] = {};
    ATTRIBUTE_CELL separator[1];
    separator[0].atom = Atom("INSERT_AT");
    separator[0].value.SetInt(0);
    nodes[0] = {Atom("LISTMODEL"), 0, nullptr, 0, 0, 1, 0, 0};
    nodes[1] = {Atom("SEPARATOR"), 0, separator, 1, 1, 0, 0, 0};
    nodes[1].SetParentDistance(1);
    nodes[2] = {Atom("LISTMODEL"), 0, nullptr, 0, 0, 0, 0, 0};
    list->AddRowGroupDefinition(nullptr, nodes[0]);
    list->AddRowGroupDefinition(nullptr, nodes[2]);
    static_cast<COMMON&>(*list).ReapplyStyles(styles);
    // Addresses are compared, so the list has to keep pointing at the nodes it was given, and they
    // must live until the pass is over. A separator comes right after its own group and before the
    // next one.
    EXPECT_EQ(styles.seen, (std::vector<const PARSE_NODE*>{&nodes[0], &nodes[1], &nodes[2]}));
    // Neither description has a CELLH, and Make gave the list 40, so 50 can come just from the
    // pass.
    EXPECT_EQ(list->GetCursor().GetGroup(0)->GetRowHeight(), 50);
    EXPECT_EQ(list->GetCursor().GetGroup(1)->GetRowHeight(), 50);
    separator[0].value.Clear();
}

// RemoveAllBindings leaves a shown list hidden, its groups without model
// paths and models.
TEST_F(List2ElementTest, RemovingAllBindingsForgetsTheModelPaths) {
    Make(120, false);
    SetText("LISTMODEL", "fruits.list");
    ASSERT_EQ(list->GetCursor().GetGroupCount(), 1);
    models.push_back(std::make_unique<FAKE_LIST>(4));
    // Sets a model directly beside the path, so that the test can see both being forgotten.
    list->GetCursor().GetGroup(0)->SetListModel(models.back().get());
    list->GetCursor().SetCellHeight(40);
    list->Activate();
    ASSERT_EQ(list->GetCursor().Count(), 4);
    list->RemoveAllBindings();
    EXPECT_FALSE(list->IsActive());
    EXPECT_FALSE(list->GetCursor().IsAttached());
    EXPECT_EQ(list->GetCursor().GetGroup(0)->GetListModel(), nullptr);
    VARIANT out;
    ASSERT_TRUE(list->GetProperty(Atom("LISTMODEL"), out));
    EXPECT_STREQ(out.GetText(), "");
    out.Clear();
    // The model's changes reach the list no more.
    models[0]->Resize(6);
    // The maximum for the 4 entries it had; a list still attached would answer 5.
    EXPECT_EQ(list->CurrentIndex().GetMax(), 3);
}

TEST_F(List2ElementTest, TrimmingTakesOutTheMarkedGroups) {
    struct CASE {
        const char* name;
        std::vector<bool> marked;   // per slot
        int32_t length;             // -1: the pool goes
        std::vector<bool> empty;    // per remaining slot
    };
    // Slots do not move up. A marked group in front leaves a null slot, so that the group behind
    // keeps its number; marked groups at the end shorten the pool; and a pool with no group left
    // is removed.
    const CASE cases[] = {
        {"[M, K]", {true, false}, 2, {true, false}},
        {"[K, M]", {false, true}, 1, {false}},
        {"[M, M]", {true, true}, -1, {}},
        {"[K, K]", {false, false}, 2, {false, false}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(80, false);   // two rows, two slots
        SetInt("SHOWSELECTION", 1);
        Show({2});
        ASSERT_EQ(list->GetPoolCount(), 1);
        ASSERT_EQ(list->GetPoolLength(0), 2);
        ELEMENT_GROUP* selected = list->GetSelectedGroup();
        // Entry 0 is selected and sits in slot 0, so whether the selected group goes depends on
        // the first mark alone.
        ASSERT_EQ(selected, list->GetPoolGroup(0, 0));
        for (int32_t i = 0; i < 2; ++i) {
            if (c.marked[size_t(i)]) list->GetPoolGroup(0, i)->SetStateBits(ELEMENT_GROUP::DROP_MARK);
        }
        // Marking a group does not take it out, and neither does the request by itself; the
        // trimming is checked after UpdateFocusHighlight, which also settles the request.
        list->RequestTrim();
        list->UpdateFocusHighlight();
        EXPECT_FALSE(list->IsTrimRequested());
        if (c.length < 0) {
            EXPECT_EQ(list->GetPoolCount(), 0);
        } else {
            ASSERT_EQ(list->GetPoolCount(), 1);
            ASSERT_EQ(list->GetPoolLength(0), c.length);
            for (int32_t i = 0; i < c.length; ++i) {
                EXPECT_EQ(list->GetPoolGroup(0, i) == nullptr, bool(c.empty[size_t(i)])) << i;
            }
        }
        // A dropped selected group is forgotten.
        EXPECT_EQ(list->GetSelectedGroup() == nullptr, bool(c.marked[0]));
        list.reset();
        models.clear();
    }
}

}  // namespace
}  // namespace list2_element_test
