#include "script/engine/lib/lua_string_format.h"

#include "basic/format_engine.h"
#include "basic/wide_runtime.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_text_units.h"
#include "script/engine/lua_api.h"

#include <cstring>

namespace {

enum : size_t {
    kSpecificationSize = 16,  // '%', 5 flags, 2 digits, '.', 2 digits, the conversion, the zero
    kItemSize = 512,          // holds any item that two-digit widths and precisions allow
    kMaxFlags = 5,
    kWholeTextLength = 100,   // a %s text this long without a precision is inserted whole
};

bool IsFlag(int32_t c) { return c > 0 && c < 0x80 && std::strchr("-+ #0", c) != nullptr; }
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }

// Reads the flags, width and precision after '%' into spec (with the '%'
// and the conversion unit) and answers the position of the conversion.
template <typename Unit>
const Unit* ScanSpecification(lua_State* L, const Unit* p, Unit* spec) {
    const Unit* start = p;
    while (IsFlag(LuaUnitCode(*p))) ++p;
    if (static_cast<size_t>(p - start) > kMaxFlags) LuaErrorFormatted(L, "invalid format (repeated flags)");
    if (IsDigit(*p)) ++p;
    if (IsDigit(*p)) ++p;
    if (*p == '.') {
        ++p;
        if (IsDigit(*p)) ++p;
        if (IsDigit(*p)) ++p;
    }
    if (IsDigit(*p)) LuaErrorFormatted(L, "invalid format (width or precision too long)");
    *spec++ = '%';
    const size_t n = static_cast<size_t>(p - start) + 1;
    std::memcpy(spec, start, n * sizeof(Unit));
    spec[n] = 0;
    return p;
}

// The conversions' argument checks, also for an argument beyond the ones
// passed, whose stack slot may hold a piece of the buffer.
LuaNumber IntegerArgument(lua_State* L, int32_t arg, int32_t top) {
    if (arg > top) LuaArgError(L, arg, "number expected, got no value");
    return LuaCheckInteger(L, arg);
}

template <typename Units>
const typename Units::Unit* TextArgument(lua_State* L, int32_t arg, int32_t top, size_t* length) {
    if (arg > top) {
        LuaArgError(L, arg, Units::kWide ? "wstring expected, got no value" : "string expected, got no value");
    }
    return Units::Check(L, arg, length);
}

// Formats a conversion of an integer into item (to be cut at its first
// zero); false when the conversion is not one of them.
bool FormatIntegerItem(lua_State* L, int32_t arg, int32_t top, int32_t conversion, const char* spec, char* item) {
    switch (conversion) {
        case 'c':
            FormatToBuffer(item, kItemSize, spec, static_cast<int>(static_cast<uint8_t>(IntegerArgument(L, arg, top))));
            return true;
        case 'd':
        case 'i':
            FormatToBuffer(item, kItemSize, spec, static_cast<int>(IntegerArgument(L, arg, top)));
            return true;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            FormatToBuffer(item, kItemSize, spec, static_cast<unsigned>(IntegerArgument(L, arg, top)));
            return true;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            FormatToBuffer(item, kItemSize, spec, static_cast<double>(IntegerArgument(L, arg, top)));
            return true;
        default:
            return false;
    }
}

[[noreturn]] void InvalidOption(lua_State* L, int32_t conversion) {
    LuaErrorFormatted(L, "invalid option '%%%c' to 'format'", conversion & 0xFF);
}

// %q: the text in double quotes, with '"', '\', a line feed, a carriage
// return and a zero escaped.
template <typename Units>
void AddQuoted(LuaBuffer* b, lua_State* L, int32_t arg, int32_t top) {
    size_t length = 0;
    const typename Units::Unit* s = TextArgument<Units>(L, arg, top, &length);
    Units::AddCode(b, '"');
    for (size_t i = 0; i < length; ++i) {
        const int32_t c = LuaUnitCode(s[i]);
        switch (c) {
            case '"':
            case '\\':
            case '\n':
                Units::AddCode(b, '\\');
                Units::AddCode(b, c);
                break;
            case '\r':
                Units::AddCode(b, '\\');
                Units::AddCode(b, 'r');
                break;
            case 0:
                for (const char* z = "\\000"; *z != 0; ++z) Units::AddCode(b, *z);
                break;
            default:
                Units::AddCode(b, c);
                break;
        }
    }
    Units::AddCode(b, '"');
}

// %s of a text: inserted whole when it is long and no precision is given,
// else through the printf engine of its width.
template <typename Units>
void AddText(LuaBuffer* b, lua_State* L, int32_t arg, int32_t top, const typename Units::Unit* spec) {
    using Unit = typename Units::Unit;
    size_t length = 0;
    const Unit* s = TextArgument<Units>(L, arg, top, &length);
    bool precision = false;
    for (const Unit* p = spec; *p != 0; ++p) precision = precision || *p == '.';
    if (!precision && length >= kWholeTextLength) {
        LuaPushValue(L, arg);
        LuaBufferAddValue(b);
        return;
    }
    Unit item[kItemSize];
    item[0] = 0;
    FormatToBuffer(item, kItemSize, spec, s);
    size_t n = 0;
    while (item[n] != 0) ++n;
    Units::Add(b, item, n);
}

