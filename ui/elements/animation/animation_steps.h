// The step kinds of the animation player: each computes a position from
// the milliseconds elapsed since its start tick.
#pragma once

#include <cstdint>

class ANIMATION_STEP {
public:
    ANIMATION_STEP(int32_t stepLimit, uint8_t stepParameter) : limit(stepLimit), parameter(stepParameter) {}
    virtual ~ANIMATION_STEP() = default;
    ANIMATION_STEP(const ANIMATION_STEP&) = delete;
    ANIMATION_STEP& operator=(const ANIMATION_STEP&) = delete;

    // The position after `elapsed` milliseconds.
    virtual int32_t Compute(uint32_t elapsed) = 0;
    bool HasLimit() const { return limit >= 1; }

    uint32_t startTick = 0;   // the tick at which elapsed time is 0
    int32_t position = 0;     // last computed value
    int32_t limit;            // 1 or more: the end position; else endless
    bool fast = false;
    uint8_t parameter;        // passed to the listeners
};

// t / rate; a rate of 0 or less counts as 1 millisecond per unit.
class LINEAR_STEP : public ANIMATION_STEP {
public:
    LINEAR_STEP(int32_t stepLimit, double msPerUnit, uint8_t stepParameter);
    int32_t Compute(uint32_t elapsed) override;

private:
    double rate_;
};

// A list settling on a row: t / pace units, the pace in milliseconds per
// unit. A pace of 0 or less moves the whole distance at once.
class CONSTANT_PACE_STEP : public ANIMATION_STEP {
public:
    CONSTANT_PACE_STEP(int32_t distance, double msPerUnit, uint8_t stepParameter)
        : ANIMATION_STEP(distance, stepParameter), pace_(msPerUnit) {}
    int32_t Compute(uint32_t elapsed) override;

private:
    double pace_;
};

// The decelerating step of flings and gliding pages: D t (2T - t) / T^2
// until T, then D (at once for T 0). It starts at twice the mean speed and
// slows linearly to rest. Signed, so a negative D runs backwards.
class FLING_STEP : public ANIMATION_STEP {
public:
    FLING_STEP(int32_t distance, uint32_t duration, uint8_t stepParameter)
        : ANIMATION_STEP(distance, stepParameter), duration_(duration) {}
    int32_t Compute(uint32_t elapsed) override;
    uint32_t GetDuration() const { return duration_; }

private:
    uint32_t duration_;
};

// D sin(pi/2 t / T) until T, then D.
class SINE_STEP : public ANIMATION_STEP {
public:
    SINE_STEP(int32_t distance, uint32_t duration, uint8_t stepParameter)
        : ANIMATION_STEP(distance, stepParameter), duration_(duration) {}
    int32_t Compute(uint32_t elapsed) override;

private:
    uint32_t duration_;
};

// Endless: t v - c, where the deficit c ramps up to E over R milliseconds;
// fast once the ramp is over.
class ACCELERATING_STEP : public ANIMATION_STEP {
public:
    ACCELERATING_STEP(double topSpeed, uint32_t rampTime, uint32_t rampDeficit, uint8_t stepParameter)
        : ANIMATION_STEP(-1, stepParameter), speed_(topSpeed), ramp_(rampTime), deficit_(rampDeficit) {}
    int32_t Compute(uint32_t elapsed) override;

private:
    double speed_;
    uint32_t ramp_;
    uint32_t deficit_;
};

// Slows from a start pace p0 to an end pace p1 (units per millisecond
// inverted: milliseconds per unit) at the rate k: the speed moves linearly
// from 1/p0 to 1/p1 over m = (1/p1 - 1/p0) / k milliseconds, after which
// it runs on at 1/p1 and reports itself finished. Endless.
class PACE_DECELERATING_STEP : public ANIMATION_STEP {
public:
    // The rate the player uses for its integer rate argument: 0.075 / it,
    // or 500 for 0.
    static double RateFor(int32_t rateArgument);

    // Non-positive paces or rate give a step that is finished at once and
    // stays at 0.
    PACE_DECELERATING_STEP(double startPace, double endPace, double rate, uint8_t stepParameter);
    int32_t Compute(uint32_t elapsed) override;
    uint32_t GetDuration() const { return duration_; }
    bool IsFinished() const { return finished_; }

private:
    double endSpeed_ = 0.0;    // 1 / p1
    uint32_t duration_ = 0;    // m
    int64_t shortfall_ = 0;    // S: what the slower start leaves behind
    bool finished_ = false;
};
