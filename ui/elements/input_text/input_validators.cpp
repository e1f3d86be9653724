/*
 * Decides, one key at a time, whether a text may change and what it looks like afterwards. Each
 * mask builds its candidate from the caller's text, mostly through InsertWideChar, tests it and
 * writes the result back. Masks keep only their configuration between keys, so separators and
 * literals are worked out afresh from the text. Key 0 means that the caller has already deleted a
 * character; some masks then tidy the text, others refuse, and the caller keeps the deletion
 * regardless.
 */
#include "ui/elements/input_text/input_validators.h"

#include "basic/date_formatter.h"
#include "basic/date_time.h"
#include "kvcore/interface/iformat_store.h"
#include "kvcore/interface/service_ref.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::u16string Units(const WSTRING& text) { return std::u16string(text.GetText(), size_t(text.GetLength())); }

WSTRING FromUnits(const std::u16string& units) {
    return WSTRING::ConstructFromChars(units.data(), int32_t(units.size()));
}

bool IsDigit(char16_t key) { return key >= u'0' && key <= u'9'; }
bool IsUpperHex(char16_t key) { return IsDigit(key) || (key >= u'A' && key <= u'F'); }
bool IsUpperAlnum(char16_t key) { return IsDigit(key) || (key >= u'A' && key <= u'Z'); }

// A whole base-10 integer (optional sign); false for anything else.
bool ParseWholeInteger(const WSTRING& text, int32_t& out) {
    const std::u16string units = Units(text);
    size_t at = 0;
    bool negative = false;
    if (at < units.size() && (units[at] == u'-' || units[at] == u'+')) negative = units[at++] == u'-';
    if (at == units.size()) return false;
    int64_t value = 0;
    for (; at < units.size(); ++at) {
        if (!IsDigit(units[at])) return false;
        value = value * 10 + (units[at] - u'0');
        if (value > INT32_MAX) return false;
    }
    out = int32_t(negative ? -value : value);
    return true;
}

}  // namespace

bool IsGroupSeparatorPosition(int32_t position, int32_t groupSize) {
    // Groups of 4 give the positions 4, 9 and 14. The sign test comes first because a group size
    // of -1 would divide by zero.
    return groupSize >= 0 && (position + 1) % (groupSize + 1) == 0;
}

bool VALIDATOR::IsValid(const WSTRING& text) const { return text.GetLength() <= maxLength_; }

void VALIDATOR::SetParameters(const WSTRING&, const WSTRING&) {}

bool PLAIN_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    if (!IsValid(text)) return false;
    std::u16string units = Units(InsertWideChar(text, key, position));
    text = FromUnits(units);
    // The length is tested again because the key may have added one character. On this refusal
    // text already holds the longer result, which OnCharacter discards.
    return IsValid(text);
}

bool SEPARATED_HEX_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    const int32_t step = groupSize_ + 1;
    // The last group has no separator after it: three groups of 4 give 3 * 5 - 1 = 14 characters.
    const int32_t full = groups_ * step - 1;
    std::u16string units = Units(text);
    const int32_t length = int32_t(units.size());
    if (length >= full) return false;
    // With groups of 4, a backspace on "ABCD-" arrives as "ABCD". Its length plus 1 is a multiple
    // of 5, so the D goes too; otherwise the cursor would be stuck behind a separator that had
    // just been removed.
    if (key == 0) {
        // A backspace over the automatic separator takes the character
        // before it too.
        if ((length + 1) % step == 0 && !units.empty()) units.pop_back();
        text = FromUnits(units);
        return true;
    }
    if (!IsUpperHex(key)) return false;
    units = Units(InsertWideChar(text, key, position));
    const int32_t newLength = int32_t(units.size());
    // The full length would pass the position test as well (14 + 1 is a multiple of 5), so it is
    // excluded to keep a '-' from ending the text.
    if (newLength != full && IsGroupSeparatorPosition(newLength, groupSize_)) units.push_back(u'-');
    text = FromUnits(units);
    return true;
}

bool RUNNING_GROUP_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    if (!IsValid(text)) return false;
    const bool allowed = lettersToZ_ ? IsUpperAlnum(key) : IsUpperHex(key);
    // Key 0 is refused without touching the text, so a deletion is not tidied here; OnCharacter
    // stores the shortened text all the same.
    if (key == 0 || !allowed) return false;
    std::u16string units = Units(InsertWideChar(text, key, position));
    if (IsGroupSeparatorPosition(int32_t(units.size()), groupSize_)) units.push_back(u'-');
    text = FromUnits(units);
    return true;
}

