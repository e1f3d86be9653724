/*
 * Turns a scroll value into what the list shows: the visible entries, the page, the selection and,
 * for very long ranges, a window on the content. A watcher bound to the scroll model runs
 * onScroll_, which for a list means UpdateScrollState. The animation player's states come in
 * separately through OnPlayerState, which holds back the automatic focus during movement and
 * settles the list on a row at rest. The offset arithmetic works on a RANGE alone, while the
 * scroll state methods reach everything through list_ and so need the constructor that takes a
 * list.
 */
#include "ui/lists/rows/list2_scrolling.h"

#include "basic/viewer.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/animation/animation_steps.h"
#include "ui/lists/rows/list2.h"
#include "ui/lists/rows/list2_guard.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/vector_layer.h"
#include "ui/screen/layers/scroll_model.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The remainder of value / divisor in [0, divisor).
int32_t Mod(int32_t value, int32_t divisor) {
    // The sign of % follows the dividend, so a negative rest is lifted by one divisor: -1 with
    // divisor 8 gives -1, then 7.
    const int32_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

// Watches the sub-layer's scroll model for the list.
class LIST2_SCROLLING::WATCHER : public VIEWER {
public:
    // Keeps a reference to the callback, not a copy, so the owner's onScroll_ has to outlive the
    // watcher.
    explicit WATCHER(const std::function<void()>& onScroll) : onScroll_(onScroll) {}
    ~WATCHER() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return MODEL_KIND_INT; }
    void Update() override { onScroll_(); }

private:
    const std::function<void()>& onScroll_;
};

LIST2_SCROLLING::RANGE LIST2_SCROLLING::Of(const SCROLL_MODEL& scroll) {
    return RANGE{scroll.GetMinimum(), scroll.GetMaximum(), scroll.Wraps()};
}

// Corrects by one period at most, so an offset further out stays outside the range. With a range
// of 0 to 1000, -30 becomes 970 and 1000 becomes 0, as the maximum itself is already the start of
// the next round.
int32_t LIST2_SCROLLING::WrapOnce(int32_t offset, const RANGE& range) {
    if (range.wraps) {
        if (offset < range.minimum) return offset + range.Period();
        if (offset >= range.maximum) return offset - range.Period();
    }
    return offset;
}

// Without wrapping the maximum is a valid result, unlike in WrapOnce.
int32_t LIST2_SCROLLING::Normalize(int32_t offset, const RANGE& range) {
    if (range.wraps) return WrapOnce(offset, range);
    return std::max(range.minimum, std::min(offset, range.maximum));
}

// Gives a target that lies in the direction of travel, if need be outside the range, so that the
// way there does not run back through the whole list. With a period of 1000, going forward from
// 900 to 100 gives 1100; direction 0 leaves the target alone.
int32_t LIST2_SCROLLING::ForwardAcrossWrap(int32_t target, int32_t value, int32_t direction, const RANGE& range) {
    if (!range.wraps) return target;
    if (direction > 0 && target < value) return target + range.Period();
    if (direction < 0 && target > value) return target - range.Period();
    return target;
}

// Non-zero only near the end of a wide wrapping range whose last block is too short to fill a
// page. Were BLOCK 100, a period of 1030 with a page of 50 would give 100 - 80 = 20 for values
// above 930.
int32_t LIST2_SCROLLING::WindowOffset(const RANGE& range, int32_t page, int32_t value) {
    const int32_t period = range.Period();
    if (range.wraps && period > WIDE_RANGE && Mod(period - 1, BLOCK) < page && value > period - BLOCK) {
        return BLOCK - Mod(period - page, BLOCK);
    }
    return 0;
}

// The row's last line decides, so a row moves as a whole and is not split between blocks. The
// bottom is folded into the second block: were BLOCK 100, a row of height 20 at y 1290 with no
// window offset would end at 1309, beyond a WIDE_RANGE of 1000, and move to y 90, ending at 109.
int32_t LIST2_SCROLLING::WindowedY(int32_t y, int32_t windowOffset, int32_t rowHeight) {
    const int32_t bottom = windowOffset + rowHeight + y - 1;
    return bottom >= WIDE_RANGE ? y - (bottom / BLOCK) * BLOCK + BLOCK : y;
}

LIST2_SCROLLING::LIST2_SCROLLING(std::function<void()> onScroll) : onScroll_(std::move(onScroll)) {}

// The callback captures this object's address, so the object must stay where it is. list_ is set
// after the delegated constructor, which is early enough because nothing calls back before Watch.
LIST2_SCROLLING::LIST2_SCROLLING(LIST2& list) : LIST2_SCROLLING([this] { UpdateScrollState(); }) { list_ = &list; }

