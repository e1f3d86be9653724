// The pattern matcher of the string libraries, on 8-bit strings and on
// wide strings: one algorithm for both unit widths. It works on pointers
// into the subject, allocates nothing and keeps its state on the native
// stack; its recursion is counted and ends in "pattern too complex".
//
// Patterns end at their terminating zero unit. Errors in a pattern are
// raised as script errors with the caller's position.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    LUA_MAX_CAPTURES = 32,
    LUA_MAX_MATCH_DEPTH = 200,  // nested tries of the rest of a pattern
    LUA_CAPTURE_UNFINISHED = -1,
    LUA_CAPTURE_POSITION = -2,
};

struct LuaMatchCapture {
    const void* start;  // into the subject
    int32_t length;     // in units, or LUA_CAPTURE_UNFINISHED / LUA_CAPTURE_POSITION
};

// One per match operation. The subject pointers are of the unit width of
// the operation (char or char16_t).
struct LuaMatchState {
    const void* sourceStart;
    const void* sourceEnd;
    lua_State* L;
    int32_t level;  // captures opened so far
    int32_t depth;  // nested matcher calls now running
    LuaMatchCapture capture[LUA_MAX_CAPTURES];
};

void LuaMatchStateInit(LuaMatchState* ms, lua_State* L, const char* subject, size_t length);
void LuaMatchStateInit(LuaMatchState* ms, lua_State* L, const char16_t* subject, size_t length);

// Matches the pattern at s; answers the end of the match or null. The
// caller resets the level before each try.
const char* LuaPatternMatch(LuaMatchState* ms, const char* s, const char* pattern);
const char16_t* LuaWidePatternMatch(LuaMatchState* ms, const char16_t* s, const char16_t* pattern);

// Pushes capture i of the match s..e: its text, or its 1-based position
// for a position capture; with no captures index 0 is the whole match.
void LuaPushCapture(LuaMatchState* ms, int32_t i, const char* s, const char* e);
void LuaPushCapture(LuaMatchState* ms, int32_t i, const char16_t* s, const char16_t* e);
// Pushes every capture, or the whole match s..e when there are none and s
// is not null; answers the number pushed.
int32_t LuaPushCaptures(LuaMatchState* ms, const char* s, const char* e);
int32_t LuaPushCaptures(LuaMatchState* ms, const char16_t* s, const char16_t* e);
