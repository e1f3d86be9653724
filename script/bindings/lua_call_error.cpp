/*
 * Logs a script error value, reading its text after a tag check, so a number or table gives an
 * empty message.
 */
#include "script/bindings/lua_call_error.h"

#include "basic/debug_logger.h"
#include "script/engine/lua_api.h"

void LogScriptCallError(lua_State* L, int32_t index) {
    const char* message = LuaType(L, index) == LUA_TAG_STRING ? LuaToLString(L, index, nullptr) : "";
    LOG(lua, 1, "error when calling lua function : %s", message);
}
