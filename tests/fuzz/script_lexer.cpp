// fuzz-libs: script_engine
// Fuzz target of the script lexer: the input is lexed to its end as 8-bit
// source and as 16-bit source; every outcome must be a token stream or a
// syntax error, with no block left behind when the state closes.
#include "script/engine/compiler/lua_lexer.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "tests/fuzz/script_fuzz_heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    bool done;
};

const char* Read(lua_State*, void* data, size_t* size) {
    Input* input = static_cast<Input*>(data);
    if (input->done) return nullptr;
    input->done = true;
    *size = input->size;
    return reinterpret_cast<const char*>(input->data);
}

struct LexRun {
    Input input;
    int32_t wide;
};

void LexAll(lua_State* L, void* data) {
    LexRun* run = static_cast<LexRun*>(data);
    LuaChunkStream stream;
    LuaStreamInit(L, &stream, &Read, &run->input);
    stream.wide = run->wide;
    LuaFuncState fs{};
    fs.constantIndex = LuaTableCreate(L, 0, 0);
    LuaLexState ls;
    LuaLexSetInput(L, &ls, &stream, LuaInternText(L, "=fuzz"), 1);
    ls.funcState = &fs;
    do {
        LuaLexNext(&ls);
    } while (ls.token.code != LUA_TOKEN_EOS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::SCRIPT_HEAP heap{SIZE_MAX};
    lua_State* L = LuaNewState(&fuzz_input::ScriptHeapAllocate, &heap);
    if (L == nullptr) return 0;
    for (int32_t wide = 0; wide <= 1; ++wide) {
        LexRun run{{data, size, false}, wide};
        LuaValue* top = L->top;
        const int32_t status = LuaRunProtected(L, &LexAll, &run);
        if (status != LUA_STATUS_OK && status != LUA_STATUS_SYNTAX) std::abort();
        L->top = top;
    }
    LuaCloseState(L);
    if (heap.liveBlocks != 0) std::abort();
    return 0;
}