LIST2_SCROLLING::~LIST2_SCROLLING() = default;

// Watching again replaces the former watcher, whose destructor releases its model before the new
// one is bound.
void LIST2_SCROLLING::Watch(IMODEL* scrollModel) {
    watcher_ = std::make_unique<WATCHER>(onScroll_);
    watcher_->BindAndAttach(scrollModel);
}

void LIST2_SCROLLING::StopWatching() { watcher_.reset(); }

// True only on the change from running to suspended, as ResumeAutoFocus is on the change back;
// OnPlayerState relies on this to take and request the refocus once per movement, however many
// moved states arrive.
bool LIST2_SCROLLING::SuspendAutoFocus() {
    if (autoFocusSuspended_) return false;
    autoFocusSuspended_ = true;
    return true;
}

bool LIST2_SCROLLING::ResumeAutoFocus() {
    if (!autoFocusSuspended_) return false;
    autoFocusSuspended_ = false;
    return true;
}

// --- The list's scroll state ---

LIST_ROW_POSITION LIST2_SCROLLING::SeekRow(int32_t offset) {
    // Wrapped but not clamped: in a list that does not wrap, an offset past the end goes to the
    // cursor as it is, and KeepSelectionOnScreen handles the invalid position that may come back.
    return list_->cursor_.SeekOffset(WrapOnce(offset, Of(list_->GetScrollModel())));
}

int32_t LIST2_SCROLLING::NormalizeScrollPosition(int32_t offset) {
    return Normalize(offset, Of(list_->GetScrollModel()));
}

// Brings everything that depends on the scroll value up to date, with the rows last, after the
// window, the indices and the selection. The guard's entry state tells which change led here, and
// the matching step is skipped so that it is not written back over its own cause.
void LIST2_SCROLLING::UpdateScrollState() {
    if (!list_->visible_) return;
    LIST2::GUARD_SCOPE guard(*list_, LIST2::GUARD_SCROLL_STATE);
    const SCROLL_MODEL& scroll = list_->GetScrollModel();
    const int32_t value = scroll.GetValue();
    list_->paging_.RefreshSmoothPageValidity();

    const int32_t page = list_->PageHeight();
    // The row under the page's last line counts up to its last column: a row starting at entry 12
    // with 4 items gives 15. A short last row is cut to the highest index below, unless the list
    // wraps.
    int32_t last = SeekRow(value + page - 1).entry + list_->cursor_.GetItemsPerRow() - 1;
    if (!scroll.Wraps()) last = std::min(last, list_->CurrentIndex().GetMax());
    list_->LastVisibleIndex().Set(last);
    if (scroll.GetMaximum() - scroll.GetMinimum() > WIDE_RANGE) MoveWindow(value, page);
    if (guard.Entry() != LIST2::GUARD_FIRST_VISIBLE) list_->FirstVisibleIndex().Set(SeekRow(value).entry);

    if (guard.Entry() != LIST2::GUARD_MODEL_CONTENTS) KeepSelectionOnScreen();
    // A page height of 0 would divide by zero. The division rounds down, so value 250 with a page
    // of 100 is page 2.
    if (guard.Entry() != LIST2::GUARD_CURRENT_PAGE && page != 0) list_->CurrentPage().Set(value / page);
    if (list_->smooth_) list_->UpdatePageCounter();
    if (list_->active_ && !list_->keepRows_ && guard.Entry() != LIST2::GUARD_MODEL_CONTENTS) list_->RealiseRows(false);
}

// Moves the selection only if it lies outside the fully visible entries. With single-item rows of
// height 40, a page of 100 and value 20, row 0 is cut at the top and row 3 starts at the lower
// edge, so entries 1 to 2 count as full.
void LIST2_SCROLLING::KeepSelectionOnScreen() {
    if (!list_->selection_.KeepsOnScreen() || !list_->CurrentIndex().IsValid()) return;
    const int32_t value = list_->GetScrollModel().GetValue();
    const int32_t page = list_->PageHeight();
    const LIST_ROW_POSITION p = SeekRow(value);
    const int32_t firstFull = !p.IsValid() ? 0 : (p.offset < value ? p.entry + 1 : p.entry);
    const LIST_ROW_POSITION q = SeekRow(value + page);
    int32_t lastFull = 0;
    if (!q.IsValid()) {
        // No row at the lower edge means the content ends within the page, so the last entry is
        // the limit.
        lastFull = list_->cursor_.Count() - 1;
    } else {
        lastFull = q.offset + q.rowHeight > value + page ? q.entry - 1 : q.entry;
    }
    const int32_t current = list_->CurrentIndex().Get();
    if (current < firstFull || current > lastFull) {
        ANIMATION_PLAYER* player = list_->layer_->GetPlayer();
        // The direction of travel goes into the choice of the new entry; without a player it
        // counts as forward.
        const bool backward = player != nullptr && player->GetDirection() == -1;
        list_->CurrentIndex().Set(LIST2_SELECTION::KeptOnScreen(current, firstFull, lastFull, backward));
    }
}

