// KVUI_STATE_MANAGER: the screen's state manager, script name "States". It
// keeps the state queue (a stack whose top is normally the current state,
// one reference per entry), moves between states on the scripts' commands
// (STATE, NEXTSTATE, PREVSTATE, EMPTYSTATEQUEUE, SETMARKER, CLEARTOMARKER,
// CLEARTOSTATE), runs the states' handlers in a fixed order, publishes the
// current state's lower-cased name in its active-state variable and marks
// each transition for the screen's next frame. With
// "interface"/"enable_stateanim" on it also keeps the transition
// animations (STATE_ANIMATOR). Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KVUI_SCREEN;
class KVUI_STATE;
class STATE_ANIMATOR;
class UI_VARIABLE;
template <class KIND>
class PROPERTY_TABLE;

class KVUI_STATE_MANAGER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Empty queue; the animator when "interface"/"enable_stateanim" is on.
    KVUI_STATE_MANAGER();
    ~KVUI_STATE_MANAGER() override;

    // The screen it belongs to (borrowed), set once the screen is built.
    void SetScreen(KVUI_SCREEN* screen) { screen_ = screen; }
    KVUI_SCREEN* GetScreen() const { return screen_; }

    // --- Script interface ---
    // "__len" and "size" the queue length; "CurrentState"; a number atom n
    // the entry at n (0 the bottom, negative from the top, -1 the top).
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The names GetProperty answers before the number atoms.
    static const PROPERTY_TABLE<KVUI_STATE_MANAGER>& Properties();
    // The queue commands and "getQueueSize" (see state_manager_methods.cpp).
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // --- Queue operations ---
    // Replaces the top by the state.
    void SwitchState(KVUI_STATE* state);
    // Pushes the state; nothing when it is the top already.
    void NextState(KVUI_STATE* state);
    // Pops the top when at least two states are queued.
    void PreviousState();
    // Exits and drops every state below the top; the top stays as it is.
    void EmptyQueue();
    // Unwinds the queue to `depth` entries and activates the new top, or
    // replaces it by `state` when one is given.
    void ClearToMarker(int32_t depth, KVUI_STATE* state);
    // Deactivates and drops the current state and every queued one.
    void Close();

    // The state most recently made current (borrowed), or null.
    KVUI_STATE* GetCurrentState() const;
    // Makes the state current and publishes its name.
    void SetCurrentState(KVUI_STATE* state);
    int32_t GetQueueLength() const { return int32_t(queue_.size()); }
    // The entry at the index (0 the bottom), borrowed.
    KVUI_STATE* GetQueued(int32_t index) const;

    // The variable holding the current state's lower-cased name (the
    // screen files it as "vActiveState").
    UI_VARIABLE* GetActiveStateVariable() const { return activeState_; }
    // Null unless the state animations are enabled.
    STATE_ANIMATOR* GetAnimator() const { return animator_.get(); }
    // The frame step: the record the animator chooses plays on its
    // animation layer when that is an effect layer.
    void StepAnimation();

    // True once per transition: reading clears the mark.
    bool TakeStateChanged();

    // What a transition does to the user input still queued; by default
    // the main thread drops the input queued before now.
    void SetPendingInputDropper(std::function<void()> dropper) { dropPendingInput_ = std::move(dropper); }

private:
    enum TRANSITION_KIND : int32_t { PUSH = 0, BACK = 1, SWITCH_NEW = 2, SWITCH_BELOW = 3 };

    // Appends the state unless it is the top: true when appended.
    bool Push(KVUI_STATE* state);
    void Transition(KVUI_STATE* from, KVUI_STATE* to, TRANSITION_KIND kind);
    void Activate(KVUI_STATE& state);
    void Deactivate(KVUI_STATE& state);
    // Removes the top entry; the caller receives its reference.
    DYNAMIC_OBJECT_REF PopTop();

    // The methods' argument handling.
    int32_t CallSetMarker(CALL_ARGS& frame);
    int32_t CallClearToMarker(CALL_ARGS& frame);
    int32_t CallClearToState(CALL_ARGS& frame);
    // SetAnimation over the arguments from `first`.
    void SetAnimation(CALL_ARGS& frame, int32_t first, bool popFirst);

    KVUI_SCREEN* screen_ = nullptr;
    std::vector<DYNAMIC_OBJECT_REF> queue_;
    DYNAMIC_OBJECT_REF current_;
    UI_VARIABLE* activeState_;   // one reference
    std::unique_ptr<STATE_ANIMATOR> animator_;
    bool stateChanged_ = false;
    std::function<void()> dropPendingInput_;
};
