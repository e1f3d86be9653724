/*
 * Decides which element of a candidate list gets the focus, either as a first pick or as the next
 * one in a direction. Directions are 1 left, 2 right, 3 up and 4 down. First picks rest on a
 * shared score, which one strategy consults just when no index settles the matter. Moves compare
 * screen rectangles or FOCUSINDEX values, and the index strategy falls back on the zigzag move.
 * The strategies hold named on/off options that scripts can read and set as properties. They
 * return an element or null and leave setting the focus to the caller.
 */
#include "ui/screen/input/focus_strategies.h"

#include "basic/atom_table.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"

#include <cstdlib>
#include <limits>

namespace {

bool TakesFocus(COMMON& element) { return element.IsEnabled() && element.IsVisible() && element.UsesFocus(); }

// The owner layer's USEFOCUS value; 0 outside a vector layer.
int32_t LayerFocusUse(const COMMON& element) {
    auto* layer = dynamic_cast<VECTOR_LAYER*>(element.GetOwnerLayer());
    return layer != nullptr ? layer->GetFocusUse() : 0;
}

// FOCUSINDEX, 0 for none.
int32_t FocusIndex(const COMMON& element) {
    const VARIANT* value = element.FindAttr(ATOM_EL_FOCUSINDEX);
    return value != nullptr ? value->AsInt() : 0;
}

bool IsNonCyclic(const COMMON& element) { return (element.GetDisplay() & COMMON::NONCYCLICFOCUS) != 0; }

// {x, y, width, height} in screen pixels with the centre.
struct FOCUS_BOX {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    // The half is rounded down: a box at x 10 with width 5 has its centre at 12.
    int64_t CentreX() const { return x + w / 2; }
    int64_t CentreY() const { return y + h / 2; }
};

FOCUS_BOX BoxOf(COMMON& element) {
    int32_t rect[4];
    element.GetScreenRect(rect);
    // The rectangle holds left, top, right and bottom, so 10, 20, 110, 60 becomes a box of 100 by
    // 40.
    return FOCUS_BOX{rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]};
}

// Half-open ranges that share more than a point.
bool Overlaps(int64_t from, int64_t to, int64_t otherFrom, int64_t otherTo) {
    // Touching edges do not count: 0 to 10 and 10 to 20 do not overlap. The last two tests reject
    // empty ranges, so a box without width or height is not hit.
    return from < otherTo && otherFrom < to && from < to && otherFrom < otherTo;
}

}  // namespace

// --- Options ---

OPTIONED_FOCUS_STRATEGY::OPTIONED_FOCUS_STRATEGY(const char* name, KVUI_INPUT& input)
    : FOCUS_STRATEGY(name), input_(input) {}

// An option beyond MAX_OPTIONS is dropped without a sign, and GetOption then reports it as off.
void OPTIONED_FOCUS_STRATEGY::AddOption(const char* name, bool on) {
    if (optionCount_ >= MAX_OPTIONS) return;
    options_[optionCount_++] = OPTION{InternStatic(name), on};
}

int32_t OPTIONED_FOCUS_STRATEGY::FindOption(uint32_t atom) const {
    for (int32_t i = 0; i < optionCount_; ++i) {
        if (options_[i].atom == atom) return i;
    }
    return -1;
}

bool OPTIONED_FOCUS_STRATEGY::GetOption(const char* name) const {
    const int32_t index = FindOption(InternStatic(name));
    return index >= 0 && options_[index].on;
}

// An unknown name is ignored, since options come into being just through AddOption.
void OPTIONED_FOCUS_STRATEGY::SetOption(const char* name, bool on) {
    const int32_t index = FindOption(InternStatic(name));
    if (index >= 0) options_[index].on = on;
}

// Options read as 1 or 0. The name is answered here too, but SetProperty has no case for it and
// passes it on to the base class.
bool OPTIONED_FOCUS_STRATEGY::GetProperty(uint32_t member, VARIANT& out) {
    if (member == InternStatic("name")) {
        out.SetString(GetName());
        return true;
    }
    const int32_t index = FindOption(member);
    if (index < 0) return FOCUS_STRATEGY::GetProperty(member, out);
    out.SetInt(options_[index].on ? 1 : 0);
    return true;
}

