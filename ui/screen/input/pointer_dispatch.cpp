// The input dispatcher's pointer state machine: from the primary pointer's
// records to UI events for the element or layer under the pointer, with
// the tap tolerance, the long click, the drag start and the drag moves,
// the frame step and the screen's input methods.
//
// A record runs these steps:
//  1. While a restart of the program is pending, and while no state is
//     current, records are dropped; any other record is an input for the
//     idle counter.
//  2. Tap tolerance: moves closer to the press point than the tolerance
//     are dropped until one gets as far; a release within it is reported
//     at the press point.
//  3. A cancel marks the sequence cancelled (the next press clears it); a
//     move as far as the drag threshold from the press starts a drag of
//     the drag candidate; a release drops the queued input.
//  4. During a drag the move, release or cancel follows the drag instead.
//  5. A press finds the object under the pointer and gets it pressed.
//  6. A move without a pressed element only feeds the stroke recogniser.
//  7. Anything else goes to the screen's early listeners, then to the
//     pressed element (a cancel when the pointer left it); a release on
//     nothing sounds "effects.ui.nocontrol"; a release or cancel, and a
//     long click a handler took, end the press.
#include "ui/screen/kvui_input.h"

#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "drivers/touch_session.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/states/kvui_state_manager.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* NO_CONTROL_EFFECT = "effects.ui.nocontrol";
constexpr uint32_t IDLE_GRACE_MS = 1000;

// Whether the touch session still holds a pressed point.
bool PointsStillDown() {
    const TOUCH_SESSION* session = GetTouchSession();
    return session != nullptr && session->ArePointsDown(1);
}

bool IsVisibleObject(DYNAMIC_OBJECT* object) {
    auto* ui = dynamic_cast<KVUI_OBJECT*>(object);
    return ui != nullptr && ui->IsVisible();
}

COMMON* AsElement(DYNAMIC_OBJECT* object) {
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

}  // namespace

void KVUI_INPUT::OnTouchEvent(const TOUCH_INPUT* record) {
    if (record == nullptr || record->zero == 0) return;
    HandlePointerEvent(*record);
}

void KVUI_INPUT::PostToSelf(std::function<void()> call) {
    std::weak_ptr<bool> alive = alive_;
    loop_->Post([alive, call = std::move(call)]() {
        const std::shared_ptr<bool> living = alive.lock();
        if (living != nullptr && *living) call();
    });
}

void KVUI_INPUT::HandlePointerEvent(const TOUCH_INPUT& input) {
    if (IsRestartRequested()) return;
    ResetIdleTime();
    if (screen_ == nullptr || screen_->GetStateManager().GetCurrentState() == nullptr) return;
    // The screen and the handlers it runs may go while a record is handled.
    DYNAMIC_OBJECT_REF holdScreen(screen_);
    TOUCH_INPUT record = input;
    if (!FilterTap(record)) return;
    const uint32_t type = record.kind;
    const int32_t x = record.x;
    const int32_t y = record.y;

    bool press = false;
    if (postCancel_ && type == UI_EVENT_PRESS) {
        postCancel_ = false;
        press = true;
    } else {
        switch (type) {
        case UI_EVENT_CANCEL:
            postCancel_ = true;
            break;
        case UI_EVENT_MOVE: {
            DYNAMIC_OBJECT* candidate = dragCandidate_.Get();
            if (!dragging_ && candidate != nullptr && IsVisibleObject(candidate) &&
                std::abs(pointer_.pressX - x) + std::abs(pointer_.pressY - y) >= dragThreshold_) {
                DYNAMIC_OBJECT_REF hold(candidate);
                StartDragAt(candidate, x, y);
            }
            break;
        }
        case UI_EVENT_RELEASE:
            loop_->DropPendingInput();
            break;
        case UI_EVENT_PRESS:
            press = true;
            break;
        default:
            break;
        }
    }
    if (dragging_ && (type == UI_EVENT_MOVE || type == UI_EVENT_RELEASE || type == UI_EVENT_CANCEL)) {
        FollowDrag(record);
        return;
    }
    if (press) {
        HandlePress(x, y);
        if (strokes_ != nullptr) strokes_->OnPointer(UI_EVENT_PRESS, x, y);
        return;
    }
    // Once a press has moved, its moves still reach the screen's early
    // listeners after the press was taken away (a wheel turning by drag).
    if (type == UI_EVENT_MOVE && pressed_.Get() == nullptr && tapState_ != (TAP_PRESSED | TAP_MOVED)) {
        if (strokes_ != nullptr) strokes_->OnPointer(type, x, y);
        return;
    }
    HandleOther(type, x, y);
}

