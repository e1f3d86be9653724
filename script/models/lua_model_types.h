// LUA_MODEL_TYPES: the scripts' own models. It provides
//  - the global constructors (BOOL_MODEL, SAVED_INT_MODEL, MODELLIST_MODEL,
//    CALL_MODEL ...) whose results are descriptors of models to be made;
//  - registration objects (MODEL.lua.a.SET, MODEL.lua.a.SETPERSISTENT) that
//    name a place in the "lua" namespace and extend only inside it;
//  - access objects (MODEL.lua.a.GET) that reach a registered model;
//  - "Callback Arg" objects wrapping a script table;
//  - the "lua" namespace root, published in the model registry;
//  - the classification of script values and models, and the strict
//    conversion of script values to each value kind.
//
//     local d = SAVED_INT_MODEL(5)          -- a descriptor, no model yet
//     print(MODEL.lua.player.SET)           -- MODEL.SET.lua.player
//
// The host makes it after the MODEL namespace and deletes it before. No
// operation raises a script error. The finalizers of its five classes use
// only their payloads: the state's closing runs them after the binding is
// gone. Script thread only.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "script/bindings/lua_class.h"
#include "script/bindings/lua_host_binding.h"
#include "script/models/weak_model_ref.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IMODEL;
class ILUA;
class LUA_NAMESPACE_NODE;
class MODEL_DESCRIPTOR;
struct LUA_MODEL_PATH;
struct LUA_NAMESPACE_WALK;

// The type record of a model or script value: kind (-1 none), flags.
struct MODEL_TYPE_INFO {
    int32_t kind = -1;
    uint8_t proxy = 0;
    uint8_t saved = 0;
    uint8_t filtered = 0;
};

inline bool operator==(const MODEL_TYPE_INFO& a, const MODEL_TYPE_INFO& b) {
    return a.kind == b.kind && a.proxy == b.proxy && a.saved == b.saved && a.filtered == b.filtered;
}
inline bool operator!=(const MODEL_TYPE_INFO& a, const MODEL_TYPE_INFO& b) { return !(a == b); }

// The payload of an access object: the full path and the model, held
// weakly (null once the model is destroyed).
struct LUA_MODEL_ACCESS_OBJECT {
    CSTRING path;
    WEAK_MODEL_REF model;
};

// The five classes; each releases its payload in its "__gc".
class LUA_MODEL_REGISTRATION : public LUA_CLASS {
public:
    explicit LUA_MODEL_REGISTRATION(ILUA* host);
};
class LUA_MODEL_ACCESS : public LUA_CLASS {
public:
    explicit LUA_MODEL_ACCESS(ILUA* host);
    // A new access object holding a copy of the path and the model:
    // {payload, handle}.
    std::pair<LUA_MODEL_ACCESS_OBJECT*, LuaObject> NewModelAccess(const CSTRING& path, IMODEL* model);
};
class LUA_CALLBACK_ARG : public LUA_CLASS {
public:
    explicit LUA_CALLBACK_ARG(ILUA* host);
    // A new object wrapping the table (nothing for nil).
    LuaObject NewCallbackArg(const LuaObject& table);
};
class LUA_MODEL_PERSISTENT_REGISTRATION : public LUA_CLASS {
public:
    explicit LUA_MODEL_PERSISTENT_REGISTRATION(ILUA* host);
};
class LUA_MODEL_DESCRIPTOR : public LUA_CLASS {
public:
    explicit LUA_MODEL_DESCRIPTOR(ILUA* host);
    // A new descriptor userdata holding a D made from the arguments.
    template <typename D, typename... A>
    LuaObject Make(A&&... arguments) {
        std::pair<void*, LuaObject> instance = NewInstance(sizeof(D));
        D* descriptor = new (instance.first) D(std::forward<A>(arguments)...);
        instance.second.SetUserdataSelf(static_cast<MODEL_DESCRIPTOR*>(descriptor));
        return instance.second;
    }
};

class LUA_MODEL_TYPES : public LUA_HOST_BINDING {
public:
    explicit LUA_MODEL_TYPES(ILUA* host);
    ~LUA_MODEL_TYPES() override;
    LUA_MODEL_TYPES(const LUA_MODEL_TYPES&) = delete;
    LUA_MODEL_TYPES& operator=(const LUA_MODEL_TYPES&) = delete;

    LUA_MODEL_TYPES* AsModelTypes() override { return this; }
    const char* InstanceTypeName(const LuaObject& value) const override;

