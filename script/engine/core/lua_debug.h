// What the engine tells about running code: call levels, function
// information, variable names in messages, and the run-time type errors.
#pragma once

#include "script/engine/core/lua_chunk_id.h"
#include "script/engine/core/lua_state.h"

#include <cstdint>

struct LuaDebugRecord {
    int32_t event;
    const char* name;      // 'n'
    const char* nameKind;  // 'n': "global", "local", "method", "field", "upvalue" or ""
    const char* what;      // 'S': "C", "main", "lua" or "tail"
    const char* source;    // 'S'
    int32_t currentLine;   // 'l'
    int32_t upvalueCount;  // 'u'
    int32_t lineDefined;   // 'S'
    int32_t lastLineDefined;
    char shortSource[LUA_CHUNK_ID_SIZE];
    int32_t callRecord;    // set by LuaGetStack; 0 for a lost tail call
};

bool LuaGetStack(lua_State* L, int32_t level, LuaDebugRecord* record);
bool LuaGetInfo(lua_State* L, const char* options, LuaDebugRecord* record);

// The line being executed by the call record's script function; -1 when
// there is none.
int32_t LuaCurrentLine(lua_State* L, const LuaCallRecord* ci);

// The kind of the value in register reg of the record's script function
// ("local", "global", "field", "upvalue", "method"), with its name; null
// when it has no name.
const char* LuaGetObjectName(lua_State* L, const LuaCallRecord* ci, int32_t reg, const char** name);
const char* LuaGetFunctionName(lua_State* L, const LuaCallRecord* ci, const char** name);

// Replaces the message on the top by the message with the position prefix
// of the running script function.
void LuaAddPosition(lua_State* L);

[[noreturn]] void LuaTypeError(lua_State* L, const LuaValue* v, const char* operation);
[[noreturn]] void LuaArithError(lua_State* L, const LuaValue* b, const LuaValue* c);
[[noreturn]] void LuaOrderError(lua_State* L, const LuaValue* a, const LuaValue* b);
