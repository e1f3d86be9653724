/*
 * Splits a packed kind word into a kind and a decimal count, lets FormatUnitValue produce number
 * and unit, and keeps the parts the output selects.
 */
#include "databind/localization/distance_formatter.h"

#include "basic/text_types.h"
#include "databind/localization/distance_format_table.h"

#include <string>

DISTANCE_FORMATTER::DISTANCE_FORMATTER(int32_t unitSystem, int32_t kindWord, int32_t output)
    : unitSystem_(unitSystem), kindWord_(kindWord), output_(output > 1 ? 2 : output < 1 ? 0 : 1) {}

void DISTANCE_FORMATTER::Format(int32_t value, WSTRING& out) const {
    const int32_t kind = kindWord_ & 15;
    // Shifted as unsigned, so a negative word brings in no sign bits; the word 0x23 gives kind 3
    // and 2 implied decimals.
    const int32_t implied = static_cast<int32_t>(static_cast<uint32_t>(kindWord_) >> 4);
    std::u16string text;
    if (kind != 7 && kind <= 9) {
        std::u16string number;
        std::u16string unit;
        FormatUnitValue(value, kind, unitSystem_, implied, number, unit, nullptr);
        text = output_ == 0 ? number + unit : output_ == 1 ? unit : number;
        if (!text.empty() && text.back() == u' ') text.pop_back();
    }
    out = FromStd(text);
}
