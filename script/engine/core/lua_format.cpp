/*
 * Expands a small set of conversions into one text and pushes it as an interned string. Literal
 * stretches and converted arguments are appended in turn to the global state's text buffer, so a
 * message creates one string however many pieces it has. The variadic form only wraps the va_list
 * form.
 */
#include "script/engine/core/lua_format.h"

#include "basic/format_engine.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"

#include <cstdint>
#include <cstring>

namespace {

void Append(lua_State* L, const char* text, size_t n) {
    LuaTextBuffer* buffer = &L->global->buffer;
    // Reserving can move the buffer, so the write position is taken from the returned pointer.
    char* data = LuaTextBufferReserve(L, buffer, n);
    if (n > 0) std::memcpy(data + buffer->length, text, n);
    buffer->length += static_cast<uint32_t>(n);
}

}  // namespace

const char* LuaPushVFormatted(lua_State* L, const char* format, va_list args) {
    // The pieces are joined in the shared text buffer, then interned once.
    L->global->buffer.length = 0;
    const char* rest = format;
    // For "%s:%d" with "a" and 12 the pieces are an empty stretch, "a", ":" and "12". A text
    // argument must not point into the shared buffer, because the pieces overwrite it.
    while (const char* percent = std::strchr(rest, '%')) {
        Append(L, rest, static_cast<size_t>(percent - rest));
        const char conversion = percent[1];
        switch (conversion) {
            case '%':
                Append(L, "%", 1);
                break;
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                Append(L, &c, c == '\0' ? 0 : 1);
                break;
            }
            case 'd':
            // Like %d this reads a 32-bit integer, so callers must not pass a double.
            case 'f': {
                // The longest value, -2147483648, takes 11 characters and a terminator.
                char digits[16];
                Append(L, digits, LuaNumberToText(static_cast<LuaNumber>(va_arg(args, int32_t)), digits));
                break;
            }
            case 'p': {
                char text[40];
                const int n = FormatToBuffer(text, sizeof(text), "%p", va_arg(args, void*));
                Append(L, text, n > 0 ? static_cast<size_t>(n) : 0);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                Append(L, text, std::strlen(text));
                break;
            }
            default:
                // Kept as written, without taking an argument; a percent
                // sign at the very end stands alone.
                Append(L, percent, conversion == '\0' ? 1 : 2);
                break;
        }
        // Stepping over two characters here would pass the terminator, so the rest starts just
        // after the percent sign and is empty.
        if (conversion == '\0') {
            rest = percent + 1;
            break;
        }
        rest = percent + 2;
    }
    Append(L, rest, std::strlen(rest));
    LuaString* s = LuaInternString(L, L->global->buffer.data, L->global->buffer.length);
    LuaEnsureStack(L, 1);
    LuaSetObject(L->top, s);
    ++L->top;
    return s->Bytes();
}

const char* LuaPushFormattedRaw(lua_State* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = LuaPushVFormatted(L, format, args);
    va_end(args);
    return text;
}
