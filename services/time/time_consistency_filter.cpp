/*
 * Compares successive time samples with the kernel tick count and passes them on after a steady
 * run.
 */
#include "services/time/time_consistency_filter.h"

#include "kvcore/implementation/kernel_clock.h"

namespace {

bool IsKnown(const DATETIMETYPE& t) { return t.date.GetPacked() != 0 && t.time.value != -1; }

}  // namespace

TIME_CONSISTENCY_FILTER::TIME_CONSISTENCY_FILTER(int32_t count, int64_t limitMs)
    : remaining_(count), count_(count), limitMs_(limitMs) {
    last_.time.value = -1;
}

bool TIME_CONSISTENCY_FILTER::Accept(const DATETIMETYPE& sample) {
    const uint64_t now = KernelTickCount64();
    const int64_t elapsed = static_cast<int64_t>(now - lastTick_);
    bool consistent = true;
    if (IsKnown(last_)) {
        const int64_t ahead = DATETIMETYPE::Subtract(sample, last_).value;
        // With 1000 ms elapsed and a limit of 1000, a sample up to 2000 ms ahead is consistent.
        consistent = ahead >= 0 && ahead <= elapsed + limitMs_;
    }
    last_ = sample;
    lastTick_ = now;
    if (consistent) {
        if (remaining_ == 0) return true;
        --remaining_;
        return false;
    }
    // A jump restarts the run: with a count of 5, the jump and the next five consistent samples
    // are refused.
    remaining_ = count_;
    return count_ == 0;
}
