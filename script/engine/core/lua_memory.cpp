/*
 * Routes memory requests through the state's allocator and keeps bytesInUse in step with them, the
 * figure that LuaGcCheckStep compares with the threshold; the text buffer grows by the same path.
 */
#include "script/engine/core/lua_memory.h"

#include "script/engine/core/lua_error.h"

#include <cstdint>

void* LuaMemRealloc(lua_State* L, void* block, size_t oldSize, size_t newSize) {
    LuaGlobalState* g = L->global;
    // The accounting is 32-bit: a request that would pass it is out of
    // memory rather than a wrap.
    if (newSize > oldSize && newSize - oldSize > UINT32_MAX - static_cast<size_t>(g->bytesInUse)) {
        LuaThrow(L, LUA_STATUS_MEMORY);
    }
    void* result = g->allocator(g->allocatorUserValue, block, oldSize, newSize, "", 0);
    if (result == nullptr && newSize > 0) LuaThrow(L, LUA_STATUS_MEMORY);
    // Updated only once the allocator has succeeded, so a failed request leaves the count as it
    // was.
    g->bytesInUse = static_cast<uint32_t>(g->bytesInUse - oldSize + newSize);
    return newSize > 0 ? result : nullptr;
}

void LuaMemCheckCount(lua_State* L, size_t count, uint32_t limit) {
    if (count >= limit) LuaRunError(L, "memory allocation error: block too big");
}

char* LuaTextBufferReserve(lua_State* L, LuaTextBuffer* buffer, size_t n) {
    const size_t needed = static_cast<size_t>(buffer->length) + n;
    if (needed > buffer->capacity) {
        LuaMemCheckCount(L, needed, LUA_LIMIT_STRING_BYTES);
        size_t capacity = buffer->capacity < 32 ? 32 : buffer->capacity;
        while (capacity < needed) capacity *= 2;
        // Doubling from 32 gives 128 for a need of 100; near the limit the exact need is taken
        // instead, which has already passed the check above.
        if (capacity >= LUA_LIMIT_STRING_BYTES) capacity = needed;
        buffer->data = static_cast<char*>(LuaMemRealloc(L, buffer->data, buffer->capacity, capacity));
        buffer->capacity = static_cast<uint32_t>(capacity);
    }
    return buffer->data;
}
