#include "tests/script/bindings/script_results.h"

#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_trampolines.h"

namespace script_bindings_test {

std::string RunForResults(ILUA& host, const std::string& source) {
    lua_State* L = host.GetState();
    int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=t");
    if (status == 0) status = LuaPCall(L, 0, LUA_ALL_RESULTS, 0);
    std::string text;
    if (status != 0) {
        text = std::string("error: ") + LuaToLString(L, -1, nullptr);
    } else {
        LuaObjectVector values;
        LuaCollectArguments(L, values);
        for (const LuaObject& value : values) {
            if (&value != &values[0]) text += ",";
            CSTRING one;
            if (value.IsNil()) {
                text += "nil";
            } else if (value.GetType() == LUA_TAG_BOOLEAN) {
                text += value.GetValue().value.boolean ? "true" : "false";
            } else if (host.ToStringByLua(value, one)) {
                text += one.GetText();
            } else {
                text += "?";
            }
        }
    }
    LuaSetTop(L, 0);
    return text;
}

}  // namespace script_bindings_test
