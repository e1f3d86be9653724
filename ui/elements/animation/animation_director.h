// The animation director: the service that owns the running tweens of the
// UI and advances them once a frame by the milliseconds since its last
// tick. While tweens run it asks the main loop for smooth frames. Main
// thread only; the screen holds a reference and ticks it every frame.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "ui/elements/animation/tween.h"

#include <cstdint>
#include <memory>
#include <vector>

class ISCHEDULE_CONTROLLER;

namespace KVUI_ANIMATION {

class IDIRECTOR : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Applies the tween once at its elapsed time; one that has not reached
    // its duration is kept and runs from the next tick on, one that has is
    // dropped.
    virtual void Start(std::unique_ptr<TWEEN> tween) = 0;
    // Advances every running tween by the time since the last tick (the
    // 32-bit tick difference, wrap-safe), applies it, and drops those that
    // reached their duration.
    virtual void Tick() = 0;
    virtual size_t GetRunningCount() const = 0;
    // Drops every running tween without a further step: the UI they
    // animate goes.
    virtual void Clear() = 0;
};

// The millisecond clock a director reads: the low 32 bits of the
// monotonic clock in the program.
using TICK_SOURCE = uint32_t (*)();

class DIRECTOR final : public IDIRECTOR {
public:
    // Reads the clock given (the monotonic one when null); the scheduler
    // (may be null) is told of running tweens. The last tick is now.
    DIRECTOR(TICK_SOURCE clock, ISCHEDULE_CONTROLLER* scheduler);
    // The service's own: the process clock and the scheduler service.
    DIRECTOR();
    ~DIRECTOR() override;

    void Start(std::unique_ptr<TWEEN> tween) override;
    void Tick() override;
    size_t GetRunningCount() const override { return running_.size(); }
    void Clear() override;

private:
    // The main loop keeps smooth frames while tweens run.
    void KeepFramesSmooth();

    TICK_SOURCE clock_;
    ISCHEDULE_CONTROLLER* scheduler_;
    bool ownsScheduler_ = false;
    uint32_t lastTick_;
    std::vector<std::unique_ptr<TWEEN>> running_;
};

// The smooth frames asked for while tweens run.
constexpr int32_t DIRECTOR_SMOOTH_FRAMES = 2;

}  // namespace KVUI_ANIMATION

// A tween of the object's property handed to the director service; false
// when there is no director.
bool StartTween(std::unique_ptr<TWEEN> tween);
