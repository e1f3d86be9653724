// The list and the input focus: the focus moved to an entry's row (its
// element group realised and scrolled into view as needed), the focused
// entry followed through FOCUS and FOCUSOUT of the rows, the direction
// keys the dispatcher offers when its search found nothing, focus trapping
// and the first visible entry kept across an orientation change.
#include "ui/lists/rows/list2_focus.h"

#include "ui/lists/rows/list2.h"

#include "ui/elements/event_listeners.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/ui_event.h"
#include "ui/lists/groups/element_group.h"
#include "ui/screen/input/focus_strategy.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>

namespace {

// A listener of the dispatcher that hands its events to a function of the
// list's focus; it is known by the list.
class LIST_EVENT_LISTENER : public NATIVE_EVENT_LISTENER {
public:
    using HANDLER = void (LIST2_FOCUS::*)(UI_EVENT&);
    // The listener keeps a plain pointer to the focus object, so it has to be removed from the
    // input before that object goes.
    LIST_EVENT_LISTENER(LIST2_FOCUS* focus, HANDLER handler) : focus_(focus), handler_(handler) {}
    void Call(UI_EVENT& event) override { (focus_->*handler_)(event); }
    // The list's address is the key, so removal can name the list and pass no listener object.
    bool Matches(const void* key) const override { return key == &focus_->List(); }

private:
    LIST2_FOCUS* focus_;
    HANDLER handler_;
};

// Direction 0 is not backward. Callers for which no direction matters have to test for 0
// themselves.
bool IsBackward(int32_t key) { return key == KVUI_INPUT::FOCUS_LEFT || key == KVUI_INPUT::FOCUS_UP; }

}  // namespace

// What the dispatcher offers a focus move that found no element: the
// list's direction keys.
class LIST2_FOCUS::NAVIGATION : public FOCUS_MOVE_FALLBACK {
public:
    explicit NAVIGATION(LIST2_FOCUS& focus) : focus_(focus) {}
    bool OfferFocusMove(COMMON* from, int32_t direction) override { return focus_.HandleDirectionKey(from, direction); }

private:
    LIST2_FOCUS& focus_;
};

LIST2_FOCUS::LIST2_FOCUS(LIST2& list) : list_(list) {}

// Defined after NAVIGATION, so that navigation_ is destroyed where the class is complete.
LIST2_FOCUS::~LIST2_FOCUS() = default;

KVUI_INPUT* LIST2_FOCUS::CurrentInput() {
    // The input is asked for anew each time, because the current screen can change. The answer is
    // null while there is no screen.
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetInput() : nullptr;
}

void LIST2_FOCUS::AddFocusListeners() {
    // The input is remembered so that the listeners are later taken from the one that got them. If
    // there is none, nothing is added and removal has nothing to do.
    focusInput_ = CurrentInput();
    if (focusInput_ == nullptr) return;
    // The rows' focus events pass the list (elements of a row template are
    // its children) or the sub-layer (elements placed there); an event's
    // path holds only one of them.
    for (DYNAMIC_OBJECT* target : {static_cast<DYNAMIC_OBJECT*>(&list_), static_cast<DYNAMIC_OBJECT*>(&*list_.layer_)}) {
        focusInput_->AddEventListener(target, UI_EVENT_FOCUS,
                                      std::make_unique<LIST_EVENT_LISTENER>(this, &LIST2_FOCUS::OnRowFocus), true);
        focusInput_->AddEventListener(target, UI_EVENT_FOCUSOUT,
                                      std::make_unique<LIST_EVENT_LISTENER>(this, &LIST2_FOCUS::OnRowFocusOut), true);
    }
}

// Only the pointers are compared and the remembered input is never followed, so the test also
// works when that input no longer exists.
bool LIST2_FOCUS::InputStillRuns(KVUI_INPUT* input) { return input != nullptr && input == CurrentInput(); }

void LIST2_FOCUS::RemoveFocusListeners() {
    // The fallback is remembered with a separate input pointer and has to be withdrawn separately.
    LeaveFocusTakers();
    if (InputStillRuns(focusInput_)) {
        for (DYNAMIC_OBJECT* target : {static_cast<DYNAMIC_OBJECT*>(&list_), static_cast<DYNAMIC_OBJECT*>(&*list_.layer_)}) {
            focusInput_->RemoveEventListener(target, UI_EVENT_FOCUS, &list_, nullptr, true);
            focusInput_->RemoveEventListener(target, UI_EVENT_FOCUSOUT, &list_, nullptr, true);
        }
    }
    // Forgotten in either case: an input that is no longer the current one is not touched again.
    focusInput_ = nullptr;
}

