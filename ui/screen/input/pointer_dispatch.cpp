// The input dispatcher's pointer state machine: from the primary pointer's
// records to UI events for the element or layer under the pointer, with
// the tap tolerance, the long click and the drag start; the pressed
// object's check, the pending press and injected records.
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
#include "ui/screen/input/input_pointer.h"

#include "ui/screen/kvui_input.h"

#include "basic/atom_table.h"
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
#include "ui/screen/states/kvui_state_manager.h"

#include <cstdlib>

namespace {

constexpr const char* NO_CONTROL_EFFECT = "effects.ui.nocontrol";

// Whether the touch session still holds a pressed point.
bool PointsStillDown() {
    const TOUCH_SESSION* session = GetTouchSession();
    return session != nullptr && session->ArePointsDown(1);
}

COMMON* AsElement(DYNAMIC_OBJECT* object) {
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

}  // namespace

void KVUI_INPUT_POINTER::OnTouchEvent(const TOUCH_INPUT* record) {
    if (record == nullptr || record->zero == 0) return;
    HandlePointerEvent(*record);
}

void KVUI_INPUT_POINTER::PostToSelf(std::function<void()> call) {
    std::weak_ptr<bool> alive = alive_;
    input_.GetLoop().Post([alive, call = std::move(call)]() {
        const std::shared_ptr<bool> living = alive.lock();
        if (living != nullptr && *living) call();
    });
}

void KVUI_INPUT_POINTER::HandlePointerEvent(const TOUCH_INPUT& input) {
    if (IsRestartRequested()) return;
    input_.ResetIdleTime();
    KVUI_SCREEN* const screen = input_.GetScreen();
    if (screen == nullptr || screen->GetStateManager().GetCurrentState() == nullptr) return;
    // The screen and the handlers it runs may go while a record is handled.
    DYNAMIC_OBJECT_REF holdScreen(screen);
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
            if (!input_.IsDragging() && candidate != nullptr && KVUI_INPUT_DRAG::IsVisibleObject(candidate) &&
                std::abs(pointer_.pressX - x) + std::abs(pointer_.pressY - y) >= dragThreshold_) {
                DYNAMIC_OBJECT_REF hold(candidate);
                input_.StartDragAt(candidate, x, y);
            }
            break;
        }
        case UI_EVENT_RELEASE:
            input_.GetLoop().DropPendingInput();
            break;
        case UI_EVENT_PRESS:
            press = true;
            break;
        default:
            break;
        }
    }
    if (input_.IsDragging() && (type == UI_EVENT_MOVE || type == UI_EVENT_RELEASE || type == UI_EVENT_CANCEL)) {
        input_.Drag().FollowDrag(record);
        return;
    }
    if (press) {
        HandlePress(x, y);
        input_.Gestures().FeedStrokes(UI_EVENT_PRESS, x, y);
        return;
    }
    // Once a press has moved, its moves still reach the screen's early
    // listeners after the press was taken away (a wheel turning by drag).
    if (type == UI_EVENT_MOVE && pressed_.Get() == nullptr && tapState_ != (TAP_PRESSED | TAP_MOVED)) {
        input_.Gestures().FeedStrokes(type, x, y);
        return;
    }
    HandleOther(type, x, y);
}