    ILUA* GetHost() const { return host_; }
    LUA_NAMESPACE_NODE* GetRoot() const { return root_.get(); }
    LUA_MODEL_REGISTRATION* GetRegistrationClass() const { return registration_.get(); }
    LUA_MODEL_ACCESS* GetAccessClass() const { return access_.get(); }
    LUA_CALLBACK_ARG* GetCallbackArgClass() const { return callbackArg_.get(); }
    LUA_MODEL_PERSISTENT_REGISTRATION* GetPersistentRegistrationClass() const { return persistent_.get(); }
    LUA_MODEL_DESCRIPTOR* GetDescriptorClass() const { return descriptor_.get(); }

    // A registration object of the class (plain or persistent) for the text.
    LuaObject NewRegistration(LUA_CLASS& cls, const CSTRING& text);
    // An access object for a "lua" path that names a model, else nil.
    LuaObject MakeAccessObject(const CSTRING& text);
    // Splits a full path of the namespace ("lua" or "lua." and more): false
    // for any other text; with create, missing nodes are made.
    bool SplitLuaPath(const CSTRING& text, bool create, LUA_NAMESPACE_WALK& out);

    // The path text of a registration object of either class, or null.
    const CSTRING* AsModelSet(const LuaObject& value) const;
    // The payload of an access object, or null.
    LUA_MODEL_ACCESS_OBJECT* AsModelGet(const LuaObject& value) const;
    LUA_MODEL_ACCESS_OBJECT* AccessOf(const LuaObject& value) const { return AsModelGet(value); }
    // The descriptor in a descriptor userdata, or null.
    MODEL_DESCRIPTOR* DescriptorOf(const LuaObject& value) const;

    MODEL_TYPE_INFO ClassifyScriptValue(const LuaObject& value, bool acceptPlain) const;
    static MODEL_TYPE_INFO ClassifyModel(IMODEL* model);

    // Strict conversions: a descriptor of the kind (not a proxy), or the
    // one plain value type the kind takes; anything else the zero value.
    bool ScriptValueToBool(const LuaObject& value) const;
    int32_t ScriptValueToInt(const LuaObject& value) const;
    uint64_t ScriptValueToQword(const LuaObject& value) const;
    double ScriptValueToDouble(const LuaObject& value) const;
    CSTRING ScriptValueToCString(const LuaObject& value) const;
    WSTRING ScriptValueToWString(const LuaObject& value) const;
    DATETYPE ScriptValueToDate(const LuaObject& value) const;
    DATETIMETYPE ScriptValueToDateTime(const LuaObject& value) const;
    TIMETYPE ScriptValueToTime(const LuaObject& value) const;
    TIMESPAN ScriptValueToTimeSpan(const LuaObject& value) const;
    GCOOR ScriptValueToGcoor(const LuaObject& value) const;

    // True when the handle holds true; the handle is detached.
    static bool HandleToBool(LuaObject& handle);
    // The function of a CALL descriptor (nil for anything else).
    LuaObject CallDescriptorFunction(const LuaObject& value) const;

    // The global constructors: the descriptor made from the arguments, or
    // nothing.
    void Construct(int32_t which, LuaObjectVector& arguments, LuaObjectVector& results);

    // Proxy descriptors (PROXY_INT_MODEL{getter = f}): one table argument
    // checked as a whole; nil for anything it does not accept.
    LuaObject MakeProxyDescriptor(const LuaObjectVector& arguments, int32_t kind);
    // A proxy's source: nil, a path object (its record) or an access object
    // (its payload); false for any other value.
    bool ResolveProxySource(const LuaObject& value, LUA_MODEL_PATH*& path, LUA_MODEL_ACCESS_OBJECT*& bound) const;
    // The observed paths: nil gives none, a path object itself, a table its
    // values in traversal order (every key a number, every value a path
    // object); false for anything else.
    bool ReadObserveList(const LuaObject& value, std::vector<LuaObject>& out) const;

    // Models from script values. A type whose kind is -1 is taken from the
    // value (plain values count only with infer); otherwise the type is
    // used as given. No operation raises a script error.
    //
    // A new model of the type holding the value, or null (saved types,
    // proxies, lists, a MULTI of a table already being converted).
    std::unique_ptr<IMODEL> CreateModel(const LuaObject& value, bool infer, MODEL_TYPE_INFO type);
    // Puts the value into a model of exactly its type; nothing otherwise.
    // A MULTI model loses every member first, then gets one per string or
    // number key of the table that makes a model.
    void AssignValue(IMODEL* model, const LuaObject& value, bool infer, MODEL_TYPE_INFO type);
    // A saved model of the kind, attached under the parent path as `name`
    // and loaded from the configuration; nothing for DATETIME, LIST, MULTI,
    // CALL, proxies, or when no node holds the parent path.
    void CreateSavedModel(const CSTRING& parentPath, const CSTRING& name, const LuaObject& value,
                          MODEL_TYPE_INFO type);
    // A saved model, or a new model stored in the parent node as `name`.
    void CreateUnder(const CSTRING& parentPath, LUA_NAMESPACE_NODE* parent, const CSTRING& name,
                     const LuaObject& value, MODEL_TYPE_INFO type);
    // What MODEL.SET.<path> = value does (persistent: SETPERSISTENT): a
    // descriptor of the model's type updates it, another value replaces or
    // removes it, nil removes it. Below a model that is no namespace node
    // nothing happens; nil for "lua" itself destroys every script model.
    void SetPathValue(const CSTRING& path, const LuaObject& value, bool persistent);

