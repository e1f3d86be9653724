/*
 * Compiles a script text, calls it and turns either its results or its error message into one
 * text, leaving the stack empty on both paths.
 */
#include "tests/script/bindings/script_chunk_runner.h"

namespace script_bindings_test {

std::string RunChunk(lua_State* L, const std::string& source,
                     const std::function<std::string(const LuaObject&)>& show) {
    int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=t");
    if (status == 0) status = LuaPCall(L, 0, LUA_ALL_RESULTS, 0);
    std::string text;
    // A failed load and a failed call both leave their message on top of the stack.
    if (status != 0) {
        text = std::string("error: ") + LuaToLString(L, -1, nullptr);
    } else {
        LuaObjectVector values;
        LuaCollectArguments(L, values);
        for (const LuaObject& value : values) {
            if (&value != &values[0]) text += ",";
            text += show(value);
        }
    }
    LuaSetTop(L, 0);
    return text;
}

}  // namespace script_bindings_test
