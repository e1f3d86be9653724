/*
 * Scales each sample by a gain looked up from the recent average magnitude. Pushed and pulled
 * buffers both go through Compress and are handed on whether or not it changed them. Compress
 * carries the window, its running sum and the filter state from one buffer to the next, so
 * ApplySettings or ClearState must run to start a new signal cleanly. ApplySettings must also have
 * given a window before any compression happens.
 */
#include "drivers/sound/dynamic_compressor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "drivers/sound/sound_format.h"

namespace compressor_tables {

namespace {

constexpr int32_t TABLE_SIZE = 1024;

// Entry 0 stays 0 because the logarithm of zero has no finite value. Entry 1 is 12330 and entry
// 1023 about 36987, which fits 16 bits.
const std::array<uint16_t, TABLE_SIZE>& LevelTable() {
    static const std::array<uint16_t, TABLE_SIZE> table = [] {
        std::array<uint16_t, TABLE_SIZE> levels{};
        for (int32_t k = 1; k < TABLE_SIZE; ++k)
            levels[size_t(k)] = static_cast<uint16_t>(std::lround(8192 * std::log10(32.0 * k)));
        return levels;
    }();
    return table;
}

const std::array<uint8_t, TABLE_SIZE>& GainTable() {
    static const std::array<uint8_t, TABLE_SIZE> table = [] {
        std::array<uint8_t, TABLE_SIZE> gains{};
        for (int32_t r = 0; r < TABLE_SIZE; ++r)
            gains[size_t(r)] = static_cast<uint8_t>(std::lround(128 * std::pow(10.0, -r / 512.0)));
        return gains;
    }();
    return table;
}

struct HIGH_PASS {
    int32_t frequency;
    BIQUAD_COEFFICIENTS coefficients;
};

// HighPass matches the frequency exactly, so 120 gives null and ApplySettings then builds no
// high-pass stage.
const HIGH_PASS HIGH_PASSES[] = {
    {50, {16158, -32316, 16158, -32313, 15935}},  {100, {15935, -31871, 15935, -31858, 15499}},
    {150, {15716, -31431, 15716, -31404, 15074}}, {200, {15499, -30998, 15499, -30950, 14662}},
    {250, {15285, -30570, 15285, -30497, 14260}}, {300, {15074, -30149, 15074, -30044, 13870}},
    {350, {14866, -29733, 14866, -29592, 13490}}, {400, {14661, -29323, 14661, -29141, 13120}},
    {450, {14459, -28918, 14459, -28691, 12761}}, {500, {14259, -28519, 14259, -28242, 12412}},
};

}  // namespace

uint16_t Level(int32_t k) { return LevelTable()[size_t(std::clamp(k, 0, TABLE_SIZE - 1))]; }
uint8_t Gain(int32_t r) { return GainTable()[size_t(std::clamp(r, 0, TABLE_SIZE - 1))]; }

const BIQUAD_COEFFICIENTS* HighPass(int32_t frequency) {
    for (const HIGH_PASS& entry : HIGH_PASSES)
        if (entry.frequency == frequency) return &entry.coefficients;
    return nullptr;
}

}  // namespace compressor_tables

namespace {
constexpr char DYNAMIC_COMPRESSOR_NAME[] = "dyncompressor";
}

DYNAMIC_COMPRESSOR::DYNAMIC_COMPRESSOR() : SOUND_NODE(DYNAMIC_COMPRESSOR_NAME) {}

void DYNAMIC_COMPRESSOR::ProcessPushed(SOUND_BUFFER_OWNER in) {
    Compress(*in);
    Emit(std::move(in), 0);
}

int32_t DYNAMIC_COMPRESSOR::ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) {
    Compress(*in);
    *out = std::move(in);
    return PULL_DELIVERED;
}

void DYNAMIC_COMPRESSOR::ApplySettings(const DYNAMIC_COMPRESSOR_SETTINGS& settings) {
    threshold_ = settings.threshold;
    ratio_ = std::max(settings.ratio, 1);
    gain_ = settings.gain;
    // The window limit also protects the running sum: 32767 magnitudes of at most 32767 add up to
    // 1073676289, which fits int32_t.
    window_.assign(size_t(std::clamp(settings.windowLength, 0, MAX_WINDOW)), 0);
    sum_ = 0;
    index_ = 0;
    const BIQUAD_COEFFICIENTS* highPass = compressor_tables::HighPass(settings.highPassFrequency);
    highPass_ = highPass != nullptr ? std::make_unique<BIQUAD_FILTER>(*highPass) : nullptr;
}

// The window keeps its length here. Samples that pass while the compressor is disabled never enter
// the window, so its contents are out of date when it is switched on again.
void DYNAMIC_COMPRESSOR::ClearState() {
    std::fill(window_.begin(), window_.end(), int16_t(0));
    sum_ = 0;
    index_ = 0;
    if (highPass_) highPass_->ClearState();
}

void DYNAMIC_COMPRESSOR::Compress(SOUND_BUFFER& buffer) {
    if (!enabled_ || window_.empty() || buffer.format == nullptr) return;
    // A format that passed the check is remembered by pointer, so later buffers with the same
    // format object skip it.
    if (buffer.format != accepted_) {
        if (buffer.format->Channels() != 1 || buffer.format->BitsPerSample() != 16) return;
        accepted_ = buffer.format;
    }
    const int32_t count = buffer.size / int32_t(sizeof(int16_t));
    if (highPass_) highPass_->Process(buffer.data, 1, count);
    const int32_t length = static_cast<int32_t>(window_.size());
    for (int32_t n = 0; n < count; ++n) {
        int16_t x;
        std::memcpy(&x, buffer.data + size_t(n) * sizeof(x), sizeof(x));
        // The magnitude of -32768 is held at 32767, so the level never
        // goes negative.
        const int16_t magnitude = static_cast<int16_t>(std::min<int32_t>(std::abs(int32_t(x)), 32767));
        // The window is a ring: the oldest magnitude leaves the sum as the new one replaces it, so
        // the cost per sample does not depend on the window length.
        sum_ -= window_[size_t(index_)];
        window_[size_t(index_)] = magnitude;
        sum_ += magnitude;
        if (++index_ == length) index_ = 0;

        const int32_t average = sum_ / length;
        const int32_t level = compressor_tables::Level(std::min(average / 32, 1023));
        // With threshold 24740, ratio 4 and an average of 3200, the level is Level(100) = 28714
        // and the target 25733. The difference 2981 / 16 gives index 186 and a gain of 55. The
        // division by 16 converts 8192 steps per decade to the gain table's 512.
        const int64_t target = level > threshold_ ? threshold_ - (int64_t(threshold_) - level) / ratio_ : level;
        const uint8_t g = compressor_tables::Gain(static_cast<int32_t>(std::min<int64_t>((level - target) / 16, 1023)));
        // 2048 is 128 × 16, the unit values of the table gain and the makeup gain. Continuing the
        // example, x = 3200 with makeup gain 58 gives 4984.
        const int64_t y = int64_t(g) * x * gain_ / 2048;
        const int16_t sample = static_cast<int16_t>(std::clamp<int64_t>(y, -32768, 32767));
        std::memcpy(buffer.data + size_t(n) * sizeof(sample), &sample, sizeof(sample));
    }
}
