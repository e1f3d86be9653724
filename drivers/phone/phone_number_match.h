// Whether two phone numbers name the same party, as the phone manager
// decides it for a dialled number and the number the phone reports. Only
// the characters 0-9, "+", "*" and "#" count. Two empty results match, one
// empty result matches nothing; equal results match; with `digits` of 1 or
// more the last `digits` characters of each (all of a shorter one) are
// compared. Numbers of any length.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

bool PhoneNumbersMatch(const WSTRING& first, const WSTRING& second, int32_t digits);