void LIST2_FOCUS::JoinFocusTakers() {
    // A second call changes nothing, which lets Activate, SetGainFocus and OnRowFocus all call
    // this without asking first.
    if (focusTakerInput_ != nullptr) return;
    KVUI_INPUT* input = CurrentInput();
    if (input == nullptr) return;
    // Made at the first join and kept for later ones. The input gets a plain pointer to it, so
    // LeaveFocusTakers has to run before it is destroyed.
    if (navigation_ == nullptr) navigation_ = std::make_unique<NAVIGATION>(*this);
    input->AddFocusMoveFallback(navigation_.get());
    focusTakerInput_ = input;
}

void LIST2_FOCUS::LeaveFocusTakers() {
    if (focusTakerInput_ == nullptr) return;
    if (InputStillRuns(focusTakerInput_)) focusTakerInput_->RemoveFocusMoveFallback(navigation_.get());
    focusTakerInput_ = nullptr;
}

void LIST2_FOCUS::SetGainFocus(bool on) {
    gainFocus_ = on;
    if (on) {
        // An inactive list only stores the flag and joins in Activate. When the flag goes off
        // while a row has the focus, the list stays joined so that its direction keys go on
        // working, and OnRowFocusOut leaves later.
        if (list_.active_) JoinFocusTakers();
    } else if (focusedRow_ < 0) {
        LeaveFocusTakers();
    }
}

bool LIST2_FOCUS::ContainsObject(DYNAMIC_OBJECT* object) const {
    // The walk starts at the parent, so the list and its sub-layer do not contain themselves.
    // Null, or an object that is not a KVUI_OBJECT, ends the walk with false.
    for (auto* ui = dynamic_cast<KVUI_OBJECT*>(object); ui != nullptr;) {
        DYNAMIC_OBJECT* parent = ui->GetParent();
        if (parent == &*list_.layer_ || parent == &list_) return true;
        ui = dynamic_cast<KVUI_OBJECT*>(parent);
    }
    return false;
}

int32_t LIST2_FOCUS::EntryOfObject(DYNAMIC_OBJECT* object) const {
    // Climbs from the object towards the list and at each level looks for a shown row that has
    // this object as a direct child. For a text inside a button of entry 7 the first level finds
    // nothing and the second, the button, gives 7. An object outside the shown rows gives -1.
    for (DYNAMIC_OBJECT* at = object; at != nullptr && at != &*list_.layer_ && at != &list_;) {
        for (const LIST2::SHOWN_ROW& row : list_.rows_.Pools().ShownRows()) {
            if (row.empty) continue;
            for (int32_t i = 0; i < row.group->GetChildCount(); ++i) {
                if (row.group->GetChild(i).object == at) return row.entry;
            }
        }
        auto* ui = dynamic_cast<KVUI_OBJECT*>(at);
        at = ui != nullptr ? ui->GetParent() : nullptr;
    }
    return -1;
}

bool LIST2_FOCUS::FocusGroup(ELEMENT_GROUP& group, int32_t key) {
    KVUI_INPUT* input = CurrentInput();
    if (input == nullptr) return false;
    std::vector<COMMON*> candidates;
    for (int32_t i = 0; i < group.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* object = group.GetChild(i).object;
        // The kind is tested first because the cast below does no check of its own.
        if (object == nullptr || object->GetKind() != COMMON::KIND) continue;
        auto* element = static_cast<COMMON*>(object);
        if (element->UsesFocus() && element->CanTakeFocus()) candidates.push_back(element);
    }
    if (candidates.empty()) return false;
    COMMON* current = input->GetFocused();
    COMMON* pick = nullptr;
    if (FOCUS_STRATEGY* strategy = input->GetFocusStrategy()) {
        // The reference keeps the strategy alive while it picks, even if the input should change
        // to another one meanwhile.
        DYNAMIC_OBJECT_REF hold(strategy);
        // The direction is used only when there is a key and a focused element to start from.
        // Otherwise PickFirst decides, and if that gives nothing too, the first candidate in child
        // order is taken.
        if (current != nullptr && key != 0) pick = strategy->PickNext(candidates, current, key);
        if (pick == nullptr) pick = strategy->PickFirst(candidates, current);
    }
    if (pick == nullptr) pick = candidates.front();
    input->SetFocus(pick, key);
    // Setting the focus can fail or end on another element, so success is read back from the input
    // and not assumed.
    return input->GetFocused() == pick;
}

