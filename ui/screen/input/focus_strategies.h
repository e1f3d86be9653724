// The four focus search strategies of the input dispatcher:
// - "zigzag": the best-scored element first; moves go to the nearest
//   element ahead along the direction, rows before columns;
// - "focusindex": the elements' FOCUSINDEX numbers first, else zigzag;
// - "keyboard": reading order, row by row;
// - "nearest": the nearest element in a beam along the direction, with
//   wide sweeps and wrapping at the screen's edges.
// Each answers "name" and reads and writes its options as 0/1. Main thread
// only.
#pragma once

#include "ui/screen/input/focus_strategy.h"

#include <cstdint>
#include <vector>

class KVUI_INPUT;

// A strategy with up to five named option bytes.
class OPTIONED_FOCUS_STRATEGY : public FOCUS_STRATEGY {
public:
    static constexpr int32_t MAX_OPTIONS = 5;

    // "name" gives the name; an option gives 0 or 1.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // An option takes the truth of the value; "name" is read only.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The option of that name (false for one the strategy lacks).
    bool GetOption(const char* name) const;
    void SetOption(const char* name, bool on);

protected:
    // The dispatcher is borrowed and outlives its strategies.
    OPTIONED_FOCUS_STRATEGY(const char* name, KVUI_INPUT& input);
    void AddOption(const char* name, bool on);
    KVUI_INPUT& Input() const { return input_; }

private:
    struct OPTION {
        uint32_t atom;
        bool on;
    };
    int32_t FindOption(uint32_t atom) const;

    KVUI_INPUT& input_;
    OPTION options_[MAX_OPTIONS] = {};
    int32_t optionCount_ = 0;
};

// The pick most strategies share: among the enabled, visible elements that
// use the focus, the highest DEFFOCUS + 10 x the layer's USEFOCUS, with
// 1000 for the reference element, else the selected weight for a selected
// one and the focus-layer weight for one in the reference's layer; the
// earlier candidate on equal scores.
COMMON* PickByScore(const std::vector<COMMON*>& candidates, COMMON* reference);

// The zigzag move: the candidate ahead along the direction whose corner
// lies nearest, rows before columns (secondary offsets up to 16 pixels
// count as none); with `cyclic` (and a current element that does not
// forbid it) elements behind come after all those ahead.
COMMON* MoveZigzag(const std::vector<COMMON*>& candidates, COMMON& current, int32_t direction, bool cyclic);

class ZIGZAG_FOCUS_STRATEGY : public OPTIONED_FOCUS_STRATEGY {
public:
    // "cyclic" off.
    explicit ZIGZAG_FOCUS_STRATEGY(KVUI_INPUT& input);
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) override;
    COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) override;
};

class FOCUSINDEX_FOCUS_STRATEGY : public OPTIONED_FOCUS_STRATEGY {
public:
    // "cyclic" off.
    explicit FOCUSINDEX_FOCUS_STRATEGY(KVUI_INPUT& input);
    // The reference when it is a candidate, else the smallest FOCUSINDEX,
    // else PickByScore.
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) override;
    // Left and up go to the next lower FOCUSINDEX, right and down to the
    // next higher; with "cyclic" past the end to the other end; zigzag
    // where the indexes decide nothing.
    COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) override;
};

class KEYBOARD_FOCUS_STRATEGY : public OPTIONED_FOCUS_STRATEGY {
public:
    // "row_change_allowed" off.
    explicit KEYBOARD_FOCUS_STRATEGY(KVUI_INPUT& input);
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) override;
    // Reading order: rows by their exact top edge; left and right leave the
    // row only with "row_change_allowed".
    COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) override;
};

class NEAREST_FOCUS_STRATEGY : public OPTIONED_FOCUS_STRATEGY {
public:
    // "cyclic_horizontal", "cyclic_vertical", "wide_sweep_horizontal" and
    // "wide_sweep_vertical" on, "cyclic" off.
    explicit NEAREST_FOCUS_STRATEGY(KVUI_INPUT& input);
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) override;
    // The nearest element in the beam of the current one; else, with the
    // axis' wide sweep, in the whole half of the screen; with the axis'
    // wrapping the beam moves on from the opposite edge row by row (or
    // column by column); with "cyclic" once more from the opposite corner.
    COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON* current, int32_t direction) override;
};