bool IsDecimalNumberText(const WSTRING& text) {
    // ERROR is final. Unfinished entries such as "-" or "1." must pass, because the text is tested
    // after each key and not only when it is complete.
    enum STATE { START, INTEGER, FRACTION, ERROR } state = START;
    const char16_t* units = text.GetText();
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = units[i];
        switch (state) {
            case START:
                if (IsDigit(ch) || ch == u'-') state = INTEGER;
                else if (ch == u'.') state = FRACTION;
                break;
            case INTEGER:
                if (ch == u'.') state = FRACTION;
                else if (ch == u'-') state = ERROR;
                break;
            case FRACTION:
                if (ch == u'-' || ch == u'.') state = ERROR;
                break;
            case ERROR:
                break;
        }
    }
    return state != ERROR;
}

// The text is replaced only after all tests have passed, so a refusal leaves it as it came.
bool FLOAT_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    if (!IsValid(text)) return false;
    std::u16string units = Units(InsertWideChar(text, key, position));
    const WSTRING number = FromUnits(units);
    if (!IsDecimalNumberText(number)) return false;
    const size_t point = units.find(u'.');
    if (decimals_ >= 0 && point != std::u16string::npos) {
        // With no decimals the point itself is refused. With 2 decimals, "1.234" has 5 - 1 - 1 = 3
        // places after the point and fails.
        if (decimals_ == 0) return false;
        if (units.size() - point - 1 > size_t(decimals_)) return false;
    }
    if (integerDigits_ != -1) {
        // A leading '-' takes up one of the integer places.
        const size_t before = point == std::u16string::npos ? units.size() : point;
        if (before > size_t(integerDigits_)) return false;
    }
    text = number;
    return true;
}

void FLOAT_MASK::SetParameters(const WSTRING& first, const WSTRING& second) {
    // A parameter that does not parse keeps the earlier limit, initially -1 for no limit.
    ParseWholeInteger(first, decimals_);
    ParseWholeInteger(second, integerDigits_);
}

// Adds up the group sizes plus one place for each separator in between: sizes 4, 4 and 4 give 4, 9
// and 14. The last entry is the full length, where no separator is written.
BASE32_GROUP_MASK::BASE32_GROUP_MASK(const std::vector<int32_t>& groupSizes) {
    int32_t position = 0;
    for (size_t i = 0; i < groupSizes.size(); ++i) {
        position += groupSizes[i] + (i == 0 ? 0 : 1);
        separators_.push_back(position);
    }
}

bool BASE32_GROUP_MASK::IsAllowedChar(char16_t key) {
    return IsUpperAlnum(key) && key != u'I' && key != u'O' && key != u'S' && key != u'U';
}

bool BASE32_GROUP_MASK::Apply(WSTRING& text, char16_t& key, int32_t) {
    const int32_t full = separators_.empty() ? 0 : separators_.back();
    std::u16string units = Units(text);
    const int32_t length = int32_t(units.size());
    if (length >= full) return false;
    if (key == 0 && length > 0) {
        // A backspace over a separator takes the character before it too;
        // the answer stays "refused", the caller keeps the shortened text.
        if (std::find(separators_.begin(), separators_.end(), length) != separators_.end()) {
            units.pop_back();
            text = FromUnits(units);
        }
    }
    if (!IsAllowedChar(key)) return false;
    units.push_back(key);
    const int32_t newLength = int32_t(units.size());
    // The list also contains the full length, so the first test is what keeps a '-' from following
    // the last group.
    if (newLength < full && std::find(separators_.begin(), separators_.end(), newLength) != separators_.end())
        units.push_back(u'-');
    text = FromUnits(units);
    return true;
}

bool DATE_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    SERVICE_REF<IFORMAT_STORE> store;
    if (!store.Acquire()) return false;
    const DATE_FORMATTER* format = store->GetCurrentDateFormatter();
    return format != nullptr && ApplyWithFormat(*format, text, key, position);
}

namespace {

bool IsFieldLetter(char ch) { return ch == 'Y' || ch == 'M' || ch == 'D'; }

// Tries the year places that were made up with the digits 9, 2, 4 and 0
// (9 first), so that a 29 February finds a leap year.
bool ParsesWithYears(const DATE_FORMATTER& format, std::u16string& completed, const std::vector<size_t>& years,
                     size_t next) {
    // All made-up places are filled, so the whole date can be tried. The last year place varies
    // fastest: for 29 February and four open places, 9999 fails and 9992 is the next attempt. Four
    // places mean at most 256 attempts.
    if (next == years.size()) {
        DATETYPE date;
        return format.ParseWide(FromUnits(completed), date);
    }
    for (const char16_t digit : {u'9', u'2', u'4', u'0'}) {
        completed[years[next]] = digit;
        if (ParsesWithYears(format, completed, years, next + 1)) return true;
    }
    return false;
}

}  // namespace

