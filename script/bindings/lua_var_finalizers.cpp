#include "script/bindings/lua_var_finalizers.h"

#include "basic/dynamic_object.h"
#include "basic/variant_list.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/core/lua_object.h"

#include <cstring>

namespace {

// The payload of argument 1 when it is a full userdata of at least `size`
// bytes whose metatable is the finalizer's upvalue: the metatable it was
// made for, whichever table a script moved it to.
void* OwnPayload(lua_State* L, size_t size) {
    const LuaValue* value = LuaIndexToValue(L, 1);
    const LuaValue* metatable = LuaIndexToValue(L, LuaUpvalueIndex(1));
    if (value->tag != LUA_TAG_USERDATA || metatable->tag != LUA_TAG_TABLE) return nullptr;
    LuaUserdata* userdata = static_cast<LuaUserdata*>(value->value.object);
    if (userdata->metatable != metatable->value.object || userdata->length < size) return nullptr;
    return userdata->Payload();
}

}  // namespace

int LuaObjectWordFinalizer(lua_State* L) {
    void* payload = OwnPayload(L, sizeof(uintptr_t));
    if (payload == nullptr) return 0;
    uintptr_t word = 0;
    std::memcpy(&word, payload, sizeof(word));
    if ((word & LUA_VAR_CLASS::WORD_HOLDS_REFERENCE) == 0) return 0;
    // The released object may be gone: a finalizer that a script called by
    // hand leaves a userdata that reaches nothing.
    const uintptr_t cleared = 0;
    std::memcpy(payload, &cleared, sizeof(cleared));
    if (DYNAMIC_OBJECT* object = LUA_VAR_CLASS::WordObject(word)) object->Release();
    return 0;
}

int LuaListFinalizer(lua_State* L) {
    void* payload = OwnPayload(L, sizeof(VARIANT_LIST*));
    if (payload == nullptr) return 0;
    VARIANT_LIST* list = nullptr;
    std::memcpy(&list, payload, sizeof(list));
    VARIANT_LIST* const empty = VARIANT_LIST::GetEmpty();
    std::memcpy(payload, &empty, sizeof(empty));
    if (list != nullptr) list->Release();
    return 0;
}

int LuaIterationStateFinalizer(lua_State* L) {
    void* payload = OwnPayload(L, sizeof(LUA_ITERATION_STATE));
    if (payload == nullptr) return 0;
    LUA_ITERATION_STATE state;
    std::memcpy(&state, payload, sizeof(state));
    MEMBER_ITERATOR* const none = nullptr;
    std::memcpy(payload, &none, sizeof(none));
    delete state.iterator;
    return 0;
}
