// Stepping the selection of a list by one item or one page, back or
// forward, passing over items the list refuses and wrapping once from one
// end to the other when the list allows it.
#pragma once

#include <cstdint>

class LIST2;

// What a step needs of a list.
class LIST_STEP_TARGET {
public:
    virtual ~LIST_STEP_TARGET() = default;
    // The selected index, -1 when nothing is selected.
    virtual int32_t GetCurrentIndex() = 0;
    virtual int32_t GetFirstIndex() = 0;
    virtual int32_t GetLastIndex() = 0;
    // Selects the index when the list accepts it there.
    virtual bool TrySelect(int32_t index) = 0;
    virtual int32_t GetPageSize() = 0;
};

struct LIST_STEP_CONTEXT {
    LIST_STEP_TARGET& list;
    bool wrap;
};

// The step kinds of ListStep.
enum LIST_STEP_KIND : int32_t {
    LIST_STEP_ITEM_BACK = 1,
    LIST_STEP_ITEM_FORWARD = 2,
    LIST_STEP_PAGE_BACK = 3,
    LIST_STEP_PAGE_FORWARD = 4,
};

// Steps by one item (kinds 1, 2) or by the page size (3, 4); other kinds do
// nothing. True when an index was selected.
bool ListStep(LIST_STEP_CONTEXT& context, int32_t kind);
bool ListStepBack(LIST_STEP_CONTEXT& context, int32_t step);
bool ListStepForward(LIST_STEP_CONTEXT& context, int32_t step);

// A LIST2 as a step target: its current_index is the selection, its first
// and last index the range, its rows times items per row the page; an
// entry is accepted when it is an item (not a separator row).
class LIST2_STEP_TARGET : public LIST_STEP_TARGET {
public:
    explicit LIST2_STEP_TARGET(LIST2& list) : list_(list) {}
    int32_t GetCurrentIndex() override;
    int32_t GetFirstIndex() override;
    int32_t GetLastIndex() override;
    bool TrySelect(int32_t index) override;
    int32_t GetPageSize() override;

private:
    LIST2& list_;
};
