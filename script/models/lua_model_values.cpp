// LUA_MODEL_TYPES: models as script values (the value of an access object,
// descriptors that copy a model) and the members of access objects.
#include "basic/some_model.h"
#include "databind/model_node.h"
#include "kvcore/interface/ilua.h"
#include "databind/ilist_model.h"
#include "script/models/lua_call_model.h"
#include "script/models/lua_filtered_list_model.h"
#include "script/models/lua_modellist_model.h"
#include "script/models/lua_model_types.h"
#include "script/models/model_descriptor.h"
#include "script/models/model_value_handle.h"
#include "script/models/proxy_description.h"
#include "script/models/proxy_model.h"

#include <cstring>

namespace {

// A descriptor of a value model's kind, plain or saved, holding its value.
template <typename T, int32_t KIND>
LuaObject ValueDescriptor(LUA_MODEL_DESCRIPTOR& descriptors, IMODEL* model, bool saved) {
    // The static_cast checks nothing, so T and KIND must be the model's real ones; GetDescriptor
    // picks both from the kind in the type record. The value is read once, so the descriptor holds
    // what the model had at that moment.
    const T value = static_cast<SOME_MODEL<T, KIND>*>(model)->Get();
    if (saved) return descriptors.Make<SAVED_VALUE_DESCRIPTOR<T, KIND>>(value);
    return descriptors.Make<VALUE_DESCRIPTOR<T, KIND>>(value);
}

// A call descriptor of a script command (only it has a function and
// parameter codes); nil for any other call model.
LuaObject CallDescriptor(lua_State* L, LUA_MODEL_DESCRIPTOR& descriptors, IMODEL* model) {
    // The kind alone does not tell a script command from another call model, hence the
    // dynamic_cast.
    if (LUA_CALL_MODEL* command = dynamic_cast<LUA_CALL_MODEL*>(model)) {
        return descriptors.Make<CALL_DESCRIPTOR>(command->GetFunction(), command->GetCodes());
    }
    return LuaObject(L);
}

// A new table holding, under each member's name, what `convert` makes of
// the member; members that give nil leave no entry.
template <typename Convert>
LuaObject MemberTable(lua_State* L, MODEL_NODE* node, Convert convert) {
    LuaObject table;
    table.SetNewTable(L, 0, node->GetChildCount());
    for (const MODEL_NODE::ENTRY& entry : node->GetEntries()) {
        // An entry can exist with no model behind it. It is passed over here, so `convert` is not
        // handed a null member.
        IMODEL* member = MODEL_NODE::ModelOf(entry.modelWord);
        if (member == nullptr) continue;
        const LuaObject converted = convert(member);
        if (converted.IsNil()) continue;
        LuaObject name;
        name.SetString(L, entry.name.GetText(), entry.name.GetLength());
        table.RawSet(name, converted);
    }
    return table;
}

// A new table holding, under i + 1, what `convert` makes of row i; rows
// that give nil leave no entry.
template <typename Convert>
LuaObject RowTable(lua_State* L, int32_t count, Convert convert) {
    LuaObject table;
    table.SetNewTable(L, count, 0);
    for (int32_t i = 0; i < count; ++i) {
        const LuaObject converted = convert(i);
        if (converted.IsNil()) continue;
        LuaObject key;
        // Row 0 goes under key 1, as Lua sequences start at 1. A skipped row still uses up its
        // number: if row 1 of three gives nil, the table has keys 1 and 3, and ipairs stops after
        // the first.
        key.SetInteger(L, i + 1);
        table.RawSet(key, converted);
    }
    return table;
}

}  // namespace

