// Allocation through the state's allocator, with the bytes-in-use
// accounting and the size limits of the engine's arrays.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

// Element counts refused with "memory allocation error: block too big"
// (a request for this many or more).
enum : uint32_t {
    LUA_LIMIT_CALL_RECORDS = 178956970u,
    LUA_LIMIT_STACK_SLOTS = 536870905u,
    LUA_LIMIT_ARRAY_PART = 536870911u,
    LUA_LIMIT_HASH_NODES = 214748364u,
    LUA_LIMIT_STRING_BUCKETS = 1073741823u,
    LUA_LIMIT_STRING_BYTES = 4294967277u,  // 2^32 - 19
    LUA_LIMIT_WIDE_STRING_UNITS = 2147483638u,
    LUA_LIMIT_USERDATA_BYTES = 4294967274u,  // 2^32 - 22
};

// Resizes (or allocates, or frees with newSize 0) a block and accounts for
// it. Raises the memory error (status 4) when the allocator fails or when
// the bytes in use would pass 2^32 - 1.
void* LuaMemRealloc(lua_State* L, void* block, size_t oldSize, size_t newSize);

// Raises "memory allocation error: block too big" when count >= limit.
void LuaMemCheckCount(lua_State* L, size_t count, uint32_t limit);

template <typename T>
T* LuaMemResizeVector(lua_State* L, T* block, size_t oldCount, size_t newCount, uint32_t limit) {
    LuaMemCheckCount(L, newCount, limit);
    return static_cast<T*>(LuaMemRealloc(L, block, oldCount * sizeof(T), newCount * sizeof(T)));
}

template <typename T>
void LuaMemFreeVector(lua_State* L, T* block, size_t count) {
    LuaMemRealloc(L, block, count * sizeof(T), 0);
}

inline void LuaMemFree(lua_State* L, void* block, size_t size) { LuaMemRealloc(L, block, size, 0); }

// Makes room for n more bytes in the shared text buffer and returns it.
char* LuaTextBufferReserve(lua_State* L, LuaTextBuffer* buffer, size_t n);
