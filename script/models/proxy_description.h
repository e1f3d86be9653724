// PROXY_DESCRIPTION: the parts of a proxy model as a script describes them
// (PROXY_INT_MODEL{getter = f, observe = MODEL.lua.x}): the source ("model":
// a path object or an access object), getter, setter, observed paths,
// content and whether it starts started. The handles keep their script
// values alive; the path record and the access payload are borrowed from
// the source handle's userdata and live as long as it does. Copied by
// value; it never owns a model.
//
// PROXY_DESCRIPTOR: the script value PROXY_<KIND>_MODEL{...} returns.
#pragma once

#include "script/bindings/lua_object.h"
#include "script/models/model_descriptor.h"

#include <cstdint>
#include <vector>

struct LUA_MODEL_PATH;
struct LUA_MODEL_ACCESS_OBJECT;

struct PROXY_DESCRIPTION {
    LuaObject source;
    LUA_MODEL_PATH* modelPath = nullptr;
    LUA_MODEL_ACCESS_OBJECT* boundModel = nullptr;
    LuaObject getter;
    LuaObject setter;
    std::vector<LuaObject> observe;
    LuaObject content;
    bool started = true;
};

class PROXY_DESCRIPTOR : public MODEL_DESCRIPTOR {
public:
    PROXY_DESCRIPTOR(int32_t kind, const PROXY_DESCRIPTION& description)
        : kind_(kind), description_(description) {}
    int32_t GetKind() const override { return kind_; }
    // "PROXY_INT_MODEL()".
    CSTRING GetTypeText() const override;
    bool IsProxy() const override { return true; }
    const PROXY_DESCRIPTION& GetDescription() const { return description_; }

private:
    int32_t kind_;
    PROXY_DESCRIPTION description_;
};
