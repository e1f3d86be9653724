/*
 * Gives the chunk runner a formatter for single values, backed by the host's script-side tostring.
 */
#include "tests/script/bindings/script_results.h"

#include "basic/kvstring.h"
#include "script/bindings/lua_imp.h"
#include "tests/script/bindings/script_chunk_runner.h"

std::string RunScriptResults(LUA_IMP& host, const std::string& source) {
    return script_bindings_test::RunChunk(host.GetState(), source, [&host](const LuaObject& value) -> std::string {
        CSTRING one;
        // Nil and booleans are settled before tostring is asked, so a script that replaces it
        // cannot change how they show.
        if (value.IsNil()) return "nil";
        if (value.GetType() == LUA_TAG_BOOLEAN) return value.GetValue().value.boolean ? "true" : "false";
        return host.ToStringByLua(value, one) ? one.GetText() : "?";
    });
}
