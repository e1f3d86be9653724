// SOUND_MIXER ("mixer"): one input per channel (the channels' queues), one
// output pulled by the speaker. Each pull delivers first every control
// message waiting at the inputs, one per pull, then one mixed slice: the
// first input's slice scaled by its gain, with the other audible inputs
// added with saturation. Gains, mutes and the master mute are set by the
// sound system; the mixer only applies them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/sound/sound_node.h"
#include "drivers/sound/volume_curve.h"

class MIX_ACCUMULATOR;
class SOUND_FORMAT;

struct MIXER_INPUT {
    SOUND_BUFFER_OWNER buffer;  // the entry pulled from this input, or none
    uint16_t volume = 0;        // the 8-bit volume × 257
    uint16_t audibleGain = 0;   // non-zero when the input can be heard
    uint16_t offset = 0;
    uint16_t gain = 0;  // applied as (sample × gain) >> 16
    bool muted = false;
};

class SOUND_MIXER : public SOUND_NODE {
public:
    static constexpr int32_t INPUT_COUNT = 8;

    // format: the device format (all inputs deliver slices of it). Reads
    // "logarithmic_volume" and "allow_no_buffer_return_on_zero_volume";
    // in volume mode 3 builds the volume curve.
    explicit SOUND_MIXER(const SOUND_FORMAT* format, int32_t inputCount = INPUT_COUNT);
    ~SOUND_MIXER() override;

    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t output) override;
    int32_t GetInputCount() const override { return static_cast<int32_t>(inputs_.size()); }

    MIXER_INPUT& Input(int32_t index) { return inputs_[static_cast<size_t>(index)]; }
    void SetAllMuted(bool muted) { allMuted_ = muted; }
    bool IsAllMuted() const { return allMuted_; }
    int32_t GetVolumeMode() const { return volumeMode_; }
    const VOLUME_CURVE& GetVolumeCurve() const { return curve_; }
    bool AllowsNoBufferOnZeroVolume() const { return noBufferOnZeroVolume_; }

private:
    // Pulls input index into its record; anything but a delivery leaves it empty.
    void Fill(size_t index);
    int32_t GainOf(const MIXER_INPUT& input) const;
    bool IsHeard(const MIXER_INPUT& input) const;

    const SOUND_FORMAT* format_;
    std::vector<MIXER_INPUT> inputs_;
    int32_t volumeMode_;
    VOLUME_CURVE curve_;
    bool controlPhase_ = false;
    bool allMuted_ = false;
    bool noBufferOnZeroVolume_;
    std::unique_ptr<MIX_ACCUMULATOR> accumulator_;
};