bool KVUI_INPUT::FilterTap(TOUCH_INPUT& record) {
    const int32_t x = record.x;
    const int32_t y = record.y;
    switch (record.kind) {
    case UI_EVENT_MOVE:
        if ((tapState_ & TAP_MOVED) == 0) {
            if (std::abs(x - pointer_.pressX) < tapTolerance_ && std::abs(y - pointer_.pressY) < tapTolerance_) {
                return false;
            }
            tapState_ |= TAP_MOVED;
        }
        break;
    case UI_EVENT_PRESS:
        tapState_ = TAP_PRESSED;
        pointer_.pressX = x;
        pointer_.pressY = y;
        break;
    case UI_EVENT_RELEASE:
        if (tapState_ == TAP_PRESSED && std::abs(x - pointer_.pressX) < tapTolerance_ &&
            std::abs(y - pointer_.pressY) < tapTolerance_) {
            record.x = int16_t(pointer_.pressX);
            record.y = int16_t(pointer_.pressY);
        }
        if (!PointsStillDown()) tapState_ = TAP_IDLE;
        break;
    case UI_EVENT_CANCEL:
        if (!PointsStillDown()) tapState_ = TAP_IDLE;
        break;
    default:
        break;
    }
    pointer_.x = record.x;
    pointer_.y = record.y;
    return true;
}