// Sets how much content the layer holds around the value in a wide range, and whether the window
// may shift on. UpdateScrollState calls it only above WIDE_RANGE.
void LIST2_SCROLLING::MoveWindow(int32_t value, int32_t page) {
    const SCROLL_MODEL& scroll = list_->GetScrollModel();
    const int32_t range = scroll.GetMaximum() - scroll.GetMinimum();
    const bool circular = scroll.Wraps();
    KVLAYER* graphic = list_->layer_->GetGraphicLayer();
    uint8_t flags = list_->layer_->GetVectorFlags();
    int32_t target = 0;
    const int32_t lastBlock = Mod(range - 1, BLOCK);
    // A wrapping range whose last block is shorter than a page needs its own end: the window stops
    // at the row under the start of the last page, or, once the value has reached that row, at the
    // end of the range.
    if (circular && lastBlock < page && lastBlock - Mod(value - 1, BLOCK) <= 1) {
        target = SeekRow(range - page).offset;
        const bool shift = value < target;
        flags = shift ? uint8_t(flags | VECTOR_LAYER::WINDOW_SHIFT) : uint8_t(flags & ~VECTOR_LAYER::WINDOW_SHIFT);
        if (!shift) {
            graphic->SetOffset(graphic->GetOffsetX(), Mod(value, BLOCK));
            target = range;
        }
    } else {
        const int32_t end = range + (circular ? 0 : page);
        // A value exactly on a block boundary belongs to the block before it. Were BLOCK 100,
        // values 201 to 300 would give base 200 and target 300.
        const int32_t base = value <= BLOCK ? BLOCK : ((value - 1) / BLOCK) * BLOCK;
        target = base + BLOCK;
        if (end <= target) {
            target = std::min(target, end);
            flags = uint8_t(flags & ~VECTOR_LAYER::WINDOW_SHIFT);
        } else {
            flags = uint8_t(flags | VECTOR_LAYER::WINDOW_SHIFT);
            // More content follows, so the window ends at the top of the row under the block
            // boundary instead of cutting through it.
            target = SeekRow(target).offset;
        }
    }
    list_->layer_->SetVectorFlags(flags);
    // Folds the target into the second block: were BLOCK 100, a target of 290 would give 89 + 100
    // + 1 = 190, and 300 would give 200.
    list_->layer_->SetContentExtent(Mod(target - 1, BLOCK) + BLOCK + 1);
}

bool LIST2_SCROLLING::IsItemInView(int32_t entry) {
    const int32_t first = list_->FirstVisibleIndex().Get();
    const int32_t last = list_->LastVisibleIndex().Get();
    if (first <= entry && entry <= last) return true;
    // The visible span runs over the wrap when last is below first: with first 8 and last 1,
    // entries 9 and 0 are in view and 5 is not.
    return last < first && (entry >= first || entry <= last);
}

bool LIST2_SCROLLING::IsEntryFullyVisible(int32_t entry) {
    if (!IsItemInView(entry)) return false;
    if (!list_->smooth_) return true;
    const LIST_ROW_POSITION p = list_->cursor_.SeekEntry(entry);
    if (!p.IsValid()) return false;
    const int32_t value = list_->GetScrollModel().GetValue();
    const int32_t page = list_->PageHeight();
    if (p.offset < value) return false;
    // A row as tall as the page or taller counts only when its top sits exactly at the page's top,
    // since the line above has ruled out smaller offsets.
    if (p.rowHeight >= page) return p.offset <= value;
    return p.offset <= value + page - p.rowHeight;
}

