// Function prototypes: the code, constants and debug information of one
// compiled function.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>

struct LuaLocalVarInfo {
    LuaString* name;
    int32_t startPc;  // first instruction where the variable is active
    int32_t endPc;    // instruction where it stops being active
};

// Vararg flags.
enum : uint8_t {
    LUA_VARARG_HAS_ARG = 1,   // may be carried by loaded chunks only
    LUA_VARARG_IS_VARARG = 2,
    LUA_VARARG_NEEDS_ARG = 4,  // may be carried by loaded chunks only
};

struct LuaProto : LuaGcHeader {
    LuaValue* constants;
    LuaInstruction* code;
    LuaProto** protos;
    int32_t* lineInfo;
    LuaLocalVarInfo* localVars;
    LuaString** upvalueNames;
    LuaString* source;
    int32_t upvalueNameCount;
    int32_t constantCount;
    int32_t codeCount;
    int32_t lineInfoCount;
    int32_t protoCount;
    int32_t localVarCount;
    int32_t lineDefined;
    int32_t lastLineDefined;
    LuaGcHeader* grayLink;
    uint8_t upvalueCount;
    uint8_t parameterCount;
    uint8_t varargFlags;
    uint8_t maxStackSize;
};

// The limits that bound a prototype.
enum : int32_t {
    LUA_MAX_REGISTERS = 249,          // frame size from the compiler
    LUA_MAX_LOADED_REGISTERS = 250,   // frame size a loaded chunk may declare
    LUA_MAX_ACTIVE_LOCALS = 200,
    LUA_MAX_UPVALUES = 60,
    LUA_MAX_LOCAL_RECORDS = 32767,
    LUA_MAX_CONSTANTS = 262143,
    LUA_MAX_PROTOS = 262143,
    LUA_MAX_CODE = 2147483645,
    LUA_MAX_JUMP = 131071,
};

// A new, empty prototype on the object list; raises the memory error when
// it cannot be allocated.
LuaProto* LuaProtoCreate(lua_State* L);
// Frees the prototype and its arrays (not the objects they reference).
void LuaProtoFree(lua_State* L, LuaProto* p);