bool OPTIONED_FOCUS_STRATEGY::SetProperty(uint32_t member, const VARIANT& value) {
    const int32_t index = FindOption(member);
    if (index < 0) return FOCUS_STRATEGY::SetProperty(member, value);
    options_[index].on = value.ToBool();
    return true;
}

// --- Order comparisons ---

bool FocusBetweenAscending(int32_t x, int32_t y, int32_t limit) { return x < y && (limit == -1 || y < limit); }

// The limit is the best index found so far, -1 for none. Going down from 7 with 3 as the best, 5
// lies between and replaces it, while 2 does not.
bool FocusBetweenDescending(int32_t x, int32_t y, int32_t limit) { return y < x && (limit == -1 || limit < y); }

// A y of -1 means that nothing has been found yet, so the first index is accepted whatever it is.
bool FocusBefore(int32_t x, int32_t y) { return x < y || y == -1; }

bool FocusAfter(int32_t x, int32_t y) { return y < x || y == -1; }

// --- Shared pick and move ---

COMMON* PickByScore(const std::vector<COMMON*>& candidates, COMMON* reference) {
    const FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    COMMON* best = nullptr;
    int64_t bestScore = 0;
    for (COMMON* element : candidates) {
        if (!TakesFocus(*element)) continue;
        // The layer's focus use weighs ten times as much as defFocus: an element with defFocus 5
        // in a layer with use 2 scores 5 + 20 = 25.
        int64_t score = element->defFocus + 10 * int64_t(LayerFocusUse(*element));
        if (element == reference) {
            // Keeps the pick on the reference unless another element outscores it by this much.
            // The reference gets this bonus in place of the weights for selection and layer.
            score += 1000;
        } else {
            if ((element->GetState() & COMMON::SELECTED) != 0) score += settings.selectedWeight;
            if (reference != nullptr && element->GetOwnerLayer() == reference->GetOwnerLayer()) {
                score += settings.focusLayerWeight;
            }
        }
        // Testing for no best yet, and not for a score above 0, lets an element with a negative
        // score win when there is nothing better.
        if (best == nullptr || score > bestScore) {
            best = element;
            bestScore = score;
        }
    }
    return best;
}

// Moves as through lines of text: right goes along the row and then to rows below, left runs the
// other way, and down and up do the same with the axes swapped. A candidate's key is its distance
// along the direction plus 2048 times its distance across it, and the smallest key wins, apart
// from near ties.
COMMON* MoveZigzag(const std::vector<COMMON*>& candidates, COMMON& current, int32_t direction, bool cyclic) {
    constexpr int64_t ROW_SLACK = 16;
    constexpr int64_t ROW_WEIGHT = 2048;
    constexpr int64_t BEHIND = 0x400000;
    constexpr int64_t CLOSE = 0x8000;
    if (direction < 1 || direction > 4) return nullptr;
    int32_t origin[4];
    current.GetScreenRect(origin);
    const bool horizontal = direction <= 2;
    const bool negative = direction == 1 || direction == 3;
    const int64_t primaryOrigin = horizontal ? origin[0] : origin[1];
    const int64_t secondaryOrigin = horizontal ? origin[1] : origin[0];
    const bool mayWrap = cyclic && !IsNonCyclic(current);
    COMMON* best = nullptr;
    int64_t bestKey = 0;
    int64_t bestPrimary = 0;
    for (COMMON* element : candidates) {
        if (element == &current || !element->UsesFocus()) continue;
        int32_t rect[4];
        element->GetScreenRect(rect);
        int64_t primary = (horizontal ? rect[0] : rect[1]) - primaryOrigin;
        int64_t secondary = (horizontal ? rect[1] : rect[0]) - secondaryOrigin;
        // Up to 16 pixels across the direction count as the same row: tops at 50 and 60 share a
        // row, tops at 50 and 67 do not.
        if (std::llabs(secondary) <= ROW_SLACK) secondary = 0;
        // Flipping both axes turns left into right and up into down, so the code below handles one
        // case.
        if (negative) {
            primary = -primary;
            secondary = -secondary;
        }
        int64_t key = primary + secondary * ROW_WEIGHT;
        // Going right from (100,50), an element at (200,60) gets key 100 and one at (150,100) gets
        // 50 + 50 * 2048 = 102450. One at (20,100) has the positive key 102320 but lies behind in
        // x, so it counts just when wrapping.
        if (key < 0 || primary < 0) {
            if (!mayWrap) continue;
            // Puts wrapped candidates far behind those ahead, with the farthest row back first. In
            // the same example (20,50) gets -80 + 4194304 = 4194224, while a row 500 pixels higher
            // starts from 3170304 and wins.
            key += BEHIND;
        }
        // Keys at most 32768 apart count as equal, and the shorter distance along the direction
        // decides. Rows 30 and 40 pixels away differ by about 10 * 2048 = 20480, so there the
        // position along the row matters more than the row.
        const bool replaces = best == nullptr || key < bestKey - CLOSE ||
                              (std::llabs(key - bestKey) <= CLOSE && primary < bestPrimary);
        if (replaces) {
            best = element;
            bestKey = key;
            bestPrimary = primary;
        }
    }
    return best;
}