// Works by recursion: a script list or a node becomes a new table whose entries come from this
// same method, so nested models turn into nested tables. A null model gives nil, which the table
// helpers then leave out. Kinds other than call, list and node are left to ModelValueHandle.
LuaObject LUA_MODEL_TYPES::ModelValueToScript(IMODEL* model) {
    lua_State* L = host_->GetState();
    LuaObject out(L);
    if (model == nullptr) return out;
    const int32_t kind = model->GetKind();
    // GetDescriptor gives the same result for a call, so a command read as a value still carries
    // its function and codes.
    if (kind == MODEL_KIND_CALL) return CallDescriptor(L, *descriptor_, model);
    if (kind == MODEL_KIND_LIST) {
        // From recognises the class behind the list kind; a list that is neither of the two script
        // lists leaves `out` nil.
        if (LUA_MODELLIST_MODEL* list = LUA_MODELLIST_MODEL::From(model)) {
            out = RowTable(L, list->GetSize(), [this, list](int32_t i) { return ModelValueToScript(list->GetItemModel(i)); });
        } else if (LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(model)) {
            // The shown rows, each the value of the source row it shows.
            out = RowTable(L, filtered->GetSize(),
                           [this, filtered](int32_t i) { return ModelValueToScript(filtered->GetSourceRowModel(i)); });
        }
        return out;
    }
    if (kind == MODEL_KIND_NODE) {
        // The cast decides, not the kind: a node of another class gives nil, while a MODEL_NODE
        // whose members all give nil gives an empty table.
        if (MODEL_NODE* node = dynamic_cast<MODEL_NODE*>(model)) {
            out = MemberTable(L, node, [this](IMODEL* member) { return ModelValueToScript(member); });
        }
        return out;
    }
    (void)ModelValueHandle(host_, model, out);
    // The result of ModelValueHandle is ignored: `out` began as nil, and whatever the call left in
    // it is the answer.
    return out;
}

// Chooses by the type record instead of GetKind alone, because a proxy or saved model can share
// its kind with a plain one. Script lists and nodes come back here for their rows and members, so
// the result can be a tree of descriptors. Nil means that no descriptor fits the model.
LuaObject LUA_MODEL_TYPES::GetDescriptor(IMODEL* model) {
    lua_State* L = host_->GetState();
    LuaObject out(L);
    if (model == nullptr) return out;
    const MODEL_TYPE_INFO type = ClassifyModel(model);
    LUA_MODEL_DESCRIPTOR& d = *descriptor_;
    // Proxies must be taken out before the switch, which would go by their kind and treat them as
    // ordinary models, losing the description. If AsProxyModel gives null, the switch still
    // applies.
    if (IPROXY_MODEL* proxy = type.proxy != 0 ? AsProxyModel(model) : nullptr) {
        PROXY_DESCRIPTION description;
        proxy->GetDescriptor(description);
        out = d.Make<PROXY_DESCRIPTOR>(type.kind, description);
        return out;
    }
    const bool saved = type.saved != 0;
    switch (type.kind) {
        // The saved flag matters to the value kinds alone; calls, lists and nodes ignore it.
        case MODEL_KIND_CALL: return CallDescriptor(L, d, model);
        case MODEL_KIND_BOOL: return ValueDescriptor<bool, MODEL_KIND_BOOL>(d, model, saved);
        case MODEL_KIND_INT: return ValueDescriptor<int32_t, MODEL_KIND_INT>(d, model, saved);
        case MODEL_KIND_QWORD: return ValueDescriptor<uint64_t, MODEL_KIND_QWORD>(d, model, saved);
        case MODEL_KIND_DOUBLE: return ValueDescriptor<double, MODEL_KIND_DOUBLE>(d, model, saved);
        case MODEL_KIND_CSTRING: return ValueDescriptor<CSTRING, MODEL_KIND_CSTRING>(d, model, saved);
        case MODEL_KIND_WSTRING: return ValueDescriptor<WSTRING, MODEL_KIND_WSTRING>(d, model, saved);
        case MODEL_KIND_DATE: return ValueDescriptor<DATETYPE, MODEL_KIND_DATE>(d, model, saved);
        case MODEL_KIND_DATETIME:
            // There is no saved DATETIME descriptor.
            if (!saved) out = ValueDescriptor<DATETIMETYPE, MODEL_KIND_DATETIME>(d, model, false);
            // A saved DATETIME leaves here as nil, so inside a node it is simply absent from the
            // table of members.
            return out;
        case MODEL_KIND_TIME: return ValueDescriptor<TIMETYPE, MODEL_KIND_TIME>(d, model, saved);
        case MODEL_KIND_TIMESPAN: return ValueDescriptor<TIMESPAN, MODEL_KIND_TIMESPAN>(d, model, saved);
        case MODEL_KIND_GCOOR: return ValueDescriptor<GCOOR, MODEL_KIND_GCOOR>(d, model, saved);
        case MODEL_KIND_LIST:
            if (LUA_MODELLIST_MODEL* list = LUA_MODELLIST_MODEL::From(model)) {
                // This table is built anew, so rows added to the list later do not show up in the
                // descriptor. A row without a descriptor leaves a gap at its key.
                const LuaObject rows =
                    RowTable(L, list->GetSize(), [this, list](int32_t i) { return GetDescriptor(list->GetItemModel(i)); });
                out = d.Make<LIST_DESCRIPTOR>(rows);
            } else if (LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(model)) {
                // The settings table is shared, not copied.
                out = d.Make<FILTERED_LIST_DESCRIPTOR>(filtered->GetSettings());
            }
            return out;
        case MODEL_KIND_NODE:
            if (MODEL_NODE* node = dynamic_cast<MODEL_NODE*>(model)) {
                // Each member is described by its own type record, so one node may mix proxy,
                // saved and plain members.
                const LuaObject members =
                    MemberTable(L, node, [this](IMODEL* member) { return GetDescriptor(member); });
                out = d.Make<MULTI_DESCRIPTOR>(members);
            }
            return out;
        default: return out;
    }
}

