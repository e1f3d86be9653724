/*
 * Converts between 32-bit script numbers and their text, for plain bytes and 16-bit units alike.
 * The readers are templates over the character type, so both widths follow the same rules and
 * differ only in the public wrapper. Text is read as decimal first and reread as base 16 when that
 * reading stops at an x; the caller's output is written only once the whole text has been
 * accepted. In the other direction digits are built in a local buffer and interned, and the slot
 * is then overwritten with the string.
 */
#include "script/engine/core/lua_number_text.h"

#include "script/engine/core/lua_string_table.h"

#include <cstdint>

namespace {

template <typename CharT>
bool IsSpace(CharT c) {
    // The fixed list keeps the result independent of the process locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename CharT>
int DigitValue(CharT c, int base) {
    int d;
    if (c >= '0' && c <= '9') {
        d = static_cast<int>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
        d = static_cast<int>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'Z') {
        d = static_cast<int>(c - 'A') + 10;
    } else {
        return -1;
    }
    // A letter too large for the base ends the number like any other character: 'f' gives 15 in
    // base 16 but -1 in base 10. The terminating zero gives -1 too, which is what stops the digit
    // loops.
    return d < base ? d : -1;
}

// Signed base-10 reading with 32-bit saturation; *end is the text itself
// when no digit was read.
template <typename CharT>
int32_t ReadDecimal(const CharT* text, const CharT** end) {
    const CharT* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The negative side reaches one further, so "-2147483648" is read exactly while "2147483648"
    // becomes 2147483647.
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t value = 0;
    bool any = false;
    for (int d; (d = DigitValue(*p, 10)) >= 0; ++p) {
        any = true;
        value = value * 10 + static_cast<uint64_t>(d);
        // Holding the value at limit + 1 keeps the next multiplication by ten far inside 64 bits,
        // however many digits follow.
        if (value > limit) value = limit + 1;  // saturated; keep reading digits
    }
    *end = any ? p : text;
    if (value > limit) value = limit;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

// Unsigned base-16 reading with an optional sign and 0x prefix: 32-bit
// saturation to all ones, a minus sign negates the result.
template <typename CharT>
uint32_t ReadHex(const CharT* text, const CharT** end) {
    const CharT* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows it. For "0x" alone the reading is the
    // digit 0 with the end left at the x, which the caller then rejects.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) p += 2;
    uint64_t value = 0;
    bool any = false;
    bool overflow = false;
    for (int d; (d = DigitValue(*p, 16)) >= 0; ++p) {
        any = true;
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > UINT32_MAX) {
            overflow = true;
            // Restarting from zero keeps the 64-bit value bounded; the flag alone decides the
            // result from here on.
            value = 0;
        }
    }
    *end = any ? p : text;
    if (overflow) return UINT32_MAX;
    const uint32_t result = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so "-0x10" gives 0xFFFFFFF0, which becomes -16 as a script
    // number.
    return negative ? 0u - result : result;
}

template <typename CharT>
bool TextToNumber(const CharT* text, LuaNumber* out) {
    const CharT* end;
    LuaNumber value = ReadDecimal(text, &end);
    if (end == text) return false;
    // For "0x1F" the decimal pass reads 0 and stops at the x, so the text is read again from its
    // start and gives 31. "1F" stops at the F instead and is rejected below.
    if (*end == 'x' || *end == 'X') value = static_cast<LuaNumber>(ReadHex(text, &end));
    if (*end != 0) {
        // Only trailing white space may follow; wide units of 256 and more
        // are never white space here.
        while (static_cast<uint32_t>(*end) < 256 && IsSpace(*end)) ++end;
        if (*end != 0) return false;
    }
    *out = value;
    return true;
}

}  // namespace

bool LuaTextToNumber(const char* text, LuaNumber* out) { return TextToNumber(text, out); }

bool LuaWideTextToNumber(const char16_t* text, LuaNumber* out) { return TextToNumber(text, out); }

size_t LuaNumberToText(LuaNumber n, char* out) {
    char digits[12];
    size_t count = 0;
    // Negating as unsigned also works for -2147483648, whose magnitude 2147483648 does not fit in
    // the signed type.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    // Digits come out lowest first and are copied back in reverse. The body runs at least once, so
    // 0 gives "0".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    out[length] = '\0';
    return length;
}

bool LuaVmNumberToString(lua_State* L, LuaValue* v) {
    if (v->tag != LUA_TAG_NUMBER) return false;
    char text[16];
    const size_t n = LuaNumberToText(v->value.number, text);
    LuaSetObject(v, LuaInternString(L, text, n));
    return true;
}

bool LuaVmNumberToWideString(lua_State* L, LuaValue* v) {
    if (v->tag != LUA_TAG_NUMBER) return false;
    char text[16];
    const size_t n = LuaNumberToText(v->value.number, text);
    char16_t units[16];
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(text[i]);
    LuaSetObject(v, LuaInternWideString(L, units, n));
    return true;
}

// The slot passed in is never changed: a number answers v itself and leaves scratch alone, while
// converted text answers scratch, which must therefore outlive the use of the result.
const LuaValue* LuaVmToNumber(const LuaValue* v, LuaValue* scratch) {
    LuaNumber n;
    switch (v->tag) {
        case LUA_TAG_NUMBER:
            return v;
        case LUA_TAG_STRING:
            if (!LuaTextToNumber(LuaAsString(v)->Bytes(), &n)) return nullptr;
            break;
        case LUA_TAG_WSTRING:
            if (!LuaWideTextToNumber(LuaAsWideString(v)->Units(), &n)) return nullptr;
            break;
        default:
            return nullptr;
    }
    LuaSetNumber(scratch, n);
    return scratch;
}
