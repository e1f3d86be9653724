// Reads a compressor's configuration section ("dynamiccompressor" for the
// speech compressor, "guidancecompressor" for the guidance one): a preset
// "config" ("low", "mid", "high", any case) or a threshold "thrs" in dB
// ("-20dB") or as a raw level, with "ratio", "gain", "length",
// "highpass_freq", and the section's on switch "compressor".
#pragma once

#include "drivers/sound/dynamic_compressor_settings.h"

struct DYNAMIC_COMPRESSOR_SECTION {
    DYNAMIC_COMPRESSOR_SETTINGS settings;
    bool forcedOn = false;  // "compressor"
};

DYNAMIC_COMPRESSOR_SECTION ReadDynamicCompressorSection(const char* section);
