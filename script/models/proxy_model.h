// PROXY_MODEL: a typed model (kinds BOOL to GCOOR) whose value comes from a
// script getter, or from the model that a MODEL path names, instead of
// being set by a script. While started it recomputes when its source model
// or an observed model changes; every change of its value is told to its
// viewers and then written back: into the path's model when that has the
// proxy's kind, else to the setter function.
//
//     MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function(g) return MODEL.lua.x.INT() + 1 end,
//                                       observe = MODEL.lua.x}
//
// Three flags gate the work: alive (cleared for good once a watched model
// is destroyed), started, and busy (set while it recomputes, writes back or
// rebuilds its watchers; a change it causes itself does not recompute it
// again). A getter or setter may remove the proxy: it is then destroyed
// once the call has returned. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"
#include "script/models/proxy_description.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
class LUA_MODEL_TYPES;

// How scripts read and change a proxy's configuration.
class IPROXY_MODEL {
public:
    virtual void GetDescriptor(PROXY_DESCRIPTION& out) = 0;
    virtual void SetModel(const LuaObject& model, LUA_MODEL_PATH* path, LUA_MODEL_ACCESS_OBJECT* bound) = 0;
    virtual LuaObject GetModel() = 0;
    virtual void SetObserve(const std::vector<LuaObject>& observe) = 0;
    virtual std::vector<LuaObject> GetObserve() = 0;
    virtual void SetGetter(const LuaObject& getter) = 0;
    virtual LuaObject GetGetter() = 0;
    virtual void SetSetter(const LuaObject& setter) = 0;
    virtual LuaObject GetSetter() = 0;
    virtual void SetContent(const LuaObject& content) = 0;
    virtual LuaObject GetContent() = 0;
    // Recomputes when started and alive.
    virtual void Refresh() = 0;
    // Started, then Refresh.
    virtual void Start() = 0;
    // Not started; value and watchers stay.
    virtual void Stop() = 0;
    // Applies a whole description (the same descriptor given again).
    virtual void Configure(const PROXY_DESCRIPTION& description) = 0;

protected:
    ~IPROXY_MODEL() = default;
};

// A new unconfigured proxy of the kind (2 to 12), or null for another kind.
std::unique_ptr<IMODEL> MakeProxyModel(LUA_MODEL_TYPES* binding, int32_t kind);
// The proxy interface of a model, or null when it is no proxy.
IPROXY_MODEL* AsProxyModel(IMODEL* model);

// The text of a CSTRING (WSTRING) model, else the empty text.
void GetModelCStringOrEmpty(IMODEL* model, CSTRING& out);
void GetModelWStringOrEmpty(IMODEL* model, WSTRING& out);
