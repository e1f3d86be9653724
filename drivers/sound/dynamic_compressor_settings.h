// The settings of a dynamic range compressor, as a configuration section
// or a voice gives them.
#pragma once

#include <cstdint>

struct DYNAMIC_COMPRESSOR_SETTINGS {
    int32_t highPassFrequency = 0;  // Hz; a table frequency gets a high-pass stage
    int32_t threshold = 0;          // log10 of the level × 8192
    int32_t ratio = 8;
    int32_t gain = 16;             // makeup gain, 16 = ×1
    int32_t windowLength = 512;    // samples of the level average
};
