/*
 * Converts script arguments to values, runs a built-in over them on an expression stack and hands
 * the results back to Lua. The two install functions register this entry with a host, whose
 * variable class does the conversion in both directions.
 */
#include "ui/screen/lua_call_native.h"

#include "basic/variant.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/service_ref.h"
#include "script/bindings/lua_object.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/lua_api.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/expression_interpreter.h"

int LuaCallNative(lua_State* L) {
    auto* function = static_cast<BUILTIN_FUNCTION*>(LuaToUserdata(L, LuaUpvalueIndex(1)));
    auto* varClass = static_cast<LUA_VAR_CLASS*>(LuaToUserdata(L, LuaUpvalueIndex(2)));
    if (function == nullptr || varClass == nullptr) return 0;
    EVALUATION_STACK stack;
    const int32_t count = LuaGetTop(L);
    for (int32_t i = 1; i <= count; ++i) {
        VARIANT* argument = stack.AddEmpty();
        const LuaObject value(LuaStackSlot::Make(L, i));
        varClass->ToVariant(value, argument, true);
    }
    // The arguments now live on the expression stack, so the Lua stack is emptied and holds
    // nothing but results afterwards.
    LuaSetTop(L, 0);
    function->Execute(stack, count);
    const int32_t results = stack.GetCount();
    for (int32_t i = 0; i < results; ++i) {
        // Lua takes as many slots as the returned number, so a value that cannot be pushed still
        // fills its slot with nil.
        if (!varClass->PushVariant(L, &stack[i], false)) LuaPushNil(L);
    }
    return results;
}

void InstallNativeCallBridge(ILUA& host) {
    if (LUA_VAR_CLASS* varClass = host.GetVarClass()) varClass->SetNativeFunctionBridge(&LuaCallNative);
}

void InstallNativeCallBridge() {
    SERVICE_REF<ILUA> host;
    if (host.AcquireExisting()) InstallNativeCallBridge(*host.Get());
}
