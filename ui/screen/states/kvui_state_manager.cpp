/*
 * Moves the screen between UI states kept on a stack. SwitchState, NextState and PreviousState
 * change the queue first and then give the old and the new top to Transition, which leaves the
 * one, publishes the other and enters or activates it as the kind of move requires. ClearToMarker,
 * EmptyQueue and Close run sequences of their own. State handlers run in the middle of these steps
 * and may call back in, so states are held by local references and the queue or current state is
 * checked again afterwards.
 */
#include "ui/screen/states/kvui_state_manager.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/variant.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/uieffect_layer.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_animator.h"
#include "ui/screen/states/state_changed_event.h"
#include "ui/screen/states/state_walk.h"

#include <cctype>
#include <string>
#include <utility>

namespace {

// Input queued before a transition was meant for the state it leaves.
void DropInputOnMainThread() {
    THREAD_SERVER* server = GetThreadServer();
    auto* main = server != nullptr ? dynamic_cast<MAIN_THREAD*>(server->GetMainThread()) : nullptr;
    if (main != nullptr) main->ResetInputWatch();
}

// The unchecked cast holds because queue_ and current_ are only ever filled from KVUI_STATE
// pointers; an empty reference gives null.
KVUI_STATE* AsState(const DYNAMIC_OBJECT_REF& held) { return static_cast<KVUI_STATE*>(held.Get()); }

}  // namespace

KVUI_STATE_MANAGER::KVUI_STATE_MANAGER()
    : DYNAMIC_OBJECT(KIND), activeState_(UI_VARIABLE::Create(VARIANT())), dropPendingInput_(&DropInputOnMainThread) {
    // The setting is read once here, so a later change does not affect a manager already built.
    if (ReadConfigBool(u"interface", u"enable_stateanim", false)) animator_ = std::make_unique<STATE_ANIMATOR>();
}

KVUI_STATE_MANAGER::~KVUI_STATE_MANAGER() {
    if (animator_ != nullptr) animator_->CutStack(0);
    animator_.reset();
    activeState_->Release();
    current_.Assign(nullptr);
    // The entries are released when the local goes, at which point queue_ is already empty for
    // code that a dying state may run.
    std::vector<DYNAMIC_OBJECT_REF> queue = std::move(queue_);
    queue_.clear();
}

KVUI_STATE* KVUI_STATE_MANAGER::GetCurrentState() const { return AsState(current_); }

KVUI_STATE* KVUI_STATE_MANAGER::GetQueued(int32_t index) const {
    if (index < 0 || index >= GetQueueLength()) return nullptr;
    return AsState(queue_[size_t(index)]);
}

bool KVUI_STATE_MANAGER::TakeStateChanged() {
    const bool changed = stateChanged_;
    stateChanged_ = false;
    return changed;
}

void KVUI_STATE_MANAGER::SetCurrentState(KVUI_STATE* state) {
    current_.Assign(state);
    std::string name = state != nullptr ? state->GetName() : "";
    // tolower is undefined for negative values, which a plain char above 0x7F may be, hence the
    // cast.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    VARIANT& value = activeState_->GetValue();
    // Listeners hear only of a changed text: going from a state "Map" to another named "MAP"
    // publishes "map" both times and notifies once.
    const bool same = value.GetType() == VT_TEXT && value.GetText() != nullptr && name == value.GetText();
    if (same) return;
    value.SetStringN(name.data(), int32_t(name.size()));
    VALUE_OBJECT::NotifyChanged(activeState_);
}

// Only the top is compared, so a state can be queued more than once: pushing A on [A, B] gives [A,
// B, A].
bool KVUI_STATE_MANAGER::Push(KVUI_STATE* state) {
    if (!queue_.empty() && queue_.back().Get() == state) return false;
    queue_.emplace_back(state);
    return true;
}

// The queue must not be empty. The reference moves to the caller, which keeps the state alive
// while its exit runs.
DYNAMIC_OBJECT_REF KVUI_STATE_MANAGER::PopTop() {
    DYNAMIC_OBJECT_REF top = std::move(queue_.back());
    queue_.pop_back();
    return top;
}

