// How the format built-ins and the category conversions of "format" read
// their values and arguments, translate their keys and build time texts.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/variant.h"

#include <cstdint>
#include <string>

class INT_MODEL;
class TIME_FORMATTER;

// A measured value as an int: ints, 64-bit ints and doubles; 0 for any
// other kind.
int32_t UnitValueOf(const VARIANT& value);
// A 64-bit count (a span in milliseconds, a byte count): ints and 64-bit
// ints; 0 for any other kind.
int64_t CountValueOf(const VARIANT& value);
// A position; (0, 0) for a kind that holds none.
GCOOR PositionOf(const VARIANT& value);
// Seconds since 1970 (an int or a 64-bit int) as a date and time of day,
// turned into local time by the current time zone when `local` is set.
// False for any other kind.
bool DateTimeOfSeconds(const VARIANT& value, bool local, DATETIMETYPE& out);
// Milliseconds since midnight (an int or a 64-bit int, taken modulo a day
// and kept non-negative); -1 for any other kind.
TIMETYPE TimeOfDayOf(const VARIANT& value);
// A packed date (an int), or seconds since 1970 (a 64-bit int); the unset
// date for any other kind.
DATETYPE PackedDateOf(const VARIANT& value);

// The time formatter's text by display part: 0 the time without day
// period, 1 the full text, 2 the day period alone, 3 the full text without
// leading blanks; any other part (or no formatter) the empty text.
std::u16string TimeTextByDisplayPart(const TIME_FORMATTER* formatter, const TIMETYPE& time, int32_t part);

// Removes blanks (space, tab, LF, CR) at both ends.
void TrimFormatBlanks(std::u16string& text);
// Replaces every `from` by `to`.
void ReplacePlaceholder(std::u16string& text, const std::u16string& from, const std::u16string& to);

// The values behind the format text, with the cursor of the next one.
class FORMAT_ARGUMENTS {
public:
    FORMAT_ARGUMENTS(const VARIANT* first, int32_t count) : first_(first), count_(count < 0 ? 0 : count) {}

    int32_t GetCount() const { return count_; }
    // The next value, or null when none is left.
    const VARIANT* TakeNext() { return next_ < count_ ? &first_[next_++] : nullptr; }
    // The value of argument number `number` (from 1), or null beyond them.
    const VARIANT* Numbered(int64_t number) const {
        return number >= 1 && number <= count_ ? &first_[number - 1] : nullptr;
    }

private:
    const VARIANT* first_;
    int32_t count_;
    int32_t next_ = 0;
};

// The translation of a narrow or wide key in dictionary 0; without a
// translation, the text after the key's "~" context prefix.
std::u16string TranslateFormatKey(const char* key);
std::u16string TranslateFormatKey(const std::u16string& key);
