// LUA_MODEL_TYPES: proxy descriptors, and the configuration of proxies
// through their access objects (g.getter = f, g:start()).
#include "basic/imodel.h"
#include "kvcore/interface/ilua.h"
#include "script/models/lua_model_namespace.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_model_types.h"
#include "script/models/proxy_description.h"
#include "script/models/proxy_model.h"

#include <cstring>

CSTRING PROXY_DESCRIPTOR::GetTypeText() const {
    CSTRING text;
    text.Format("PROXY_%s", ValueDescriptorTypeText(kind_));
    return text;
}

// Sorts a proxy's source into a path, an access object or nothing. True with both pointers null
// means the source was nil; false means the value fits neither. The pointers lead into the script
// object's payload, so the value has to be kept along with them.
bool LUA_MODEL_TYPES::ResolveProxySource(const LuaObject& value, LUA_MODEL_PATH*& path,
                                         LUA_MODEL_ACCESS_OBJECT*& bound) const {
    path = nullptr;
    bound = nullptr;
    if (value.IsNil()) return true;
    LUA_MODEL_NAMESPACE* models = host_->GetModelNamespace();
    path = models != nullptr ? models->GetPathClass()->AsModelPath(value) : nullptr;
    if (path != nullptr) return true;
    // Also reached when there is no namespace, so access objects still work as sources then.
    bound = AsModelGet(value);
    return bound != nullptr;
}

// Takes nil, a single path object or a table of them, and is all or nothing: false always comes
// with an empty list.
bool LUA_MODEL_TYPES::ReadObserveList(const LuaObject& value, std::vector<LuaObject>& out) const {
    out.clear();
    if (value.IsNil()) return true;
    LUA_MODEL_NAMESPACE* models = host_->GetModelNamespace();
    if (models == nullptr) return false;
    const LUA_MODEL_PATH_CLASS* paths = models->GetPathClass();
    if (paths->AsModelPath(value) != nullptr) {
        out.push_back(value);
        return true;
    }
    if (!value.IsTable()) return false;
    for (LUA_TABLE_ITERATOR entry(value); entry.IsValid(); entry.Next()) {
        // Keys need only be numbers and their values are dropped, so {[1] = a, [5] = b} gives a
        // list of two. One entry that is no path rejects the whole table.
        if (!entry.GetKey().IsNumber() || paths->AsModelPath(entry.GetValue()) == nullptr) {
            out.clear();
            return false;
        }
        out.push_back(entry.GetValue());
    }
    return true;
}

// Checks the whole table before making anything, so a bad field gives a nil handle and not a
// half-filled descriptor.
LuaObject LUA_MODEL_TYPES::MakeProxyDescriptor(const LuaObjectVector& arguments, int32_t kind) {
    LuaObject none(host_->GetState());
    if (arguments.size() != 1 || !arguments[0].IsTable()) return none;
    // The position of a name here is its index in found, which the lines below read by number;
    // both must change together.
    const char* const names[] = {"started", "model", "getter", "setter", "observe", "content"};
    LuaObject found[6];
    for (LUA_TABLE_ITERATOR entry(arguments[0]); entry.IsValid(); entry.Next()) {
        const LuaObject& key = entry.GetKey();
        // Keys that are no strings, like unknown names, are skipped without rejecting the table.
        if (!key.IsString()) continue;
        const char* text = static_cast<const char*>(key.GetStringData());
        for (int i = 0; i < 6; ++i) {
            if (key.GetSize() == std::strlen(names[i]) && std::memcmp(text, names[i], key.GetSize()) == 0) {
                found[i] = entry.GetValue();
            }
        }
    }
    const LuaObject& started = found[0];
    const LuaObject& model = found[1];
    const LuaObject& getter = found[2];
    const LuaObject& setter = found[3];
    if (!started.IsNil() && started.GetType() != LUA_TAG_BOOLEAN) return none;
    if (!getter.IsNil() && !getter.IsFunction()) return none;
    if (!setter.IsNil() && !setter.IsFunction()) return none;
    // A proxy either follows a model or computes through functions. {getter = f, setter = g}
    // passes, {model = m, setter = g} does not, and the next check turns down {setter = g} because
    // nothing would supply a value.
    if (!model.IsNil() && (!getter.IsNil() || !setter.IsNil())) return none;
    if (model.IsNil() && getter.IsNil()) return none;
    PROXY_DESCRIPTION description;
    if (!ResolveProxySource(model, description.modelPath, description.boundModel)) return none;
    if (!ReadObserveList(found[4], description.observe)) return none;
    // Keeps the script value whose payload modelPath or boundModel points into.
    description.source = model;
    description.getter = getter;
    description.setter = setter;
    description.content = found[5];
    // Left out, started counts as true; only an explicit false makes it false.
    description.started = started.IsNil() || started.IsTrue();
    return descriptor_->Make<PROXY_DESCRIPTOR>(kind, description);
}

