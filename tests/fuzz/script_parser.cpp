// fuzz-libs: script_engine
// Fuzz target of the script compiler: the input is compiled as 8-bit
// source and, after the mark FF FE, as 16-bit source. Every outcome must be
// a prototype or an error with one message on the stack; every compiled
// prototype must pass the code verifier when it is written as a
// precompiled chunk and read back, in both byte orders, with and without
// debug information; no block may be left when the state closes.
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

void CompileAndReread(lua_State* L, const std::string& source) {
    LuaValue* top = L->top;
    const ptrdiff_t topOffset = top - L->stack;
    const int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=fuzz");
    if (L->top - L->stack != topOffset + 1) std::abort();
    if (status != LUA_STATUS_OK) {
        if (status != LUA_STATUS_SYNTAX && status != LUA_STATUS_MEMORY && status != LUA_STATUS_RUNTIME) std::abort();
        L->top = L->stack + topOffset;
        return;
    }
    const LuaProto* proto = static_cast<LuaScriptClosure*>((L->top - 1)->value.object)->proto;
    for (char order : {'=', '>'}) {
        for (int32_t strip = 0; strip <= 1; ++strip) {
            std::string chunk;
            if (LuaChunkWrite(L, proto, &Append, &chunk, strip, order) != 0) std::abort();
            const int32_t reread = LuaLoadBuffer(L, chunk.data(), chunk.size(), "=chunk", true);
            if (reread != LUA_STATUS_OK && reread != LUA_STATUS_MEMORY) std::abort();
            --L->top;
        }
    }
    L->top = L->stack + topOffset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::SCRIPT_HEAP heap{16u << 20};
    lua_State* L = LuaNewState(&fuzz_input::ScriptHeapAllocate, &heap);
    if (L == nullptr) return 0;
    const std::string source(reinterpret_cast<const char*>(data), size);
    CompileAndReread(L, source);
    CompileAndReread(L, "\xFF\xFE" + source);
    LuaCloseState(L);
    if (heap.liveBlocks != 0) std::abort();
    return 0;
}