int32_t LIST2_FOCUS::CentredFocusTarget(const LIST_ROW_POSITION& row) {
    // Half of the space left over goes above the row: a row of height 40 at 600 on a page of 400
    // gives 600 - 180 = 420.
    return list_.NormalizeScrollPosition(row.offset - (list_.PageHeight() - row.rowHeight) / 2);
}

bool LIST2_FOCUS::MoveFocusToEntry(int32_t entry, int32_t key) {
    if (entry < 0) return false;
    // The entry already followed counts as a success, and the focus inside its row is left where
    // it is.
    if (entry == focusedRow_) return true;
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    // Both values are kept so that a failed attempt can be undone. Setting the focus may run
    // OnRowFocus, which writes focusedRow_ as well.
    const int32_t savedScroll = scroll.GetValue();
    const int32_t savedFocus = focusedRow_;
    if (!list_.smooth_) {
        // Without smooth scrolling nothing is scrolled here: the entry needs an element group
        // already, and dirty rows are realised first so that the lookup sees the present state.
        if (list_.rows_.IsDirty() && list_.active_) list_.RealiseRows(false);
        ELEMENT_GROUP* group = list_.GetEntryElementGroup(entry, true);
        if (group == nullptr || !FocusGroup(*group, key)) {
            focusedRow_ = savedFocus;
            return false;
        }
        focusedRow_ = entry;
        list_.rows_.MarkDirty();
        return true;
    }
    const LIST_ROW_POSITION p = list_.cursor_.SeekEntry(entry);
    if (!p.IsValid()) return false;
    ELEMENT_GROUP* group = list_.GetEntryElementGroup(entry, true);
    if (group == nullptr) {
        // An entry without an element group is scrolled to the top of the page and realised there,
        // and then asked for a second time.
        scroll.SetValue(list_.NormalizeScrollPosition(p.offset));
        if (list_.active_) list_.RealiseRows(false);
        group = list_.GetEntryElementGroup(entry, true);
    }
    if (group == nullptr || !FocusGroup(*group, key)) {
        if (scroll.GetValue() != savedScroll) scroll.SetValue(savedScroll);
        focusedRow_ = savedFocus;
        return false;
    }
    // Read again, because the step above or the focus event may have scrolled. The placing below
    // is left out if the value has already moved, unless the list centres its focus.
    const int32_t value = scroll.GetValue();
    const int32_t page = list_.PageHeight();
    const bool outside = p.offset < value || p.offset + p.rowHeight > value + page;
    if (list_.CentresFocus()) {
        const int32_t target = CentredFocusTarget(p);
        if (target != value) list_.layer_->ScrollTo(target, smoothFocus_);
    } else if (value == savedScroll && outside) {
        // The row keeps the screen distance of the row focused before.
        int32_t distance = 0;
        if (savedFocus >= 0) {
            const LIST_ROW_POSITION old = list_.cursor_.SeekEntry(savedFocus);
            if (old.IsValid()) distance = old.offset - value;
        }
        // With the page at 1000, its height 400 and the old row at 1120, the distance is 120. A
        // new row at 1500 then scrolls the page to 1380. The limits keep the row within the page,
        // and a row taller than the page goes to its top.
        distance = std::max(0, std::min(distance, page - p.rowHeight));
        scroll.SetValue(list_.NormalizeScrollPosition(p.offset - distance));
    }
    focusedRow_ = entry;
    list_.rows_.MarkDirty();
    return true;
}

