// The battery's tables: the limit sets of the warnings and the phase shown
// for each percentage.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "basic/kvstring.h"

using BATTERY_LIMITS = std::set<uint8_t>;
// Entries 0..100: the phase of each percentage; entry 101: the phase on AC.
using BATTERY_PHASE_TABLE = std::array<uint8_t, 102>;

// Splits the text at ","; every piece that is a whole decimal number in
// 0..100 enters the set. Answers the largest entered, -1 when none.
int32_t ParseLimits(const WSTRING& text, BATTERY_LIMITS* limits);
// The smallest limit >= level, -1 when none.
int32_t FindLimit(const BATTERY_LIMITS& limits, int32_t level);
// From a text of at least 101 characters (one per percentage, a 102nd for
// AC: '0'..'9' and ':' are 0..10, other characters count from 'a' = 10);
// from a shorter one the tenths, with a full state when allowFull.
BATTERY_PHASE_TABLE BuildPhaseTable(const WSTRING& text, bool allowFull);