// --- zigzag ---

ZIGZAG_FOCUS_STRATEGY::ZIGZAG_FOCUS_STRATEGY(KVUI_INPUT& input) : OPTIONED_FOCUS_STRATEGY("zigzag", input) {
    AddOption("cyclic", false);
}

COMMON* ZIGZAG_FOCUS_STRATEGY::PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) {
    return PickByScore(candidates, reference);
}

COMMON* ZIGZAG_FOCUS_STRATEGY::PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) {
    if (current == nullptr || candidates.empty()) return nullptr;
    return MoveZigzag(candidates, *current, direction, GetOption("cyclic"));
}

// --- focusindex ---

FOCUSINDEX_FOCUS_STRATEGY::FOCUSINDEX_FOCUS_STRATEGY(KVUI_INPUT& input)
    : OPTIONED_FOCUS_STRATEGY("focusindex", input) {
    AddOption("cyclic", false);
}

// A reference that can take the focus wins at once, with or without an index. Otherwise the
// smallest FOCUSINDEX wins; 0 counts as none, and if no element has an index the score decides.
COMMON* FOCUSINDEX_FOCUS_STRATEGY::PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) {
    COMMON* smallest = nullptr;
    int32_t smallestIndex = 0;
    for (COMMON* element : candidates) {
        if (!TakesFocus(*element)) continue;
        if (element == reference) return element;
        const int32_t index = FocusIndex(*element);
        if (index != 0 && (smallest == nullptr || index < smallestIndex)) {
            smallest = element;
            smallestIndex = index;
        }
    }
    return smallest != nullptr ? smallest : PickByScore(candidates, reference);
}

// Directions 2 and 4 go up in index, 1 and 3 down. From index 3 with others at 1, 5 and 7, forward
// gives 5 and backward 1. MoveZigzag takes over if the current element has no index, or if no
// index is left that way and no wrap is possible.
COMMON* FOCUSINDEX_FOCUS_STRATEGY::PickNext(const std::vector<COMMON*>& candidates, COMMON* current,
                                            int32_t direction) {
    if (current == nullptr || candidates.empty() || direction < 1 || direction > 4) return nullptr;
    const bool cyclic = GetOption("cyclic");
    const int32_t own = FocusIndex(*current);
    if (own == 0) return MoveZigzag(candidates, *current, direction, cyclic);
    const bool forward = direction == 2 || direction == 4;
    constexpr int32_t NONE = -1;
    COMMON* best = nullptr;
    int32_t bestIndex = NONE;
    COMMON* lowest = nullptr;
    int32_t lowestIndex = NONE;
    COMMON* highest = nullptr;
    int32_t highestIndex = NONE;
    for (COMMON* element : candidates) {
        if (element == current || !element->UsesFocus()) continue;
        const int32_t index = FocusIndex(*element);
        if (index == 0) continue;
        // The lowest and highest index are noted on the way for the wrap: forward past the end
        // goes to the lowest, backward to the highest.
        if (FocusBefore(index, lowestIndex)) {
            lowest = element;
            lowestIndex = index;
        }
        if (FocusAfter(index, highestIndex)) {
            highest = element;
            highestIndex = index;
        }
        // No index can be nearer than the direct neighbour, so the search ends here; among several
        // with that index the first candidate wins. The 64-bit sum cannot overflow at the ends of
        // the int32 range.
        if (int64_t(index) == int64_t(own) + (forward ? 1 : -1)) return element;
        if (forward ? FocusBetweenAscending(own, index, bestIndex) : FocusBetweenDescending(own, index, bestIndex)) {
            best = element;
            bestIndex = index;
        }
    }
    if (best != nullptr) return best;
    // NONCYCLICFOCUS stops the index wrap at either end: here on the element being left, below on
    // the one being entered.
    if (!cyclic || IsNonCyclic(*current)) return MoveZigzag(candidates, *current, direction, cyclic);
    COMMON* wrapped = forward ? lowest : highest;
    if (wrapped == nullptr || IsNonCyclic(*wrapped)) return MoveZigzag(candidates, *current, direction, cyclic);
    return wrapped;
}

