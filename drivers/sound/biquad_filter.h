// BIQUAD_FILTER: a second-order IIR filter on 16-bit samples with Q14
// coefficients (16384 = 1.0). It is the resampler's anti-alias low-pass
// and the compressor's high-pass stage. The output keeps the low 16 bits
// of the shifted sum without saturation, as the device firmware does.
#pragma once

#include <cstdint>

struct BIQUAD_COEFFICIENTS {
    int16_t b0, b1, b2, a1, a2;
};

class BIQUAD_FILTER {
public:
    // A filter with the coefficients and its state zero.
    explicit BIQUAD_FILTER(const BIQUAD_COEFFICIENTS& coefficients) : c_(coefficients) {}

    // Filters count samples in place, taking every stride-th one from
    // samples (int16 values, any alignment).
    void Process(void* samples, int32_t stride, int32_t count);
    // Zeroes the previous inputs and outputs.
    void ClearState() { x1_ = x2_ = y1_ = y2_ = 0; }
    const BIQUAD_COEFFICIENTS& Coefficients() const { return c_; }

private:
    BIQUAD_COEFFICIENTS c_;
    int16_t x1_ = 0, x2_ = 0;  // previous inputs
    int16_t y1_ = 0, y2_ = 0;  // previous outputs
};
