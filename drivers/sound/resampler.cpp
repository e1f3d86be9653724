/*
 * Converts 16-bit buffers to a target rate by walking the input in fixed-point steps and blending
 * neighbouring frames. FAST_RESAMPLER hands a pushed buffer to its engine and emits the result or,
 * when there is none, the input itself. Resample runs SetUp when the format pointer differs from
 * the last one, which picks the step, the filters and the output format. The engine carries the
 * last input frame and the filter objects from buffer to buffer, so the buffers of one stream must
 * pass through the same engine in order.
 */
#include "drivers/sound/resampler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "basic/debug_logger.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"

namespace resampler_tables {

const int32_t RATES[RATE_COUNT] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

namespace {

// SET_FOR refers to these sets by position, so reordering them means renumbering that table.
const BIQUAD_COEFFICIENTS SETS[16] = {
    {8891, 17782, 8891, 14058, 5328},  {8231, 16463, 8231, 11981, 4750},  {6553, 13107, 6553, 6314, 3667},
    {6215, 12431, 6215, 5097, 3524},   {6005, 12010, 6005, 4325, 3450},   {4356, 8712, 4356, -2166, 3306},
    {3933, 7867, 3933, -3980, 3420},   {2907, 5813, 2907, -8734, 4044},   {2711, 5422, 2711, -9710, 4232},
    {2591, 5182, 2591, -10321, 4360},  {1712, 3424, 1712, -15179, 5682},  {1505, 3010, 1505, -16450, 6121},
    {1037, 2074, 1037, -19606, 7394},  {903, 1806, 903, -20607, 7855},    {479, 958, 479, -24251, 9795},
    {270, 541, 270, -26550, 11254},
};

// SET_FOR[input index][output index]; -1 where the rate does not go down.
const int8_t SET_FOR[RATE_COUNT][RATE_COUNT] = {
    {-1, -1, -1, -1, -1, -1, -1, -1},  // 8000
    {2, -1, -1, -1, -1, -1, -1, -1},   // 11025
    {5, 3, -1, -1, -1, -1, -1, -1},    // 16000
    {7, 5, 2, -1, -1, -1, -1, -1},     // 22050
    {10, 8, 5, 3, -1, -1, -1, -1},     // 32000
    {12, 10, 7, 5, 2, -1, -1, -1},     // 44100
    {13, 11, 9, 6, 4, 1, -1, -1},      // 48000
    {15, 14, 13, 11, 9, 6, 5, -1},     // 96000
};

}  // namespace

int32_t RateIndex(int32_t rate) {
    for (int32_t i = 0; i < RATE_COUNT; ++i)
        if (RATES[i] == rate) return i;
    return -1;
}

// Adding half the divisor rounds to nearest. 44100 to 48000 Hz gives 2890137600 / 48000 = 60211.2,
// so 60211, a little under one input frame (65536) per output frame.
uint64_t Step(int32_t inRate, int32_t outRate) {
    if (inRate <= 0 || outRate <= 0) return 0;
    const uint64_t out = static_cast<uint64_t>(outRate);
    return (static_cast<uint64_t>(inRate) * 65536u + out / 2) / out;
}

// For 48000 to 44100 Hz the indexes are 6 and 5, SET_FOR[6][5] is 1, and the result is SETS[1].
// The pointer refers to a static table, so the caller must not free it.
const BIQUAD_COEFFICIENTS* AntiAliasSet(int32_t inRate, int32_t outRate) {
    const int32_t i = RateIndex(inRate);
    const int32_t j = RateIndex(outRate);
    if (i < 0 || j < 0 || SET_FOR[i][j] < 0) return nullptr;
    return &SETS[SET_FOR[i][j]];
}

const BIQUAD_COEFFICIENTS& AntiAliasSetAt(int32_t n) { return SETS[std::clamp(n, 0, 15)]; }

}  // namespace resampler_tables

SOUND_RESAMPLER::SOUND_RESAMPLER(const SOUND_GRAPH_PARTS& parts, int32_t targetRate)
    : parts_(parts), targetRate_(targetRate) {}

void SOUND_RESAMPLER::SetUp(const SOUND_FORMAT& format) {
    ++setUps_;
    // Stays empty unless a set is found below, and an empty vector is what turns filtering off in
    // Resample.
    filters_.clear();
    channels_ = format.Channels();
    // The history starts as silence, so the first output frame after a format change is zero.
    lastFrame_.assign(static_cast<size_t>(channels_), 0);
    inputRate_ = format.Rate();
    step_ = resampler_tables::Step(inputRate_, targetRate_);
    if (targetRate_ < inputRate_) {
        const BIQUAD_COEFFICIENTS* set = resampler_tables::AntiAliasSet(inputRate_, targetRate_);
        if (set != nullptr) {
            filters_.assign(static_cast<size_t>(channels_), BIQUAD_FILTER(*set));
        } else {
            // SetUp runs again at each format change, so reported pairs are remembered and this
            // resampler logs each of them once.
            const std::pair<int32_t, int32_t> pair{inputRate_, targetRate_};
            if (std::find(unfilteredLogged_.begin(), unfilteredLogged_.end(), pair) == unfilteredLogged_.end()) {
                unfilteredLogged_.push_back(pair);
                LOG(sound, 2, "resampler: no anti-alias filter for %i Hz to %i Hz, resampling unfiltered", inputRate_,
                    targetRate_);
            }
        }
    }
    SOUND_FORMAT_DESCRIPTION description = format.Description();
    description.rate = targetRate_;
    output_ = parts_.formats->GetFormat(description);
    input_ = &format;
}

