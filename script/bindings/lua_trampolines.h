// Host functions through which scripts call native code stored in script
// tables: a plain function, a function bound to an object, and a method of
// a native object that takes its arguments as a vector of handles. Each
// reads its first upvalue: a light userdata, or a full userdata whose
// payload holds what it calls.
#pragma once

#include "script/bindings/lua_object.h"

#include <vector>

typedef std::vector<LuaObject> LuaObjectVector;

// True while the state closes: the objects that bound functions and
// methods call are gone then, so those calls answer nothing.
bool LuaBoundObjectsGone(lua_State* L);

// Payload: a LuaHostFunction.
int LuaHostFunctionTrampoline(lua_State* L);

// Payload: LuaBoundFunctionPair; the function is called with (object, state).
typedef int (*LuaBoundFunction)(void* object, lua_State* L);
struct LuaBoundFunctionPair {
    void* object;
    LuaBoundFunction function;
};
int LuaBoundFunctionTrampoline(lua_State* L);

// Native objects whose methods scripts call through LuaMethodDispatcher.
class LuaMethodObject {
public:
    virtual ~LuaMethodObject() = default;
};
typedef void (LuaMethodObject::*LuaMethod)(LuaObjectVector& arguments, LuaObjectVector& results);
// Payload: LuaMethodPair.
struct LuaMethodPair {
    LuaMethodObject* object;
    LuaMethod method;
};
int LuaMethodDispatcher(lua_State* L);
// The same without the first argument (a table called through "__call").
int LuaMethodDispatcherSkippingFirst(lua_State* L);

// A handle on every value of the frame (1 to top), in order; then the
// frame is emptied.
void LuaCollectArguments(lua_State* L, LuaObjectVector& arguments);
// Pushes every result in order; answers their count.
int LuaPushResults(lua_State* L, const LuaObjectVector& results);

// Stores a method of a native object as table[name].
template <typename Object>
void LuaAddMethod(const LuaObject& table, const CSTRING& name, Object* object,
                  void (Object::*method)(LuaObjectVector&, LuaObjectVector&),
                  LuaHostFunction dispatcher = &LuaMethodDispatcher) {
    const LuaMethodPair pair{object, static_cast<LuaMethod>(method)};
    void* payload = table.AddMethod(name, sizeof(LuaMethodPair), dispatcher);
    *static_cast<LuaMethodPair*>(payload) = pair;
}
