/*
 * Collects text in a fixed data area and spills it to the script stack as string pieces, which are
 * joined at the end. The pieces lie in text order with the newest on top, and the pieces field
 * must match their number on the stack. Merging along the way keeps that number small without
 * copying long text again for each short addition.
 */
#include "script/engine/lib/lua_buffer.h"

#include "script/engine/lua_api.h"

#include <cstring>

namespace {

enum : int32_t { kMaxWaitingPieces = 10 };

size_t FreeBytes(const LuaBuffer* b) { return static_cast<size_t>(b->data + LUA_BUFFER_SIZE - b->position); }

void MakeRoom(LuaBuffer* b, size_t needed) {
    if (FreeBytes(b) < needed) {
        // The flush empties the whole data area, which is more than the one or two bytes asked
        // for. The merge then follows because a piece may have been added.
        LuaBufferFlush(b);
        LuaBufferMergePieces(b);
    }
}

}  // namespace

void LuaBufferInit(lua_State* L, LuaBuffer* buffer, bool wide) {
    buffer->position = buffer->data;
    buffer->pieces = 0;
    buffer->state = L;
    buffer->wide = wide ? 1 : 0;
}

void LuaBufferAddBytes(LuaBuffer* b, const char* bytes, size_t count) {
    while (count > 0) {
        MakeRoom(b, 1);
        const size_t n = count < FreeBytes(b) ? count : FreeBytes(b);
        std::memcpy(b->position, bytes, n);
        b->position += n;
        bytes += n;
        count -= n;
    }
}

void LuaBufferAddWideChars(LuaBuffer* b, const char16_t* units, size_t count) {
    while (count > 0) {
        MakeRoom(b, sizeof(char16_t));
        // Room is counted in whole units, so a 16-bit unit is never split between two pieces.
        const size_t room = FreeBytes(b) / sizeof(char16_t);
        const size_t n = count < room ? count : room;
        std::memcpy(b->position, units, n * sizeof(char16_t));
        b->position += n * sizeof(char16_t);
        units += n;
        count -= n;
    }
}

void LuaBufferAddValue(LuaBuffer* b) {
    lua_State* L = b->state;
    size_t length = 0;
    const void* text;
    size_t bytes;
    if (b->wide != 0) {
        text = LuaToWideLString(L, -1, &length);
        bytes = length * sizeof(char16_t);
    } else {
        text = LuaToLString(L, -1, &length);
        bytes = length;
    }
    if (text == nullptr) {
        LuaPop(L, 1);
        return;
    }
    if (bytes <= FreeBytes(b)) {
        std::memcpy(b->position, text, bytes);
        b->position += bytes;
        LuaPop(L, 1);
        return;
    }
    // The flushed text came before the value but lands above it, so the two are swapped to keep
    // the text in order.
    if (LuaBufferFlush(b)) LuaInsert(L, -2);
    // The value stays on the stack as a piece of its own.
    ++b->pieces;
    LuaBufferMergePieces(b);
}

bool LuaBufferFlush(LuaBuffer* b) {
    const size_t n = static_cast<size_t>(b->position - b->data);
    if (n == 0) return false;
    lua_State* L = b->state;
    LuaCheckStack(L, 1);
    if (b->wide != 0) {
        LuaPushWideLString(L, reinterpret_cast<const char16_t*>(b->data), n / sizeof(char16_t));
    } else {
        LuaPushLString(L, b->data, n);
    }
    b->position = b->data;
    ++b->pieces;
    return true;
}

void LuaBufferMergePieces(LuaBuffer* b) {
    if (b->pieces < 2) return;
    lua_State* L = b->state;
    size_t running = LuaObjectLength(L, -1);
    int32_t taken = 1;
    while (taken < b->pieces) {
        const size_t next = LuaObjectLength(L, -(taken + 1));
        // Lengths 600, 100, 200 from the bottom up: 200 > 100 takes the second piece, then 300 is
        // not above 600 and the loop stops. Two pieces are joined and two remain.
        if (b->pieces - taken + 1 >= kMaxWaitingPieces || running > next) {
            running += next;
            ++taken;
        } else {
            break;
        }
    }
    LuaConcat(L, taken);
    b->pieces = b->pieces - taken + 1;
}

void LuaBufferPushResult(LuaBuffer* b) {
    lua_State* L = b->state;
    LuaBufferFlush(b);
    if (b->pieces == 0) {
        LuaCheckStack(L, 1);
        if (b->wide != 0) {
            LuaPushWideLString(L, u"", 0);
        } else {
            LuaPushLString(L, "", 0);
        }
    } else if (b->pieces >= 2) {
        LuaConcat(L, b->pieces);
    }
    // The result counts as the one remaining piece.
    b->pieces = 1;
}
