/*
 * Expands a printf-style pattern while reading no argument outside the given list. One template
 * serves both character widths: it copies plain text, collects each conversion into a
 * specification of its own, picks the argument by turn or by position, and has FormatArgument
 * write that single piece. The loop ends with the pattern or once the result is full.
 */
#include "basic/checked_format.h"

namespace {

template <typename CHAR>
bool IsDigit(CHAR c) {
    return c >= '0' && c <= '9';
}

template <typename CHAR>
std::basic_string<CHAR> Format(const CHAR* pattern, const FORMAT_ARG* args, int32_t count) {
    std::basic_string<CHAR> result;
    if (pattern == nullptr) return result;
    const size_t limit = CHECKED_FORMAT_CAPACITY - 1;
    CHAR piece[CHECKED_FORMAT_CAPACITY];
    int32_t next = 0;
    const CHAR* p = pattern;
    while (*p != 0 && result.size() < limit) {
        if (*p != '%') {
            result.push_back(*p++);
            continue;
        }
        if (p[1] == '%') {
            result.push_back('%');
            p += 2;
            continue;
        }
        ++p;
        // An argument named by position: digits followed by '$'.
        int32_t position = 0;
        const CHAR* q = p;
        int64_t number = 0;
        while (IsDigit(*q)) {
            // Growth stops at seven digits, so the value is at most 9999999 and fits int32_t
            // however many digits follow.
            if (number < 1000000) number = number * 10 + (*q - '0');
            ++q;
        }
        // Without a '$' the digits were no position: p has not moved, so the 05 of "%05d" is read
        // again below as flag and width.
        if (q != p && *q == '$') {
            // "%0$d" gets -1, which matches no argument, because 0 means that no position was
            // named.
            position = number > 0 ? static_cast<int32_t>(number) : -1;
            p = q + 1;
        }
        std::basic_string<CHAR> conversion(1, CHAR('%'));
        while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') conversion.push_back(*p++);
        while (IsDigit(*p) || *p == '*') conversion.push_back(*p++);
        if (*p == '.') {
            conversion.push_back(*p++);
            while (IsDigit(*p) || *p == '*') conversion.push_back(*p++);
        }
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            conversion.append({CHAR('I'), CHAR('6'), CHAR('4')});
            p += 3;
        } else if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'w') {
            conversion.push_back(*p++);
        }
        if (*p == 0) break;
        conversion.push_back(*p++);

        const FORMAT_ARG* arg = nullptr;
        if (position == 0) {
            if (next < count) arg = &args[next];
            ++next;
        } else if (position > 0 && position <= count) {
            arg = &args[position - 1];
        }
        if (arg == nullptr) continue;
        // One more than the characters still allowed; an empty result gives 4095 - 0 + 1 = 4096,
        // exactly the size of piece.
        const size_t room = limit - result.size() + 1;
        const int written = FormatArgument(piece, room, conversion.c_str(), *arg);
        result.append(piece, static_cast<size_t>(written));
    }
    return result;
}

}  // namespace

std::u16string FormatChecked(const char16_t* pattern, const FORMAT_ARG* args, int32_t count) {
    return Format(pattern, args, count);
}

std::string FormatChecked(const char* pattern, const FORMAT_ARG* args, int32_t count) {
    return Format(pattern, args, count);
}
