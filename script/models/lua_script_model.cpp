/*
 * Recognises the bindings' own models by run-time type; null gives null.
 */
#include "script/models/lua_script_model.h"

LUA_SCRIPT_MODEL* AsScriptModel(IMODEL* model) { return dynamic_cast<LUA_SCRIPT_MODEL*>(model); }
