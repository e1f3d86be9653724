// LIST2 and the input focus of a running screen: the focus moved to an
// entry's row, direction keys the dispatcher's search found nothing for,
// focus trapping, the first visible entry across an orientation change,
// drags over the list, the visible ranges its models hear, and a list
// that goes leaving nothing behind in the dispatcher. Each row is an
// element group of one focusable element; rows 40 pixels high.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/scope_frame.h"
#include "ui/elements/common.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace list2_focus_test {
namespace {

using list_rows_test::FAKE_LIST;

// A list model that records the visible ranges it is told.
class RANGE_LIST : public FAKE_LIST {
public:
    explicit RANGE_LIST(int32_t size) : FAKE_LIST(size) {}
    void SetVisibleRange(int32_t first, int32_t count) override { range = {first, count}; }
    std::pair<int32_t, int32_t> range{-1, -1};
};

class List2FocusTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        saved_ = KVUI_INPUT::GetFocusSettings();
        FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
        settings = FOCUS_SETTINGS();
        settings.visible = true;
        settings.type = FOCUS_SETTINGS::TYPE_COLOR;
        LIST2::ResetEmptyPageSettings();
    }
    void TearDown() override {
        list.reset();
        if (outside != nullptr) outside->Release();
        outside = nullptr;
        models.clear();
        KVUI_INPUT::GetFocusSettings() = saved_;
        LIST2::ResetEmptyPageSettings();
        SCREEN_TEST::TearDown();
    }

    KVUI_INPUT& Input() { return screen->GetInput(); }

    // A list of 3 rows a page whose rows each hold one focusable element,
    // a child of the sub-layer, or of the list as a row template makes it.
    LIST2& Make(bool smooth, bool rowsInList = false) {
        list = std::make_unique<LIST2>(nullptr, timers);
        list->w = 100;
        list->h = 120;
        SetInt("SMOOTHSCROLLING", smooth ? 1 : 0);
        SetInt("CELLH", 40);
        SetInt("SMOOTHFOCUS", 1);   // focus scrolls jump
        LIST2* made = list.get();
        list->SetRowMaker([made, rowsInList](uint32_t, LIST_ROW_GROUP& rowGroup) {
            auto* group = new ELEMENT_GROUP(nullptr, &rowGroup);
            auto* element = new COMMON(&made->GetSublayer());
            element->SetParent(rowsInList ? static_cast<DYNAMIC_OBJECT*>(made) : &made->GetSublayer());
            element->w = 100;
            element->h = 40;
            element->SetDisplayBits(COMMON::USEFOCUS);
            element->SetVisible(true);
            group->AddChild(element, 0);
            element->Release();
            return group;
        });
        return *list;
    }
    // One row group per model size; the list shows.
    void Show(const std::vector<int32_t>& sizes) {
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(int32_t(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            models.push_back(std::make_unique<RANGE_LIST>(sizes[i]));
            cursor.GetGroup(int32_t(i))->SetListModel(models.back().get());
        }
        cursor.SetCellHeight(40);
        list->Activate();
    }
    void SetInt(const char* name, int32_t number) {
        VARIANT value;
        value.SetInt(number);
        list->SetProperty(Atom(name), value);
    }
    // The entry whose row holds the focused element, -1 when none does.
    int32_t FocusedEntry() { return list->EntryOfObject(Input().GetFocused()); }
    // A focusable element outside the list.
    COMMON* Outside() {
        if (outside == nullptr) {
            outside = new COMMON(nullptr);
            outside->SetDisplayBits(COMMON::USEFOCUS);
            outside->SetVisible(true);
        }
        return outside;
    }
    // A direction key the dispatcher's search found no element for.
    void Key(int32_t direction) { Input().MoveFocus(Input().GetFocused(), direction); }
    void Dispatch(UI_EVENT& event, DYNAMIC_OBJECT* target) { Input().DispatchEvent(event, target); }
    // Runs the sub-layer's animation to its end; the scroll values it
    // passes, in order.
    std::vector<int32_t> RunAnimation() {
        std::vector<int32_t> passed;
        for (int32_t tick = 0; tick < 1000 && timers.HasTimer(); ++tick) {
            timers.Fire(10);
            passed.push_back(list->GetScrollModel().GetValue());
        }
        EXPECT_FALSE(timers.HasTimer()) << "the animation ends";
        return passed;
    }

    animation_test::MANUAL_TIMER_HOST timers{1000};
    std::vector<std::unique_ptr<RANGE_LIST>> models;
    std::unique_ptr<LIST2> list;
    COMMON* outside = nullptr;

private:
    FOCUS_SETTINGS saved_;
};

