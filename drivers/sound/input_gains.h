// The gains of a mixer input from its volume and volume offset, by the
// mixer's volume curve ("logarithmic_volume"): 0 linear, 1 and 2 two
// logarithmic curves (in hundredths of a decibel), 3 the volume table of
// "original_volumes" and "effective_volumes". The audible gain follows the
// volume alone, the applied gain the volume plus the offset.
#pragma once

#include <cstdint>

struct MIXER_INPUT;
class VOLUME_CURVE;

namespace input_gains {

// The level of an 8-bit volume in hundredths of a decibel, -10000 for 0,
// by curve 1 or 2.
int32_t Level(int32_t curve, int32_t volume);
// (Level + 10000) × 65535 ÷ 10000.
int32_t GainOfLevel(int32_t level);

}  // namespace input_gains

// Recomputes input.audibleGain and input.gain; any other curve value leaves
// them unchanged.
void ComputeInputGains(MIXER_INPUT& input, int32_t curve, const VOLUME_CURVE& table);
