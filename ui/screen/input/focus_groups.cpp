// The focus groups: numbered sets of elements with a remembered focus,
// made on demand, stepped through and selected by scripts.
#include "ui/screen/input/input_focus.h"

#include "ui/screen/kvui_input.h"

#include "basic/variant.h"
#include "ui/elements/common.h"

#include <algorithm>
#include <climits>

namespace {

int32_t GroupIdOf(const DYNAMIC_OBJECT_REF& entry) { return static_cast<FOCUS_GROUP*>(entry.Get())->GetId(); }

bool IdBelow(const DYNAMIC_OBJECT_REF& entry, int32_t id) { return GroupIdOf(entry) < id; }

}  // namespace

// Searches groups_, which is kept sorted by id, and inserts a missing group at the place found, so
// the order holds. The table owns the result.
FOCUS_GROUP* KVUI_INPUT_FOCUS::GetFocusGroup(int32_t id) {
    auto at = std::lower_bound(groups_.begin(), groups_.end(), id, IdBelow);
    if (at != groups_.end() && GroupIdOf(*at) == id) return static_cast<FOCUS_GROUP*>(at->Get());
    auto* group = new FOCUS_GROUP(groupDefaults_, id);
    groups_.insert(at, DYNAMIC_OBJECT_REF(group));
    group->Release();   // the table keeps the one reference
    return group;
}

// Gives null for an unknown id, for callers that must not make a group by asking.
FOCUS_GROUP* KVUI_INPUT_FOCUS::FindFocusGroup(int32_t id) const {
    auto at = std::lower_bound(groups_.begin(), groups_.end(), id, IdBelow);
    return at != groups_.end() && GroupIdOf(*at) == id ? static_cast<FOCUS_GROUP*>(at->Get()) : nullptr;
}

// Returns to the remembered element if it can still take the focus, and otherwise picks a first
// one among the group's members. A caller that has already collected candidates passes them in;
// null collects them here.
void KVUI_INPUT_FOCUS::FocusGroup(int32_t id, std::vector<COMMON*>* candidates) {
    FOCUS_GROUP* group = GetFocusGroup(id);
    DYNAMIC_OBJECT* remembered = group->Remembers() ? group->GetLastFocus() : nullptr;
    if (remembered != nullptr && remembered->GetKind() == COMMON::KIND) {
        auto* element = static_cast<COMMON*>(remembered);
        if (element->UsesFocus() && element->CanTakeFocus()) {
            SetFocus(element, 0);
            return;
        }
    }
    std::vector<COMMON*> collected;
    if (candidates == nullptr) {
        FOCUS_CANDIDATE_FILTER filter;
        filter.usersOnly = true;
        CollectFocusCandidates(filter, collected);
        candidates = &collected;
    }
    std::vector<COMMON*> members;
    for (COMMON* element : *candidates) {
        if (element->GetFocusGroupId() == id) members.push_back(element);
    }
    // Selecting a group without members takes the focus away from the current element.
    if (members.empty()) {
        SetFocus(nullptr, 0);
        return;
    }
    if (strategy_ == nullptr) return;
    SortByInitialSearch(members, initialSearch_);
    DYNAMIC_OBJECT_REF holdStrategy(strategy_);
    SetFocus(strategy_->PickFirst(members, GetFocused()), 0);
}

// Goes to the nearest group id beyond the current one that has a candidate. With candidates in
// groups 1, 3 and 7 and group 3 current, upwards gives 7 and downwards 1. Upwards from 7 goes on
// just when the groups are cyclic, and wraps to 1.
void KVUI_INPUT_FOCUS::StepFocusGroup(bool upwards) {
    FOCUS_CANDIDATE_FILTER filter;
    filter.usersOnly = true;
    std::vector<COMMON*> candidates;
    CollectFocusCandidates(filter, candidates);
    const int32_t current = currentGroup_.Get();
    bool found = false;
    int32_t nearest = 0;
    int32_t lowest = INT_MAX;
    int32_t highest = INT_MIN;
    for (COMMON* element : candidates) {
        const int32_t id = element->GetFocusGroupId();
        lowest = std::min(lowest, id);
        highest = std::max(highest, id);
        const bool beyond = upwards ? id > current : id < current;
        if (beyond && (!found || (upwards ? id < nearest : id > nearest))) {
            nearest = id;
            found = true;
        }
    }
    if (!found && groupDefaults_.cyclic && !candidates.empty()) {
        nearest = upwards ? lowest : highest;
        found = true;
    }
    if (found) FocusGroup(nearest, &candidates);
}

void KVUI_INPUT_FOCUS::SelectFocusGroup(const VARIANT& value) {
    if (FOCUS_GROUP* group = FOCUS_GROUP::FromValue(value)) {
        // The value must be the very group in this table; another object with the same id is
        // ignored.
        if (FindFocusGroup(group->GetId()) == group) FocusGroup(group->GetId(), nullptr);
        return;
    }
    const uint8_t type = value.GetType();
    if (type != VT_INT && type != VT_INT64 && type != VT_DOUBLE) return;
    const int32_t id = value.AsInt();
    // FocusGroup would make a missing group, so a number that names none is dropped here.
    if (FindFocusGroup(id) != nullptr) FocusGroup(id, nullptr);
}