TEST_F(List2FocusTest, TheFocusMovesToAnEntryScrollingItsRowIntoThePage) {
    Make(true);
    Show({10});
    ASSERT_TRUE(list->MoveFocusToEntry(1, 0));
    EXPECT_EQ(FocusedEntry(), 1);
    EXPECT_EQ(list->GetFocusedEntry(), 1);
    EXPECT_EQ(list->GetScrollModel().GetValue(), 0) << "on the page already";
    EXPECT_TRUE(list->MoveFocusToEntry(1, 0)) << "the focused entry";

    // Entry 3's row is realised below the page: it comes on at the screen
    // place of the row focused before (40 pixels down).
    ASSERT_TRUE(list->MoveFocusToEntry(3, 0));
    EXPECT_EQ(FocusedEntry(), 3);
    EXPECT_EQ(list->GetScrollModel().GetValue(), 3 * 40 - 40);

    // Entry 8 has no realised row: the list scrolls to it.
    ASSERT_TRUE(list->MoveFocusToEntry(8, KVUI_INPUT::FOCUS_DOWN));
    EXPECT_EQ(FocusedEntry(), 8);
    EXPECT_TRUE(list->IsEntryFullyVisible(8));

    EXPECT_FALSE(list->MoveFocusToEntry(-1, 0));
    EXPECT_FALSE(list->MoveFocusToEntry(10, 0)) << "past the end";
    EXPECT_EQ(FocusedEntry(), 8);
    EXPECT_EQ(list->GetFocusedEntry(), 8);
}

TEST_F(List2FocusTest, MoveFocusAnswersInPlaceOfItsArgument) {
    Make(false);
    Show({5});
    // {entry, or -1 for a text argument; answer; focused entry after}
    const int32_t cases[][3] = {
        {2, 1, 2},
        {4, 0, 2},    // not on the page
        {-1, 0, 2},   // not an entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        VARIANT_ARRAY stack;
        if (c[0] >= 0) {
            stack.PushInt(c[0]);
        } else {
            VARIANT text;
            text.SetString("x");
            stack.AddCopy(text);
            text.Clear();
        }
        CALL_ARGS frame(&stack, 0, 1, -1);
        EXPECT_EQ(list->CallMethod(Atom("move_focus"), frame), 0);
        EXPECT_EQ(stack[0].GetType(), VT_INT);
        EXPECT_EQ(stack[0].AsInt(), c[1]);
        EXPECT_EQ(FocusedEntry(), c[2]);
        stack.Free();
    }
}

