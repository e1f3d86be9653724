// WHEEL's pointer: the press with its screen-level move and release
// listeners, turning by drag, the fling or settling on release, and the
// delayed click that hands a press on to what lies under the wheel.
#include "ui/lists/containers/wheel.h"

#include "ui/elements/animation/animation_player.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// One of the wheel's listeners on the screen: a move goes to OnDrag, a
// release to OnRelease. The wheel is the key.
class WHEEL_POINTER_LISTENER : public NATIVE_EVENT_LISTENER {
public:
    WHEEL_POINTER_LISTENER(WHEEL& wheel, bool release) : wheel_(wheel), release_(release) {}
    void Call(UI_EVENT& event) override {
        POINTER_EVENT* pointer = event.AsPointer();
        if (pointer == nullptr) return;
        // The reference is held until the call returns: OnRelease runs ONRELEASE, and a script
        // there may drop the wheel while its own code is still running.
        DYNAMIC_OBJECT_REF keep(&wheel_);
        if (release_) {
            wheel_.OnRelease(*pointer);
        } else {
            wheel_.OnDrag(*pointer);
        }
    }
    // RemovePointerListeners passes the wheel as the key, so one wheel takes out its own pair and
    // leaves those of other wheels on the same screen.
    bool Matches(const void* key) const override { return key == &wheel_; }

private:
    WHEEL& wheel_;
    bool release_;
};

// A difference of 0 counts as -1. In OnRelease a drag whose first step is 0 therefore starts as a
// backward run of length 0, and the first forward step restarts the count.
int8_t SignOf(int32_t difference) { return difference > 0 ? int8_t(1) : int8_t(-1); }

}  // namespace

int32_t WHEEL::AxisOf(const POINTER_EVENT& event) const { return (flags_ & HORIZONTAL) != 0 ? event.x : event.y; }

// Past MAX_SAMPLES the oldest sample goes, so OnRelease judges the speed by the end of the drag
// and not by its whole length.
void WHEEL::AppendSample(int32_t position, uint32_t tick) {
    samples_.push_back(SAMPLE{int16_t(position), tick});
    while (int32_t(samples_.size()) > MAX_SAMPLES) samples_.pop_front();
}

void WHEEL::AddPointerListeners() {
    KVUI_INPUT* input = host_.GetInput();
    DYNAMIC_OBJECT* screen = host_.GetScreenObject();
    if (input == nullptr || screen == nullptr) return;
    // A press that came without a release leaves its pair in: not twice.
    RemovePointerListeners();
    input->AddEventListener(screen, UI_EVENT_MOVE, std::make_unique<WHEEL_POINTER_LISTENER>(*this, false), true);
    input->AddEventListener(screen, UI_EVENT_RELEASE, std::make_unique<WHEEL_POINTER_LISTENER>(*this, true), true);
    listening_ = true;
}

void WHEEL::RemovePointerListeners() {
    if (!listening_) return;
    // The flag goes down before the screen is looked up, so a second call does nothing, even when
    // the screen has gone meanwhile.
    listening_ = false;
    KVUI_INPUT* input = host_.GetInput();
    DYNAMIC_OBJECT* screen = host_.GetScreenObject();
    if (input == nullptr || screen == nullptr) return;
    input->RemoveEventListener(screen, UI_EVENT_MOVE, this, nullptr, true);
    input->RemoveEventListener(screen, UI_EVENT_RELEASE, this, nullptr, true);
}

// Leaves the holder empty in either case. OnRelease relies on that: a holder still filled there
// means the delayed click has not fired yet.
void WHEEL::DropPendingClick() {
    if (!pendingClick_.IsEmpty()) pendingClick_.Reset(0);
    pendingClick_ = CALLBACK_HOLDER();
}

// --- Press ---

bool WHEEL::WantsEvent(const UI_EVENT& event) {
    if (event.type != UI_EVENT_PRESS) return GetEventHandler(event) != nullptr;
    // OnClickTimer and OnRelease set BUSY around the presses they inject. Refusing here is what
    // keeps such a press from coming back to the wheel.
    if ((flags_ & BUSY) != 0) return false;
    // With the player running the press is taken even by a wheel that is not opaque, so that
    // OnPress can stop the motion.
    if ((flags_ & OPAQUE) == 0 && PlayerIdle() && clickDelay_ == 0) {
        flags_ |= ARMED;
        return false;
    }
    return true;
}

void WHEEL::HandleEvent(UI_EVENT& event) {
    POINTER_EVENT* pointer = event.AsPointer();
    if (event.type == UI_EVENT_PRESS && event.GetPhase() == UI_EVENT::PHASE_TARGET && pointer != nullptr &&
        event.GetClass() == UI_EVENT::CLASS_POINTER) {
        OnPress(*pointer);
        return;
    }
    COMMON::HandleEvent(event);
}

