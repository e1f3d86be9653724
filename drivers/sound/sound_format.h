// SOUND_FORMAT: the interned sample layout of data buffers, with the
// arithmetic the mixer and the converters use on it. Formats come from a
// SOUND_FORMAT_REGISTRY and are compared by identity.
//
// Gains are 32-bit and applied as (sample × gain) >> 16, so 65536 is unity
// (the shift rounds toward minus infinity); results are clamped to the
// sample type's range. Samples of several channels are interleaved frame
// by frame; an operation never reads or writes past either buffer's
// samples.
#pragma once

#include <cstdint>
#include <memory>

class MIX_ACCUMULATOR;
class SOUND_BUFFER;

enum SAMPLE_TYPE : int32_t {
    SAMPLE_S8 = 1,
    SAMPLE_U8 = 2,
    SAMPLE_S16 = 3,  // the only type with an accumulator
};

// What a format is looked up by.
struct SOUND_FORMAT_DESCRIPTION {
    int32_t rate = 0;  // frames per second
    uint16_t channels = 0;
    int32_t sampleType = 0;       // SAMPLE_TYPE; any other value has 0 bits
    int32_t framesPerBuffer = 0;  // 0: the pool's default length
};

// What a sound file may declare: 1 to 8 channels at 1 kHz to 192 kHz. The
// decoders refuse any other header before they size a buffer for it.
constexpr int64_t SOUND_FILE_MIN_RATE = 1000;
constexpr int64_t SOUND_FILE_MAX_RATE = 192000;
constexpr int64_t SOUND_FILE_MAX_CHANNELS = 8;
inline bool IsPlayableFileLayout(int64_t channels, int64_t rate) {
    return channels >= 1 && channels <= SOUND_FILE_MAX_CHANNELS && rate >= SOUND_FILE_MIN_RATE &&
           rate <= SOUND_FILE_MAX_RATE;
}

class SOUND_FORMAT {
public:
    // A format with the operations of its sample type (those of SAMPLE_U8
    // for an unknown type).
    static std::unique_ptr<SOUND_FORMAT> Create(const SOUND_FORMAT_DESCRIPTION& description);
    virtual ~SOUND_FORMAT() = default;
    SOUND_FORMAT(const SOUND_FORMAT&) = delete;
    SOUND_FORMAT& operator=(const SOUND_FORMAT&) = delete;

    // Each sample of the channel (stride = channels), or every sample when
    // channel < 0, becomes (s × gain) >> 16.
    virtual void Scale(SOUND_BUFFER& buffer, int32_t gain, int32_t channel) const = 0;
    // target += source, saturating: channel to channel over the target's
    // frames (each buffer's own stride), or sample by sample over all
    // samples when either channel is < 0.
    virtual void MixInto(SOUND_BUFFER& target, const SOUND_BUFFER& source, int32_t targetChannel,
                         int32_t sourceChannel) const = 0;
    // target += (source × gain) >> 16 over all samples. The 8-bit types
    // scale the source in place first.
    virtual void MixScaled(SOUND_BUFFER& target, SOUND_BUFFER& source, int32_t gain) const = 0;
    // An accumulator for this format; none for the 8-bit types.
    virtual std::unique_ptr<MIX_ACCUMULATOR> NewAccumulator() const = 0;

    int32_t Rate() const { return description_.rate; }
    uint16_t Channels() const { return description_.channels; }
    int32_t SampleType() const { return description_.sampleType; }
    int32_t FramesPerBuffer() const { return description_.framesPerBuffer; }
    uint16_t BitsPerSample() const { return bits_; }
    const SOUND_FORMAT_DESCRIPTION& Description() const { return description_; }
    // Channels, sample type and rate all non-zero.
    bool IsValid() const;
    // Bits × channels / 8 for a valid format, else 1 (a raw format carries
    // file bytes); never below 1.
    int32_t FrameSize() const;

protected:
    SOUND_FORMAT(const SOUND_FORMAT_DESCRIPTION& description, uint16_t bits);

private:
    SOUND_FORMAT_DESCRIPTION description_;
    uint16_t bits_;
};

// Sums of 16-bit samples kept wide, for mixing several inputs before one
// clamp. The length is fixed by the first Reset.
class MIX_ACCUMULATOR {
public:
    MIX_ACCUMULATOR(const SOUND_FORMAT* format, int16_t lower, int16_t upper);
    ~MIX_ACCUMULATOR();
    MIX_ACCUMULATOR(const MIX_ACCUMULATOR&) = delete;
    MIX_ACCUMULATOR& operator=(const MIX_ACCUMULATOR&) = delete;

    // First use: makes count values. Every call: sets the values of the
    // fixed length to 0.
    void Reset(int32_t count);
    // value[i] += (gain × sample[i]) >> 16 for i below the length.
    void AddScaled(const SOUND_BUFFER& buffer, int32_t gain);
    // sample[i] = value[i] clamped to the limits.
    void Store(SOUND_BUFFER& buffer) const;

    int32_t Length() const { return length_; }
    const SOUND_FORMAT* Format() const { return format_; }

private:
    const SOUND_FORMAT* format_;
    int16_t lower_;
    int16_t upper_;
    int32_t length_ = 0;
    int32_t* values_ = nullptr;  // from the program's heap
};
