// KVUI_INPUT_FOCUS: the input dispatcher's focus. It holds the focused
// element, the search strategies with the current one and the fallbacks
// offered a move that found nothing, the focus groups with their defaults
// and the current group, the initial search order, the re-initialisation
// after a search, the periodic step's clock and the refocus request. The
// events it sends and the screen whose layers it walks are the
// dispatcher's (borrowed; the dispatcher owns the part). Main thread only.
#pragma once

#include "databind/value_models.h"
#include "ui/elements/focus_group.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/input/focus_strategy.h"

#include <cstdint>
#include <vector>

class COMMON;
class KVUI_INPUT;
class KVUI_LAYER;
class VARIANT;
struct FOCUS_SETTINGS;

class KVUI_INPUT_FOCUS {
public:
    static constexpr int32_t DEFAULT_REINIT_TIMEOUT = 200;

    explicit KVUI_INPUT_FOCUS(KVUI_INPUT& input) : input_(input) {}
    KVUI_INPUT_FOCUS(const KVUI_INPUT_FOCUS&) = delete;
    KVUI_INPUT_FOCUS& operator=(const KVUI_INPUT_FOCUS&) = delete;

    // The settings (see KVUI_INPUT for each method's rules).
    static FOCUS_SETTINGS& GetFocusSettings();
    static void ReadFocusSettings(FOCUS_SETTINGS& settings);
    bool IsFocusActive() const;
    COMMON* GetFocused() const;

    // Setting and moving the focus (input/focus.cpp).
    void SetFocus(COMMON* element, int32_t direction);
    void RememberLastFocus(COMMON* old, COMMON* next);
    static COMMON* GetFocusLink(COMMON& element, int32_t direction);
    COMMON* FollowFocusLink(COMMON& from, int32_t direction);
    void MoveFocus(COMMON* from, int32_t direction);
    bool FocusFirst(bool ignoreCurrent, DYNAMIC_OBJECT* within);
    bool FocusFromCandidates(std::vector<COMMON*>& candidates, bool ignoreCurrent);
    void Refocus();
    int32_t CheckFocusLayer();
    static void SortByInitialSearch(std::vector<COMMON*>& elements, int32_t order);
    int32_t GetInitialSearch() const { return initialSearch_; }
    void SetInitialSearch(int32_t order) { initialSearch_ = order; }
    int32_t GetReinitTimeout() const { return reinitTimeout_; }
    int32_t GetReinitRemaining() const { return reinitRemaining_; }
    int32_t SetReinitTimeout(int32_t milliseconds);
    // The focus side of the periodic step: the re-initialisation's count
    // down, then the check of the focused element.
    void StepFocus(uint64_t now);

    void RequestRefocus() { refocus_ = true; }
    bool IsRefocusRequested() const { return refocus_; }
    bool TakeRefocus() {
        const bool requested = refocus_;
        refocus_ = false;
        return requested;
    }

    // The candidates (input/focus_candidates.cpp).
    void CollectFocusCandidates(const FOCUS_CANDIDATE_FILTER& filter, std::vector<COMMON*>& out);

    // The strategies.
    void CreateFocusStrategies();
    void AddFocusStrategy(FOCUS_STRATEGY* strategy);
    bool SelectFocusStrategy(const char* name);
    FOCUS_STRATEGY* GetFocusStrategy() const { return strategy_; }
    void ReleaseFocusStrategies();
    void AddFocusMoveFallback(FOCUS_MOVE_FALLBACK* fallback) { fallbacks_.push_back(fallback); }
    void RemoveFocusMoveFallback(FOCUS_MOVE_FALLBACK* fallback);

    // The groups (input/focus_groups.cpp).
    FOCUS_GROUP_DEFAULTS& GetFocusGroupDefaults() { return groupDefaults_; }
    FOCUS_GROUP* GetFocusGroup(int32_t id);
    FOCUS_GROUP* FindFocusGroup(int32_t id) const;
    int32_t GetFocusGroupCount() const { return int32_t(groups_.size()); }
    INT_VALUE_MODEL& GetCurrentGroupModel() { return currentGroup_; }
    void FocusGroup(int32_t id, std::vector<COMMON*>* candidates);
    void StepFocusGroup(bool upwards);
    void SelectFocusGroup(const VARIANT& value);

    // The UI is released: the focus is hidden and cleared.
    void ClearFocus();
    // The strategies, fallbacks and groups go, the re-initialisation ends.
    void ReleaseFocusMembers();

private:
    // Dispatches a focus event; true when it came back canceled.
    bool SendFocusEvent(uint32_t type, COMMON* target, COMMON* related, int32_t direction);
    // Visible on screen: visible, in a layer whose graphics show, with a
    // part of its rectangle inside the layer.
    static bool IsShownOnScreen(COMMON& element);
    static bool LayerTakesFocus(KVUI_LAYER& layer, bool usersOnly);

    KVUI_INPUT& input_;
    WEAK_OBJECT_REF focused_;
    FOCUS_STRATEGY* strategy_ = nullptr;   // one of strategies_
    std::vector<DYNAMIC_OBJECT_REF> strategies_;   // sorted by name atom
    std::vector<FOCUS_MOVE_FALLBACK*> fallbacks_;
    std::vector<DYNAMIC_OBJECT_REF> groups_;   // FOCUS_GROUPs sorted by id
    FOCUS_GROUP_DEFAULTS groupDefaults_;
    INT_VALUE_MODEL currentGroup_;
    int32_t initialSearch_ = 0;
    int32_t reinitTimeout_ = DEFAULT_REINIT_TIMEOUT;
    int32_t reinitRemaining_ = 0;
    WEAK_OBJECT_REF reinitWithin_;
    uint64_t lastFocusStep_ = 0;
    bool focusStepStarted_ = false;
    bool refocus_ = false;
};