// An access object adds exactly one result, which is nil when its model is null. Any other self
// adds no result at all.
void LUA_MODEL_TYPES::CallAccess(LUA_CLASS&, const LuaObject& self, LuaObjectVector&, LuaObjectVector& results) {
    if (const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(self)) {
        results.push_back(ModelValueToScript(access->model.Get()));
    }
}

// The access object arrives as an ordinary argument, as in g:getDescriptor(), where Lua passes g
// first. Any other argument count gives no result.
void LUA_MODEL_TYPES::GetDescriptorMethod(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.size() != 1) return;
    if (const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(arguments[0])) {
        results.push_back(GetDescriptor(access->model.Get()));
    }
}

// `out` is set to nil first, so each early return means "no such member". The name is then tried
// against the list functions, the proxy members and getDescriptor, in that order.
LuaObject& LUA_MODEL_TYPES::GetObjectMember(LuaObject& out, LUA_CLASS&, const LuaObject& self,
                                            const LuaObject& key) {
    out.SetNil(host_->GetState());
    // The conversion works in place and `key` is const, so a copy is converted. The copy stays in
    // scope for as long as `name` is used.
    LuaObject keyText = key;
    const char* name = keyText.NumberToStringInPlace();
    const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(self);
    IMODEL* model = access != nullptr ? access->model.Get() : nullptr;
    if (name == nullptr || model == nullptr) return out;
    const MODEL_TYPE_INFO type = ClassifyModel(model);
    // Relies on the value kinds being numbered without a break from BOOL to GCOOR. A value kind
    // numbered outside that range would not offer getDescriptor.
    const bool valueModel = type.kind >= MODEL_KIND_BOOL && type.kind <= MODEL_KIND_GCOOR;
    const bool list = type.kind == MODEL_KIND_LIST;
    const bool filtered = list && type.filtered != 0;
    // The list functions: what a list of that kind offers, nil otherwise.
    static const struct {
        const char* name;
        // Whether a list that is not filtered offers the function.
        bool plain;
        // Whether a filtered list offers it. The functions that edit rows are off here.
        bool filtered;
    } listMembers[] = {{"ListChanged", true, true}, {"size", true, true},      {"clear", true, false},
                       {"push_back", true, false},  {"pop_back", true, false}, {"insert", true, false},
                       {"erase", true, false},      {"set_at", true, false},   {"get_at", true, true},
                       {"SetContent", false, true}};
    for (const auto& member : listMembers) {
        if (std::strcmp(member.name, name) != 0) continue;
        // A name found in the table ends the search even when the model does not offer it:
        // "push_back" on a filtered list reads the false `filtered` flag and gives nil, and so
        // does "size" on an integer model.
        if (list && (filtered ? member.filtered : member.plain)) out = accessMethods_.RawGetField(name);
        return out;
    }
    // A proxy's configuration and commands; nil on every other model.
    for (const char* member : {"model", "getter", "setter", "observe", "content", "trigger", "start", "stop"}) {
        if (std::strcmp(member, name) == 0) {
            // ProxyMember gets the bare model and has to tell for itself whether it is a proxy.
            out = ProxyMember(model, name);
            return out;
        }
    }
    // Only value models offer getDescriptor; any other key gives nil.
    if (valueModel && std::strcmp(name, "getDescriptor") == 0) out = accessMethods_.RawGetField("getDescriptor");
    return out;
}
