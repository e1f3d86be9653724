// The script interface of the state manager ("States", and the screen's
// methods of the same names).
#include "ui/screen/states/kvui_state_manager.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/property_table.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/settings_node.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_animator.h"
#include "ui/screen/states/state_atoms.h"

namespace {

constexpr uint32_t VARIABLE_KIND = 3;
constexpr int32_t ANIMATION_ARGUMENTS = 4;
constexpr int32_t DEFAULT_ANIM_TIME = 400;

// Null for a value of any non-object type, so callers test one pointer for both a wrong type and
// an empty object.
DYNAMIC_OBJECT* ObjectArg(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT && value.GetType() != VT_HOST_OBJECT) return nullptr;
    return value.GetObject();
}

// A missing argument gives null, the same as what the state functions get for "no state".
KVUI_STATE* StateArg(CALL_ARGS& frame, int32_t index) {
    return index < frame.count ? StateFromValue(frame.GetArg(index)) : nullptr;
}

}  // namespace

// Named properties come first, then numbers as queue positions. A negative number counts from the
// end: with three states queued, -1 becomes 2, the last one. A position that yields no state
// answers false.
bool KVUI_STATE_MANAGER::GetProperty(uint32_t member, VARIANT& out) {
    if (Properties().Get(*this, member, out)) return true;
    if (member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID) {
        int32_t index = ATOM_TABLE::AtomToNumber(member);
        if (index < 0) index += GetQueueLength();
        KVUI_STATE* state = GetQueued(index);
        if (state == nullptr) return false;
        out.SetObject(state);
        return true;
    }
    return false;
}

// The table is built once and shared by all managers, so its getters take the manager as an
// argument and keep no state. Without setters these properties are read only.
const PROPERTY_TABLE<KVUI_STATE_MANAGER>& KVUI_STATE_MANAGER::Properties() {
    using M = KVUI_STATE_MANAGER;
    using T = PROPERTY_TYPE;
    constexpr auto getLength = [](M& e, VARIANT& out) { out.SetInt(e.GetQueueLength()); };
    static const PROPERTY<M> entries[] = {
        {"__len", ATOM_META_LEN, T::INT, getLength, nullptr, nullptr},
        {"size", ATOM_SIZE, T::INT, getLength, nullptr, nullptr},
        {"CurrentState", 0, T::OBJECT, [](M& e, VARIANT& out) { out.SetObject(e.GetCurrentState()); }, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<M> table(entries);
    return table;
}

// Returns the number of results left on the stack. Each queue change is followed by the matching
// change to the animator's stack, so that the two stay in step; a manager without an animator
// changes the queue alone.
int32_t KVUI_STATE_MANAGER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_SCREEN_STATE:
        SwitchState(StateArg(frame, 0));
        // A switch replaces the current state, so its animation entry is popped before the new one
        // is pushed; NEXTSTATE below only pushes.
        SetAnimation(frame, 1, true);
        return 0;
    case ATOM_SCREEN_NEXTSTATE:
        NextState(StateArg(frame, 0));
        SetAnimation(frame, 1, false);
        return 0;
    case ATOM_SCREEN_PREVSTATE:
        PreviousState();
        if (animator_ != nullptr) animator_->PopAnimation(frame.count == 0);
        return 0;
    case ATOM_SCREEN_EMPTYSTATEQUEUE:
        EmptyQueue();
        if (animator_ != nullptr) animator_->CutStack(0);
        return 0;
    case ATOM_SCREEN_SETMARKER:
        return CallSetMarker(frame);
    case ATOM_SCREEN_CLEARTOMARKER:
        return CallClearToMarker(frame);
    case ATOM_SCREEN_CLEARTOSTATE:
        return CallClearToState(frame);
    case ATOM_SCREEN_ATTACHANIMLAYER:
        if (animator_ != nullptr && frame.count >= 1) animator_->SetAnimationLayer(ObjectArg(frame.GetArg(0)));
        return 0;
    case ATOM_SCREEN_SETLASTANIM:
        if (frame.count >= 1) SetAnimation(frame, 0, true);
        return 0;
    default:
        break;
    }
    // This atom is read at run time and cannot be a case label.
    if (member == GetStateAtoms().getQueueSize) {
        frame.stack->PushInt(GetQueueLength());
        return 1;
    }
    return NO_SUCH_METHOD;
}