    // Script values of models: the model's value as a plain copy (tables
    // for nodes), and a descriptor that makes a model like it; nil when
    // the kind has none.
    LuaObject ModelValueToScript(IMODEL* model);
    LuaObject GetDescriptor(IMODEL* model);

    // Handlers (public for the tests of their edges).
    LuaObject& ExtendRegistration(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    CSTRING& RegistrationToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& AccessToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    LuaObject& GetCallbackArgField(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void SetCallbackArgField(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    CSTRING& CallbackArgToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    void AssignRegistrationField(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                 const LuaObject& value);
    void CallAccess(LUA_CLASS& cls, const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results);
    LuaObject& GetObjectMember(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    // Assigning "model", "getter", "setter", "observe" or "content" of an
    // access object whose model is a proxy; ignored otherwise.
    void ConfigureAccessField(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    // "trigger", "start" and "stop" of such an object: one argument, the
    // access object.
    enum PROXY_COMMAND : int32_t { PROXY_TRIGGER, PROXY_START, PROXY_STOP };
    void ProxyCommand(int32_t command, LuaObjectVector& arguments, LuaObjectVector& results);
    // "getDescriptor" of access objects: one argument, an access object.
    void GetDescriptorMethod(LuaObjectVector& arguments, LuaObjectVector& results);

    // The list functions of access objects (g:size(), g:push_back(v) ...):
    // the first argument is the access object of a list. A wrong argument
    // count, a first argument that is no such object, an index out of range
    // or a value that makes no fitting row does nothing and gives nothing.
    enum LIST_FUNCTION : int32_t {
        LIST_SIZE, LIST_CLEAR, LIST_PUSH_BACK, LIST_POP_BACK, LIST_INSERT, LIST_ERASE, LIST_SET_AT, LIST_GET_AT,
        LIST_CHANGED, LIST_SET_CONTENT, LIST_FUNCTION_COUNT
    };
    void ListFunction(int32_t which, LuaObjectVector& arguments, LuaObjectVector& results);
    // A script list is filled from the value, a filtered list takes it as
    // its settings; other models are left alone.
    void AssignList(IMODEL* model, const LuaObject& value);
    // The table of a table or LIST descriptor value, else nil.
    LuaObject ListTableOf(const LuaObject& value) const;

    // Marks a table as being turned into models for its lifetime, so that a
    // table reached again from inside itself makes nothing.
    class TABLE_GUARD {
    public:
        TABLE_GUARD(LUA_MODEL_TYPES* types, const LuaObject& table);
        ~TABLE_GUARD();
        TABLE_GUARD(const TABLE_GUARD&) = delete;
        TABLE_GUARD& operator=(const TABLE_GUARD&) = delete;
        // False when the table was already being converted.
        bool IsFirst() const { return first_; }

    private:
        LUA_MODEL_TYPES* types_;
        bool first_;
    };

private:
    void MakeCall(LuaObjectVector& arguments, LuaObjectVector& results);
    // The proxy member of that name of the model ("getter", "start" ...);
    // nil when the model is no proxy or the name none of them.
    LuaObject ProxyMember(IMODEL* model, const char* name);
    void RegisterConstructors();
    // Fills a MULTI model from the value's table.
    void FillMulti(LUA_NAMESPACE_NODE* node, const LuaObject& value);
    // The table a MULTI value stands for (a MULTI descriptor's), else nil.
    LuaObject MultiTableOf(const LuaObject& value) const;

    ILUA* host_;
    std::unique_ptr<LUA_NAMESPACE_NODE> root_;
    std::unique_ptr<LUA_MODEL_REGISTRATION> registration_;
    std::unique_ptr<LUA_MODEL_ACCESS> access_;
    std::unique_ptr<LUA_CALLBACK_ARG> callbackArg_;
    std::unique_ptr<LUA_MODEL_PERSISTENT_REGISTRATION> persistent_;
    std::unique_ptr<LUA_MODEL_DESCRIPTOR> descriptor_;
    // The access objects' methods ("getDescriptor", the list functions).
    LuaObject accessMethods_;
    // The tables being turned into MULTI models or list rows, outermost first.
    std::vector<const void*> multiTables_;
};
