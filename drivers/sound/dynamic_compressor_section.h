// Reads a compressor's configuration section ("dynamiccompressor" for the
// speech compressor, "guidancecompressor" for the guidance one): a preset
// "config" ("low", "mid", "high", any case) or a threshold "thrs" in dB
// ("-20dB") or as a raw level, with "ratio", "gain", "length",
// "highpass_freq", and the section's on switch "compressor".
#pragma once

#include <cstdint>

#include "drivers/sound/dynamic_compressor_settings.h"

class WSTRING;

struct DYNAMIC_COMPRESSOR_SECTION {
    DYNAMIC_COMPRESSOR_SETTINGS settings;
    bool forcedOn = false;  // "compressor"
};

DYNAMIC_COMPRESSOR_SECTION ReadDynamicCompressorSection(const char* section);

// Helpers shared with the voices' compressor settings.

// Sets threshold, ratio and gain of the preset a "config" text names
// ("low", "mid", "high", any case); false, settings untouched, for any
// other text.
bool ApplyCompressorPreset(const WSTRING& name, DYNAMIC_COMPRESSOR_SETTINGS& settings);
// The threshold of N dB: (N × 0.1 + 4.52) × 8192, truncated.
int32_t CompressorThresholdOfDecibels(double decibels);
// The makeup gain that lifts a threshold of N dB back at the ratio:
// 16 / 10^((N − N / ratio) × 0.05), truncated.
int32_t CompressorGainOfDecibels(double decibels, double ratio);
// A "gain" value in sixteenths (held within 32 bits).
int32_t CompressorGainOfValue(int32_t gain);
// A ratio below 1 would divide by zero or turn the curve around: it counts
// as 1 (no compression), logged with the name of where it came from.
int32_t CompressorRatioOf(int32_t ratio, const char* where);
