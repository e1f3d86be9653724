// SCHEDULE_CONTROLLER: the repository's ISCHEDULE_CONTROLLER
// ("SCHEDULE_CONTROLLER"). It counts held keys and keeps the touch state,
// each with the time of its last change, forgets them when they are older
// than their stuck timeout, and counts the smooth-animation frames still
// requested. Idle work is not allowed while input is busy (unless
// "scheduler"."disable_idle_suppression"), nor during smooth animation
// unless a high-priority idle task exists.
//
// Its settings are read when ConfigReady is entered; until then both
// timeouts are the default 60000 ms.
#pragma once

#include <cstdint>

#include "kvcore/interface/ischedule_controller.h"

class SCHEDULE_CONTROLLER : public ISCHEDULE_CONTROLLER {
public:
    static constexpr uint32_t DEFAULT_STUCK_TIMEOUT_MS = 60000;
    // How often a refused idle round is reported at most.
    static constexpr uint64_t IDLE_WARNING_INTERVAL_MS = 1000;

    // Registers ReadConfig for ConfigReady when a program director exists.
    SCHEDULE_CONTROLLER();

    void KeyDown() override;
    void KeyUp() override;
    void ResetKeys() override;
    void SetTouch(uint32_t state) override;
    void ResetInput() override;
    void RequestSmoothFrames(int32_t frames) override;
    void SetAnimating(bool animating) override;
    bool IsAnimating() override { return animating_; }
    void ExpireStuckInput(uint64_t now) override;
    void FrameDone(uint32_t durationMs) override;
    bool IdleAllowed(uint64_t now, bool highPriority) override;
    bool IsBusy(uint32_t mask) override;
    bool IsSmoothActive() override { return smoothFrames_ != 0; }
    bool IsTouchActive() override { return touchState_ != 0; }

    // Reads "stuck_timeout", "stuck_key_timeout", "stuck_touch_timeout"
    // and "disable_idle_suppression" of section "scheduler".
    void ReadConfig();

    int32_t GetKeyCount() const { return keyCount_; }
    int32_t GetSmoothFrames() const { return smoothFrames_; }

private:
    int32_t keyCount_ = 0;
    uint64_t keyTime_ = 0;
    uint32_t stuckKeyTimeout_ = DEFAULT_STUCK_TIMEOUT_MS;
    uint32_t touchState_ = 0;
    uint64_t touchTime_ = 0;
    uint32_t stuckTouchTimeout_ = DEFAULT_STUCK_TIMEOUT_MS;
    int32_t smoothFrames_ = 0;
    bool animating_ = false;
    uint64_t animatingTime_ = 0;
    uint32_t stuckAnimationTimeout_ = DEFAULT_STUCK_TIMEOUT_MS;
    bool idleSuppressionDisabled_ = false;
    // When idle was last allowed or last reported as refused.
    uint64_t idleTime_ = 0;
};