// With [A, B], switching to C gives [A, C] and enters C. Switching to A instead pops B and finds A
// on top already, so the queue becomes [A] and A is activated without being entered a second time.
void KVUI_STATE_MANAGER::SwitchState(KVUI_STATE* state) {
    if (state == nullptr) return;
    DYNAMIC_OBJECT_REF held(state);
    LOG(kvui, 3, "Switch state to %s", state->GetName());
    DYNAMIC_OBJECT_REF old;
    if (!queue_.empty()) old = PopTop();
    const bool pushed = Push(state);
    Transition(AsState(old), state, pushed ? SWITCH_NEW : SWITCH_BELOW);
}

void KVUI_STATE_MANAGER::NextState(KVUI_STATE* state) {
    if (state == nullptr) return;
    DYNAMIC_OBJECT_REF held(state);
    LOG(kvui, 3, "Next state: %s", state->GetName());
    DYNAMIC_OBJECT_REF old;
    if (!queue_.empty()) old = queue_.back();
    // The old top stays queued below the new one; that is why PUSH deactivates it without exiting
    // it.
    if (Push(state)) Transition(AsState(old), state, PUSH);
}

// With [A, B], B is deactivated and exited, and A is only activated, since it stayed entered while
// B lay above it. A single entry is never popped.
void KVUI_STATE_MANAGER::PreviousState() {
    if (queue_.size() < 2) return;
    DYNAMIC_OBJECT_REF old = PopTop();
    DYNAMIC_OBJECT_REF top = queue_.back();
    LOG(kvui, 3, "Previous state: %s", AsState(top)->GetName());
    Transition(AsState(old), AsState(top), BACK);
}

void KVUI_STATE_MANAGER::Transition(KVUI_STATE* from, KVUI_STATE* to, TRANSITION_KIND kind) {
    // Reached when SwitchState names the state that is already on top: it was popped and pushed
    // again, and no handler runs.
    if (from == to) return;
    DYNAMIC_OBJECT_REF heldFrom(from);
    DYNAMIC_OBJECT_REF heldTo(to);
    if (from != nullptr) {
        if (from->IsActive()) Deactivate(*from);
        if (kind != PUSH) ExitStateWalk(*from);
    }
    SetCurrentState(to);
    if (to != nullptr) {
        if (kind == PUSH || kind == SWITCH_NEW) EnterStateWalk(*to);
        // An enter handler may have moved on to another state; that nested transition has
        // activated its own state, and this one must not be activated over it.
        if (GetCurrentState() == to) Activate(*to);
    }
    // The dropper can be replaced through SetPendingInputDropper, and calling an empty
    // std::function would throw.
    if (dropPendingInput_) dropPendingInput_();
    if (screen_ != nullptr) screen_->GetInput().TakeRefocus();
    stateChanged_ = true;
    if (screen_ != nullptr) screen_->GetMsgboxManager().OnStateChanged();
}

void KVUI_STATE_MANAGER::Activate(KVUI_STATE& state) {
    DYNAMIC_OBJECT_REF held(&state);
    ActivateStateWalk(state);
    STATE_CHANGED_EVENT::Fire(STATE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &state);
    SERVICE_REF<IGUI> gui;
    if (gui.AcquireExisting()) gui->InvalidateAll();
    if (screen_ != nullptr) {
        // The focus the state had when it was left comes back.
        KVUI_INPUT& input = screen_->GetInput();
        (void)input.CheckFocusLayer();
        DYNAMIC_OBJECT* remembered = state.GetLastFocus();
        // The remembered focus is any dynamic object, so its kind is checked before the cast; it
        // may also have lost the ability to take the focus since the state was left.
        if (remembered != nullptr && remembered->GetKind() == COMMON::KIND &&
            static_cast<COMMON*>(remembered)->CanTakeFocus()) {
            input.SetFocus(static_cast<COMMON*>(remembered), 0);
        }
        screen_->UpdateMapExclusionAreas(nullptr);
    }
}

void KVUI_STATE_MANAGER::Deactivate(KVUI_STATE& state) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return;
    DYNAMIC_OBJECT_REF held(&state);
    // Read before the walk and the layer notices, which can run handlers that move the focus.
    // Activate restores it from here.
    state.SetLastFocus(screen->GetInput().GetFocused());
    DeactivateStateWalk(state);
    // Over a copy: hiding runs handlers that may make or drop layers.
    std::vector<DYNAMIC_OBJECT_REF> layers;
    for (KVUI_LAYER* layer : screen->GetAllLayers()) layers.emplace_back(layer);
    for (const DYNAMIC_OBJECT_REF& layer : layers) static_cast<KVUI_LAYER*>(layer.Get())->OnActiveChanged(false);
}

