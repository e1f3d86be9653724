/*
 * Turns elapsed time into movement reports. A start function builds a step and hands it to
 * StartStep, which makes it current and keeps one repeating timer running; each tick asks the step
 * for its position, clamps it to the limit and passes the difference to the listeners, signed by
 * direction_. Reaching the limit ends in Stop, which drops step and timer before it notifies.
 * Listeners may call back into the player, so removals during a notification are only marked and
 * swept up after the outermost one returns.
 */
#include "ui/elements/animation/animation_player.h"

#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ischedule_controller.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace {

class MAIN_THREAD_TIMER_HOST : public ANIMATION_TIMER_HOST {
public:
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) override {
        THREAD_SERVER* server = GetThreadServer();
        WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
        if (main == nullptr) {
            // The callback was handed over with the call, so it has to be deleted here when no
            // timer can take it.
            delete callback;
            return CALLBACK_HOLDER();
        }
        return main->AddTimer(callback, spec, 0, nullptr);
    }
    // The cast drops the high half of the clock, so two readings must be compared through
    // platform::TickDiff and not by size.
    uint32_t Now() override { return uint32_t(KernelTickCount64()); }
};

// Direction 0 counts as -1.
int8_t EffectiveDirection(int8_t direction) { return direction == 0 ? int8_t(-1) : direction; }

// The step's duration for a distance at a rate, truncated.
uint32_t DurationOf(int32_t distance, double msPerUnit) {
    // A negative distance or rate gives 0, and a step of duration 0 is at its end on its first
    // computation. Example: 300 units at 1.5 ms each take 450 ms.
    const double duration = double(distance) * msPerUnit;
    return duration > 0.0 ? uint32_t(duration) : 0;
}

}  // namespace

ANIMATION_TIMER_HOST& MainThreadTimerHost() {
    static MAIN_THREAD_TIMER_HOST host;
    return host;
}

ANIMATION_PLAYER::ANIMATION_PLAYER(ISCHEDULE_CONTROLLER* controller, ANIMATION_TIMER_HOST& timers)
    : controller_(controller), timers_(timers) {}

ANIMATION_PLAYER::~ANIMATION_PLAYER() {
    // The listeners go before Stop, so the notification Stop sends finds an empty list and
    // STATE_DESTROYED is the last thing they hear. Stop is still needed, because the timer's
    // callback holds a plain pointer to this player.
    NotifyListeners(STATE_DESTROYED, 0, 1);
    listeners_.clear();
    Stop(false, false);
}

void ANIMATION_PLAYER::HoldBack(int32_t frames) {
    if (controller_ != nullptr) controller_->RequestSmoothFrames(frames);
}

void ANIMATION_PLAYER::StartStep(std::unique_ptr<ANIMATION_STEP> step, int8_t direction, uint32_t delay) {
    active_.Set(true);
    fast_.Set(false);
    direction_ = direction;
    step_.reset();
    // A running timer is kept when a step is replaced, so a listener can start another step from
    // inside a tick without adding a second timer.
    if (timer_.IsEmpty()) {
        // Period 0: a tick on every loop round; fires while minimised.
        TIMER_SPEC spec{0, TIMER_SPEC::FIRE_MINIMIZED, nullptr};
        timer_ = timers_.AddTimer(new ANIMATION_TIMER_CALLBACK(&ANIMATION_PLAYER::TimerTick, this), &spec);
    }
    step_ = std::move(step);
    // With a delay the start tick lies ahead, and OnTimer sees an elapsed time below 1 and moves
    // nothing until it has passed.
    if (step_ != nullptr) step_->startTick = timers_.Now() + delay;
}

void ANIMATION_PLAYER::StartTween(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter) {
    // The distance has to be positive, since the sign comes from the direction and a limit below 1
    // would make the step endless.
    if (distance == 0) return;
    direction = EffectiveDirection(direction);
    if (direction_ == direction && step_ != nullptr && step_->HasLimit()) {
        // The new step counts from 0 again, so the rest of the old one is folded in. Example: at
        // 40 of 100, another 50 in the same direction gives a limit of 110.
        distance += step_->limit - step_->position;
    }
    StartStep(std::make_unique<LINEAR_STEP>(distance, msPerUnit, parameter), direction, 0);
}

void ANIMATION_PLAYER::StartEndless(double msPerUnit, int8_t direction, uint8_t parameter) {
    // The limit of 0 fails HasLimit, so the step runs until it is stopped or replaced.
    StartStep(std::make_unique<LINEAR_STEP>(0, msPerUnit, parameter), EffectiveDirection(direction), 0);
}

void ANIMATION_PLAYER::StartDecelerating(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter,
                                         uint32_t delay) {
    // The direction is stored as given, so 0 reports positive deltas here, whereas StartTween
    // turns it into -1.
    StartStep(std::make_unique<FLING_STEP>(distance, DurationOf(distance, msPerUnit), parameter), direction,
              delay);
}

void ANIMATION_PLAYER::StartSine(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter,
                                 uint32_t delay) {
    StartStep(std::make_unique<SINE_STEP>(distance, DurationOf(distance, msPerUnit), parameter), direction, delay);
}

