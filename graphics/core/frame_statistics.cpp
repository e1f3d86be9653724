/*
 * Sorts the time between successive presents into three sums by length, and hands out the
 * installed timing record and the shared frame counter.
 */
#include "graphics/core/frame_statistics.h"

namespace {

FRAME_TIMING_STATS* g_stats = nullptr;

}  // namespace

void FRAME_TIMING_STATS::Record(uint32_t now) {
    if (previousTick != 0 && enabled) {
        const uint32_t d = now - previousTick;
        if (d > 500) sumAbove500 += d;
        else if (d > 200) sum201To500 += d;
        else sumUpTo200 += d;
        if (d > longest) {
            longest = d;
            longestEndedAt = now;
        }
        intervals.push_back(static_cast<uint16_t>(d));
    }
    // Also updated while disabled, so the first interval after enabling starts at the latest call.
    previousTick = now;
}

FRAME_TIMING_STATS* GetFrameTimingStats() { return g_stats; }

void SetFrameTimingStats(FRAME_TIMING_STATS* stats) { g_stats = stats; }

PRESENTED_FRAMES& GetPresentedFrames() {
    static PRESENTED_FRAMES frames;
    return frames;
}
