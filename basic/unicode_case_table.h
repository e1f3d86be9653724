// The generated Unicode simple case tables behind towlower16/towupper16.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters first..last, every stride-th one, map to themselves + delta.
struct CASE_RUN {
    uint16_t first;
    uint16_t last;
    int32_t delta;
    uint8_t stride;
};

// Sorted by first, not overlapping.
extern const CASE_RUN kUnicodeLowerRuns[];
extern const size_t kUnicodeLowerRunsSize;
extern const CASE_RUN kUnicodeUpperRuns[];
extern const size_t kUnicodeUpperRunsSize;
