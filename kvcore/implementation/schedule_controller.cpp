/*
 * Holds back idle work while keys, touch or smooth animation are active. The input and animation
 * setters stamp their changes with KernelTickCount64, and ExpireStuckInput later compares those
 * stamps with the time its caller passes, so both must come from the same clock. IdleAllowed then
 * decides from the state that is left, while FrameDone counts the requested smooth frames down.
 */
#include "kvcore/implementation/schedule_controller.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"

DEFINE_INTERFACE_NAME(ISCHEDULE_CONTROLLER)

namespace {

class SCHEDULE_CONTROLLER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SCHEDULE_CONTROLLER(); }
};

SCHEDULE_CONTROLLER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ISCHEDULE_CONTROLLER::NAME(), "SCHEDULE_CONTROLLER", 2);

}  // namespace

SCHEDULE_CONTROLLER::SCHEDULE_CONTROLLER() { RegisterConfigReadyCall(this, &SCHEDULE_CONTROLLER::ReadConfig); }

void SCHEDULE_CONTROLLER::ReadConfig() {
    // The general timeout is also the default of the two specific ones: with "stuck_timeout" 5000
    // and no "stuck_key_timeout", keys expire after 5000 ms too.
    const int32_t stuck = ReadConfigInt(u"scheduler", u"stuck_timeout", int32_t(DEFAULT_STUCK_TIMEOUT_MS));
    stuckAnimationTimeout_ = static_cast<uint32_t>(stuck);
    stuckKeyTimeout_ = static_cast<uint32_t>(ReadConfigInt(u"scheduler", u"stuck_key_timeout", stuck));
    stuckTouchTimeout_ = static_cast<uint32_t>(ReadConfigInt(u"scheduler", u"stuck_touch_timeout", stuck));
    idleSuppressionDisabled_ = ReadConfigBool(u"scheduler", u"disable_idle_suppression", false);
}

void SCHEDULE_CONTROLLER::KeyDown() {
    ++keyCount_;
    keyTime_ = KernelTickCount64();
}

void SCHEDULE_CONTROLLER::KeyUp() {
    // A release without a counted press, such as one after ResetKeys or an expiry, is ignored, so
    // the count does not fall below zero.
    if (keyCount_ == 0) return;
    keyTime_ = KernelTickCount64();
    --keyCount_;
}

void SCHEDULE_CONTROLLER::ResetKeys() {
    // The old time may stay: it is read only while keys are counted, and KeyDown stamps it anew.
    keyCount_ = 0;
}

void SCHEDULE_CONTROLLER::SetTouch(uint32_t state) {
    touchTime_ = KernelTickCount64();
    touchState_ = state;
}

void SCHEDULE_CONTROLLER::ResetInput() {
    keyCount_ = 0;
    touchState_ = 0;
}

void SCHEDULE_CONTROLLER::RequestSmoothFrames(int32_t frames) {
    smoothFrames_ = frames;
}

void SCHEDULE_CONTROLLER::SetAnimating(bool animating) {
    animating_ = animating;
    animatingTime_ = KernelTickCount64();
}

void SCHEDULE_CONTROLLER::ExpireStuckInput(uint64_t now) {
    // An age equal to the timeout is still kept. The subtraction is unsigned, so `now` must not
    // lie before a stamp, or the age would wrap to a huge value.
    if (animating_ && now - animatingTime_ > stuckAnimationTimeout_) animating_ = false;
    if (keyCount_ != 0 && now - keyTime_ > stuckKeyTimeout_) keyCount_ = 0;
    if (touchState_ != 0 && now - touchTime_ > stuckTouchTimeout_) touchState_ = 0;
}

void SCHEDULE_CONTROLLER::FrameDone(uint32_t durationMs) {
    (void)durationMs;
    if (smoothFrames_ != 0) --smoothFrames_;
}

bool SCHEDULE_CONTROLLER::IsBusy(uint32_t mask) {
    return ((mask & BUSY_KEYS) && keyCount_ != 0) || ((mask & BUSY_TOUCH) && touchState_ != 0);
}

bool SCHEDULE_CONTROLLER::IdleAllowed(uint64_t now, bool highPriority) {
    const bool busy = IsBusy(BUSY_ALL);
    // High priority lifts only the smooth-frame refusal. With one key held, even a high-priority
    // task is refused unless idle suppression is disabled.
    const bool allowed = !(!idleSuppressionDisabled_ && busy) && !(smoothFrames_ != 0 && !highPriority);
    if (allowed) {
        idleTime_ = now;
    } else if (now - idleTime_ > IDLE_WARNING_INTERVAL_MS) {
        LOG(scheduler, 2, "Idle tick did not process since 1 sec - flags: (%d || !%d && !%d) && (!%d || %d)",
            idleSuppressionDisabled_ ? 1 : 0, busy ? 1 : 0, 0, smoothFrames_, highPriority ? 1 : 0);
        // Restarts the interval, so that a lasting refusal is logged about once a second and not
        // on each call.
        idleTime_ = now;
    }
    return allowed;
}
