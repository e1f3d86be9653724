// Runs a script text in a state and shows its results as one text, for
// tables of (script, expected text) cases.
#pragma once

#include "script/bindings/lua_trampolines.h"

#include <functional>
#include <string>

namespace script_bindings_test {

// Runs the source as a chunk; its results, each shown by show, joined by
// ",", or "error: <message>" when it raised. Leaves the stack empty.
std::string RunChunk(lua_State* L, const std::string& source,
                     const std::function<std::string(const LuaObject&)>& show);

}  // namespace script_bindings_test