// --- keyboard ---

KEYBOARD_FOCUS_STRATEGY::KEYBOARD_FOCUS_STRATEGY(KVUI_INPUT& input) : OPTIONED_FOCUS_STRATEGY("keyboard", input) {
    AddOption("row_change_allowed", false);
}

COMMON* KEYBOARD_FOCUS_STRATEGY::PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) {
    return PickByScore(candidates, reference);
}

// The lowest score wins. One pixel between rows costs as much as 16000 pixels along a row, so the
// row distance comes first. Left and right keep to elements with exactly the same top edge unless
// row_change_allowed is set; up and down ignore that option.
COMMON* KEYBOARD_FOCUS_STRATEGY::PickNext(const std::vector<COMMON*>& candidates, COMMON* current,
                                          int32_t direction) {
    constexpr int64_t ROW = 16000;
    // Stands for no match. A score must be below it to be taken, so an element that fits no case
    // is not chosen.
    constexpr int64_t NONE = std::numeric_limits<int32_t>::max();
    if (current == nullptr || direction < 1 || direction > 4) return nullptr;
    const bool rowChange = GetOption("row_change_allowed");
    int32_t own[4];
    current->GetScreenRect(own);
    const int64_t cx = own[0];
    const int64_t cy = own[1];
    const int64_t cr = own[2];
    const int64_t cb = own[3];
    COMMON* best = nullptr;
    int64_t bestScore = NONE;
    for (COMMON* element : candidates) {
        if (element == current) continue;
        int32_t rect[4];
        element->GetScreenRect(rect);
        const int64_t x = rect[0];
        const int64_t y = rect[1];
        const int64_t r = rect[2];
        const int64_t b = rect[3];
        int64_t score = NONE;
        switch (direction) {
        case 4:
            // From a right edge of 100 and a bottom of 40, an element with top 44 and right edge
            // 110 scores 4 * 16000 + 10 = 64010. One ending at 90 pays a further 16000 and scores
            // 80010, so elements reaching at least as far right are preferred.
            if (y >= cb) score = (y - cb) * ROW + (r < cr ? ROW : 0) + std::llabs(cr - r);
            break;
        case 3:
            // Up compares left edges instead: an element starting to the right of the current left
            // edge pays the extra 16000.
            if (b <= cy) score = (cy - b) * ROW + (x > cx ? ROW : 0) + std::llabs(cx - x);
            break;
        case 2:
            // In a lower row x - cx may be negative, so the leftmost element there wins. From
            // (300,40), elements at y 80 with x 0 and x 60 score 639700 and 639760.
            if ((y == cy && x >= cx) || (y > cy && rowChange)) score = (y - cy) * ROW + (x - cx);
            break;
        default:
            // The reverse of the case above: a row change enters the row above at its rightmost
            // element.
            if ((y == cy && x <= cx) || (y < cy && rowChange)) score = (cy - y) * ROW + (cx - x);
            break;
        }
        if (score < bestScore) {
            best = element;
            bestScore = score;
        }
    }
    return best;
}