void KVUI_INPUT::FollowDrag(const TOUCH_INPUT& record) {
    const uint32_t type = record.kind;
    // The participants hear the drag.
    std::vector<DYNAMIC_OBJECT_REF> participants;
    for (const auto& follower : followers_) {
        if (follower->Get() != nullptr) participants.emplace_back(follower->Get());
    }
    POINTER_EVENT drag(UI_EVENT_DRAG, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
    if (!participants.empty()) drag.target = participants.front().Get();
    DispatchToList(drag, participants);

    NextDragOverRound();
    POINTER_EVENT over(UI_EVENT_DRAGOVER, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
    const std::vector<KVUI_LAYER*> layers = screen_->GetShownLayers();
    std::vector<DYNAMIC_OBJECT_REF> held(layers.begin(), layers.end());
    bool anyUnder = false;
    for (const DYNAMIC_OBJECT_REF& hold : held) {
        auto* layer = static_cast<KVUI_LAYER*>(hold.Get());
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || !graphic->IsVisible()) continue;
        const NODE_POSITION place = graphic->GetPosition();
        const NODE_SIZE size = graphic->GetSize();
        const bool contains = place.x <= record.x && record.x < place.x + size.width && place.y <= record.y &&
                              record.y < place.y + size.height;
        if (contains) {
            anyUnder = true;
            over.flags = UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG;
            over.target = layer;
            layer->HandleEvent(over);
        } else if (layer->GetModalState() != 0) {
            break;
        }
    }
    DYNAMIC_OBJECT* target = dropTarget_.Get();
    bool reached = false;
    if (target != nullptr) {
        for (const DRAG_OVER_ENTRY& entry : currentDragOver_) reached = reached || entry.object->Get() == target;
        if (!reached && !IsVisibleObject(target)) TrackDropTarget(over, target);
    }
    if ((!anyUnder || !reached) && (target = dropTarget_.Get()) != nullptr) {
        DYNAMIC_OBJECT_REF hold(target);
        SendDragEvent(UI_EVENT_DRAGLEAVE, over, target);
        dropTarget_.Set(nullptr);
    }
    previousDragOver_.clear();
    if (type == UI_EVENT_RELEASE || type == UI_EVENT_CANCEL) {
        POINTER_EVENT drop(UI_EVENT_DROP, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
        EndDrag(drop, type == UI_EVENT_CANCEL);
    }
}

void KVUI_INPUT::HandlePress(int32_t x, int32_t y) {
    dragCandidate_.Set(nullptr);
    pointerCaptured_ = false;
    pressed_.Set(nullptr);
    longClickConsumed_ = false;
    DYNAMIC_OBJECT* target = HitTest(*screen_, UI_EVENT_PRESS, x, y, true);
    pressed_.Set(target);
    DYNAMIC_OBJECT_REF hold(target);
    POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, x, y);
    press.target = target;
    UI_EVENT* const previous = eventObject_->Exchange(&press);
    COMMON* element = AsElement(target);
    if (target == nullptr) {
        DispatchEvent(press, screen_);
    } else if (element != nullptr && !element->IsEnabled()) {
        element->OnDisabledPress();
    } else if (!screen_->IsEnabled()) {
        // The UI is in its safety mode: the element's own safety handler,
        // else the screen's named one.
        auto* ui = dynamic_cast<KVUI_OBJECT*>(target);
        static const uint32_t safetyAtom = GetGlobalAtomTable()->Intern("ON_SEPARATED_SAFETY_MODE_CLICK", false);
        DYNAMIC_OBJECT* handler = ui != nullptr ? ui->GetObjectAttr(safetyAtom) : nullptr;
        KVUI_OBJECT* runner = ui;
        if (handler == nullptr) {
            handler = screen_->GetSafetyModeClickHandlerObject();
            runner = screen_;
        }
        if (handler != nullptr && runner != nullptr) {
            DYNAMIC_OBJECT_REF holdHandler(handler);
            VARIANT_ARRAY arguments;
            runner->RunHandler(handler, arguments);
        }
    } else {
        target->SetFlags(KVUI_INPUT::HELD_MARK);
        NoteAnchoredTarget(target);
        SetPendingPress(x, y);
        DispatchEvent(press, target);
        // The handlers may have let the element go.
        element = AsElement(pressed_.Get());
        if (element != nullptr && element != GetFocused() && element->UsesFocus()) SetFocus(element);
        CancelLongClick();
        StartLongClickTimer();
        pressTime_ = loop_->Now();
    }
    eventObject_->Exchange(previous);
}

void KVUI_INPUT::NoteAnchoredTarget(DYNAMIC_OBJECT* touched) {
    if (AsElement(touched) == nullptr || dragCandidate_.Get() != nullptr) return;
    for (COMMON* up = AsElement(pressed_.Get()); up != nullptr; up = AsElement(up->GetParent())) {
        if ((up->GetState() & COMMON::DRAGABLE) != 0) {
            dragCandidate_.Set(up);
            return;
        }
    }
}

void KVUI_INPUT::HandleOther(uint32_t type, int32_t x, int32_t y) {
    DYNAMIC_OBJECT_REF pressed(pressed_.Get());
    POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS, x, y);
    event.target = pressed.Get();
    UI_EVENT* const previous = eventObject_->Exchange(&event);
    // The screen's early listeners come first.
    RunEventListeners(screen_, true);
    bool keepCandidate = false;
    if (!event.IsCanceled() && pressed.Get() != nullptr) {
        if ((type == UI_EVENT_MOVE || type == UI_EVENT_RELEASE) && !IsPointerOnPressed(x, y)) {
            event.type = UI_EVENT_CANCEL;
            keepCandidate = true;
        }
        if (event.type == UI_EVENT_RELEASE || event.type == UI_EVENT_CANCEL) {
            pressed.Get()->ClearFlags(KVUI_INPUT::HELD_MARK);
        }
        DispatchEvent(event, pressed.Get());
    } else if (type == UI_EVENT_RELEASE && !postCancel_ && !event.IsCanceled() && !longClickConsumed_) {
        PlayUiSoundEffect(NO_CONTROL_EFFECT);
    }
    const bool longClickTaken = type == UI_EVENT_LONGCLICK && event.IsCanceled();
    if (longClickTaken) longClickConsumed_ = true;
    if (type == UI_EVENT_RELEASE || type == UI_EVENT_CANCEL || longClickTaken) {
        CancelLongClick();
        if (DYNAMIC_OBJECT* still = pressed_.Get()) still->ClearFlags(KVUI_INPUT::HELD_MARK);
        pressed_.Set(nullptr);
        ForgetPendingPress();
        if (!keepCandidate) dragCandidate_.Set(nullptr);
        pointer_.x = pointer_.y = -1;
    }
    if (strokes_ != nullptr) strokes_->OnPointer(type, x, y);
    eventObject_->Exchange(previous);
}

