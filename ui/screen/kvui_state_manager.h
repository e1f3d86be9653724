// KVUI_STATE_MANAGER: the screen's state manager, script name "States". So
// far it holds what the screen itself touches: the current state, the queue
// of states switched through, and the state-changed mark that the screen's
// frame step consumes. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <vector>

class KVUI_SCREEN;

class KVUI_STATE_MANAGER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    KVUI_STATE_MANAGER();
    ~KVUI_STATE_MANAGER() override;

    // The screen it belongs to (borrowed), set once the screen is built.
    void SetScreen(KVUI_SCREEN* screen) { screen_ = screen; }
    KVUI_SCREEN* GetScreen() const { return screen_; }

    // The state on screen (borrowed), or null.
    DYNAMIC_OBJECT* GetCurrentState() const { return current_.Get(); }
    // Makes the state current and queues it (a reference each); marks the
    // change for the screen's next frame.
    void SetCurrentState(DYNAMIC_OBJECT* state);
    int32_t GetQueueLength() const { return int32_t(queue_.size()); }

    // True once per change: reading clears the mark.
    bool TakeStateChanged();

    // Drops the current state and every queued state.
    void Release();

private:
    KVUI_SCREEN* screen_ = nullptr;
    DYNAMIC_OBJECT_REF current_;
    std::vector<DYNAMIC_OBJECT_REF> queue_;
    bool stateChanged_ = false;
};