// --- nearest ---

namespace {

// One search of the nearest move: the candidates, the direction and the
// screen.
class NEAREST_SEARCH {
public:
    // Reads each box once, so Wrap can run Beam many times on stored values. The current element
    // is left out, so a wrap cannot end on it.
    NEAREST_SEARCH(const std::vector<COMMON*>& candidates, COMMON& current, int32_t direction, int32_t width,
                   int32_t height)
        : direction_(direction), width_(width), height_(height) {
        for (COMMON* element : candidates) {
            if (element != &current) boxes_.push_back(ENTRY{element, BoxOf(*element)});
        }
    }

    // The best candidate overlapping the beam beyond the reference box.
    COMMON* Beam(const FOCUS_BOX& reference) const {
        // Takes the box's own extent and stretches one axis to the screen edge. For a box at
        // (100,20) of 50 by 30, moving right on a screen 1280 wide, the beam covers x 150 to 1280
        // and y 20 to 50.
        int64_t x0 = reference.x;
        int64_t x1 = int64_t(reference.x) + reference.w;
        int64_t y0 = reference.y;
        int64_t y1 = int64_t(reference.y) + reference.h;
        switch (direction_) {
        case 1: x1 = reference.x, x0 = 0; break;
        // x0 must take the old x1 before x1 is overwritten; the default case does the same with y.
        case 2: x0 = x1, x1 = width_; break;
        case 3: y1 = reference.y, y0 = 0; break;
        default: y0 = y1, y1 = height_; break;
        }
        return Best(reference, [&](const FOCUS_BOX& box) {
            return Overlaps(box.x, int64_t(box.x) + box.w, x0, x1) && Overlaps(box.y, int64_t(box.y) + box.h, y0, y1);
        });
    }

    // The best candidate whose centre lies in the half of the screen
    // beyond the reference box.
    COMMON* HalfScreen(const FOCUS_BOX& reference) const {
        // The distance to the side does not exclude a candidate here, unlike in Beam; its centre
        // just has to lie past the edge.
        return Best(reference, [&](const FOCUS_BOX& box) {
            switch (direction_) {
            case 1: return box.CentreX() < reference.x;
            case 2: return box.CentreX() >= int64_t(reference.x) + reference.w;
            case 3: return box.CentreY() < reference.y;
            default: return box.CentreY() >= int64_t(reference.y) + reference.h;
            }
        });
    }

    // The beam moved from the opposite edge a row (or column) at a time
    // until it finds one or leaves the screen.
    COMMON* Wrap(FOCUS_BOX reference) const {
        // An empty box still steps a pixel at a time.
        const int32_t row = reference.h > 0 ? reference.h : 1;
        // Steps of the box's own size make successive beams adjoin, and a step of at least 1 makes
        // sure the loop ends.
        const int32_t column = reference.w > 0 ? reference.w : 1;
        for (;;) {
            switch (direction_) {
            case 1: reference.x = width_ - 1, reference.y -= row; break;
            // The box comes back in with its right edge at x 1, one row lower. At y 100 with
            // height 40 it searches y 140 to 180 next, so its own row is not searched again.
            case 2: reference.x = 1 - reference.w, reference.y += row; break;
            case 3: reference.y = height_ - 1, reference.x -= column; break;
            default: reference.y = 1 - reference.h, reference.x += column; break;
            }
            const bool onScreen = Overlaps(reference.x, int64_t(reference.x) + reference.w, 0, width_) &&
                                  Overlaps(reference.y, int64_t(reference.y) + reference.h, 0, height_);
            if (!onScreen) return nullptr;
            if (COMMON* found = Beam(reference)) return found;
        }
    }