bool KVUI_INPUT_POINTER::FilterTap(TOUCH_INPUT& record) {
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

void KVUI_INPUT_POINTER::HandlePress(int32_t x, int32_t y) {
    KVUI_SCREEN* const screen = input_.GetScreen();
    dragCandidate_.Set(nullptr);
    pointerCaptured_ = false;
    pressed_.Set(nullptr);
    longClickConsumed_ = false;
    DYNAMIC_OBJECT* target = HitTest(*screen, UI_EVENT_PRESS, x, y, true);
    pressed_.Set(target);
    DYNAMIC_OBJECT_REF hold(target);
    POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, x, y);
    press.target = target;
    UI_EVENT* const previous = input_.GetEventObject().Exchange(&press);
    COMMON* element = AsElement(target);
    if (target == nullptr) {
        input_.DispatchEvent(press, screen);
    } else if (element != nullptr && !element->IsEnabled()) {
        element->OnDisabledPress();
    } else if (!screen->IsEnabled()) {
        // The UI is in its safety mode: the element's own safety handler,
        // else the screen's named one.
        auto* ui = dynamic_cast<KVUI_OBJECT*>(target);
        static const uint32_t safetyAtom = GetGlobalAtomTable()->Intern("ON_SEPARATED_SAFETY_MODE_CLICK", false);
        DYNAMIC_OBJECT* handler = ui != nullptr ? ui->GetObjectAttr(safetyAtom) : nullptr;
        KVUI_OBJECT* runner = ui;
        if (handler == nullptr) {
            handler = screen->GetSafetyModeClickHandlerObject();
            runner = screen;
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
        input_.DispatchEvent(press, target);
        // The handlers may have let the element go.
        element = AsElement(pressed_.Get());
        if (element != nullptr && element != input_.GetFocused() && element->UsesFocus()) input_.SetFocus(element);
        CancelLongClick();
        StartLongClickTimer();
        pressTime_ = input_.GetLoop().Now();
    }
    input_.GetEventObject().Exchange(previous);
}

void KVUI_INPUT_POINTER::NoteAnchoredTarget(DYNAMIC_OBJECT* touched) {
    if (AsElement(touched) == nullptr || dragCandidate_.Get() != nullptr) return;
    for (COMMON* up = AsElement(pressed_.Get()); up != nullptr; up = AsElement(up->GetParent())) {
        if ((up->GetState() & COMMON::DRAGABLE) != 0) {
            dragCandidate_.Set(up);
            return;
        }
    }
}

void KVUI_INPUT_POINTER::HandleOther(uint32_t type, int32_t x, int32_t y) {
    DYNAMIC_OBJECT_REF pressed(pressed_.Get());
    POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS, x, y);
    event.target = pressed.Get();
    UI_EVENT* const previous = input_.GetEventObject().Exchange(&event);
    // The screen's early listeners come first.
    input_.RunEventListeners(input_.GetScreen(), true);
    bool keepCandidate = false;
    if (!event.IsCanceled() && pressed.Get() != nullptr) {
        if ((type == UI_EVENT_MOVE || type == UI_EVENT_RELEASE) && !IsPointerOnPressed(x, y)) {
            event.type = UI_EVENT_CANCEL;
            keepCandidate = true;
        }
        if (event.type == UI_EVENT_RELEASE || event.type == UI_EVENT_CANCEL) {
            pressed.Get()->ClearFlags(KVUI_INPUT::HELD_MARK);
        }
        input_.DispatchEvent(event, pressed.Get());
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
    input_.Gestures().FeedStrokes(type, x, y);
    input_.GetEventObject().Exchange(previous);
}

void KVUI_INPUT_POINTER::StartLongClickTimer() {
    TIMER_SPEC spec{uint32_t(longClickTime_ > 0 ? longClickTime_ : 0),
                    TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    longClickTimer_ = input_.GetLoop().AddTimer(NewCallback(this, &KVUI_INPUT_POINTER::OnLongClickTimer), &spec);
    longClickPending_ = !longClickTimer_.IsEmpty();
}

void KVUI_INPUT_POINTER::OnLongClickTimer(const TIMER_PAYLOAD*) {
    // One shot: the handle goes, the progress is full.
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    longClickPending_ = false;
    longClickProgress_.Set(100);
    PostToSelf([this]() { longClickProgress_.Set(0); });
    const int32_t x = pointer_.pressX;
    const int32_t y = pointer_.pressY;
    PostToSelf([this, x, y]() { InjectEvent(UI_EVENT_LONGCLICK, x, y); });
}

void KVUI_INPUT_POINTER::CancelLongClick() {
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    longClickPending_ = false;
    longClickProgress_.Set(0);
}

void KVUI_INPUT_POINTER::CancelPress() {
    if (pressed_.Get() != nullptr) SetPendingPress(pointer_.pressX, pointer_.pressY);
    CancelPendingPress();
    pressed_.Set(nullptr);
}

void KVUI_INPUT_POINTER::CancelPointerForGesture(uint32_t pointId) {
    const TOUCH_SESSION* session = GetTouchSession();
    if (session != nullptr && (session->Points().empty() || session->Points().front().reserved != pointId)) return;
    CancelPress();
}

void KVUI_INPUT_POINTER::ReleaseUi() {
    CancelLongClick();
    pressed_.Set(nullptr);
    ForgetPendingPress();
    dragCandidate_.Set(nullptr);
}

void KVUI_INPUT_POINTER::StepLongClickProgress(uint32_t now) {
    if (!longClickTimer_.IsEmpty() && longClickTime_ > 0) {
        longClickProgress_.Set(int32_t(int64_t(now - pressTime_) * 100 / longClickTime_));
    }
}

void KVUI_INPUT_POINTER::CancelPressLeft() {
    if (pressed_.Get() != nullptr && !IsPointerOnPressed(pointer_.x, pointer_.y)) {
        TOUCH_INPUT cancel;
        cancel.x = int16_t(pointer_.x);
        cancel.y = int16_t(pointer_.y);
        cancel.kind = UI_EVENT_CANCEL;
        cancel.zero = 1;
        HandlePointerEvent(cancel);
    }
}

void KVUI_INPUT_POINTER::InjectEvent(uint32_t type, int32_t x, int32_t y) {
    if (rawInput_ != nullptr) {
        rawInput_->HandleRawInput(type, x, y);
        return;
    }
    TOUCH_INPUT record;
    record.reserved = 0;
    record.x = int16_t(x);
    record.y = int16_t(y);
    record.time = 0;
    record.kind = uint8_t(type);
    record.zero = 1;
    record.realInput = 1;
    HandlePointerEvent(record);
}

void KVUI_INPUT_POINTER::EndPendingPress() {
    if (pendingPress_) {
        pendingPress_ = false;
        InjectEvent(UI_EVENT_CANCEL, pendingX_, pendingY_);
    }
}

void KVUI_INPUT_POINTER::CancelPendingPress() {
    EndPendingPress();
    postCancel_ = true;
}

bool KVUI_INPUT_POINTER::IsPointerOnPressed(int32_t x, int32_t y) {
    DYNAMIC_OBJECT* pressed = pressed_.Get();
    if (pressed == nullptr) return false;
    auto* element = pressed->GetKind() == COMMON::KIND ? static_cast<COMMON*>(pressed) : nullptr;
    if (element != nullptr && (!element->IsVisible() || !element->IsEnabled())) return false;
    if (pointerCaptured_ || element == nullptr) return true;
    KVUI_LAYER* layer = element->GetOwnerLayer();
    if (layer == nullptr || layer->IndexOfChild(element) < 0) return false;
    int32_t localX = 0;
    int32_t localY = 0;
    element->ToLocalPoint(x, y, &localX, &localY);
    return element->HitTest(localX, localY);
}
