/*
 * Carries calls from scripts to native code, using data kept in the running closure's first
 * upvalue. Each trampoline copies its function, or its object and function, out of that data and
 * calls it. Method calls also move the stack frame into a vector of handles, run the method, and
 * push its results back for the script. Calls that need a native object first check whether the
 * state is closing and then return no results.
 */
#include "script/bindings/lua_trampolines.h"

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_state.h"

#include <cstring>

namespace {

// The native data of the running closure's first upvalue.
void* NativeData(lua_State* L) {
    const LuaValue* up = LuaIndexToValue(L, LuaUpvalueIndex(1));
    if (up->tag == LUA_TAG_LIGHTUSERDATA) return up->value.pointer;
    if (up->tag == LUA_TAG_USERDATA) return static_cast<LuaUserdata*>(up->value.object)->Payload();
    LuaRunError(L, "native function without native data");
}

}  // namespace

// Has no closing check, since it calls a plain function with no native object behind it.
int LuaHostFunctionTrampoline(lua_State* L) {
    LuaHostFunction function;
    std::memcpy(&function, NativeData(L), sizeof(function));
    return function(L);
}

bool LuaBoundObjectsGone(lua_State* L) { return L->global->closing != 0; }

int LuaBoundFunctionTrampoline(lua_State* L) {
    // Must come before the call, as pair.object may already be destroyed while the state closes.
    if (LuaBoundObjectsGone(L)) return 0;
    LuaBoundFunctionPair pair;
    std::memcpy(&pair, NativeData(L), sizeof(pair));
    return pair.function(pair.object, L);
}

void LuaCollectArguments(lua_State* L, LuaObjectVector& arguments) {
    const int32_t count = LuaGetTop(L);
    arguments.reserve(arguments.size() + static_cast<size_t>(count));
    // The handles are made while the slots still hold the arguments; emptying the frame first
    // would lose them.
    for (int32_t i = 1; i <= count; ++i) arguments.emplace_back(LuaStackSlot::Make(L, i));
    LuaSetTop(L, 0);
}

int LuaPushResults(lua_State* L, const LuaObjectVector& results) {
    for (const LuaObject& result : results) {
        // A result without this state still takes its place as nil, so later results keep their
        // positions and the count stays right.
        if (result.GetState() == L) {
            result.Push();
        } else {
            LuaObject nil(L);  // an unattached result is nil
            nil.Push();
        }
    }
    return static_cast<int>(results.size());
}

namespace {

int DispatchMethod(lua_State* L, bool skipFirst) {
    if (LuaBoundObjectsGone(L)) return 0;
    LuaMethodPair pair;
    std::memcpy(&pair, NativeData(L), sizeof(pair));
    // Both vectors are destroyed on every way out, a script error included.
    LuaObjectVector arguments;
    LuaObjectVector results;
    LuaCollectArguments(L, arguments);
    // Calling without arguments is allowed: nothing is erased then.
    if (skipFirst && !arguments.empty()) arguments.erase(arguments.begin());
    (pair.object->*pair.method)(arguments, results);
    return LuaPushResults(L, results);
}

}  // namespace

int LuaMethodDispatcher(lua_State* L) { return DispatchMethod(L, false); }

int LuaMethodDispatcherSkippingFirst(lua_State* L) { return DispatchMethod(L, true); }