bool LIST2_FOCUS::MoveFocusByScroll(int32_t target, int32_t offset) {
    if (focusedRow_ < 0 || !list_.active_) return false;
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    const int32_t saved = scroll.GetValue();
    // The list is moved to the target for a moment so that the rows there can be found and
    // focused. The saved value is put back below, whether or not a row took the focus.
    scroll.SetValue(target);
    const int32_t page = list_.PageHeight();
    // At least 1, because the columns are worked out by division.
    const int32_t perRow = std::max<int32_t>(1, list_.layout_.GetItemsPerRow());
    const int32_t column = focusedRow_ % perRow;
    // The rows visible at the target, the one at the focused row's screen
    // place first.
    std::vector<LIST_ROW_POSITION> rows;
    const LIST_ROW_POSITION same = list_.SeekRow(target + offset);
    if (same.IsValid()) rows.push_back(same);
    // The rest of the page is walked from the top down, each step starting where the last row
    // ended. The row already in the list is not added twice, and a row without height, or one that
    // ends at or above the target, stops the walk before it could run forever.
    for (int32_t at = target; at < target + page;) {
        const LIST_ROW_POSITION row = list_.SeekRow(at);
        if (!row.IsValid() || row.rowHeight <= 0) break;
        if (!same.IsValid() || row.offset != same.offset) rows.push_back(row);
        at = row.offset + row.rowHeight;
        if (at <= target) break;
    }
    bool moved = false;
    for (size_t r = 0; r < rows.size() && !moved; ++r) {
        const int32_t rowStart = rows[r].entry - rows[r].entry % perRow;
        // Alternating outwards from the focused entry's column.
        for (int32_t step = 0; step < 2 * perRow && !moved; ++step) {
            // The steps give 0, -1, 1, -2, 2 and so on. With 3 entries per row and column 1 the
            // columns tried are 1, 0 and 2; those outside the row are skipped.
            const int32_t delta = (step + 1) / 2 * (step % 2 == 1 ? -1 : 1);
            const int32_t col = column + delta;
            if (col < 0 || col >= perRow) continue;
            const int32_t entry = rowStart + col;
            ELEMENT_GROUP* group = list_.GetEntryElementGroup(entry, true);
            if (group != nullptr && FocusGroup(*group, 0)) {
                focusedRow_ = entry;
                moved = true;
            }
        }
    }
    // Back to where the page scroll starts; the rows stay as they are for
    // the scroll that follows.
    list_.keepRows_ = true;
    // With keepRows_ set, the change of value does not disturb the rows just realised.
    scroll.SetValue(saved);
    list_.keepRows_ = false;
    return moved;
}

void LIST2_FOCUS::FocusWithPage(int32_t target) {
    if (focusedRow_ < 0) return;
    KVUI_INPUT* input = CurrentInput();
    // The remembered row alone is not enough: if the real focus lies outside the list, a page
    // scroll must not pull it in.
    if (input == nullptr || input->GetFocused() == nullptr || !ContainsObject(input->GetFocused())) return;
    const LIST_ROW_POSITION focused = list_.cursor_.SeekEntry(focusedRow_);
    // The screen distance of the focused row, which MoveFocusByScroll uses to try the row at the
    // same place on the new page first.
    const int32_t offset = focused.IsValid() ? focused.offset - list_.GetScrollModel().GetValue() : 0;
    MoveFocusByScroll(target, offset);
}

bool LIST2_FOCUS::StepFocus(int32_t from, int32_t key, bool wrap) {
    const int32_t first = list_.GetFirstIndex();
    const int32_t last = list_.GetLastIndex();
    if (last < first) return false;
    int32_t step = 1;
    // Up and down move by a whole row of entries, other keys by one.
    if (key == KVUI_INPUT::FOCUS_UP || key == KVUI_INPUT::FOCUS_DOWN) step = std::max<int32_t>(1, list_.layout_.GetItemsPerRow());
    if (IsBackward(key)) step = -step;
    bool wrapped = false;
    int32_t entry = from;
    // Entries that cannot take the focus are passed over, and the number of tries is bounded by
    // the number of entries plus one.
    for (int32_t tries = 0; tries <= last - first + 1; ++tries) {
        entry += step;
        if (entry < first || entry > last) {
            if (!wrap || wrapped) return false;
            wrapped = true;
            // Wrapping goes to the first or last entry and not to the same column: with entries 0
            // to 9 and 3 per row, down from 8 would reach 11 and goes to 0. A second overrun, or
            // coming back to the start, ends the search.
            entry = step > 0 ? first : last;
        }
        if (entry == from) return false;
        if (MoveFocusToEntry(entry, key)) return true;
    }
    return false;
}

