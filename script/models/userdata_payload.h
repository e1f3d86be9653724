// The object word at the start of a userdata's payload, as the model
// classes for scripts keep their native objects. Finalizers use nothing
// else: the state's closing runs them after the host deleted its bindings.
#pragma once

#include "script/engine/core/lua_vm.h"

#include <cstring>

// The object word of the userdata at the stack index, or null for any
// other value.
inline void* PayloadObject(lua_State* L, int32_t index) {
    if (LuaType(L, index) != LUA_TAG_USERDATA) return nullptr;
    void* payload = LuaToUserdata(L, index);
    if (payload == nullptr) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, payload, sizeof object);
    return object;
}

// Clears the object word, so that the object is released once.
inline void ClearPayloadObject(lua_State* L, int32_t index) {
    void* none = nullptr;
    std::memcpy(LuaToUserdata(L, index), &none, sizeof none);
}

// Destroys in place the object the userdata at the stack index holds, once.
template <typename Payload>
void DestroyPayloadObject(lua_State* L, int32_t index) {
    if (Payload* object = static_cast<Payload*>(PayloadObject(L, index))) {
        object->~Payload();
        ClearPayloadObject(L, index);
    }
}
