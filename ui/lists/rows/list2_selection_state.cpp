/*
 * Pure arithmetic on the arguments: none of these functions reads or changes the selection's
 * flags, so the caller must apply each result.
 */
#include "ui/lists/rows/list2_selection_state.h"

LIST2_SELECTION::STEPS LIST2_SELECTION::StepValidity(int32_t value, int32_t minimum, int32_t maximum, bool wraps) {
    const bool both = wraps && maximum != minimum;
    return STEPS{both || value < maximum, both || minimum < value};
}

int32_t LIST2_SELECTION::ScrollShowingRow(int32_t rowOffset, int32_t rowHeight, int32_t value, int32_t page) {
    if (rowOffset < value) return rowOffset;
    // With value 50 and page 100, a row at 140, 30 high, ends at 170, past 150: the value becomes
    // 70.
    if (rowOffset + rowHeight > value + page) return rowOffset + rowHeight - page;
    return value;
}

int32_t LIST2_SELECTION::KeptOnScreen(int32_t current, int32_t firstFull, int32_t lastFull, bool backward) {
    if (current >= firstFull && current <= lastFull) return current;
    return backward ? lastFull : firstFull;
}