bool DATE_MASK::ApplyWithFormat(const DATE_FORMATTER& format, WSTRING& text, char16_t key, int32_t position) {
    CSTRING patternText;
    format.GetPattern(patternText);
    const std::string pattern(patternText.GetText(), size_t(patternText.GetLength()));
    std::u16string units = Units(InsertWideChar(text, key, position));
    // Besides refusing excess characters, this keeps pattern[i] within bounds in the loop below.
    if (units.size() > pattern.size()) return false;
    for (size_t i = 0; i < units.size(); ++i) {
        // Literals of the pattern are not added automatically; they have to be typed at their
        // places.
        if (IsFieldLetter(pattern[i]) ? !IsDigit(units[i]) : units[i] != char16_t(uint8_t(pattern[i]))) return false;
    }
    std::u16string completed = units;
    std::vector<size_t> madeUpYears;
    // Fills the open places so that a partial entry can be parsed. For the pattern "DD.MM.YYYY", a
    // typed "3" becomes "30.01.9999" and a typed "0" becomes "01.01.9999": a second day or month
    // digit is 1 after a 0, since day or month 00 does not exist.
    for (size_t i = units.size(); i < pattern.size(); ++i) {
        const char place = pattern[i];
        if (place == 'Y') {
            completed.push_back(u'9');
            madeUpYears.push_back(i);
        } else if (place == 'M' || place == 'D') {
            const bool afterZero = i > 0 && pattern[i - 1] == place && completed[i - 1] == u'0';
            completed.push_back(afterZero ? u'1' : u'0');
        } else {
            completed.push_back(char16_t(uint8_t(place)));
        }
    }
    if (!ParsesWithYears(format, completed, madeUpYears, 0)) return false;
    // Only what was typed is stored; the completion served the test alone.
    text = FromUnits(units);
    return true;
}

// Splits the pattern into alternating runs of digit places and literals. "000-0000" gives digits 0
// to 2, the literal at 3, digits 4 to 7, and length 8.
TEMPLATE_MASK::TEMPLATE_MASK(const char* pattern) {
    for (int32_t i = 0; pattern[i] != '\0'; ++i) {
        const bool digit = pattern[i] == '0';
        if (segments_.empty() || segments_.back().digits != digit) segments_.push_back({i, i, digit, {}});
        SEGMENT& segment = segments_.back();
        segment.last = i;
        if (!digit) segment.literal.push_back(char16_t(uint8_t(pattern[i])));
        length_ = i + 1;
    }
}

// Extracts the digits, inserts the new one among them and renders the template again, so literals
// move to their right places after an edit in the middle.
bool TEMPLATE_MASK::Apply(WSTRING& text, char16_t& key, int32_t position) {
    const std::u16string units = Units(text);
    const int32_t length = int32_t(units.size());
    if (length >= length_) return false;
    // Only digits fill the digit places.
    if (key != 0 && !IsDigit(key)) return false;
    int32_t at = position;
    // The position is the cursor before the deletion, so the deleted character stood one place
    // earlier.
    if (key == 0 && at >= 0) at -= 1;
    if (at < 0 || at > length) at = length;
    std::u16string digits;
    for (const SEGMENT& segment : segments_) {
        if (!segment.digits) continue;
        // Digit places behind the deletion have moved one to the left. Deleting the 2 of
        // "123-4567" leaves "13-4567"; the second group is read from 3 to 6, and the result is
        // "134-567".
        const int32_t shift = key == 0 && segment.first > at ? 1 : 0;
        for (int32_t i = segment.first - shift; i <= segment.last - shift; ++i)
            if (i >= 0 && i < length && IsDigit(units[size_t(i)])) digits.push_back(units[size_t(i)]);
    }
    if (key != 0) {
        int32_t literalsBefore = 0;
        for (const SEGMENT& segment : segments_)
            if (!segment.digits)
                for (int32_t i = segment.first; i <= segment.last; ++i)
                    if (i < at) ++literalsBefore;
        // Turns a text position into a digit index by leaving out the literals before it. In
        // "123-45" position 5 has one literal before it, so a 9 goes in at index 4 and gives
        // "123-495".
        const size_t digitIndex = size_t(std::clamp(at - literalsBefore, 0, int32_t(digits.size())));
        digits.insert(digitIndex, 1, key);
    }
    std::u16string rendered;
    size_t used = 0;
    for (const SEGMENT& segment : segments_) {
        // A literal is written only while digits remain to follow it, so "123" ends without a '-'
        // and the fourth digit brings it in.
        if (used >= digits.size()) break;
        if (!segment.digits) {
            rendered += segment.literal;
            continue;
        }
        const size_t places = size_t(segment.last - segment.first + 1);
        const size_t take = std::min(places, digits.size() - used);
        rendered.append(digits, used, take);
        used += take;
    }
    text = FromUnits(rendered);
    return true;
}

WSTRING InsertWideChar(const WSTRING& text, char16_t character, int32_t position) {
    std::u16string units = Units(text);
    if (character != 0) {
        // Inserting past the end of a std::u16string throws, so a position out of range becomes an
        // append first.
        if (position < 0 || size_t(position) > units.size()) position = int32_t(units.size());
        units.insert(size_t(position), 1, character);
    }
    return FromUnits(units);
}
