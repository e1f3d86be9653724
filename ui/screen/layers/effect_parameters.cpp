/*
 * Turns the text of one effect token into calls of a sink, one for each pair.
 * ReadEffectParameterToken takes the number before the first ":" as the starting group, then calls
 * ReadEffectParameterPair until it answers false. The cursor carries the position and the group
 * from call to call, and names go out as pointer and length, without a terminator.
 */
#include "ui/screen/layers/effect_parameters.h"

#include <limits>

namespace {

// The span as a decimal integer with an optional sign; false when it is
// not one or does not fit 32 bits.
bool ParseGroupNumber(const char* begin, const char* end, int32_t* number) {
    const char* at = begin;
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+')) ++at;
    if (at == end) return false;
    int64_t value = 0;
    for (; at < end; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + (*at - '0');
        // One past the 32-bit maximum gets through here because "-2147483648" has that magnitude;
        // without the minus, the check after the loop rejects it. Stopping at once also keeps a
        // long run of digits from overflowing 64 bits.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) return false;
    *number = int32_t(value);
    return true;
}

// The leading decimal integer of the span (optional sign), 0 when there is
// none; saturated to 32 bits.
int32_t LeadingInteger(const char* at, const char* end) {
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+')) ++at;
    int64_t value = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
        // Clamping after each digit keeps the next multiplication inside 64 bits: "99999999999"
        // ends as 2147483647, and with a minus as -2147483648.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

const char* Find(const char* from, const char* end, char wanted) {
    while (from < end && *from != wanted) ++from;
    return from;
}

}  // namespace

const char* EffectParams_ReadGroup(EFFECT_PARAMETER_CURSOR& cursor, const char* position) {
    const char* colon = Find(position, cursor.end, ':');
    int32_t group = 0;
    if (colon >= cursor.end || !ParseGroupNumber(position, colon, &group)) return cursor.end;
    cursor.group = group;
    return colon + 1;
}

bool ReadEffectParameterPair(EFFECT_PARAMETER_CURSOR& cursor) {
    const char* const end = cursor.end;
    if (cursor.position < end) {
        while (cursor.position < end && *cursor.position == ';') ++cursor.position;
        if (cursor.position < end && *cursor.position == '|') {
            // A bad prefix answers the end of the text, so the search for "=" below fails and the
            // reading stops.
            cursor.position = EffectParams_ReadGroup(cursor, cursor.position + 1);
        }
    }
    const char* equals = Find(cursor.position, end, '=');
    if (equals >= end) {
        cursor.name = nullptr;
        cursor.nameLength = 0;
        cursor.value = nullptr;
        cursor.valueLength = 0;
        cursor.position = end;
        return false;
    }
    // The position stays on the "=", so a further call answers false as well.
    if (equals == cursor.position) return false;
    cursor.name = cursor.position;
    cursor.nameLength = int32_t(equals - cursor.position);
    const char* value = equals + 1;
    const char* valueEnd = value;
    while (valueEnd < end && *valueEnd != ';' && *valueEnd != '|') ++valueEnd;
    cursor.value = value;
    cursor.valueLength = int32_t(valueEnd - value);
    // A ";" is consumed, but a "|" is left for the next call: after "b=7" in "b=7|2:c=1" the
    // position is on the "|", which then sets group 2.
    cursor.position = valueEnd < end && *valueEnd == ';' ? valueEnd + 1 : valueEnd;
    return true;
}

void ReadEffectParameterToken(const char* begin, const char* end, const EFFECT_PARAMETER_SINK& sink) {
    const char* colon = Find(begin, end, ':');
    int32_t time = 0;
    if (colon >= end || !ParseGroupNumber(begin, colon, &time)) return;
    EFFECT_PARAMETER_CURSOR cursor(colon + 1, end, time);
    while (ReadEffectParameterPair(cursor)) {
        sink(cursor.group, cursor.name, cursor.nameLength, LeadingInteger(cursor.value, cursor.value + cursor.valueLength));
    }
}
