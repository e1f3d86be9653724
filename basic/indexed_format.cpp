/*
 * Handles printf-like patterns whose conversions name their argument by number, as in %2$s.
 * Parsing records where each conversion stands and its text without the number; building copies
 * the pattern text between those places and formats the chosen arguments into the gaps. The
 * recorded positions are offsets into the pattern, so both steps must be given the same one.
 * Narrow and wide text share the templates.
 */
#include "basic/indexed_format.h"

namespace {

template <typename CHAR>
bool IsDigit(CHAR c) {
    return c >= '0' && c <= '9';
}

template <typename CHAR>
bool IsFlag(CHAR c) {
    return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0';
}

// Reads one conversion whose '%' is at pattern[start] and whose next
// character is not '%'. True with the conversion filled when it is
// positional and complete; else `resume` is where the text scan goes on.
template <typename CHAR>
bool ParseSpec(const CHAR* pattern, int32_t start, INDEXED_CONVERSION<CHAR>& out, int32_t& resume) {
    int32_t i = start + 1;
    int64_t number = 0;
    bool digits = false;
    while (IsDigit(pattern[i])) {
        // Stops growing once it reaches 1000000, so it never exceeds 9999999 and fits the int32_t
        // below.
        if (number < 1000000) number = number * 10 + (pattern[i] - '0');
        digits = true;
        ++i;
    }
    if (pattern[i] != '$') {
        // Not positional: the character that ended the number is consumed.
        resume = pattern[i] == 0 ? i : i + 1;
        return false;
    }
    ++i;
    // Rebuilds the conversion without its number: %2$-5.1f becomes %-5.1f with argument 2, start 0
    // and end 8.
    std::basic_string<CHAR> text(1, CHAR('%'));
    if (IsFlag(pattern[i])) text.push_back(pattern[i++]);
    while (IsDigit(pattern[i]) || pattern[i] == '*') text.push_back(pattern[i++]);
    while (IsDigit(pattern[i]) || pattern[i] == '.') text.push_back(pattern[i++]);
    if (pattern[i] == 'L' || pattern[i] == 'h' || pattern[i] == 'l') text.push_back(pattern[i++]);
    // The pattern ended before the conversion character, so nothing is recorded and the piece
    // stays ordinary text.
    if (pattern[i] == 0) {
        resume = i;
        return false;
    }
    text.push_back(pattern[i++]);
    out.conversion = std::move(text);
    // %$d has no number and gets 0, which no argument has, since they count from 1.
    out.argument = digits ? static_cast<int32_t>(number) : 0;
    out.start = start;
    out.end = i;
    resume = i;
    return true;
}

template <typename CHAR>
std::vector<INDEXED_CONVERSION<CHAR>> Parse(const CHAR* pattern) {
    std::vector<INDEXED_CONVERSION<CHAR>> found;
    if (pattern == nullptr) return found;
    int32_t i = 0;
    while (pattern[i] != 0) {
        if (pattern[i] != '%') {
            ++i;
            continue;
        }
        if (pattern[i + 1] == '%') {
            // Steps over both signs so that the second cannot start a conversion: %%1$d holds
            // none.
            i += 2;
            continue;
        }
        if (pattern[i + 1] == 0) break;
        INDEXED_CONVERSION<CHAR> conversion;
        int32_t resume = i + 1;
        if (ParseSpec(pattern, i, conversion, resume)) found.push_back(std::move(conversion));
        i = resume;
    }
    return found;
}

template <typename CHAR>
std::basic_string<CHAR> Build(const CHAR* pattern, const std::vector<INDEXED_CONVERSION<CHAR>>& conversions,
                              const FORMAT_ARG* args, int32_t count) {
    std::basic_string<CHAR> result;
    if (pattern == nullptr) return result;
    // One place of the capacity is kept for the terminator.
    const size_t limit = INDEXED_FORMAT_CAPACITY - 1;
    auto appendText = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to && result.size() < limit; ++i) result.push_back(pattern[i]);
    };
    int32_t at = 0;
    CHAR piece[INDEXED_FORMAT_CAPACITY];
    for (const INDEXED_CONVERSION<CHAR>& conversion : conversions) {
        appendText(at, conversion.start);
        // Moved on before the check, so a conversion without a matching argument vanishes: a%2$sb
        // with one argument gives ab.
        at = conversion.end;
        if (conversion.argument < 1 || conversion.argument > count || args == nullptr) continue;
        // The space left plus the terminator, so at least 1 even when the result is full. The
        // append relies on a written count from 0 to room - 1.
        const size_t room = limit - result.size() + 1;
        const int written = FormatArgument(piece, room, conversion.conversion.c_str(), args[conversion.argument - 1]);
        result.append(piece, static_cast<size_t>(written));
    }
    int32_t end = at;
    while (pattern[end] != 0) ++end;
    // The text behind the last conversion, or the whole pattern if there was none, cut at the
    // limit.
    appendText(at, end);
    return result;
}

}  // namespace

std::vector<INDEXED_CONVERSION<char16_t>> ParseIndexedFormat(const char16_t* pattern) { return Parse(pattern); }

std::vector<INDEXED_CONVERSION<char>> ParseIndexedFormatNarrow(const char* pattern) { return Parse(pattern); }

std::u16string BuildIndexedFormat(const char16_t* pattern, const std::vector<INDEXED_CONVERSION<char16_t>>& conversions,
                                  const FORMAT_ARG* args, int32_t count) {
    return Build(pattern, conversions, args, count);
}

std::string BuildIndexedFormat(const char* pattern, const std::vector<INDEXED_CONVERSION<char>>& conversions,
                               const FORMAT_ARG* args, int32_t count) {
    return Build(pattern, conversions, args, count);
}
