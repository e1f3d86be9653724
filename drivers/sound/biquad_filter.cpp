/*
 * Runs the filter's difference equation over the chosen samples, carrying two past inputs and
 * outputs in the object so that consecutive buffers continue one signal.
 */
#include "drivers/sound/biquad_filter.h"

#include <cstring>

void BIQUAD_FILTER::Process(void* samples, int32_t stride, int32_t count) {
    if (stride < 1) return;
    uint8_t* bytes = static_cast<uint8_t*>(samples);
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* at = bytes + static_cast<size_t>(n) * static_cast<size_t>(stride) * sizeof(int16_t);
        int16_t x;
        std::memcpy(&x, at, sizeof(x));
        // Five products of up to 2^30 each could overflow a signed 32-bit sum, so they are added
        // in 64 bits first.
        const int64_t sum = int64_t(c_.b0) * x + int64_t(c_.b1) * x1_ + int64_t(c_.b2) * x2_ -
                            int64_t(c_.a1) * y1_ - int64_t(c_.a2) * y2_;
        // The 32-bit sum wraps; its shifted value keeps its low 16 bits.
        const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum));
        const int16_t y = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wrapped >> 14)));
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        std::memcpy(at, &y, sizeof(y));
    }
}
