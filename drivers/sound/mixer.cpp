/*
 * Combines the entries of several inputs into one output, driven by the caller's pulls. A round
 * begins by taking one entry from each input; control messages among them go out first, and the
 * round ends with one mixed slice or with nothing. controlPhase_ remembers between pulls that a
 * round is under way, and the entries wait in inputs_ meanwhile.
 */
#include "drivers/sound/mixer.h"

#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_settings.h"

namespace {
constexpr char MIXER_NAME[] = "mixer";
constexpr int32_t CURVE_MODE = 3;
}  // namespace

SOUND_MIXER::SOUND_MIXER(const SOUND_FORMAT* format, int32_t inputCount)
    : SOUND_NODE(MIXER_NAME, reinterpret_cast<intptr_t>(format)),
      format_(format),
      inputs_(static_cast<size_t>(inputCount > 0 ? inputCount : 0)),
      volumeMode_(sound_settings::LOGARITHMIC_VOLUME.Read()),
      noBufferOnZeroVolume_(sound_settings::ALLOW_NO_BUFFER_RETURN_ON_ZERO_VOLUME.Read()) {
    if (format_ != nullptr) accumulator_ = format_->NewAccumulator();
    if (volumeMode_ == CURVE_MODE)
        curve_.Build(sound_settings::ORIGINAL_VOLUMES.Read(), sound_settings::EFFECTIVE_VOLUMES.Read());
}

SOUND_MIXER::~SOUND_MIXER() = default;

void SOUND_MIXER::Fill(size_t index) {
    MIXER_INPUT& input = inputs_[index];
    input.buffer.reset();
    SOUND_NODE* upstream = GetInput(static_cast<int32_t>(index));
    if (upstream == nullptr) return;
    SOUND_BUFFER_OWNER pulled;
    if (upstream->Pull(&pulled, 0) == PULL_DELIVERED) input.buffer = std::move(pulled);
}

int32_t SOUND_MIXER::GainOf(const MIXER_INPUT& input) const { return input.muted || allMuted_ ? 0 : input.gain; }

bool SOUND_MIXER::IsHeard(const MIXER_INPUT& input) const {
    // audibleGain decides here, not gain: an input at volume 0 is not added to the others, even if
    // its offset makes gain non-zero.
    return input.buffer && input.audibleGain != 0 && !input.muted && !allMuted_;
}

int32_t SOUND_MIXER::Pull(SOUND_BUFFER_OWNER* out, int32_t) {
    // Filling again in the middle of a round would throw away the slices already waiting, because
    // Fill empties the record first.
    if (!controlPhase_) {
        for (size_t i = 0; i < inputs_.size(); ++i) Fill(i);
        controlPhase_ = true;
    }
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (!inputs_[i].buffer || !inputs_[i].buffer->IsControl()) continue;
        *out = std::move(inputs_[i].buffer);
        // The next entry of this input takes the message's place, so a slice behind several
        // messages is mixed only after all of them have gone out.
        Fill(i);
        return PULL_DELIVERED;
    }
    controlPhase_ = false;

    size_t first = 0;
    while (first < inputs_.size() && !inputs_[first].buffer) ++first;
    if (first == inputs_.size()) {
        out->reset();
        return PULL_NOTHING_YET;
    }
    SOUND_BUFFER_OWNER mixed = std::move(inputs_[first].buffer);
    // The first slice also serves as the destination of the mix. If its input is muted it is
    // scaled by 0 rather than skipped, since the others still need its buffer.
    const int32_t firstGain = GainOf(inputs_[first]);
    int32_t heard = 0;
    for (size_t i = first + 1; i < inputs_.size(); ++i)
        if (IsHeard(inputs_[i])) ++heard;

    // heard leaves out the first input: three audible inputs give 2 and use the accumulator, two
    // give 1 and are mixed directly.
    if (heard > 1 && accumulator_) {
        accumulator_->Reset(mixed->frames * (mixed->format != nullptr ? mixed->format->Channels() : 1));
        accumulator_->AddScaled(*mixed, firstGain);
        for (size_t i = first + 1; i < inputs_.size(); ++i) {
            if (IsHeard(inputs_[i])) accumulator_->AddScaled(*inputs_[i].buffer, inputs_[i].gain);
            // Slices that are not heard are dropped as well, so a muted channel keeps moving on in
            // step with the others.
            inputs_[i].buffer.reset();
        }
        accumulator_->Store(*mixed);
    } else if (mixed->format != nullptr) {
        // One heard input is added with saturation; without an accumulator
        // (an 8-bit device) so is each of several, in turn.
        mixed->format->Scale(*mixed, firstGain, -1);
        for (size_t i = first + 1; i < inputs_.size(); ++i) {
            if (IsHeard(inputs_[i])) mixed->format->MixScaled(*mixed, *inputs_[i].buffer, inputs_[i].gain);
            inputs_[i].buffer.reset();
        }
    } else {
        for (size_t i = first + 1; i < inputs_.size(); ++i) inputs_[i].buffer.reset();
    }
    *out = std::move(mixed);
    return PULL_DELIVERED;
}
