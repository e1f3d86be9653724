// The finalizers ("__gc") of the userdata that the var class makes. They
// need nothing but the userdata, so they stay safe while the state closes
// after the var class is gone. Each is stored as a closure whose upvalue is
// the metatable it serves, and acts only on a userdata with that metatable,
// wherever a script puts it. Each gives up what the payload owns and clears
// it, so a second call does nothing.
#pragma once

#include "script/engine/lua_api.h"

class LUA_VAR_CLASS;
class MEMBER_ITERATOR;

// The payload of an iteration state.
struct LUA_ITERATION_STATE {
    MEMBER_ITERATOR* iterator;
    LUA_VAR_CLASS* varClass;
};

// Object wrappers, has-views and failure values: releases the reference
// when the word holds one and empties the word.
int LuaObjectWordFinalizer(lua_State* L);
// Lists: drops the share of the block.
int LuaListFinalizer(lua_State* L);
// Iteration states: deletes the iterator.
int LuaIterationStateFinalizer(lua_State* L);
