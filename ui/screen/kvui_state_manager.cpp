/*
 * Keeps the current state, a queue of the non-null states set so far, and a change mark that one
 * read clears; destruction drops the states through Release.
 */
#include "ui/screen/kvui_state_manager.h"

#include <utility>

KVUI_STATE_MANAGER::KVUI_STATE_MANAGER() : DYNAMIC_OBJECT(KIND) {}

KVUI_STATE_MANAGER::~KVUI_STATE_MANAGER() { Release(); }

void KVUI_STATE_MANAGER::SetCurrentState(DYNAMIC_OBJECT* state) {
    // Null empties the current state and still marks a change, but queues nothing.
    current_.Assign(state);
    if (state != nullptr) queue_.emplace_back(state);
    stateChanged_ = true;
}

bool KVUI_STATE_MANAGER::TakeStateChanged() {
    const bool changed = stateChanged_;
    stateChanged_ = false;
    return changed;
}

void KVUI_STATE_MANAGER::Release() {
    // A state's release may reach back here: empty the members first.
    DYNAMIC_OBJECT_REF current = std::move(current_);
    current_.Assign(nullptr);
    std::vector<DYNAMIC_OBJECT_REF> queue = std::move(queue_);
    queue_.clear();
}