TEST_F(List2FocusTest, DirectionKeysStepThroughTheEntriesAndWrapOnlyWhenCyclic) {
    const struct {
        bool smooth;
        bool cyclic;
        int32_t direction;
        int32_t presses;
        int32_t from;
        int32_t focused;
        int32_t entries = 10;
    } cases[] = {
        {true, false, KVUI_INPUT::FOCUS_DOWN, 3, 0, 3},
        {true, false, KVUI_INPUT::FOCUS_DOWN, 12, 0, 9},   // stops at the last entry
        {true, true, KVUI_INPUT::FOCUS_DOWN, 10, 0, 0},    // wraps to the first
        {true, true, KVUI_INPUT::FOCUS_UP, 1, 0, 9},
        {true, false, KVUI_INPUT::FOCUS_UP, 2, 0, 0},
        {false, false, KVUI_INPUT::FOCUS_RIGHT, 5, 0, 2},  // paged: within the page
        {false, true, KVUI_INPUT::FOCUS_RIGHT, 3, 0, 0},
        {true, false, KVUI_INPUT::FOCUS_DOWN, 3, 0, 3, 4},   // into the row below the page's last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.smooth ? "smooth" : "paged") + (c.cyclic ? " cyclic" : "") + " direction " +
                     std::to_string(c.direction) + " x" + std::to_string(c.presses));
        Make(c.smooth);
        if (c.cyclic) SetInt("CYCLIC", 1);
        Show({c.entries});
        ASSERT_TRUE(list->MoveFocusToEntry(c.from, 0));
        EXPECT_TRUE(list->IsFocusTaker()) << "a focused list hears the keys";
        for (int32_t i = 0; i < c.presses; ++i) Key(c.direction);
        EXPECT_EQ(FocusedEntry(), c.focused);
        EXPECT_EQ(list->GetFocusedEntry(), c.focused);
        if (c.smooth) {
            EXPECT_TRUE(list->IsEntryFullyVisible(c.focused));
        }
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

// The focus reaching a row by the dispatcher's own search (not through
// the list) is heard by the list, whether the row's elements are children
// of its sub-layer or of the list itself; a DOWN on the page's last row
// then moves it into the row below, which scrolls in.
TEST_F(List2FocusTest, AFocusTheDispatcherGaveARowIsTheListsToMoveOn) {
    for (const bool rowsInList : {false, true}) {
        SCOPED_TRACE(rowsInList ? "rows of the list" : "rows of the sub-layer");
        Make(true, rowsInList);
        Show({4});
        // The rows' elements are shown and enabled with the list.
        list->SetVisible(true);
        list->SetEnabled(true);
        ELEMENT_GROUP* group = list->GetEntryElementGroup(2, true);
        ASSERT_NE(group, nullptr);
        auto* element = static_cast<COMMON*>(group->GetChild(0).object);
        EXPECT_TRUE(list->ContainsObject(element));
        Input().SetFocus(element, KVUI_INPUT::FOCUS_DOWN);
        EXPECT_EQ(list->GetFocusedEntry(), 2);
        EXPECT_TRUE(list->IsFocusTaker());
        Key(KVUI_INPUT::FOCUS_DOWN);
        EXPECT_EQ(FocusedEntry(), 3);
        EXPECT_EQ(list->GetFocusedEntry(), 3);
        EXPECT_EQ(list->GetScrollModel().GetValue(), 40) << "the row below scrolled in";
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

// "STOP_POLICY" 3 keeps the focused row in the middle of the page, as far
// as the scroll range allows; the other policies scroll only to bring the
// row onto the page.
TEST_F(List2FocusTest, StopPolicyThreeCentresTheFocusedRow) {
    const struct {
        const char* name;
        int32_t policy;
        bool circular;
        int32_t from;
        int32_t to;       // by MoveFocusToEntry, or by one DOWN with key
        bool key;
        int32_t scroll;   // after the move
    } cases[] = {
        {"middle", 3, false, 0, 5, false, 5 * 40 - 40},
        {"on the page", 3, false, 0, 2, false, 40},
        {"on the page, not centring", 1, false, 0, 2, false, 0},
        {"first entry", 3, false, 5, 0, false, 0},
        {"last entry", 3, false, 0, 9, false, 10 * 40 - 120},
        {"down key", 3, false, 1, 2, true, 40},
        {"down key, not centring", 0, false, 1, 2, true, 0},
        {"circular, first entry", 3, true, 3, 0, false, 7 * 40 - 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(true);
        SetInt("STOP_POLICY", c.policy);
        if (c.circular) SetInt("CIRCULAR", 1);
        Show({c.circular ? 7 : 10});
        EXPECT_EQ(list->CentresFocus(), c.policy == 3);
        ASSERT_TRUE(list->MoveFocusToEntry(c.from, 0));
        if (c.key) {
            Key(KVUI_INPUT::FOCUS_DOWN);
        } else {
            ASSERT_TRUE(list->MoveFocusToEntry(c.to, 0));
        }
        EXPECT_EQ(FocusedEntry(), c.to);
        EXPECT_EQ(list->GetFocusedEntry(), c.to);
        EXPECT_EQ(list->GetScrollModel().GetValue(), c.scroll);
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

TEST_F(List2FocusTest, AKeyFromOutsideReachesTheListOnlyWithGainFocus) {
    for (const bool gain : {false, true}) {
        SCOPED_TRACE(gain ? "GAIN_FOCUS" : "without");
        Make(true);
        if (gain) SetInt("GAIN_FOCUS", 1);
        Show({10});
        EXPECT_EQ(list->IsFocusTaker(), gain);
        Input().SetFocus(Outside());
        Key(KVUI_INPUT::FOCUS_DOWN);
        EXPECT_EQ(FocusedEntry(), gain ? 0 : -1);
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

TEST_F(List2FocusTest, TrappedFocusStaysInTheList) {
    const struct {
        int32_t trap;
        int32_t from;
        int32_t focused;   // -1: the element outside has it
    } cases[] = {
        {0, 1, -1},
        {1, 1, 2},    // moved on to the next entry instead
        {2, 1, 2},
        {1, 9, -1},   // no next entry
        {2, 9, 9},    // stays where it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("TRAPFOCUS " + std::to_string(c.trap) + " from " + std::to_string(c.from));
        Make(true);
        SetInt("TRAPFOCUS", c.trap);
        Show({10});
        ASSERT_TRUE(list->MoveFocusToEntry(c.from, 0));
        Input().SetFocus(Outside(), KVUI_INPUT::FOCUS_DOWN);
        EXPECT_EQ(FocusedEntry(), c.focused);
        EXPECT_EQ(Input().GetFocused() == Outside(), c.focused < 0);
        EXPECT_EQ(list->GetFocusedEntry(), c.focused);
        if (c.focused < 0) {
            EXPECT_FALSE(list->IsFocusTaker()) << "left without GAIN_FOCUS";
        }
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

TEST_F(List2FocusTest, NextPageTakesTheFocusAlong) {
    Make(true);
    Show({10});
    ASSERT_TRUE(list->MoveFocusToEntry(1, 0));
    list->NextPage();
    EXPECT_EQ(FocusedEntry(), 4) << "the row at the focused row's place on the next page";
}

// While the sub-layer's animation scrolls, the pooled row that holds the
// focus may come to show another entry or leave the page: the list's
// focused entry stays the one whose row holds the focused element, on the
// page; a focus that scrolled off goes to the row at the edge it left by.
TEST_F(List2FocusTest, TheFocusPartTakesTheFocusToTheRowAtAPageScrollsTarget) {
    struct CASE {
        const char* name;
        int32_t focused;   // -1: no row holds the focus
        int32_t target;
        int32_t offset;
        bool moved;
        int32_t focusedAfter;
    };
    // Smooth, 3 rows a page over 10 entries: the range is 0..280.
    const CASE cases[] = {
        {"the row at the focused row's place", 1, 120, 40, true, 4},
        {"the page's top row", 1, 120, 0, true, 3},
        {"the last page", 1, 280, 40, true, 8},
        {"a place past the end gives the last row", 1, 280, 120, true, 9},
        {"nothing without a focused row", -1, 120, 40, false, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(true);
        Show({10});
        if (c.focused >= 0) {
            ASSERT_TRUE(list->MoveFocusToEntry(c.focused, 0));
        }
        LIST2_FOCUS& focus = list->Focus();
        EXPECT_EQ(focus.MoveFocusByScroll(c.target, c.offset), c.moved);
        EXPECT_EQ(focus.GetFocusedRow(), c.focusedAfter);
        if (c.moved) {
            EXPECT_EQ(FocusedEntry(), c.focusedAfter);
        }
        EXPECT_EQ(list->GetScrollModel().GetValue(), 0) << "the scroll stays where the page scroll starts";
        list.reset();
        models.clear();
    }
}

TEST_F(List2FocusTest, TheFocusedEntryKeepsInStepWithAnAnimatedScroll) {
    const struct {
        int32_t target;
        int32_t focused;   // -1: any entry of the page
    } cases[] = {
        {40, 1},    // one row down: entry 1 stays on the page
        {80, 2},    // entry 1 left by the top: the top row
        {120, -1},  // entry 1's pooled row shows an entry of the page
        {280, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Make(true);
        Show({10});
        ASSERT_TRUE(list->MoveFocusToEntry(1, 0));
        list->GetSublayer().ScrollTo(c.target, false);
        ASSERT_TRUE(timers.HasTimer()) << "animated";
        RunAnimation();
        ASSERT_EQ(list->GetScrollModel().GetValue(), c.target);
        EXPECT_EQ(list->GetFocusedEntry(), FocusedEntry());
        EXPECT_TRUE(list->IsItemInView(list->GetFocusedEntry())) << list->GetFocusedEntry();
        if (c.focused >= 0) {
            EXPECT_EQ(FocusedEntry(), c.focused);
        }
    }

    // A page scroll takes the focus along: the entry it lands on is the
    // focused one once the animation is over.
    Make(true);
    Show({10});
    ASSERT_TRUE(list->MoveFocusToEntry(1, 0));
    list->NextPage();
    RunAnimation();
    EXPECT_EQ(list->GetScrollModel().GetValue(), 120);
    EXPECT_EQ(FocusedEntry(), 4);
    EXPECT_EQ(list->GetFocusedEntry(), 4);
}

// A circular list of 7 rows (a period of 280 pixels) pages the short way
// across its wrap point: the animation never passes the rows between.
TEST_F(List2FocusTest, PagingACircularListCrossesTheWrapPoint) {
    const struct {
        const char* name;
        bool next;
        int32_t start;
        int32_t end;
    } cases[] = {
        {"next page", true, 200, 40},
        {"previous page", false, 40, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(true);
        SetInt("CIRCULAR", 1);
        Show({7});
        list->GetScrollModel().SetValue(c.start);
        if (c.next) {
            list->NextPage();
        } else {
            list->PrevPage();
        }
        const std::vector<int32_t> passed = RunAnimation();
        ASSERT_FALSE(passed.empty());
        EXPECT_EQ(passed.back(), c.end);
        for (int32_t value : passed) EXPECT_TRUE(value >= 200 || value <= 40) << "passed " << value;
    }
}

// While the list pages automatically, the page commands leave its endless
// scroll running.
TEST_F(List2FocusTest, PageCommandsWaitWhileTheListAutopages) {
    Make(true);
    Show({10});
    list->GetSublayer().SetAutopage(1);
    ANIMATION_PLAYER* player = list->GetSublayer().GetPlayer();
    ASSERT_NE(player->GetStep(), nullptr);
    list->NextPage();
    list->PrevPage();
    ASSERT_NE(player->GetStep(), nullptr);
    EXPECT_FALSE(player->GetStep()->HasLimit()) << "still the endless scroll";
    list->GetSublayer().SetAutopage(0);
    list->NextPage();
    ASSERT_NE(player->GetStep(), nullptr);
    EXPECT_TRUE(player->GetStep()->HasLimit()) << "a page scroll";
}

// Hiding the list stops its sub-layer's scroll.
TEST_F(List2FocusTest, HidingTheListStopsItsScroll) {
    Make(true);
    Show({10});
    list->GetSublayer().SetAutopage(1);
    ANIMATION_PLAYER* player = list->GetSublayer().GetPlayer();
    ASSERT_NE(player->GetStep(), nullptr);
    list->Deactivate();
    EXPECT_EQ(player->GetStep(), nullptr);
    EXPECT_FALSE(timers.HasTimer());
}

TEST_F(List2FocusTest, TheFirstVisibleEntrySurvivesAnOrientationChange) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "KEEP_FIRST_VISIBLE" : "off");
        Make(true);
        if (!keep) SetInt("KEEP_FIRST_VISIBLE", 0);
        EXPECT_FALSE(list->HasOrientationListeners()) << "not shown yet";
        Show({20});
        EXPECT_EQ(list->HasOrientationListeners(), keep);
        list->FirstVisibleIndex().Set(6);
        ORIENTATION_EVENT begin(UI_EVENT_ORIENTATION_CHANGE_BEGIN);
        Dispatch(begin, screen.get());
        list->GetScrollModel().SetValue(0);   // the new layout starts at the top
        ORIENTATION_EVENT ended(UI_EVENT_ORIENTATION_CHANGE_ENDED);
        Dispatch(ended, screen.get());
        EXPECT_EQ(list->FirstVisibleIndex().Get(), keep ? 6 : 0);
        EXPECT_EQ(list->GetScrollModel().GetValue(), keep ? 240 : 0);
        list->Deactivate();
        EXPECT_FALSE(list->HasOrientationListeners()) << "hidden";
        list.reset();
        models.clear();
    }
}

TEST_F(List2FocusTest, DragEventsResetLeaveAndConfirmTheGap) {
    Make(true);
    Show({10});
    auto drag = [this](uint32_t type, int32_t y) {
        POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, 10, y);
        event.SetPhase(UI_EVENT::PHASE_TARGET);
        list->HandleEvent(event);
        return event.IsCanceled();
    };
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    // Leaving drops a gap not yet confirmed; the source stays.
    list->SetDragSource(2);
    drag(UI_EVENT_DRAGLEAVE, 0);
    EXPECT_EQ(cursor.GetDragSource(), 2);
    EXPECT_EQ(cursor.GetDropGap(), -1);
    // A target change confirms the gap: leaving keeps it.
    list->SetDragSource(2);
    list->SetDropTarget(5);
    ASSERT_EQ(cursor.GetDropGap(), 5);
    drag(UI_EVENT_DRAGLEAVE, 0);
    EXPECT_EQ(cursor.GetDropGap(), 5);
    // Entering over the gap's row confirms it and takes the event; over
    // another row it does not.
    list->SetDragSource(2);
    EXPECT_FALSE(drag(UI_EVENT_DRAGENTER, 10));
    EXPECT_FALSE(list->IsGapConfirmed());
    EXPECT_TRUE(drag(UI_EVENT_DRAGENTER, 90));
    EXPECT_TRUE(list->IsGapConfirmed());
    // The end resets both.
    drag(UI_EVENT_DRAGEND, 0);
    EXPECT_EQ(cursor.GetDragSource(), -1);
    EXPECT_EQ(cursor.GetDropGap(), -1);
}

TEST_F(List2FocusTest, EachModelHearsItsPartOfTheVisibleEntries) {
    Make(false);
    Show({2, 5});   // entries 0-1 from the first model, 2-6 from the second
    using RANGE = std::pair<int32_t, int32_t>;
    const struct {
        int32_t page;
        RANGE first;
        RANGE second;
    } cases[] = {
        {0, {0, 2}, {0, 1}},
        {1, {0, 0}, {1, 3}},
        {2, {0, 0}, {4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        list->CurrentPage().Set(c.page);
        EXPECT_EQ(models[0]->range, c.first);
        EXPECT_EQ(models[1]->range, c.second);
    }
}

// A list that goes takes its listeners and its key navigation along: the
// events and keys that follow reach nothing of it (sanitizer build).
TEST_F(List2FocusTest, ADestroyedListLeavesNothingInTheDispatcher) {
    // The screen's listeners: as many after the list as before it.
    auto screenListeners = [this] {
        const EVENT_LISTENER_REGISTRY::LISTENER_ARRAY* array = Input().GetListeners().Find(screen.get());
        return array != nullptr ? array->size() : 0u;
    };
    const size_t listened = screenListeners();
    Make(true);
    SetInt("GAIN_FOCUS", 1);
    Show({10});
    ASSERT_TRUE(list->MoveFocusToEntry(2, 0));
    ASSERT_TRUE(list->IsFocusTaker());
    ASSERT_TRUE(list->HasOrientationListeners());
    ASSERT_EQ(screenListeners(), listened + 2);
    Input().SetFocus(Outside());
    list.reset();
    Key(KVUI_INPUT::FOCUS_DOWN);
    EXPECT_EQ(Input().GetFocused(), Outside());
    ORIENTATION_EVENT begin(UI_EVENT_ORIENTATION_CHANGE_BEGIN);
    Dispatch(begin, screen.get());
    ORIENTATION_EVENT ended(UI_EVENT_ORIENTATION_CHANGE_ENDED);
    Dispatch(ended, screen.get());
    EXPECT_EQ(screenListeners(), listened);
}

// A scroll come to rest: the list that holds the focus checks that its
// selection is on a row the page shows whole.
TEST_F(List2FocusTest, AtRestAListWithTheFocusKeepsItsSelectionOnThePage) {
    struct CASE {
        const char* name;
        int32_t value;       // scroll value at rest
        int8_t direction;    // of the scroll that ended
        bool focusInList;
        int32_t policy;      // STOP_POLICY
        int32_t expected;    // current index after the stop
        int32_t settled;     // after a settling step ran: -1 none runs
    };
    // Rows of 40, a page of 120; the selection is on entry 0, scrolled off.
    const CASE cases[] = {
        {"forward: the first whole row", 200, 1, true, 0, 5, -1},
        {"backward: the last whole row", 200, -1, true, 0, 7, -1},
        {"the focus elsewhere: left alone", 200, 1, false, 0, 0, -1},
        {"settling first, then checked", 210, 1, true, 1, 0, 6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(true);
        SetInt("STOP_POLICY", c.policy);
        Show({20});
        list->SetKeepSelectionOnScreen(false);
        list->CurrentIndex().SetValid(true);
        list->CurrentIndex().Set(0);
        list->GetScrollModel().SetValue(c.value);
        ASSERT_TRUE(list->MoveFocusToEntry(6, 0));
        ASSERT_EQ(list->GetScrollModel().GetValue(), c.value);
        if (!c.focusInList) Input().SetFocus(Outside());
        list->SetKeepSelectionOnScreen(true);
        ANIMATION_PLAYER& player = list->GetSublayer().GetOrMakePlayer();
        player.SetDirection(c.direction);
        LIST2::OnScrollChanged(list.get(), ANIMATION_PLAYER::STATE_STOPPED, 0, 1);
        EXPECT_EQ(list->CurrentIndex().Get(), c.expected);
        if (c.settled >= 0) {
            RunAnimation();
            EXPECT_EQ(list->CurrentIndex().Get(), c.settled) << "once the rows are at rest";
        }
        Input().SetFocus(nullptr);
        list.reset();
        models.clear();
    }
}

// The row sub-layer outlives the list in its owner layer: its animation
// player scrolls it without calling the list (sanitizer build).
TEST_F(List2FocusTest, ARowLayerThatOutlivesItsListScrollsWithoutIt) {
    auto* owner = new VECTOR_LAYER(timers);
    list = std::make_unique<LIST2>(owner, timers);
    VECTOR_LAYER* rows = &list->GetSublayer();
    list->Activate();
    list.reset();
    rows->GetScrollModel().SetRangeWrap(0, 100, false);
    rows->ScrollTo(50, false);
    for (int32_t tick = 0; tick < 100 && timers.HasTimer(); ++tick) timers.Fire(10);
    EXPECT_EQ(rows->GetScrollModel().GetValue(), 50);
    owner->Release();
}

}  // namespace
}  // namespace list2_focus_test
