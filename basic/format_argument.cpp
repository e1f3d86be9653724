/*
 * Formats one printf conversion with one tagged value, refusing a pair that does not match. Both
 * FormatArgument overloads go through FormatOne, where Analyse names the argument type the
 * conversion would read and the argument's kind is compared with it. Only a match reaches
 * FormatToBuffer, whose variable arguments carry no type of their own. A refusal or an engine
 * failure answers 0 and, where there is room, leaves an empty string.
 */
#include "basic/format_argument.h"

#include "basic/format_engine.h"

#include <cstring>
#include <type_traits>

namespace {

template <typename CHAR>
bool IsDigit(CHAR c) {
    return c >= '0' && c <= '9';
}

// What a conversion asks for.
enum class NEED { NOTHING, INT32, INT64, DOUBLE, NARROW, WIDE };

// Walks the conversion in the engine's order: flags, width, precision, length, character. A '*' is
// not skipped, so it lands on the final character test and is refused before the engine could
// fetch a second argument.
template <typename CHAR>
NEED Analyse(const CHAR* conversion) {
    constexpr bool wideFormat = std::is_same<CHAR, char16_t>::value;
    const CHAR* p = conversion;
    if (p == nullptr || *p != '%') return NEED::NOTHING;
    ++p;
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') ++p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) ++p;
    }
    enum { NONE, SHORT, LONG, WIDE64 } length = NONE;
    if (*p == 'h') {
        length = SHORT;
        ++p;
    } else if (*p == 'l') {
        length = LONG;
        ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        length = WIDE64;
        p += 3;
    }
    const CHAR conv = *p;
    // The end is tested first, so p[1] is never read past the terminator; anything after the
    // conversion character refuses the whole text.
    if (conv == 0 || p[1] != 0) return NEED::NOTHING;
    switch (conv) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            return length == WIDE64 ? NEED::INT64 : NEED::INT32;
        case 'c':
            return length == WIDE64 ? NEED::NOTHING : NEED::INT32;
        case 'e': case 'E': case 'f': case 'g': case 'G':
            return length == NONE || length == LONG ? NEED::DOUBLE : NEED::NOTHING;
        case 's':
            if (length == SHORT) return NEED::NARROW;
            if (length == LONG) return NEED::WIDE;
            if (length == NONE) return wideFormat ? NEED::WIDE : NEED::NARROW;
            return NEED::NOTHING;
        case 'S':
            if (length != NONE) return NEED::NOTHING;
            return wideFormat ? NEED::NARROW : NEED::WIDE;
        default:
            return NEED::NOTHING;
    }
}

// The engine answers the full length even when it cut the text; with room 8 and a length of 12
// this gives 7, the characters really stored.
template <typename CHAR>
int Clamp(int written, size_t room) {
    if (written < 0) return 0;
    if (static_cast<size_t>(written) >= room) return static_cast<int>(room - 1);
    return written;
}

template <typename CHAR>
int FormatOne(CHAR* out, size_t room, const CHAR* conversion, const FORMAT_ARG& arg) {
    if (out == nullptr || room == 0) return 0;
    out[0] = 0;
    int written = -1;
    switch (Analyse(conversion)) {
        case NEED::NOTHING:
            return 0;
        case NEED::INT32:
            if (arg.kind != FORMAT_ARG::INT) return 0;
            written = FormatToBuffer(out, room, conversion, arg.intValue);
            break;
        case NEED::INT64: {
            if (arg.kind != FORMAT_ARG::INT && arg.kind != FORMAT_ARG::INT64) return 0;
            // An INT is widened here because the engine fetches 64 bits for "I64".
            const int64_t value = arg.kind == FORMAT_ARG::INT ? arg.intValue : arg.int64Value;
            written = FormatToBuffer(out, room, conversion, value);
            break;
        }
        case NEED::DOUBLE:
            if (arg.kind != FORMAT_ARG::DOUBLE) return 0;
            written = FormatToBuffer(out, room, conversion, arg.doubleValue);
            break;
        case NEED::NARROW:
            if (arg.kind != FORMAT_ARG::NARROW_TEXT || arg.narrowText == nullptr) return 0;
            written = FormatToBuffer(out, room, conversion, arg.narrowText);
            break;
        case NEED::WIDE:
            if (arg.kind != FORMAT_ARG::WIDE_TEXT || arg.wideText == nullptr) return 0;
            written = FormatToBuffer(out, room, conversion, arg.wideText);
            break;
    }
    // The engine may have stored part of the output before it failed.
    if (written < 0) {
        out[0] = 0;
        return 0;
    }
    return Clamp<CHAR>(written, room);
}

}  // namespace

int FormatArgument(char* out, size_t room, const char* conversion, const FORMAT_ARG& arg) {
    return FormatOne(out, room, conversion, arg);
}

int FormatArgument(char16_t* out, size_t room, const char16_t* conversion, const FORMAT_ARG& arg) {
    return FormatOne(out, room, conversion, arg);
}
