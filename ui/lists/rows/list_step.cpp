/*
 * Moves a selection by repeated tries: a walk computes a candidate index, TrySelect decides
 * whether it is taken, and after a refusal the walk goes on from that candidate. ListStep maps the
 * kind to a direction and a step size. Both walks follow the same wrap rule. LIST2_STEP_TARGET
 * supplies the range, the selection and the acceptance test from a LIST2.
 */
#include "ui/lists/rows/list_step.h"

#include "basic/variant.h"
#include "ui/lists/rows/list2.h"

#include <algorithm>

bool ListStep(LIST_STEP_CONTEXT& context, int32_t kind) {
    switch (kind) {
        case LIST_STEP_ITEM_BACK: return ListStepBack(context, 1);
        case LIST_STEP_ITEM_FORWARD: return ListStepForward(context, 1);
        case LIST_STEP_PAGE_BACK: return ListStepBack(context, context.list.GetPageSize());
        case LIST_STEP_PAGE_FORWARD: return ListStepForward(context, context.list.GetPageSize());
        default: return false;
    }
}

bool ListStepBack(LIST_STEP_CONTEXT& context, int32_t step) {
    LIST_STEP_TARGET& list = context.list;
    const int32_t first = list.GetFirstIndex();
    const int32_t last = list.GetLastIndex();
    if (last < first || step < 1) return false;
    int32_t current = list.GetCurrentIndex();
    // With nothing selected the first subtraction lands on last: for indexes 0 to 9 and step 4, 13
    // - 4 = 9.
    if (current < 0) current = last + step;
    bool wrapUsed = !context.wrap;
    // Every index is tried at most once per lap, so two laps bound the walk
    // even for a list that accepts nothing.
    for (int64_t tries = 0; tries <= 2 * int64_t(last - first + 1) + 1; ++tries) {
        if (current > first) {
            current -= step;
        } else if (!wrapUsed) {
            // The wrap goes to last itself, without a step, and is spent even if the list refuses
            // that index.
            current = last;
            wrapUsed = true;
        } else {
            return false;
        }
        if (list.TrySelect(current)) return true;
    }
    return false;
}

bool ListStepForward(LIST_STEP_CONTEXT& context, int32_t step) {
    LIST_STEP_TARGET& list = context.list;
    const int32_t first = list.GetFirstIndex();
    const int32_t last = list.GetLastIndex();
    if (last < first || step < 1) return false;
    int32_t current = list.GetCurrentIndex();
    if (current < 0) current = first - step;
    bool wrapUsed = !context.wrap;
    for (int64_t tries = 0; tries <= 2 * int64_t(last - first + 1) + 1; ++tries) {
        if (current < last) {
            current += step;
        } else if (!wrapUsed) {
            current = first;
            wrapUsed = true;
        } else {
            return false;
        }
        if (current <= last) {
            if (list.TrySelect(current)) return true;
            continue;
        }
        // A page step beyond the end lands on the last index the list
        // accepts within that page.
        for (int32_t index = last; index > current - step; --index) {
            if (list.TrySelect(index)) return true;
        }
    }
    return false;
}

// --- LIST2 ---

int32_t LIST2_STEP_TARGET::GetCurrentIndex() {
    return list_.CurrentIndex().IsValid() ? list_.CurrentIndex().Get() : -1;
}

int32_t LIST2_STEP_TARGET::GetFirstIndex() { return list_.GetFirstIndex(); }

int32_t LIST2_STEP_TARGET::GetLastIndex() { return list_.GetLastIndex(); }

bool LIST2_STEP_TARGET::TrySelect(int32_t index) {
    VARIANT value;
    VARIANT model;
    int32_t modelIndex = -1;
    const bool item = list_.GetListItem(index, value, model, modelIndex) && model.GetType() != VT_NIL;
    value.Clear();
    model.Clear();
    if (!item) return false;
    list_.CurrentIndex().SetValid(true);
    list_.CurrentIndex().Set(index);
    // An index counts as accepted only when it reads back unchanged; otherwise the walk goes on.
    return list_.CurrentIndex().Get() == index;
}

// The result stays at 1 or more because the walks refuse a smaller step: 5 rows of 3 items give
// 15, 0 rows give 1.
int32_t LIST2_STEP_TARGET::GetPageSize() { return std::max(1, list_.GetRows() * std::max(1, list_.GetItemsPerRow())); }