bool LIST2_FOCUS::HandleDirectionKey(COMMON* from, int32_t direction) {
    if (direction < KVUI_INPUT::FOCUS_LEFT || direction > KVUI_INPUT::FOCUS_DOWN) return false;
    const bool inside = from != nullptr && ContainsObject(from);
    // A move that starts outside the list is taken up only with GAIN_FOCUS. One that starts inside
    // is handled either way.
    if (!inside && !gainFocus_) return false;
    int32_t start = inside ? focusedRow_ : -1;
    if (start < 0) {
        // Nothing of the list focused yet: the first step lands on the
        // selection, or on the first (last) entry.
        if (list_.CurrentIndex().IsValid()) return MoveFocusToEntry(list_.CurrentIndex().Get(), direction);
        // The start lies one beyond the edge, so that the first step enters the list. With one
        // entry per row and entries 0 to 9, down starts at -1 and tries 0, while up starts at 10
        // and tries 9.
        start = IsBackward(direction) ? list_.GetLastIndex() + 1 : list_.GetFirstIndex() - 1;
        return StepFocus(start, direction, false);
    }
    return StepFocus(start, direction, list_.cyclic_ || list_.layout_.IsCircular());
}

void LIST2_FOCUS::OnRowFocus(UI_EVENT& event) {
    // The target may lie deep inside a row, so the entry is searched for upwards from it. If no
    // shown row holds it, the list counts as not focused.
    focusedRow_ = EntryOfObject(event.target);
    if (focusedRow_ < 0) return;
    // Joined even without GAIN_FOCUS, so that direction keys can go on from this row.
    JoinFocusTakers();
    if (!list_.smooth_) return;
    const auto& focus = static_cast<const FOCUS_EVENT&>(event);
    const LIST_ROW_POSITION p = list_.cursor_.SeekEntry(focusedRow_);
    if (!p.IsValid()) return;
    const int32_t value = list_.GetScrollModel().GetValue();
    const int32_t page = list_.PageHeight();
    if (list_.CentresFocus()) {
        // A focus set without a direction does not scroll the list, here or in the branches below.
        if (focus.direction != 0) list_.layer_->ScrollTo(CentredFocusTarget(p), smoothFocus_);
    } else if (IsBackward(focus.direction)) {
        if (p.offset < value) list_.layer_->ScrollTo(p.offset, smoothFocus_);
    } else if (focus.direction != 0) {
        // The page moves just far enough to show the whole row: with a page of 400 at 0, a row of
        // height 40 at 380 scrolls to 20. Going backward, the row's top is brought to the top of
        // the page instead.
        if (p.offset + p.rowHeight > value + page) list_.layer_->ScrollTo(p.offset + p.rowHeight - page, smoothFocus_);
    }
}

void LIST2_FOCUS::OnRowFocusOut(UI_EVENT& event) {
    const auto& focus = static_cast<const FOCUS_EVENT&>(event);
    // A move from one row to another is not a loss of focus; OnRowFocus takes the new entry. The
    // same test covers the move that the trap below makes itself.
    if (focus.related.Get() != nullptr && ContainsObject(focus.related.Get())) return;
    if (trapFocus_ != 0 && focusedRow_ >= 0) {
        const int32_t direction = focus.direction != 0 ? focus.direction : KVUI_INPUT::FOCUS_DOWN;
        // With trap 1 the event is cancelled only if another entry took the focus, so on the last
        // row of a list that does not wrap the focus may leave downwards. Trap 2 cancels it in
        // that case too. A loss without a direction is treated as a step down.
        if (StepFocus(focusedRow_, direction, list_.cyclic_ || list_.layout_.IsCircular()) || trapFocus_ == 2) {
            event.Cancel();
            return;
        }
    }
    focusedRow_ = -1;
    if (!gainFocus_) LeaveFocusTakers();
}

