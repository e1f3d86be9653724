// The resampler: converts 16-bit audio to a target rate by linear
// interpolation with a 16.16 fixed-point step. When the rate goes down, a
// low-pass filter per channel runs first against aliasing. Steps and
// filter sets come from tables of eight rates (8000 to 96000 Hz); other
// rates get the step by the same formula and, when going down, no filter.
//
// Each input buffer starts again at position 0 and interpolates from the
// previous buffer's last frame, so the output lags by one input sample.
//
// SOUND_RESAMPLER is the engine, usable on its own; FAST_RESAMPLER
// ("fastresampler") is the chain node that embeds it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "drivers/sound/biquad_filter.h"
#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"

class SOUND_FORMAT;

namespace resampler_tables {

// The rates with table entries.
constexpr int32_t RATE_COUNT = 8;
extern const int32_t RATES[RATE_COUNT];
// The index of a table rate, or -1.
int32_t RateIndex(int32_t rate);
// Input samples advanced per output sample, 16.16:
// round(in × 65536 ÷ out); 0 when either rate is not positive.
uint64_t Step(int32_t inRate, int32_t outRate);
// The anti-alias coefficient set for a reduction between table rates, or
// null (no reduction, or a rate without table entry).
const BIQUAD_COEFFICIENTS* AntiAliasSet(int32_t inRate, int32_t outRate);
// Set number n (0 to 15).
const BIQUAD_COEFFICIENTS& AntiAliasSetAt(int32_t n);

}  // namespace resampler_tables

class SOUND_RESAMPLER {
public:
    SOUND_RESAMPLER(const SOUND_GRAPH_PARTS& parts, int32_t targetRate);
    virtual ~SOUND_RESAMPLER() = default;
    SOUND_RESAMPLER(const SOUND_RESAMPLER&) = delete;
    SOUND_RESAMPLER& operator=(const SOUND_RESAMPLER&) = delete;

    // A new buffer at the target rate; in stays the caller's (filtered in
    // place when the rate goes down). None for input that cannot be
    // resampled: not 16-bit, or a rate that is not positive.
    virtual SOUND_BUFFER_OWNER Resample(SOUND_BUFFER& in);
    virtual int32_t GetTargetRate() const { return targetRate_; }

    // What the last set-up chose (tests and diagnostics).
    uint64_t GetStep() const { return step_; }
    bool IsFilterOn() const { return !filters_.empty(); }
    const SOUND_FORMAT* GetInputFormat() const { return input_; }
    int32_t GetSetUpCount() const { return setUps_; }

private:
    void SetUp(const SOUND_FORMAT& format);

    SOUND_GRAPH_PARTS parts_;
    int32_t targetRate_;
    const SOUND_FORMAT* output_ = nullptr;
    const SOUND_FORMAT* input_ = nullptr;
    std::vector<BIQUAD_FILTER> filters_;  // one per channel while filtering
    int32_t inputRate_ = 0;
    uint64_t step_ = 0;
    int32_t channels_ = 0;
    std::vector<int16_t> lastFrame_;
    int32_t setUps_ = 0;
    std::vector<std::pair<int32_t, int32_t>> unfilteredLogged_;
};

class FAST_RESAMPLER : public SOUND_NODE {
public:
    // targetRate: the device rate.
    FAST_RESAMPLER(const SOUND_GRAPH_PARTS& parts, int32_t targetRate);

    // A buffer at the target rate (or one that cannot be resampled) goes
    // on unchanged; any other is replaced by its resampled copy.
    void ProcessPushed(SOUND_BUFFER_OWNER in) override;
    // The node is only pushed: 1.
    int32_t ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) override;

    SOUND_RESAMPLER& Engine() { return engine_; }

private:
    SOUND_RESAMPLER engine_;
};
