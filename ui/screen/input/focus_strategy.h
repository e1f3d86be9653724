// The focus search strategy the input dispatcher asks which element takes
// the focus first and which one a direction moves to, the objects offered
// a move that found no element, and the filter of the focus candidates.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <vector>

class COMMON;

// A named strategy (kind 6): the dispatcher keeps a table of them sorted by
// name atom and uses one at a time.
class FOCUS_STRATEGY : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Named by the text (interned).
    explicit FOCUS_STRATEGY(const char* name) : DYNAMIC_OBJECT(KIND) { SetName(name); }

    // A new search starts.
    virtual void Reset() {}
    // The element that takes the focus first among the candidates, or null;
    // reference: the focused element, or null.
    virtual COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) = 0;
    // The element the direction (1 left, 2 right, 3 up, 4 down) moves to
    // from current, or null.
    virtual COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) = 0;
};

// The comparisons of focus order values (FOCUSINDEX numbers) the focus
// search walks with: x is where the move starts, y the value tried, and a
// limit or y of -1 stands for none found yet.
// y lies after x and, with a limit, before it.
bool FocusBetweenAscending(int32_t x, int32_t y, int32_t limit);
// y lies before x and, with a limit, after it.
bool FocusBetweenDescending(int32_t x, int32_t y, int32_t limit);
// x comes before y, or there is no y.
bool FocusBefore(int32_t x, int32_t y);
// x comes after y, or there is no y.
bool FocusAfter(int32_t x, int32_t y);

// Offered a focus move that found no element (a scrolling list that brings
// the next row into view): true when it took the move.
class FOCUS_MOVE_FALLBACK {
public:
    virtual ~FOCUS_MOVE_FALLBACK() = default;
    virtual bool OfferFocusMove(COMMON* from, int32_t direction) = 0;
};

// What CollectFocusCandidates keeps.
struct FOCUS_CANDIDATE_FILTER {
    // Only elements whose parent is this object or lies inside it; null:
    // all.
    DYNAMIC_OBJECT* within = nullptr;
    // Only the current group's elements while that group traps the focus.
    bool trap = false;
    // Only USEFOCUS elements, and only layers whose focus use is set.
    bool usersOnly = false;
};