void ANIMATION_PLAYER::StartFling(double msPerUnit, int8_t direction, double deceleration, uint8_t parameter) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative values.
    if (!(msPerUnit > 0.0)) return;
    // A very fast release would overflow the step's fields: it stops at
    // their largest values instead.
    const double distance = std::min(deceleration / (0.375 * msPerUnit * msPerUnit), 2147483647.0);
    // Distance falls with the square of msPerUnit, duration in proportion to it. Example: 0.5 ms
    // per unit with a deceleration of 30 gives 320 units in 400 ms.
    const double duration = std::min(deceleration / (0.15 * msPerUnit), 4294967295.0);
    if (!(distance >= 0.0) || !(duration >= 0.0)) return;
    StartStep(std::make_unique<FLING_STEP>(int32_t(distance), uint32_t(duration), parameter), EffectiveDirection(direction),
              0);
}

void ANIMATION_PLAYER::StartAccelerating(double startRate, int8_t direction, int32_t accelerationSetting,
                                         uint8_t parameter) {
    const double topSpeed = 1.0;
    const double startSpeed = startRate > 0.0 ? 1.0 / startRate : 1.0;
    // A setting of 0 gives a slope so steep that the ramp truncates to 0 ms; a negative one fails
    // the slope test below and has no ramp either.
    const double slope = accelerationSetting != 0 ? 0.075 / double(accelerationSetting) : 500.0;
    // A start above the top speed has no ramp to climb.
    const double gap = topSpeed > startSpeed ? topSpeed - startSpeed : 0.0;
    const double ramp = slope > 0.0 ? gap / slope : 0.0;
    const uint32_t rampTime = uint32_t(ramp);
    // The deficit is the triangle between top speed and climbing speed. Example: start rate 2 and
    // setting 7 give a gap of 0.5 and a ramp of 46.67, stored as 46 ms with a deficit of 11.
    const uint32_t rampDeficit = uint32_t(ramp * gap / 2.0);
    StartStep(std::make_unique<ACCELERATING_STEP>(topSpeed, rampTime, rampDeficit, parameter),
              EffectiveDirection(direction), 0);
}

void ANIMATION_PLAYER::Stop(bool finished, bool force) {
    HoldBack(0);
    // Read before the step is deleted, because the notification at the end still needs it.
    const uint8_t parameter = step_ != nullptr ? step_->parameter : uint8_t(1);
    step_.reset();
    const bool hadTimer = !timer_.IsEmpty();
    if (hadTimer) {
        timer_.Reset(0);
        timer_ = CALLBACK_HOLDER();
    }
    // A finished stop leaves the active model on; other stops turn it off.
    active_.Set(finished);
    fast_.Set(false);
    // Runs last, when step and timer are gone, so that a step started by a listener is not torn
    // down again. Without a timer, finished or force, nothing is reported.
    if (hadTimer || finished || force) NotifyListeners(finished ? STATE_FINISHED : STATE_STOPPED, 0, parameter);
}

void ANIMATION_PLAYER::TimerTick(ANIMATION_PLAYER* player, const TIMER_PAYLOAD* payload,
                                 ANIMATION_TIMER_CALLBACK* /*callback*/) {
    player->OnTimer(payload);
}

void ANIMATION_PLAYER::OnTimer(const TIMER_PAYLOAD* /*payload*/) {
    if (step_ == nullptr) return;
    HoldBack(HOLD_BACK_FRAMES);
    // This pointer is good only until the listeners run, since they may delete the step;
    // afterwards step_ is read afresh.
    ANIMATION_STEP* step = step_.get();
    int32_t change = 0;
    const int32_t elapsed = platform::TickDiff(step->startTick, timers_.Now());
    if (elapsed >= 1) {
        const int32_t old = step->position;
        int32_t position = step->Compute(uint32_t(elapsed));
        // A late tick can compute past the end. Example: limit 100 at 1 ms per unit, sampled after
        // 120 ms, stays at 100.
        if (step->HasLimit() && position > step->limit) position = step->limit;
        step->position = position;
        change = int32_t(int64_t(position) - old);
    }
    if (change != 0) {
        fast_.Set(step->fast);
        const int32_t state = step->HasLimit() ? STATE_MOVED : STATE_MOVED_ENDLESS;
        NotifyListeners(state, direction_ < 0 ? -change : change, step->parameter);
    }
    // A listener may have stopped or replaced the step.
    if (step_ != nullptr && step_->HasLimit() && step_->position >= step_->limit) Stop(false, false);
}

void ANIMATION_PLAYER::AddListener(std::unique_ptr<ANIMATION_LISTENER> listener) {
    if (listener == nullptr) return;
    // A listener added from inside a notification is still reached by that pass, as the loop runs
    // to the list's current end.
    listeners_.push_back(NODE{std::move(listener), false});
}

void ANIMATION_PLAYER::RemoveListeners(const void* key) {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (it->removed || !it->listener->Matches(key)) {
            ++it;
        } else if (busy_ != 0) {
            // A listener may be running: unlink it once the calls are over.
            it->removed = true;
            removedWhileBusy_ = true;
            ++it;
        } else {
            it = listeners_.erase(it);
        }
    }
}

void ANIMATION_PLAYER::NotifyListeners(int32_t state, int32_t delta, uint8_t parameter) {
    // Counts depth rather than setting a flag, because a listener may call Stop and so notify
    // again inside this loop; a sweep by the inner call would delete nodes the outer loop still
    // stands on.
    ++busy_;
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (!it->removed) it->listener->Run(state, delta, parameter);
    }
    --busy_;
    if (busy_ == 0 && removedWhileBusy_) SweepRemoved();
}

void ANIMATION_PLAYER::SweepRemoved() {
    removedWhileBusy_ = false;
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        it = it->removed ? listeners_.erase(it) : std::next(it);
    }
}