// %b with its kind: the integer's bytes little-endian, two to a unit, then
// zero units up to the value's size in bytes.
void AddPacked(LuaBuffer* b, lua_State* L, int32_t arg, int32_t top, int32_t kind) {
    uint64_t bits = 0;
    size_t sizeInBytes = 0;
    switch (kind) {
        case 'b':
            bits = static_cast<uint8_t>(IntegerArgument(L, arg, top));
            sizeInBytes = 1;
            break;
        case 'w':
            bits = static_cast<uint16_t>(IntegerArgument(L, arg, top));
            sizeInBytes = 2;
            break;
        case 'd':
            bits = static_cast<uint32_t>(IntegerArgument(L, arg, top));
            sizeInBytes = 4;
            break;
        case 'f': {
            const float value = static_cast<float>(IntegerArgument(L, arg, top));
            uint32_t pattern = 0;
            std::memcpy(&pattern, &value, sizeof(pattern));
            bits = pattern;
            sizeInBytes = 4;
            break;
        }
        case 'F': {
            const double value = static_cast<double>(IntegerArgument(L, arg, top));
            std::memcpy(&bits, &value, sizeof(bits));
            sizeInBytes = 8;
            break;
        }
        default:
            return;
    }
    const size_t valueUnits = (sizeInBytes + 1) / 2;
    for (size_t i = 0; i < sizeInBytes; ++i) {
        WIDE_UNITS::AddCode(b, i < valueUnits ? static_cast<int32_t>((bits >> (16 * i)) & 0xFFFF) : 0);
    }
}

}  // namespace

void LuaFormatToBuffer(LuaBuffer* b, lua_State* L, int32_t formatIndex) {
    const int32_t top = LuaGetTop(L);
    size_t length = 0;
    const char* f = LuaCheckString(L, formatIndex, &length);
    const char* end = f + length;
    int32_t arg = formatIndex;
    LuaBufferInit(L, b, false);
    while (f < end) {
        if (*f != '%') {
            LuaBufferAddBytes(b, f++, 1);
            continue;
        }
        if (*++f == '%') {
            LuaBufferAddBytes(b, f++, 1);
            continue;
        }
        if (++arg > top) LuaArgError(L, arg, "no value");
        char spec[kSpecificationSize];
        f = ScanSpecification(L, f, spec);
        const int32_t conversion = LuaUnitCode(*f++);
        if (conversion == 'q') {
            AddQuoted<NARROW_UNITS>(b, L, arg, top);
        } else if (conversion == 's') {
            AddText<NARROW_UNITS>(b, L, arg, top, spec);
        } else {
            char item[kItemSize];
            item[0] = 0;
            if (!FormatIntegerItem(L, arg, top, conversion, spec, item)) InvalidOption(L, conversion);
            LuaBufferAddBytes(b, item, std::strlen(item));
        }
    }
}

void LuaWideFormatToBuffer(LuaBuffer* b, lua_State* L, int32_t formatIndex) {
    const int32_t top = LuaGetTop(L);
    size_t length = 0;
    const char16_t* f = LuaCheckWideString(L, formatIndex, &length);
    const char16_t* end = f + length;
    int32_t arg = formatIndex;
    LuaBufferInit(L, b, true);
    while (f < end) {
        if (*f != '%') {
            LuaBufferAddWideChars(b, f++, 1);
            continue;
        }
        if (*++f == '%') {
            LuaBufferAddWideChars(b, f++, 1);
            continue;
        }
        if (iswdigit16(f[0]) && f[1] == '$') LuaErrorFormatted(L, "obsolete `format' option (d$)");
        ++arg;
        char16_t spec[kSpecificationSize];
        f = ScanSpecification(L, f, spec);
        const int32_t conversion = *f++;
        if (conversion == 'q') {
            AddQuoted<WIDE_UNITS>(b, L, arg, top);
        } else if (conversion == 's') {
            AddText<WIDE_UNITS>(b, L, arg, top, spec);
        } else if (conversion == 'b') {
            const int32_t kind = *f;
            if (f < end) ++f;
            AddPacked(b, L, arg, top, kind);
        } else {
            // The number conversions run on the narrow engine; the units of
            // the conversion are narrowed to their low bytes, the text's
            // bytes widened back.
            char narrowSpec[kSpecificationSize];
            for (size_t i = 0; i < kSpecificationSize; ++i) {
                narrowSpec[i] = static_cast<char>(spec[i] & 0xFF);
                if (spec[i] == 0) break;
            }
            char item[kItemSize];
            item[0] = 0;
            if (conversion > 0x7F || !FormatIntegerItem(L, arg, top, conversion, narrowSpec, item)) {
                InvalidOption(L, conversion);
            }
            for (const char* c = item; *c != 0; ++c) WIDE_UNITS::AddCode(b, static_cast<unsigned char>(*c));
        }
    }
}