void WHEEL::OnPress(POINTER_EVENT& event) {
    DYNAMIC_OBJECT_REF keep(this);   // ONCLICK may drop the element
    RunHandlerAttr(ATOM_UI_ONCLICK);
    AddPointerListeners();
    flags_ |= DRAGGING;
    samples_.clear();
    // Read before Stop below, which would make a running player look idle. OnRelease needs the
    // state at the press to tell a tap on a resting wheel from one that caught a moving wheel.
    const bool idle = PlayerIdle();
    SetFlag(IDLE_AT_PRESS, idle);
    if (player_ != nullptr) player_->Stop(false, false);
    const uint32_t now = host_.GetTimers().Now();
    AppendSample(AxisOf(event), now);
    DropPendingClick();
    flags_ &= ~ARMED;
    if (KVUI_INPUT* input = host_.GetInput()) input->ForgetPendingPress();
    // A delay of 0 or less starts no timer; a negative one makes OnRelease deliver the click
    // instead. The record belongs to the timer through OWNS_DATA and is not deleted here.
    if ((flags_ & OPAQUE) == 0 && idle && clickDelay_ > 0) {
        TIMER_SPEC spec{uint32_t(clickDelay_), TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::OWNS_DATA,
                        new WHEEL_DELAYED_CLICK(event.x, event.y)};
        pendingClick_ = host_.GetTimers().AddTimer(NewCallback(this, &WHEEL::OnClickTimer), &spec);
    }
}

void WHEEL::OnClickTimer(const TIMER_PAYLOAD* payload) {
    // One shot: read the point before the timer (and its record) goes.
    const auto* click = payload != nullptr ? dynamic_cast<const WHEEL_DELAYED_CLICK*>(payload->data) : nullptr;
    if (click == nullptr) return;
    const int32_t x = click->x;
    const int32_t y = click->y;
    DropPendingClick();
    if ((flags_ & ARMED) != 0) return;
    DYNAMIC_OBJECT_REF keep(this);
    // BUSY covers just the injection, while ARMED stays set after it: OnRelease then lets the real
    // release through, so that what got the press also gets its end. A drag in between clears
    // ARMED.
    flags_ |= ARMED | BUSY;
    if (KVUI_INPUT* input = host_.GetInput()) {
        input->RequestRefocus();
        input->CancelPress();
        // Busy: the wheel refuses this press, so it reaches what lies under.
        input->InjectEvent(UI_EVENT_PRESS, x, y);
    }
    flags_ &= ~BUSY;
}

// --- Drag ---

void WHEEL::OnDrag(POINTER_EVENT& event) {
    // BUSY also shuts out moves that arrive while MoveTo below is running ONCHANGE.
    if ((flags_ & DRAGGING) == 0 || !IsEnabled() || (flags_ & BUSY) != 0) return;
    KVUI_INPUT* input = host_.GetInput();
    if (input != nullptr && input->IsPointerCaptured()) return;
    const int32_t b = AxisOf(event);
    // Until the first real move the distance from the press must exceed minMove_. With 8 and a
    // press at 100, a move to 108 is ignored and one to 109 starts the drag. An ignored move is
    // not stopped and goes on to other listeners.
    if (samples_.size() == 1 && std::abs(samples_.front().position - b) <= minMove_) return;
    event.StopPropagation();
    // From four samples on, jitter is measured against the mean of the last three. After 100, 110,
    // 120, 130 the mean is 120, so with minMove_ 8 a move to 127 is dropped and one to 128 counts.
    // A dropped move adds no sample, but its event has been stopped already.
    if (samples_.size() > 3) {
        const size_t n = samples_.size();
        const double average =
            (double(samples_[n - 1].position) + samples_[n - 2].position + samples_[n - 3].position) / 3.0;
        if (std::fabs(b - average) < minMove_) return;
    }
    // From here on it is a drag and no longer a click: the pending click goes, a press already
    // handed on is cancelled, and without ARMED the release stays with the wheel.
    DropPendingClick();
    if (input != nullptr) input->CancelPress();
    flags_ &= ~ARMED;
    if (input != nullptr) input->TakeRefocus();
    // The last delta keeps the finger's direction: the image turns with it.
    lastDelta_ = samples_.empty() ? 0 : b - samples_.back().position;
    const int32_t d = (flags_ & OPPOSITE) != 0 ? -lastDelta_ : lastDelta_;
    flags_ |= BUSY;
    // The sum is made in 64 bits and cut to the 32-bit range, so a wheel without limits cannot
    // overflow: 2147483640 + 20 gives 2147483647. The wheel's own range is applied by SetValue.
    const bool changed = MoveTo(int32_t(std::max<int64_t>(std::min<int64_t>(int64_t(position_) + d, NO_MAXIMUM),
                                                          NO_MINIMUM)),
                                true, false);
    if (player_ != nullptr) {
        player_->GetActiveModel().Set(true);
        player_->GetFastModel().Set(false);
    }
    flags_ &= ~BUSY;
    // Added after the move, because the delta above is measured from the previous sample.
    AppendSample(b, host_.GetTimers().Now());
    if (changed) {
        if (player_ != nullptr) player_->GetActiveModel().Set(true);
        MarkLayoutDirty();
    }
}

