/*
 * Turns a time of day into twelve-hour text and reads such text back. The format methods take the
 * shown hour and the word from the same time value, then fill a translated pattern for wide text
 * or a fixed one for narrow text. The seconds flag set at construction picks the pattern, and also
 * how many numbers parsing demands. Both parse methods share one template, which scans the
 * complete input before it writes the result.
 */
#include "databind/localization/twelve_hour_time_formatter.h"

#include "basic/text_types.h"
#include "databind/localization/localization.h"
#include "databind/localization/positional_format.h"

#include <string>

namespace {

int ShownHour(int hour) {
    if (hour == 0) return 12;
    // 12 itself is kept, so noon and midnight show the same hour and only the word tells them
    // apart.
    return hour > 12 ? hour - 12 : hour;
}

std::u16string Word(const TIMETYPE& time) { return TranslateKey(time.GetHour() < 12 ? "am" : "pm"); }


template <typename CHAR>
bool IsBlank(CHAR c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads "%d" at p (blanks skipped, optional sign, at least one digit).
template <typename CHAR>
bool ReadNumber(const CHAR*& p, int32_t& value) {
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t number = 0;
    while (*p >= '0' && *p <= '9') {
        // Further digits are still consumed but no longer counted once the number has nine digits,
        // so it stays at most 999999999 and fits the 32-bit result.
        if (number < 100000000) number = number * 10 + (*p - '0');
        ++p;
    }
    value = static_cast<int32_t>(negative ? -number : number);
    return true;
}

// "%d:%d[:%d] %s" at text; the word is the run of non-blank characters.
template <typename CHAR>
bool Scan(const CHAR* text, bool withSeconds, int32_t (&parts)[3], std::basic_string<CHAR>& word) {
    if (text == nullptr) return false;
    const CHAR* p = text;
    const int fields = withSeconds ? 3 : 2;
    for (int i = 0; i < fields; ++i) {
        // The colon must follow the digits directly, while blanks after it are skipped by
        // ReadNumber: "1: 30 pm" is read, "1 :30 pm" is not.
        if (i > 0 && *p++ != ':') return false;
        if (!ReadNumber(p, parts[i])) return false;
    }
    while (IsBlank(*p)) ++p;
    while (*p != 0 && !IsBlank(*p)) word.push_back(*p++);
    return !word.empty();
}

template <typename CHAR>
bool Parse(const CHAR* text, bool withSeconds, TIMETYPE& out) {
    // Without seconds the third part keeps this 0.
    int32_t parts[3] = {0, 0, 0};
    std::basic_string<CHAR> word;
    if (!Scan(text, withSeconds, parts, word)) return false;
    const bool pm = word.size() == 2 && word[0] == 'p' && word[1] == 'm';
    // "1:30 pm" becomes 13:30, while "12:30 pm" stays 12:30 because its hour is not below 12.
    if (parts[0] < 12 && pm) parts[0] += 12;
    out.Set(parts[0], parts[1], parts[2], 0);
    return true;
}

}  // namespace

void TIME_FORMAT_12H::FormatWide(const TIMETYPE& t, WSTRING& out) const {
    // The local keeps the characters alive, since the text argument is built from their pointer
    // and used until the pattern is filled.
    const std::u16string word = Word(t);
    const FORMAT_ARG hour = FORMAT_ARG::Int(ShownHour(t.GetHour()));
    const FORMAT_ARG minute = FORMAT_ARG::Int(t.GetMinute());
    const FORMAT_ARG text = FORMAT_ARG::Text(word.c_str());
    if (withSeconds_) {
        out = FromStd(SequentialFormat(TranslateKey("TIMESPAN~%2d:%02d:%02d %s"),
                                         {hour, minute, FORMAT_ARG::Int(t.GetSecond()), text}));
    } else {
        out = FromStd(SequentialFormat(TranslateKey("TIMESPAN~%2d:%02d %s"), {hour, minute, text}));
    }
}

void TIME_FORMAT_12H::FormatNarrow(const TIMETYPE& t, CSTRING& out) const {
    const std::u16string word = Word(t);
    if (withSeconds_) {
        out.Format("%2d:%02d:%02d %S", ShownHour(t.GetHour()), t.GetMinute(), t.GetSecond(), word.c_str());
    } else {
        out.Format("%2d:%02d %S", ShownHour(t.GetHour()), t.GetMinute(), word.c_str());
    }
}

void TIME_FORMAT_12H::FormatDesignatorWide(const TIMETYPE& t, WSTRING& out) const { out = FromStd(Word(t)); }

void TIME_FORMAT_12H::FormatDesignatorNarrow(const TIMETYPE& t, CSTRING& out) const {
    const std::u16string word = Word(t);
    std::string narrow;
    // Only the low byte survives: U+00E9 becomes E9.
    for (char16_t c : word) narrow.push_back(static_cast<char>(c & 0xFF));
    out = FromStd(narrow);
}

// Without the word, 1:30 and 13:30 give the same text; the designator methods supply the missing
// half.
void TIME_FORMAT_12H::FormatClockWide(const TIMETYPE& t, WSTRING& out) const {
    const FORMAT_ARG hour = FORMAT_ARG::Int(ShownHour(t.GetHour()));
    const FORMAT_ARG minute = FORMAT_ARG::Int(t.GetMinute());
    if (withSeconds_) {
        out = FromStd(
            SequentialFormat(TranslateKey("TIMESPAN~%2d:%02d:%02d"), {hour, minute, FORMAT_ARG::Int(t.GetSecond())}));
    } else {
        out = FromStd(SequentialFormat(TranslateKey("TIMESPAN~%2d:%02d"), {hour, minute}));
    }
}

void TIME_FORMAT_12H::FormatClockNarrow(const TIMETYPE& t, CSTRING& out) const {
    if (withSeconds_) {
        out.Format("%2d:%02d:%02d", ShownHour(t.GetHour()), t.GetMinute(), t.GetSecond());
    } else {
        out.Format("%2d:%02d", ShownHour(t.GetHour()), t.GetMinute());
    }
}

bool TIME_FORMAT_12H::ParseWide(const WSTRING& text, TIMETYPE& out) const {
    return Parse(text.GetText(), withSeconds_, out);
}

bool TIME_FORMAT_12H::ParseNarrow(const CSTRING& text, TIMETYPE& out) const {
    return Parse(text.GetText(), withSeconds_, out);
}
