/*
 * Converts a mixer input's volume, with and without its offset, into two 16-bit gains; the
 * logarithmic curves go through a level in hundredths of a decibel, and the others scale directly.
 */
#include "drivers/sound/input_gains.h"

#include <algorithm>
#include <cmath>

#include "drivers/sound/mixer.h"
#include "drivers/sound/volume_curve.h"

namespace input_gains {

int32_t Level(int32_t curve, int32_t volume) {
    if (volume <= 0) return -10000;
    // Needs a volume below 256, which the caller's scaling to 0 to 255 ensures. Volume 128 gives
    // -8723 here and -1276 by curve 2, so this curve stays quiet much longer.
    if (curve == 1) return static_cast<int32_t>(-20.0f * std::log10(static_cast<float>(256 - volume)) * 207.0f);
    if (volume >= 255) return 0;
    return static_cast<int32_t>(20.0f * std::log10(static_cast<float>(volume)) * 207.0f - 10000.0f);
}

// The product is at most 10000 * 65535, which fits 32 bits; level -1276 gives 57172.
int32_t GainOfLevel(int32_t level) { return (level + 10000) * 65535 / 10000; }

}  // namespace input_gains

void ComputeInputGains(MIXER_INPUT& input, int32_t curve, const VOLUME_CURVE& table) {
    const int32_t volume = input.volume;
    // Added in 32 bits and capped, so 60000 + 10000 gives 65535 instead of wrapping.
    const int32_t sum = std::min(volume + int32_t(input.offset), 65535);
    const int32_t level = volume * 255 / 65535;
    const int32_t sumLevel = sum * 255 / 65535;
    // Gains are held to 16 bits: a curve that overshoots never wraps to silence.
    auto gain16 = [](int32_t gain) { return static_cast<uint16_t>(std::clamp(gain, 0, 65535)); };
    switch (curve) {
        case 0:
            input.audibleGain = gain16(volume);
            input.gain = gain16(sum);
            break;
        case 1:
        case 2:
            input.audibleGain = gain16(input_gains::GainOfLevel(input_gains::Level(curve, level)));
            input.gain = gain16(input_gains::GainOfLevel(input_gains::Level(curve, sumLevel)));
            break;
        case 3:
            input.audibleGain = gain16(table.Map(level) * 65535 / 255);
            input.gain = gain16(table.Map(sumLevel) * 65535 / 255);
            break;
        default:
            break;
    }
}