// Stores the queue length in a script variable, for a later clear to that marker. An argument that
// is not a variable is ignored.
int32_t KVUI_STATE_MANAGER::CallSetMarker(CALL_ARGS& frame) {
    DYNAMIC_OBJECT* object = frame.count >= 1 ? ObjectArg(frame.GetArg(0)) : nullptr;
    if (object == nullptr || object->GetKind() != VARIABLE_KIND) return 0;
    auto* variable = static_cast<VALUE_OBJECT*>(object);
    variable->GetValue().SetInt(GetQueueLength());
    // The value was written in place, so whoever watches the variable has to be told separately.
    VALUE_OBJECT::NotifyChanged(variable);
    return 0;
}

int32_t KVUI_STATE_MANAGER::CallClearToMarker(CALL_ARGS& frame) {
    if (frame.count < 1) return 0;
    const int32_t depth = frame.GetArg(0).AsInt();
    DYNAMIC_OBJECT* object = frame.count >= 2 ? ObjectArg(frame.GetArg(1)) : nullptr;
    KVUI_STATE* state = object != nullptr && object->GetKind() == KVUI_STATE::KIND ? static_cast<KVUI_STATE*>(object)
                                                                                   : nullptr;
    ClearToMarker(depth, state);
    if (animator_ != nullptr) {
        // The depth is clamped before the cast, since -1 as a size_t would be a huge depth and cut
        // nothing.
        animator_->CutStack(size_t(depth < 0 ? 0 : depth));
        if (state != nullptr) {
            // With a state given, the top animation entry is exchanged for an empty one, which
            // then belongs to that state.
            animator_->PopAnimation(false);
            animator_->PushNone();
        }
    }
    return 0;
}

int32_t KVUI_STATE_MANAGER::CallClearToState(CALL_ARGS& frame) {
    KVUI_STATE* state = StateArg(frame, 0);
    if (state == nullptr) return 0;
    // The search runs from the front, so of several entries for the same state the lowest one
    // counts.
    int32_t found = -1;
    for (int32_t i = 0; i < GetQueueLength(); ++i) {
        if (GetQueued(i) == state) {
            found = i;
            break;
        }
    }
    if (found < 0) return 0;
    // The state itself stays: found at position 2, the queue and the animation stack are both cut
    // to 3 entries.
    ClearToMarker(found + 1, nullptr);
    if (animator_ != nullptr) {
        animator_->CutStack(size_t(found + 1));
        // An animation is taken only when all four of its arguments follow the state, five in
        // total; otherwise the entry stays as it is.
        if (frame.count == 1 + ANIMATION_ARGUMENTS) SetAnimation(frame, 1, false);
    }
    return 0;
}

// Reads name, reverse, parameters and time from argument `first` on, and pushes one animation
// entry. With none of them given an empty entry is pushed, so the stack still grows by one.
void KVUI_STATE_MANAGER::SetAnimation(CALL_ARGS& frame, int32_t first, bool popFirst) {
    if (animator_ == nullptr) return;
    if (popFirst) animator_->PopAnimation(false);
    const int32_t given = frame.count - first;
    if (given <= 0) {
        animator_->PushNone();
        return;
    }
    CSTRING name;
    frame.GetArg(first).ToString(name);
    const bool reverse = given >= 2 && frame.GetArg(first + 1).AsInt() != 0;
    VARIANT parameters;
    if (given >= 3) parameters.Assign(frame.GetArg(first + 2));
    int32_t time = screen_ != nullptr ? screen_->GetSettings().GetAnimTime() : DEFAULT_ANIM_TIME;
    // The time is read only when exactly four arguments are given; in other cases the screen's
    // setting, or 400 without a screen, applies.
    if (given == ANIMATION_ARGUMENTS) time = frame.GetArg(first + 3).AsInt();
    animator_->PushAnimation(name, reverse, parameters, time);
    parameters.Clear();
}
