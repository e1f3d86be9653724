// fuzz-libs: script_engine
// Fuzz target of the string libraries' pattern matcher and format engines,
// which read the patterns and format texts that scripts pass them. The
// input holds a subject, a pattern, a replacement and a format text,
// separated by the byte 0x1F; a script runs find, match, gmatch, gsub (with
// a text, a function and a table) and format on them, each in its own
// protected call, on 8-bit strings and on wide strings. Every call must end
// in results or a script error; no block may be left when the state closes.
//
// The parts are kept short: some patterns take time exponential in their
// length by design (each '?' or '-' doubles the tries), which is no fault.
#include "script/engine/core/lua_error.h"
#include "script/engine/lua_api.h"
#include "tests/fuzz/script_fuzz_heap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t kMaxLengths[] = {32, 12, 16, 32};  // subject, pattern, replacement, format

const char kScript[] =
    "local s, p, r, f = ...\n"
    "local function run(lib, s, p, r, f)\n"
    "  pcall(lib.find, s, p) pcall(lib.find, s, p, 2, true) pcall(lib.find, s, p, -3)\n"
    "  pcall(lib.match or lib.wmatch, s, p)\n"
    "  pcall(function() for a, b in (lib.gmatch or lib.wgmatch)(s, p) do end end)\n"
    "  pcall(lib.gsub, s, p, r) pcall(lib.gsub, s, p, r, 2)\n"
    "  pcall(lib.gsub, s, p, function(a, b) return b end)\n"
    "  pcall(lib.gsub, s, p, {})\n"
    "  pcall(lib.format, f, s, 7, s, -1, 300, s)\n"
    "end\n"
    "run(string, s, p, r, f)\n"
    "if wstring then run(wstring, towstring(s), towstring(p), towstring(r), towstring(f)) end\n";

std::vector<std::string> Parts(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 0; i < size && part < parts.size(); ++i) {
        if (data[i] == 0x1F) {
            ++part;
        } else if (parts[part].size() < kMaxLengths[part]) {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::SCRIPT_HEAP heap{16u << 20};
    lua_State* L = LuaNewState(&fuzz_input::ScriptHeapAllocate, &heap);
    if (L == nullptr) return 0;
    const int32_t opened = LuaCPCall(
        L,
        [](lua_State* state) {
            LuaOpenLibraries(state);
            return 0;
        },
        nullptr);
    if (opened == LUA_STATUS_OK &&
        LuaLoadBuffer(L, kScript, sizeof(kScript) - 1, "=patterns") == LUA_STATUS_OK) {
        for (const std::string& part : Parts(data, size)) LuaPushLString(L, part.data(), part.size());
        const int32_t status = LuaPCall(L, 4, 0, 0);
        if (status != LUA_STATUS_OK && status != LUA_STATUS_MEMORY) std::abort();
    }
    LuaCloseState(L);
    if (heap.liveBlocks != 0) std::abort();
    return 0;
}
