/*
 * Keeps one maker for each binding slot; a slot outside the table is ignored on entry and reads as
 * null.
 */
#include "script/bindings/lua_host_binding.h"

namespace {

// Filled by static registration objects before main; read by the hosts.
LUA_HOST_BINDING_MAKER* Makers() {
    // Being local to the function, the table exists at the first call, whatever order the static
    // registration objects run in.
    static LUA_HOST_BINDING_MAKER makers[LUA_BINDING_SLOTS] = {};
    return makers;
}

}  // namespace

const char* LUA_HOST_BINDING::InstanceTypeName(const LuaObject&) const { return nullptr; }

LUA_HOST_BINDING_REGISTRATION::LUA_HOST_BINDING_REGISTRATION(LUA_HOST_BINDING_SLOT slot,
                                                             LUA_HOST_BINDING_MAKER maker) {
    if (slot >= 0 && slot < LUA_BINDING_SLOTS) Makers()[slot] = maker;
}

LUA_HOST_BINDING_MAKER GetLuaHostBindingMaker(LUA_HOST_BINDING_SLOT slot) {
    return slot >= 0 && slot < LUA_BINDING_SLOTS ? Makers()[slot] : nullptr;
}