void KVUI_INPUT::StartLongClickTimer() {
    TIMER_SPEC spec{uint32_t(longClickTime_ > 0 ? longClickTime_ : 0),
                    TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    longClickTimer_ = loop_->AddTimer(NewCallback(this, &KVUI_INPUT::OnLongClickTimer), &spec);
    longClickPending_ = !longClickTimer_.IsEmpty();
}

void KVUI_INPUT::OnLongClickTimer(const TIMER_PAYLOAD*) {
    // One shot: the handle goes, the progress is full.
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    longClickPending_ = false;
    longClickProgress_.Set(100);
    PostToSelf([this]() { longClickProgress_.Set(0); });
    const int32_t x = pointer_.pressX;
    const int32_t y = pointer_.pressY;
    PostToSelf([this, x, y]() { InjectEvent(UI_EVENT_LONGCLICK, x, y); });
}

void KVUI_INPUT::CancelLongClick() {
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    longClickPending_ = false;
    longClickProgress_.Set(0);
}

void KVUI_INPUT::ReleaseUi() {
    CancelLongClick();
    pressed_.Set(nullptr);
    ForgetPendingPress();
    dragCandidate_.Set(nullptr);
    strokeHandlers_.Clear();
    listeners_.Clear();
}

void KVUI_INPUT::CancelPress() {
    if (pressed_.Get() != nullptr) SetPendingPress(pointer_.pressX, pointer_.pressY);
    CancelPendingPress();
    pressed_.Set(nullptr);
}

void KVUI_INPUT::CancelPointerForGesture(uint32_t pointId) {
    const TOUCH_SESSION* session = GetTouchSession();
    if (session != nullptr && (session->Points().empty() || session->Points().front().reserved != pointId)) return;
    CancelPress();
}

void KVUI_INPUT::Tick() {
    const uint32_t now = loop_->Now();
    if (hasLastInput_) {
        const uint32_t idle = now - lastInputTime_;
        if (idle > IDLE_GRACE_MS) idleTime_.Set(int32_t(idle / 1000));
    }
    upTime_.Set(int32_t((now - creationTime_) / 1000));
    if (!longClickTimer_.IsEmpty() && longClickTime_ > 0) {
        longClickProgress_.Set(int32_t(int64_t(now - pressTime_) * 100 / longClickTime_));
    }
    RepeatKey();
    if (pressed_.Get() != nullptr && !IsPointerOnPressed(pointer_.x, pointer_.y)) {
        TOUCH_INPUT cancel;
        cancel.x = int16_t(pointer_.x);
        cancel.y = int16_t(pointer_.y);
        cancel.kind = UI_EVENT_CANCEL;
        cancel.zero = 1;
        HandlePointerEvent(cancel);
    }
    previousFrameTime_ = now;
}

int32_t KVUI_INPUT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_SCREEN_CAN_SWITCH_STATE: {
        if (frame.count < 1) return 0;
        const VARIANT& argument = frame.GetArg(0);
        if (argument.GetType() != VT_OBJECT || argument.GetObject() == nullptr) return 0;
        DYNAMIC_OBJECT* variable = argument.GetObject();
        if (variable->GetKind() != 3) return 0;
        if (auto* value = dynamic_cast<VALUE_OBJECT*>(variable)) {
            VARIANT answer;
            answer.SetInt(pressed_.Get() == nullptr ? 1 : 0);
            value->GetValue().Assign(answer);
        }
        return 0;
    }
    case ATOM_SCREEN_CANCEL_MOUSE:
        CancelPress();
        return 0;
    case ATOM_SCREEN_GESTURE:
        return CallGesture(frame);
    case ATOM_SCREEN_KEY:
    case ATOM_SCREEN_KEY_SAVE:
    case ATOM_SCREEN_KEY_RESTORE:
    case ATOM_SCREEN_REGISTERKEYCODE:
    case ATOM_SCREEN_KEY_HANDLER:
        return CallKeyMethod(member, frame);
    default:
        return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
}

int32_t KVUI_INPUT::CallGesture(CALL_ARGS& frame) {
    if (frame.count < 1 || frame.GetArg(0).GetType() != VT_TEXT || frame.GetArg(0).GetText() == nullptr) return 0;
    const std::string name = frame.GetArg(0).GetText();
    if (frame.count == 1) {
        strokeHandlers_.Remove(name);
        return 0;
    }
    const VARIANT& handler = frame.GetArg(1);
    if (handler.GetType() != VT_OBJECT || handler.GetObject() == nullptr) return 0;
    const bool runWhenDisabled = frame.count >= 3 && frame.GetArg(2).AsInt() != 0;
    strokeHandlers_.Set(name, handler.GetObject(), runWhenDisabled);
    return 0;
}
