/*
 * Turns configuration texts into a sorted set of warning limits and a table of phases, and finds
 * the limit that covers a level.
 */
#include "services/power/battery_tables.h"

namespace {

constexpr int32_t PHASE_TEXT_LENGTH = 101;
constexpr size_t AC_ENTRY = 101;

uint8_t PhaseOf(char16_t c) {
    // The cast wraps, so characters below '0' become large and leave the digit case. The sum wraps
    // as well: 'a' (97) gives 266 - 256 = 10, and 'b' gives 11.
    const uint8_t digit = static_cast<uint8_t>(c - u'0');
    return digit <= 10 ? digit : static_cast<uint8_t>(c + 169);
}

}  // namespace

int32_t ParseLimits(const WSTRING& text, BATTERY_LIMITS* limits) {
    limits->clear();
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t start = 0;
    // Runs to length itself so that the last piece is closed without a comma.
    for (int32_t at = 0; at <= length; ++at) {
        if (at < length && units[at] != u',') continue;
        int32_t value = 0;
        bool whole = at > start;
        for (int32_t i = start; whole && i < at; ++i) {
            // Stopping once value has passed 100 keeps long digit strings from overflowing.
            whole = units[i] >= u'0' && units[i] <= u'9' && value <= 100;
            value = value * 10 + (units[i] - u'0');
        }
        if (whole && value <= 100) limits->insert(static_cast<uint8_t>(value));
        start = at + 1;
    }
    return limits->empty() ? -1 : *limits->rbegin();
}

int32_t FindLimit(const BATTERY_LIMITS& limits, int32_t level) {
    if (level > 100) return -1;
    // With limits 3, 5 and 10, level 7 finds 10 and level 11 finds none.
    const auto found = limits.lower_bound(static_cast<uint8_t>(level < 0 ? 0 : level));
    return found == limits.end() ? -1 : *found;
}

BATTERY_PHASE_TABLE BuildPhaseTable(const WSTRING& text, bool allowFull) {
    BATTERY_PHASE_TABLE table{};
    const int32_t length = text.GetLength();
    if (length < PHASE_TEXT_LENGTH) {
        for (size_t i = 0; i < 100; ++i) table[i] = static_cast<uint8_t>(i / 10);
        table[100] = allowFull ? 10 : 9;
        table[AC_ENTRY] = allowFull ? 11 : 10;
        return table;
    }
    for (size_t i = 0; i <= 100; ++i) table[i] = PhaseOf(text.GetText()[i]);
    table[AC_ENTRY] = length > PHASE_TEXT_LENGTH ? PhaseOf(text.GetText()[AC_ENTRY]) : 10;
    return table;
}
