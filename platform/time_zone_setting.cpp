/*
 * Keeps one process-wide bias and clock offset, with a flag telling whether they apply. One mutex
 * guards all three, so a reader gets a bias and offset that belong together. Setting a zone leaves
 * an earlier offset in place; only a reset clears both.
 */
#include "platform/time_zone_setting.h"

#include <mutex>

namespace platform {

namespace {

constexpr int32_t MAX_BIAS_MINUTES = 24 * 60;
constexpr int64_t UNITS_PER_MS = 10000;

std::mutex g_lock;
bool g_set = false;
int32_t g_bias = 0;
int64_t g_offsetMs = 0;

}  // namespace

bool SetTimeZoneInformation(const TIME_ZONE_INFORMATION& zone) {
    if (zone.bias > MAX_BIAS_MINUTES || zone.bias < -MAX_BIAS_MINUTES) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    g_set = true;
    g_bias = zone.bias;
    return true;
}

bool SetLocalTime(const SYSTEM_TIME& local) {
    uint64_t wanted = 0;
    if (!SystemTimeToFileTime(local, &wanted)) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    // The local time the program's zone gives now, without an offset.
    const int64_t zoneNow = static_cast<int64_t>(GetSystemTimeAsFileTime()) -
                            (g_set ? int64_t(g_bias) * 60000 * UNITS_PER_MS : 0);
    // With bias -60 at 12:00 UTC the zone gives 13:00; a wanted 13:30 stores 1800000 ms. Fractions
    // of a millisecond are dropped.
    g_offsetMs = (static_cast<int64_t>(wanted) - zoneNow) / UNITS_PER_MS;
    // Without a zone set before, bias 0 is now in force, matching the zero used above.
    g_set = true;
    return true;
}

void ResetProgramTimeZone() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_set = false;
    g_bias = 0;
    g_offsetMs = 0;
}

bool GetProgramTimeZone(int32_t* biasMinutes, int64_t* localOffsetMs) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_set) return false;
    if (biasMinutes) *biasMinutes = g_bias;
    if (localOffsetMs) *localOffsetMs = g_offsetMs;
    return true;
}

}  // namespace platform