// Without smooth scrolling the entry's page is selected and neither animate nor force has an
// effect: entry 17 with 5 per page gives page 3.
void LIST2_SCROLLING::ScrollToEntry(int32_t entry, bool animate, bool force) {
    if (!list_->smooth_) {
        const int32_t perPage = list_->ItemsPerPage();
        list_->CurrentPage().SetValid(true);
        list_->CurrentPage().Set(perPage > 0 ? entry / perPage : 0);
        return;
    }
    const LIST_ROW_POSITION p = list_->cursor_.SeekEntry(entry);
    if (!p.IsValid()) return;
    const SCROLL_MODEL& scroll = list_->GetScrollModel();
    const int32_t value = scroll.GetValue();
    const int32_t page = list_->PageHeight();
    if (!force) {
        const int32_t period = scroll.GetMaximum() - scroll.GetMinimum();
        // The row's top alone decides. With value 100 and a page of 200, a row at 290 is left
        // where it is even if its lower part is cut off, unless force is set.
        const auto within = [&](int32_t top) { return top >= value && top < value + page; };
        if (within(p.offset) || (scroll.Wraps() && within(p.offset - period))) return;
    }
    // Centres the row unless the selection goes to the top: offset 520, height 40 and page 190
    // give 520 - 75 = 445.
    int32_t target = list_->selection_.PlacesAtTop() ? p.offset : NormalizeScrollPosition(p.offset - (page - p.rowHeight) / 2);
    if (list_->stopPolicy_ != 0) {
        const LIST_ROW_POSITION row = SeekRow(target);
        // Rounds up to the next row boundary, so the scroll does not come to rest inside a row and
        // need SnapToRow: with rows of 40, 445 becomes 480.
        if (row.IsValid() && row.offset < target) target = row.offset + row.rowHeight;
    }
    list_->layer_->ScrollTo(target, !animate);
}

// True means a settling step has been started and the list is not yet at rest. A value exactly on
// a row's top needs none.
bool LIST2_SCROLLING::SnapToRow() {
    if (list_->stopPolicy_ == 0 || list_->cursor_.Count() <= 0) return false;
    const SCROLL_MODEL& scroll = list_->GetScrollModel();
    const int32_t value = scroll.GetValue();
    const LIST_ROW_POSITION row = list_->cursor_.SeekOffset(value);
    if (!row.IsValid() || row.rowHeight <= 0 || value <= row.offset || value >= row.offset + row.rowHeight) {
        return false;
    }
    ANIMATION_PLAYER& player = list_->layer_->GetOrMakePlayer();
    int8_t direction = player.GetDirection() < 0 ? int8_t(-1) : int8_t(1);
    // To the row's boundary in a direction, no further than the range goes.
    const auto boundary = [&](int8_t towards) {
        return towards > 0 ? std::min(row.offset + row.rowHeight - value, scroll.GetMaximum() - value)
                           : std::min(value - row.offset, value - scroll.GetMinimum());
    };
    // Zero when the range ends at the value in this direction; the list then stays inside the row.
    int32_t distance = boundary(direction);
    if (distance <= 0) return false;
    // The nearest boundary: the other one when it lies closer. Its own
    // distance is taken: after a range-limited distance the row height
    // less that distance would overshoot it.
    if (list_->stopPolicy_ == 2 && 2 * distance > row.rowHeight) {
        // For a row from 100 to 140 and value 130, moving backward gives 30, more than half the
        // row, so the step turns forward over 10.
        direction = int8_t(-direction);
        distance = boundary(direction);
        if (distance <= 0) return false;
    }
    player.StartStep(std::make_unique<CONSTANT_PACE_STEP>(distance, double(list_->layer_->GetScrollSpeed()), 1), direction,
                     0);
    return true;
}

void LIST2_SCROLLING::OnPlayerState(int32_t state) {
    // Comes before anything else so that a player going away touches neither the focus nor the
    // list.
    if (state == ANIMATION_PLAYER::STATE_DESTROYED) return;
    KVUI_INPUT* input = LIST2_FOCUS::CurrentInput();
    const bool moving = state == ANIMATION_PLAYER::STATE_MOVED || state == ANIMATION_PLAYER::STATE_MOVED_ENDLESS;
    if (moving) {
        if (SuspendAutoFocus() && input != nullptr) input->TakeRefocus();
        return;
    }
    // Stopped or finished.
    if (ResumeAutoFocus() && input != nullptr) input->RequestRefocus();
    // The settling step reports its own end through this method, and the selection check waits for
    // that.
    if (SnapToRow()) return;
    // At rest: with the focus in the list, the selection is checked against
    // the rows the page now shows.
    const ANIMATION_PLAYER* player = list_->layer_->GetPlayer();
    if (player != nullptr && player->GetStep() != nullptr) return;
    if (input == nullptr || input->GetFocused() == nullptr || !list_->ContainsObject(input->GetFocused())) return;
    LIST2::GUARD_SCOPE guard(*list_, LIST2::GUARD_SCROLL_STATE);
    KeepSelectionOnScreen();
}