void LIST2_FOCUS::FollowFocusedRow(bool ended) {
    if (focusedRow_ < 0) return;
    KVUI_INPUT* input = CurrentInput();
    if (input == nullptr) return;
    // Nothing focused: the focused row's elements went with a row group
    // made anew for another entry.
    COMMON* focused = input->GetFocused();
    // A focus that has gone to another element is left alone, whatever row is remembered.
    if (focused != nullptr && !ContainsObject(focused)) return;
    // A pooled row group shows another entry once its own scrolled away.
    const int32_t entry = focused != nullptr ? EntryOfObject(focused) : -1;
    // As long as the focused element shows an entry in view, only the remembered number is brought
    // up to date and the focus stays put.
    if (entry >= 0 && list_.IsItemInView(entry)) {
        focusedRow_ = entry;
        return;
    }
    // While the scroll still runs the focus is not moved; this waits for the end so that it does
    // not jump from row to row.
    if (!ended || !list_.smooth_) return;
    // The focused row has left the page: the row of the page at the edge
    // it left by takes the focus.
    const int32_t value = list_.GetScrollModel().GetValue();
    const LIST_ROW_POSITION old = list_.cursor_.SeekEntry(focusedRow_);
    const int32_t rowHeight = old.IsValid() ? old.rowHeight : list_.layout_.GetCellHeight();
    const int32_t distance = old.IsValid() ? old.offset - value : 0;
    // On a page of 400 at 1000, a row of height 40 that went to 900 gives -100, raised to 0, the
    // top of the page. One at 1500 gives 500, lowered to 360, the last full row. The page itself
    // stays where it is.
    MoveFocusByScroll(value, std::max(0, std::min(distance, list_.PageHeight() - rowHeight)));
}

void LIST2_FOCUS::UpdateOrientationListeners() {
    const bool wanted = list_.active_ && keepFirstVisible_;
    // The remembered input doubles as the mark that the listeners are in place, so repeated calls
    // neither add them twice nor remove them twice. Without a screen it stays null and a later
    // call tries again.
    if (wanted == (orientationInput_ != nullptr)) return;
    if (wanted) {
        KVUI_SCREEN* screen = GetCurrentScreen();
        if (screen == nullptr) return;
        orientationInput_ = &screen->GetInput();
        orientationTarget_ = screen;
        orientationInput_->AddEventListener(screen, UI_EVENT_ORIENTATION_CHANGE_BEGIN,
                                            std::make_unique<LIST_EVENT_LISTENER>(this, &LIST2_FOCUS::OnOrientationBegin), false);
        orientationInput_->AddEventListener(screen, UI_EVENT_ORIENTATION_CHANGE_ENDED,
                                            std::make_unique<LIST_EVENT_LISTENER>(this, &LIST2_FOCUS::OnOrientationEnded), false);
        return;
    }
    // The remembered screen is passed on only while its input is still the current one.
    if (InputStillRuns(orientationInput_)) {
        orientationInput_->RemoveEventListener(orientationTarget_, UI_EVENT_ORIENTATION_CHANGE_BEGIN, &list_, nullptr, false);
        orientationInput_->RemoveEventListener(orientationTarget_, UI_EVENT_ORIENTATION_CHANGE_ENDED, &list_, nullptr, false);
    }
    orientationInput_ = nullptr;
    orientationTarget_ = nullptr;
}

void LIST2_FOCUS::OnOrientationBegin(UI_EVENT& /*event*/) { savedFirstVisible_ = list_.FirstVisibleIndex().Get(); }

void LIST2_FOCUS::OnOrientationEnded(UI_EVENT& /*event*/) {
    if (savedFirstVisible_ < 0) return;
    const int32_t saved = savedFirstVisible_;
    // Forgotten before it is used, so an end event without a new begin does nothing.
    savedFirstVisible_ = -1;
    if (list_.FirstVisibleIndex().Get() != saved) {
        list_.FirstVisibleIndex().Set(saved);
    } else {
        // The index is unchanged, so there is no new value to set, and the handler that brings the
        // entry back into place is called directly.
        list_.OnFirstVisibleIndexChanged();
    }
}

void LIST2::OnScrollAnimation(LIST2* list, int32_t state, int32_t /*delta*/, uint8_t /*parameter*/) {
    // The destroyed state is tested first, so that the list is not touched when the player reports
    // its own end.
    if (state == ANIMATION_PLAYER::STATE_DESTROYED || !list->active_) return;
    // Stopped and finished both count as the end of the scroll. In other states the focused row is
    // followed without moving the focus.
    list->focus_.FollowFocusedRow(state == ANIMATION_PLAYER::STATE_STOPPED || state == ANIMATION_PLAYER::STATE_FINISHED);
}
