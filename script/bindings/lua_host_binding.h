// Bindings that libraries above this one add to every scripting host. Such
// a library enters its maker once, with a static registration object, and
// the host makes the binding in its slot's place of the set-up order and
// deletes it in its place of the tear-down, so this library never includes
// the binding's headers.
//
//     static LUA_HOST_BINDING_REGISTRATION g_entry(LUA_BINDING_MODEL_NAMESPACE, &MakeBinding);
#pragma once

#include <cstdint>
#include <memory>

class ILUA;
class LuaObject;
class LUA_MODEL_NAMESPACE;
class LUA_MODEL_TYPES;

// The places of the added bindings: the model namespace is made after the
// var class, the model types after it; they go in the opposite order.
enum LUA_HOST_BINDING_SLOT : int32_t {
    LUA_BINDING_MODEL_NAMESPACE = 0,
    LUA_BINDING_MODEL_TYPES = 1,
    LUA_BINDING_SLOTS = 2,
};

class LUA_HOST_BINDING {
public:
    virtual ~LUA_HOST_BINDING() = default;
    virtual LUA_MODEL_NAMESPACE* AsModelNamespace() { return nullptr; }
    virtual LUA_MODEL_TYPES* AsModelTypes() { return nullptr; }
    // The host's name for a value that is one of this binding's objects
    // ("... userdata"), or null.
    virtual const char* InstanceTypeName(const LuaObject& value) const;
};

// Makes the binding on the host, whose earlier bindings already exist.
typedef std::unique_ptr<LUA_HOST_BINDING> (*LUA_HOST_BINDING_MAKER)(ILUA* host);

class LUA_HOST_BINDING_REGISTRATION {
public:
    // A second maker for the same slot replaces the first.
    LUA_HOST_BINDING_REGISTRATION(LUA_HOST_BINDING_SLOT slot, LUA_HOST_BINDING_MAKER maker);
};

// The maker entered for the slot, or null.
LUA_HOST_BINDING_MAKER GetLuaHostBindingMaker(LUA_HOST_BINDING_SLOT slot);