void KVUI_STATE_MANAGER::EmptyQueue() {
    LOG(kvui, 3, "dropping state queue");
    // Each exit may run handlers: the entry is held while it runs.
    while (queue_.size() > 1) {
        // The entry just below the top goes first, so [A, B, C] exits B, then A, and leaves [C].
        const size_t index = queue_.size() - 2;
        DYNAMIC_OBJECT_REF entry = queue_[index];
        ExitStateWalk(*AsState(entry));
        // The handlers may have changed the queue, so the index is no longer reliable and the
        // entry is searched again. The last position is spared, because the top has to survive.
        for (size_t i = 0; i < queue_.size(); ++i) {
            if (queue_[i].Get() == entry.Get() && i + 1 < queue_.size()) {
                queue_.erase(queue_.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
}

// With [A, B, C] and depth 1, C is deactivated, C and B are exited and A is activated. If D is
// given as well, A is exited too and the queue ends as [D].
void KVUI_STATE_MANAGER::ClearToMarker(int32_t depth, KVUI_STATE* state) {
    DYNAMIC_OBJECT_REF heldState(state);
    LOG(kvui, 3, "clear statequeue to: %d", depth);
    if (queue_.empty()) return;
    // A depth at or beyond the length still matters when a state is given: [A, B] with depth 5 and
    // D pops nothing in the loop, then replaces B, giving [A, D].
    if (depth >= GetQueueLength() && state == nullptr) return;
    if (depth < 0) depth = 0;
    DYNAMIC_OBJECT_REF top = queue_.back();
    Deactivate(*AsState(top));
    while (GetQueueLength() > depth) {
        DYNAMIC_OBJECT_REF entry = PopTop();
        ExitStateWalk(*AsState(entry));
    }
    if (!queue_.empty()) {
        DYNAMIC_OBJECT_REF newTop = queue_.back();
        KVUI_STATE* target = AsState(newTop);
        if (state != nullptr && state != target) {
            ExitStateWalk(*target);
            // The exit handlers may have altered the queue; the target is removed only if it is
            // still on top.
            if (!queue_.empty() && queue_.back().Get() == target) queue_.pop_back();
            const bool pushed = Push(state);
            SetCurrentState(state);
            // Not pushed means the state was lying directly below the target and is entered
            // already, so it is only activated.
            if (pushed) EnterStateWalk(*state);
            if (GetCurrentState() == state) Activate(*state);
        } else {
            SetCurrentState(target);
            Activate(*target);
        }
    }
    if (screen_ != nullptr) screen_->GetMsgboxManager().OnStateChanged();
}

void KVUI_STATE_MANAGER::Close() {
    if (KVUI_STATE* current = GetCurrentState()) {
        DYNAMIC_OBJECT_REF held(current);
        // Cleared before Deactivate, so handlers run from there find no current state; the local
        // reference keeps the object alive.
        current_.Assign(nullptr);
        if (current->IsActive()) Deactivate(*current);
    }
    // An exit handler may reach back here: empty the members first.
    std::vector<DYNAMIC_OBJECT_REF> queue = std::move(queue_);
    queue_.clear();
}

void KVUI_STATE_MANAGER::StepAnimation() {
    if (animator_ == nullptr) return;
    // Taken before the layer is checked, so a record that cannot play is dropped rather than kept
    // for a later frame.
    const STATE_ANIM_REF record = animator_->TakeFrameAnimation();
    auto* layer = dynamic_cast<UIEFFECT_LAYER*>(animator_->GetAnimationLayer());
    if (record == nullptr || layer == nullptr) return;
    UIEFFECT_LAYER::EFFECT effect;
    effect.name = record->name.GetText() != nullptr ? record->name.GetText() : "";
    // Points into the record, which the local shared reference keeps alive until StartEffect has
    // returned.
    effect.parameters = record->parameters.GetType() != VT_NIL ? &record->parameters : nullptr;
    effect.duration = record->time;
    effect.reverse = record->reverse;
    DYNAMIC_OBJECT_REF hold(layer);
    layer->StartEffect(effect);
}
