// The list's reaction to its scroll: the automatic focus waits while the
// rows move, a scroll that comes to rest inside a row settles on a row
// boundary at a constant pace, and a list holding the focus checks its
// selection against the rows at rest.
#include "ui/lists/rows/list2.h"

#include "ui/lists/rows/list2_guard.h"

#include "ui/elements/animation/animation_steps.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <memory>

void LIST2::OnScrollChanged(LIST2* list, int32_t state, int32_t /*delta*/, uint8_t /*parameter*/) {
    if (state == ANIMATION_PLAYER::STATE_DESTROYED) return;
    KVUI_INPUT* input = CurrentInput();
    const bool moving = state == ANIMATION_PLAYER::STATE_MOVED || state == ANIMATION_PLAYER::STATE_MOVED_ENDLESS;
    if (moving) {
        if (list->scrolling_.SuspendAutoFocus() && input != nullptr) input->TakeRefocus();
        return;
    }
    // Stopped or finished.
    if (list->scrolling_.ResumeAutoFocus() && input != nullptr) input->RequestRefocus();
    if (list->SnapToRow()) return;
    // At rest: with the focus in the list, the selection is checked against
    // the rows the page now shows.
    const ANIMATION_PLAYER* player = list->layer_->GetPlayer();
    if (player != nullptr && player->GetStep() != nullptr) return;
    if (input == nullptr || input->GetFocused() == nullptr || !list->ContainsObject(input->GetFocused())) return;
    GUARD_SCOPE guard(*list, GUARD_SCROLL_STATE);
    list->KeepSelectionOnScreen();
}

bool LIST2::SnapToRow() {
    if (stopPolicy_ == 0 || cursor_.Count() <= 0) return false;
    const SCROLL_MODEL& scroll = GetScrollModel();
    const int32_t value = scroll.GetValue();
    const LIST_ROW_POSITION row = cursor_.SeekOffset(value);
    if (!row.IsValid() || row.rowHeight <= 0 || value <= row.offset || value >= row.offset + row.rowHeight) {
        return false;
    }
    ANIMATION_PLAYER& player = layer_->GetOrMakePlayer();
    int8_t direction = player.GetDirection() < 0 ? int8_t(-1) : int8_t(1);
    // To the row's boundary in a direction, no further than the range goes.
    const auto boundary = [&](int8_t towards) {
        return towards > 0 ? std::min(row.offset + row.rowHeight - value, scroll.GetMaximum() - value)
                           : std::min(value - row.offset, value - scroll.GetMinimum());
    };
    int32_t distance = boundary(direction);
    if (distance <= 0) return false;
    // The nearest boundary: the other one when it lies closer. Its own
    // distance is taken: after a range-limited distance the row height
    // less that distance would overshoot it.
    if (stopPolicy_ == 2 && 2 * distance > row.rowHeight) {
        direction = int8_t(-direction);
        distance = boundary(direction);
        if (distance <= 0) return false;
    }
    player.StartStep(std::make_unique<CONSTANT_PACE_STEP>(distance, double(layer_->GetScrollSpeed()), 1), direction,
                     0);
    return true;
}
