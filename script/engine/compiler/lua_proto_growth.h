// Growth of the arrays of a prototype under construction: twice their
// size, at least 4 entries; from half their limit on, the limit itself; an
// array at its limit raises the limit's message as a run-time error.
#pragma once

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_memory.h"

#include <cstdint>

template <typename T>
void LuaProtoGrow(lua_State* L, T** array, int32_t* size, int32_t used, int32_t limit, const char* what) {
    if (used < *size) return;
    if (*size >= limit) LuaRunError(L, "%s", what);
    const int32_t newSize = *size >= limit / 2 ? limit : (*size < 2 ? 4 : *size * 2);
    *array = LuaMemResizeVector(L, *array, static_cast<size_t>(*size), static_cast<size_t>(newSize),
                                static_cast<uint32_t>(UINT32_MAX / sizeof(T)));
    *size = newSize;
}

// Cuts an array to its final count.
template <typename T>
void LuaProtoShrink(lua_State* L, T** array, int32_t* size, int32_t count) {
    *array = LuaMemResizeVector(L, *array, static_cast<size_t>(*size), static_cast<size_t>(count),
                                static_cast<uint32_t>(UINT32_MAX / sizeof(T)));
    *size = count;
}