void LUA_MODEL_TYPES::ConfigureAccessField(LUA_CLASS&, const LuaObject& self, const LuaObject& key,
                                           const LuaObject& value) {
    const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(self);
    IPROXY_MODEL* proxy = access != nullptr ? AsProxyModel(access->model.Get()) : nullptr;
    // Ends quietly for access objects whose model is no proxy, so assigning a field there has no
    // effect.
    if (proxy == nullptr || !key.IsString()) return;
    const char* name = static_cast<const char*>(key.GetStringData());
    if (std::strcmp(name, "model") == 0) {
        LUA_MODEL_PATH* path = nullptr;
        LUA_MODEL_ACCESS_OBJECT* bound = nullptr;
        // Nil passes as well and reaches SetModel with both pointers null.
        if (ResolveProxySource(value, path, bound)) proxy->SetModel(value, path, bound);
    } else if (std::strcmp(name, "getter") == 0) {
        // A value of another type is dropped and the getter in place stays.
        if (value.IsNil() || value.IsFunction()) proxy->SetGetter(value);
    } else if (std::strcmp(name, "setter") == 0) {
        if (value.IsNil() || value.IsFunction()) proxy->SetSetter(value);
    } else if (std::strcmp(name, "observe") == 0) {
        std::vector<LuaObject> observe;
        if (ReadObserveList(value, observe)) proxy->SetObserve(observe);
    } else if (std::strcmp(name, "content") == 0) {
        proxy->SetContent(value);
    }
}

void LUA_MODEL_TYPES::ProxyCommand(int32_t command, LuaObjectVector& arguments, LuaObjectVector&) {
    // The method form g:start() passes g itself as the one argument; extra arguments make the call
    // do nothing.
    if (arguments.size() != 1) return;
    const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(arguments[0]);
    IPROXY_MODEL* proxy = access != nullptr ? AsProxyModel(access->model.Get()) : nullptr;
    if (proxy == nullptr) return;
    switch (command) {
        case PROXY_TRIGGER: proxy->Refresh(); return;
        case PROXY_START: proxy->Start(); return;
        case PROXY_STOP: proxy->Stop(); return;
        default: return;
    }
}

LuaObject LUA_MODEL_TYPES::ProxyMember(IMODEL* model, const char* name) {
    LuaObject out(host_->GetState());
    IPROXY_MODEL* proxy = AsProxyModel(model);
    if (proxy == nullptr) return out;
    if (std::strcmp(name, "model") == 0) return proxy->GetModel();
    if (std::strcmp(name, "getter") == 0) return proxy->GetGetter();
    if (std::strcmp(name, "setter") == 0) return proxy->GetSetter();
    if (std::strcmp(name, "content") == 0) return proxy->GetContent();
    if (std::strcmp(name, "observe") == 0) {
        // A new table is filled on each read, so a script that edits it does not change the
        // proxy's list; it has to assign observe again.
        const std::vector<LuaObject> observe = proxy->GetObserve();
        out.SetNewTable(host_->GetState(), static_cast<int32_t>(observe.size()), 0);
        for (size_t i = 0; i < observe.size(); ++i) {
            LuaObject index;
            // Lua arrays start at 1, so observe[0] goes to index 1.
            index.SetInteger(host_->GetState(), static_cast<LuaNumber>(i + 1));
            out.RawSet(index, observe[i]);
        }
        return out;
    }
    // These functions come from the table the constructor of LUA_MODEL_TYPES fills; the names must
    // match the ones used there.
    for (const char* method : {"trigger", "start", "stop"}) {
        if (std::strcmp(name, method) == 0) return accessMethods_.RawGetField(method);
    }
    return out;
}
