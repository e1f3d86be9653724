// fuzz-libs: script_engine
// Fuzz target of the precompiled-chunk reader: the input is loaded as a
// chunk (precompiled input accepted). It must load or fail with one
// message on the stack; a loaded function must write and read back the
// same way; no block may be left when the state closes.
#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/lib/lua_load.h"
#include "tests/fuzz/script_fuzz_heap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int32_t Append(lua_State*, const void* bytes, size_t count, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), count);
    return 0;
}

bool Loads(lua_State* L, const char* bytes, size_t size) {
    const ptrdiff_t top = L->top - L->stack;
    const int32_t status = LuaLoadBuffer(L, bytes, size, "=fuzz", true);
    if (L->top - L->stack != top + 1) std::abort();
    if (status != LUA_STATUS_OK && status != LUA_STATUS_SYNTAX && status != LUA_STATUS_MEMORY &&
        status != LUA_STATUS_RUNTIME) {
        std::abort();
    }
    return status == LUA_STATUS_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::SCRIPT_HEAP heap{1u << 20};
    lua_State* L = LuaNewState(&fuzz_input::ScriptHeapAllocate, &heap);
    if (L == nullptr) return 0;
    if (Loads(L, reinterpret_cast<const char*>(data), size)) {
        const LuaProto* proto = static_cast<LuaScriptClosure*>((L->top - 1)->value.object)->proto;
        std::string chunk;
        if (LuaChunkWrite(L, proto, &Append, &chunk, 0, '>') != 0) std::abort();
        if (!Loads(L, chunk.data(), chunk.size())) std::abort();
    }
    LuaCloseState(L);
    if (heap.liveBlocks != 0) std::abort();
    return 0;
}
