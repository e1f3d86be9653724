// LUA_MODEL_NAMESPACE: the scripts' way to every model. The global "MODEL"
// is a path object (a userdata of the path class naming a model by a dotted
// path); indexing it gives longer paths, kind keywords, existence queries
// and list rows; calling it reads, writes or invokes the model; "#" and
// ipairs work on lists. The global "current" indexes a list path with its
// current row. Nothing is looked up until a value is needed.
//
//     local speed = MODEL.car.speed.INT       -- a path, nothing looked up
//     speed(5)                                -- writes the int model
//     for i, row in ipairs(MODEL.routes) do print(row.name.WSTR()) end
//
// The host makes it after the var class and deletes it after the model
// types. No operation raises a script error: whatever does not fit gives
// nothing. Script thread only.
#pragma once

#include "script/bindings/lua_class.h"
#include "script/bindings/lua_host_binding.h"
#include "script/bindings/lua_var_class.h"
#include "script/models/lua_model_path.h"

#include <memory>
#include <utility>

class IMODEL;
class ILUA;

// The class of path objects; its instances hold a LUA_MODEL_PATH, which
// the "__gc" of its metatable releases.
class LUA_MODEL_PATH_CLASS : public LUA_CLASS {
public:
    explicit LUA_MODEL_PATH_CLASS(ILUA* host);

    // A new path object: empty text, untyped, absolute.
    LuaObject NewRootModelPath();
    // A new path object with empty text, untyped, relative to the scope:
    // {its path, handle}.
    std::pair<LUA_MODEL_PATH*, LuaObject> NewScopedModelPath(IMODEL* scope);
    // The same, left on the stack top.
    void PushScopedModelPath(IMODEL* scope);
    // A new path object: the text and type code given, the scope of `like`.
    LuaObject NewPath(const CSTRING& text, int32_t typeCode, const LUA_MODEL_PATH& like);
    // The path of a path object, or null for any other value.
    LUA_MODEL_PATH* AsModelPath(const LuaObject& value) const;

private:
    // Makes the payload of a new instance on the stack top.
    LUA_MODEL_PATH* PushPath();
};

class LUA_MODEL_NAMESPACE : public LUA_HOST_BINDING, public LUA_MODEL_CONVERTER {
public:
    explicit LUA_MODEL_NAMESPACE(ILUA* host);
    ~LUA_MODEL_NAMESPACE() override;
    LUA_MODEL_NAMESPACE(const LUA_MODEL_NAMESPACE&) = delete;
    LUA_MODEL_NAMESPACE& operator=(const LUA_MODEL_NAMESPACE&) = delete;

    LUA_MODEL_NAMESPACE* AsModelNamespace() override { return this; }
    // "MODEL (model name path) userdata" for path objects.
    const char* InstanceTypeName(const LuaObject& value) const override;

    LUA_MODEL_PATH_CLASS* GetPathClass() const { return pathClass_.get(); }
    // A model in a value the var class converts: a path object with an
    // empty path rooted at the model.
    bool ModelToScript(IMODEL* model, LuaObject& out) override;
    // The path of the value at the stack slot when it is a path object, else null.
    LUA_MODEL_PATH* PathOfSlot(LuaStackSlot slot) const;
    bool GetSysWrap() const { return sysWrap_; }

    // The operations of path objects (public for the tests of their edges).
    LuaObject Index(const LuaObject& self, const LuaObject& key);
    void Assign(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    void Call(LUA_CLASS& cls, const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results);
    void Length(const LuaObject& self, LuaObjectVector& results);
    void IPairs(const LuaObject& self, LuaObjectVector& results);
    void IPairsStep(const LuaObject& state, const LuaObject& index, LuaObjectVector& results);
    CSTRING& ToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& ToDebugString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);

    // Writes a script value into the model as its kind takes it; nothing
    // for a null model or a value the kind does not take.
    void SetModelFromScript(IMODEL* model, const CSTRING& path, const LuaObject& value);

private:
    void CallCommand(IMODEL* model, LuaObjectVector& arguments, LuaObjectVector& results);
    // Number key or the sentinel: the row path of a list, the member of a node.
    LuaObject IndexRow(const LuaObject& self, LUA_MODEL_PATH& path, const LuaObject& key, bool sentinel);
    bool IsSentinel(const LuaObject& key) const;

    ILUA* host_;
    LuaObject sentinel_;
    std::unique_ptr<LUA_MODEL_PATH_CLASS> pathClass_;
    // The states of ipairs loops: instances holding the list's weak reference.
    std::unique_ptr<LUA_CLASS> loopClass_;
    LuaObject stepFunction_;
    bool sysWrap_ = true;
};