    // The reference box placed beyond the screen's corner opposite the
    // direction, where the wrap starts over.
    FOCUS_BOX OppositeCorner(const FOCUS_BOX& own) const {
        FOCUS_BOX corner = own;
        switch (direction_) {
        // Wrap moves up a row before it searches, so the first beam covers the bottom row of the
        // screen, from the height less the box's own height.
        case 1: corner.x = width_ - 1, corner.y = height_; break;
        case 3: corner.x = width_, corner.y = height_ - 1; break;
        // For a move to the right, Wrap first adds the box's height, so 1 - h becomes 1 and a box
        // 40 high begins with y 1 to 41. For down the same happens with x and the width.
        default: corner.x = 1 - own.w, corner.y = 1 - own.h; break;
        }
        return corner;
    }

private:
    // The pointers are borrowed: the search lives inside one PickNext call and holds no
    // references.
    struct ENTRY {
        COMMON* element;
        FOCUS_BOX box;
    };

    // The nearest centre to the reference's centre; on equal distance the
    // tie-break of the direction (left prefers the upper, right the lower,
    // up the left, down the right one).
    template <typename ACCEPT>
    COMMON* Best(const FOCUS_BOX& reference, ACCEPT accept) const {
        const ENTRY* best = nullptr;
        int64_t bestDistance = 0;
        for (const ENTRY& entry : boxes_) {
            if (!accept(entry.box)) continue;
            const int64_t dx = entry.box.CentreX() - reference.CentreX();
            const int64_t dy = entry.box.CentreY() - reference.CentreY();
            // Squares order the same way as the distances, so no root is needed: 30 and 40 pixels
            // off give 900 + 1600 = 2500. The centres are 64-bit, and so are these products.
            const int64_t distance = dx * dx + dy * dy;
            if (best == nullptr || distance < bestDistance ||
                (distance == bestDistance && WinsTie(entry.box, best->box))) {
                best = &entry;
                bestDistance = distance;
            }
        }
        return best != nullptr ? best->element : nullptr;
    }

    // Boxes with equal centres on the compared axis do not win, so the earlier candidate stays.
    bool WinsTie(const FOCUS_BOX& box, const FOCUS_BOX& best) const {
        switch (direction_) {
        case 1: return box.CentreY() < best.CentreY();
        case 2: return box.CentreY() > best.CentreY();
        case 3: return box.CentreX() < best.CentreX();
        default: return box.CentreX() > best.CentreX();
        }
    }

    int32_t direction_;
    int32_t width_;
    int32_t height_;
    std::vector<ENTRY> boxes_;
};

}  // namespace

NEAREST_FOCUS_STRATEGY::NEAREST_FOCUS_STRATEGY(KVUI_INPUT& input) : OPTIONED_FOCUS_STRATEGY("nearest", input) {
    AddOption("cyclic_horizontal", true);
    AddOption("cyclic_vertical", true);
    AddOption("wide_sweep_horizontal", true);
    AddOption("wide_sweep_vertical", true);
    AddOption("cyclic", false);
}

COMMON* NEAREST_FOCUS_STRATEGY::PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) {
    return PickByScore(candidates, reference);
}

COMMON* NEAREST_FOCUS_STRATEGY::PickNext(const std::vector<COMMON*>& candidates, COMMON* current,
                                         int32_t direction) {
    if (current == nullptr || candidates.empty() || direction < 1 || direction > 4) return nullptr;
    const KVUI_SCREEN* screen = Input().GetScreen();
    // Without a screen both sizes are 0, and a wrap then ends at its first step.
    const int32_t width = screen != nullptr ? screen->GetScreenWidth() : 0;
    const int32_t height = screen != nullptr ? screen->GetScreenHeight() : 0;
    const bool horizontal = direction <= 2;
    NEAREST_SEARCH search(candidates, *current, direction, width, height);
    const FOCUS_BOX own = BoxOf(*current);
    COMMON* found = search.Beam(own);
    // An element straight ahead settles the move, so the options matter just when the beam is
    // empty.
    if (found != nullptr) return found;
    if (GetOption(horizontal ? "wide_sweep_horizontal" : "wide_sweep_vertical")) found = search.HalfScreen(own);
    if (GetOption(horizontal ? "cyclic_horizontal" : "cyclic_vertical")) found = search.Wrap(own);
    // A wrap from the own box covers the rows or columns beyond it in the direction of travel.
    // This one begins at the opposite corner, so it also reaches those on the other side of the
    // box.
    if (found == nullptr && GetOption("cyclic")) found = search.Wrap(search.OppositeCorner(own));
    return found;
}
