// Stand-ins for the animation engines' collaborators: a schedule
// controller that records the hold-back counts it is given, and a timer
// host whose clock and single timer the test drives.
#pragma once

#include "kvcore/interface/ischedule_controller.h"
#include "ui/elements/animation/animation_player.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace animation_test {

class RECORDING_SCHEDULER : public ISCHEDULE_CONTROLLER {
public:
    void KeyDown() override {}
    void KeyUp() override {}
    void ResetKeys() override {}
    void SetTouch(uint32_t) override {}
    void ResetInput() override {}
    void RequestSmoothFrames(int32_t frames) override { holdBacks.push_back(frames); }
    void SetAnimating(bool animating) override { animatingCalls.push_back(animating); }
    bool IsAnimating() override { return !animatingCalls.empty() && animatingCalls.back(); }
    void ExpireStuckInput(uint64_t) override {}
    void FrameDone(uint32_t) override {}
    bool IdleAllowed(uint64_t, bool) override { return true; }
    bool IsBusy(uint32_t) override { return false; }
    bool IsSmoothActive() override { return false; }
    bool IsTouchActive() override { return false; }

    std::vector<int32_t> holdBacks;
    std::vector<bool> animatingCalls;
};

// Holds at most one timer at a time, as a player needs.
class MANUAL_TIMER_HOST : public ANIMATION_TIMER_HOST, public CALLBACK_OWNER {
public:
    explicit MANUAL_TIMER_HOST(uint32_t now) : now_(now) {}

    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) override {
        callback_.reset(callback);
        spec_ = *spec;
        ++added_;
        return CALLBACK_HOLDER(this, callback);
    }
    uint32_t Now() override { return now_; }
    void ReleaseHolder(CALLBACK_HOLDER* holder, int) override {
        if (holder->cookie == callback_.get()) pendingDelete_ = std::move(callback_);
    }

    void Advance(uint32_t ms) { now_ += ms; }
    // Advances the clock, then fires the timer when one exists.
    void Fire(uint32_t ms) {
        Advance(ms);
        if (callback_ == nullptr) return;
        TIMER_PAYLOAD payload{now_, 1, nullptr};
        callback_->Invoke(&payload);
        pendingDelete_.reset();
    }
    bool HasTimer() const { return callback_ != nullptr; }
    TIMER_CALLBACK* GetCallback() const { return callback_.get(); }
    int32_t AddedCount() const { return added_; }
    const TIMER_SPEC& LastSpec() const { return spec_; }

private:
    uint32_t now_;
    std::unique_ptr<TIMER_CALLBACK> callback_;
    std::unique_ptr<TIMER_CALLBACK> pendingDelete_;   // removed while firing
    TIMER_SPEC spec_{};
    int32_t added_ = 0;
};

}  // namespace animation_test