// --- Release ---

void WHEEL::OnRelease(POINTER_EVENT& event) {
    // Done ahead of the early returns, so that the pair goes with the release even when the wheel
    // is busy.
    RemovePointerListeners();
    KVUI_INPUT* input = host_.GetInput();
    if (input != nullptr) input->RequestRefocus();
    if ((flags_ & BUSY) != 0) return;
    bool deliverClick = clickDelay_ < 0;
    // A click still pending means the finger left before the delay ran out; the click is then
    // delivered now rather than lost.
    if (!pendingClick_.IsEmpty()) {
        DropPendingClick();
        deliverClick = true;
    }
    if ((flags_ & OPAQUE) != 0) deliverClick = false;
    const bool idle = (flags_ & IDLE_AT_PRESS) != 0;

    if (IsEnabled() && samples_.size() > 2) {
        if ((flags_ & ARMED) == 0) event.StopPropagation();
        AppendSample(AxisOf(event), host_.GetTimers().Now());
        flags_ &= ~DRAGGING;
        // Only the last run in one direction counts.
        int8_t f = SignOf(samples_[1].position - samples_[0].position);
        int64_t e = samples_[1].position - samples_[0].position;
        // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x10 it gives 32.
        int64_t g = int64_t(uint32_t(samples_[1].tick - samples_[0].tick));
        int32_t k = 2;
        for (size_t i = 2; i < samples_.size(); ++i) {
            const int32_t difference = samples_[i].position - samples_[i - 1].position;
            // A reversal restarts the run, and the step that reversed is its first. For 100, 105,
            // 95, 85, 75 the sums end at k 3 and e -30, with g the time of those three steps. A
            // step of 0 continues the run and adds its time.
            if (difference != 0 && SignOf(difference) != f) {
                f = SignOf(difference);
                k = 0;
                e = 0;
                g = 0;
            }
            k += 1;
            e += difference;
            g += int64_t(uint32_t(samples_[i].tick - samples_[i - 1].tick));
        }
        samples_.clear();
        if (player_ == nullptr) return;
        player_->SetDirection(f);
        // Too few steps since a reversal, too slow a run or no distance at all ends in settling
        // instead of a fling. The test of e also keeps the division below from dividing by 0.
        if (k <= 2 || g > flingTimeLimit_ || e == 0) {
            Settle(true);
            return;
        }
        // Milliseconds per position, never faster than the cap.
        const double rate = std::max(std::fabs(double(g) / double(e)), slowestFling_);
        // f follows the finger, so OPPOSITE turns it here just as OnDrag turns each delta.
        const int8_t direction = (flags_ & OPPOSITE) != 0 ? int8_t(-f) : f;
        const uint8_t silent = (GetDisplay() & NOSOUND) != 0 ? 1 : 0;
        if (deceleration_ == -1.0) {
            player_->StartEndless(rate, direction, silent);
        } else {
            player_->StartFling(rate, direction, deceleration_, silent);
        }
        DYNAMIC_OBJECT_REF keep(this);
        RunHandlerAttr(ATOM_UI_ONRELEASE);
        return;
    }
    // A tap on a wheel that was at rest. The real release is cancelled and a full press and
    // release are injected in its place, under BUSY so that the wheel refuses the press.
    if (idle && (flags_ & DRAGGING) != 0 && deliverClick) {
        // The press and release go on to what lies under the wheel.
        event.flags |= UI_EVENT::CANCELED | UI_EVENT::STOPPED;
        DYNAMIC_OBJECT_REF keep(this);
        flags_ |= BUSY;
        if (input != nullptr) {
            input->CancelPress();
            input->InjectEvent(UI_EVENT_PRESS, event.x, event.y);
            input->InjectEvent(UI_EVENT_RELEASE, event.x, event.y);
        }
        flags_ &= ~BUSY;
        return;
    }
    // The release passes on just when the press was handed on before (ARMED); otherwise it ends at
    // the wheel.
    if (!(idle && (flags_ & DRAGGING) != 0 && (flags_ & ARMED) != 0)) event.StopPropagation();
    // The press stopped a moving wheel, perhaps between two grid positions, and no drag followed
    // to bring it to rest.
    if (!idle) Settle(true);
}