SOUND_BUFFER_OWNER SOUND_RESAMPLER::Resample(SOUND_BUFFER& in) {
    // Besides refusing other sample types, this keeps a zero rate away from the divisions below.
    if (in.format == nullptr || in.format->SampleType() != SAMPLE_S16 || in.format->Channels() == 0 ||
        in.format->Rate() <= 0 || targetRate_ <= 0)
        return nullptr;
    if (in.format != input_) SetUp(*in.format);
    // The product needs 64 bits: 50000 bytes at 48000 Hz is already 2400000000, past the range of
    // int32_t. The added 1 makes up for the division rounding down.
    const uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(in.size)) *
                               static_cast<uint64_t>(targetRate_) / static_cast<uint64_t>(inputRate_) +
                           1;
    SOUND_BUFFER_OWNER out =
        parts_.pool->AllocData(output_, nullptr, static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX)));
    // The last exit without a result, placed before the filters change the input in place, so
    // ProcessPushed can still send the original samples on.
    if (!out) return nullptr;
    const size_t channels = static_cast<size_t>(channels_);
    for (size_t c = 0; c < filters_.size(); ++c)
        filters_[c].Process(in.data + c * sizeof(int16_t), channels_, in.frames);

    auto sampleAt = [](const uint8_t* data, size_t index) {
        // Copied bytewise because data is a byte pointer, which promises no int16_t alignment.
        int16_t value;
        std::memcpy(&value, data + index * sizeof(int16_t), sizeof(value));
        return value;
    };
    int32_t k = 0;
    uint64_t position = 0;
    // Ends when the output is full or the position passes the last input frame. The test for
    // in.frames > 0 must come first, since -1 cast to uint64_t would be a huge limit.
    while (k < out->frames && in.frames > 0 && (position >> 16) <= static_cast<uint64_t>(in.frames - 1)) {
        const size_t i = static_cast<size_t>(position >> 16);
        const int64_t fraction = static_cast<int64_t>(position & 0xFFFF);
        for (size_t c = 0; c < channels; ++c) {
            // The output lies between frames i - 1 and i, with lastFrame_ standing in before frame
            // 0. With step 32768, previous 100 and current 200, fraction 0 gives 100 and fraction
            // 32768 gives 150. A weighted mean never leaves the range of its two samples, so the
            // cast to int16_t loses nothing.
            const int64_t previous = i == 0 ? lastFrame_[c] : sampleAt(in.data, (i - 1) * channels + c);
            const int64_t current = sampleAt(in.data, i * channels + c);
            const int16_t value = static_cast<int16_t>((previous * (65536 - fraction) + current * fraction) >> 16);
            std::memcpy(out->data + (static_cast<size_t>(k) * channels + c) * sizeof(int16_t), &value, sizeof(value));
        }
        ++k;
        position += step_;
    }
    // k counts the frames really written, which can be fewer than were allocated.
    parts_.pool->Resize(out, k, 0);
    // An empty buffer leaves the history alone, so the next one still continues from the last real
    // frame.
    if (in.frames > 0) {
        const size_t last = static_cast<size_t>(in.frames - 1) * channels;
        for (size_t c = 0; c < channels; ++c) lastFrame_[c] = sampleAt(in.data, last + c);
    }
    return out;
}

namespace {
constexpr char FAST_RESAMPLER_NAME[] = "fastresampler";
}

FAST_RESAMPLER::FAST_RESAMPLER(const SOUND_GRAPH_PARTS& parts, int32_t targetRate)
    : SOUND_NODE(FAST_RESAMPLER_NAME, targetRate), engine_(parts, targetRate) {}

void FAST_RESAMPLER::ProcessPushed(SOUND_BUFFER_OWNER in) {
    // Equal rates bypass the engine, which would otherwise add its one-sample lag for no gain.
    if (in->format == nullptr || in->format->Rate() == engine_.GetTargetRate()) {
        Emit(std::move(in), 0);
        return;
    }
    SOUND_BUFFER_OWNER out = engine_.Resample(*in);
    if (!out) {
        Emit(std::move(in), 0);
        return;
    }
    in.reset();
    Emit(std::move(out), 0);
}

int32_t FAST_RESAMPLER::ProcessPulled(SOUND_BUFFER_OWNER, SOUND_BUFFER_OWNER*) { return PULL_NOT_PULLABLE; }
