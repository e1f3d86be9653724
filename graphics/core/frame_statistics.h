// The frame statistics Present keeps: the timing record someone may install
// (Present only updates it) and the presented-frame counter.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/core/slots.h"

struct FRAME_TIMING_STATS {
    uint32_t previousTick = 0;  // ms of the previous Present, 0 before the first
    uint32_t sumAbove500 = 0;   // sums of intervals, ms
    uint32_t sum201To500 = 0;
    uint32_t sumUpTo200 = 0;
    uint32_t longest = 0;
    uint32_t longestEndedAt = 0;  // tick at which the longest interval ended
    uint8_t enabled = 0;
    std::vector<uint16_t> intervals;  // every interval, in order

    // Takes one Present at tick now (32-bit milliseconds): intervals are
    // unsigned differences, so they stay right across a wrap.
    void Record(uint32_t now);
};

// The process-wide count of presented frames and the ten per-frame words
// that each Present zeroes for its readers to fill.
struct PRESENTED_FRAMES {
    uint32_t count = 0;
    uint32_t words[10] = {};
};
PRESENTED_FRAMES& GetPresentedFrames();
