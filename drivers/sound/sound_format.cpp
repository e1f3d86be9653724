/*
 * Writes the sample arithmetic once as a template, and SOUND_FORMAT::Create picks the
 * instantiation for the sample type. The typed operations view a buffer through SAMPLES, which
 * bounds the loops, then compute in 64 bits and clamp back to T. Inputs can be mixed straight into
 * a target buffer. For 16-bit samples they can also go through a MIX_ACCUMULATOR, in the order
 * Reset, AddScaled for each input, Store.
 */
#include "drivers/sound/sound_format.h"

#include <algorithm>
#include <limits>

#include "basic/memory.h"
#include "drivers/sound/sound_buffer.h"

namespace {

// The samples of a buffer seen as T: where they start, how many channels
// interleave, and how many whole frames the buffer holds.
template <typename T>
struct SAMPLES {
    T* at;
    int32_t channels;
    int32_t frames;

    explicit SAMPLES(const SOUND_BUFFER& buffer)
        : at(reinterpret_cast<T*>(buffer.data)), channels(buffer.format ? buffer.format->Channels() : 0), frames(0) {
        // An unusable buffer keeps frames at 0, so the loops over it run zero times and need no
        // checks of their own.
        if (at == nullptr || channels <= 0 || buffer.frames <= 0 || buffer.size <= 0) return;
        // The byte size limits the frame count the buffer claims. With 10 bytes of 16-bit stereo,
        // 10 / 2 / 2 holds 2 whole frames, and the spare bytes are ignored.
        const int64_t held = buffer.size / static_cast<int64_t>(sizeof(T)) / channels;
        frames = static_cast<int32_t>(std::min<int64_t>(buffer.frames, held));
    }
    int32_t Count() const { return frames * channels; }
};

template <typename T>
T Clamp(int64_t value) {
    return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The product is taken in 64 bits because a 16-bit sample times a large gain can exceed 32 bits.
// At gain 32768 a sample of 1000 becomes 500, while -1 stays -1. The result is not clamped yet.
template <typename T>
int64_t Scaled(T sample, int32_t gain) {
    return (static_cast<int64_t>(sample) * gain) >> 16;
}

template <typename T>
class TYPED_FORMAT : public SOUND_FORMAT {
public:
    TYPED_FORMAT(const SOUND_FORMAT_DESCRIPTION& description, uint16_t bits) : SOUND_FORMAT(description, bits) {}

    void Scale(SOUND_BUFFER& buffer, int32_t gain, int32_t channel) const override {
        SAMPLES<T> samples(buffer);
        if (channel < 0) {
            for (int32_t i = 0; i < samples.Count(); ++i) samples.at[i] = Clamp<T>(Scaled(samples.at[i], gain));
            return;
        }
        if (channel >= samples.channels) return;
        for (int32_t f = 0; f < samples.frames; ++f) {
            // Samples interleave by frame: in stereo, frame 3 of channel 1 is sample 7.
            T& sample = samples.at[f * samples.channels + channel];
            sample = Clamp<T>(Scaled(sample, gain));
        }
    }

    void MixInto(SOUND_BUFFER& target, const SOUND_BUFFER& source, int32_t targetChannel,
                 int32_t sourceChannel) const override {
        SAMPLES<T> to(target);
        const SAMPLES<T> from(source);
        // One negative channel is enough to select the whole-buffer mix. Samples then pair by
        // position, and the shorter buffer ends the loop.
        if (targetChannel < 0 || sourceChannel < 0) {
            const int32_t count = std::min(to.Count(), from.Count());
            for (int32_t i = 0; i < count; ++i) to.at[i] = Clamp<T>(int64_t(to.at[i]) + from.at[i]);
            return;
        }
        if (targetChannel >= to.channels || sourceChannel >= from.channels) return;
        const int32_t frames = std::min(to.frames, from.frames);
        for (int32_t f = 0; f < frames; ++f) {
            // Each side steps by its own channel count. Mixing mono into channel 1 of stereo adds
            // source sample 2 to target sample 5 at frame 2.
            T& sample = to.at[f * to.channels + targetChannel];
            sample = Clamp<T>(int64_t(sample) + from.at[f * from.channels + sourceChannel]);
        }
    }

    void MixScaled(SOUND_BUFFER& target, SOUND_BUFFER& source, int32_t gain) const override {
        // The 8-bit path overwrites the source and clamps twice. With signed samples, gain 131072,
        // source 100 and target -100, the source becomes 127 and the sum 27. The wider path below
        // leaves the source alone and clamps only the final sum.
        if (sizeof(T) == 1) {
            Scale(source, gain, -1);
            MixInto(target, source, -1, -1);
            return;
        }
        SAMPLES<T> to(target);
        const SAMPLES<T> from(source);
        const int32_t count = std::min(to.Count(), from.Count());
        for (int32_t i = 0; i < count; ++i) to.at[i] = Clamp<T>(to.at[i] + Scaled(from.at[i], gain));
    }

    std::unique_ptr<MIX_ACCUMULATOR> NewAccumulator() const override {
        if (sizeof(T) == 1) return nullptr;
        // The accumulator borrows this format, so the format must outlive any use of its Format().
        return std::make_unique<MIX_ACCUMULATOR>(this, std::numeric_limits<int16_t>::min(),
                                                 std::numeric_limits<int16_t>::max());
    }
};

}  // namespace

std::unique_ptr<SOUND_FORMAT> SOUND_FORMAT::Create(const SOUND_FORMAT_DESCRIPTION& description) {
    switch (description.sampleType) {
    case SAMPLE_S16:
        return std::make_unique<TYPED_FORMAT<int16_t>>(description, 16);
    case SAMPLE_S8:
        return std::make_unique<TYPED_FORMAT<int8_t>>(description, 8);
    case SAMPLE_U8:
        return std::make_unique<TYPED_FORMAT<uint8_t>>(description, 8);
    default:
        return std::make_unique<TYPED_FORMAT<uint8_t>>(description, 0);
    }
}

SOUND_FORMAT::SOUND_FORMAT(const SOUND_FORMAT_DESCRIPTION& description, uint16_t bits)
    : description_(description), bits_(bits) {}

bool SOUND_FORMAT::IsValid() const {
    return description_.channels != 0 && description_.sampleType != 0 && description_.rate != 0;
}

// Bytes per frame: 16 bits × 2 channels / 8 is 4.
int32_t SOUND_FORMAT::FrameSize() const {
    if (!IsValid()) return 1;
    // A valid format of an unknown sample type has 0 bits: one byte per
    // frame keeps the byte counts of its buffers meaningful.
    return std::max(1, bits_ * description_.channels / 8);
}

MIX_ACCUMULATOR::MIX_ACCUMULATOR(const SOUND_FORMAT* format, int16_t lower, int16_t upper)
    : format_(format), lower_(lower), upper_(upper) {}

MIX_ACCUMULATOR::~MIX_ACCUMULATOR() { FreeMemory(values_); }

// Only the first successful allocation sets the length: Reset(512) after Reset(256) still clears
// 256 values. If allocation fails the length stays 0, AddScaled and Store do nothing, and the next
// Reset tries again.
void MIX_ACCUMULATOR::Reset(int32_t count) {
    if (length_ == 0 && count > 0) {
        values_ = static_cast<int32_t*>(AllocMemory(sizeof(int32_t) * static_cast<size_t>(count)));
        if (values_ != nullptr) length_ = count;
    }
    std::fill(values_, values_ + length_, 0);
}

// Samples are read as 16-bit whatever the buffer's format says, so only such buffers belong here.
// Sums are left unclamped between inputs: at unity gain 30000 + 30000 - 30000 ends at 30000, where
// clamping at each step would give 2767.
void MIX_ACCUMULATOR::AddScaled(const SOUND_BUFFER& buffer, int32_t gain) {
    const SAMPLES<int16_t> samples(buffer);
    const int32_t count = std::min(length_, samples.Count());
    for (int32_t i = 0; i < count; ++i) {
        values_[i] = static_cast<int32_t>(values_[i] + Scaled(samples.at[i], gain));
    }
}

// Samples beyond the accumulator's length keep their old content.
void MIX_ACCUMULATOR::Store(SOUND_BUFFER& buffer) const {
    SAMPLES<int16_t> samples(buffer);
    const int32_t count = std::min(length_, samples.Count());
    for (int32_t i = 0; i < count; ++i) samples.at[i] = static_cast<int16_t>(std::clamp<int32_t>(values_[i], lower_, upper_));
}
