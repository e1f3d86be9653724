// LUA_MODEL_TYPES: models made from script values, and the assignments
// through registration objects (MODEL.SET.lua.x = v).
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "config/sysconfig.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/models/lua_call_model.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_filtered_list_model.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_modellist_model.h"
#include "script/models/lua_namespace_node.h"
#include "script/models/lua_script_model.h"
#include "script/models/model_descriptor.h"
#include "script/models/proxy_description.h"
#include "script/models/proxy_model.h"
#include "script/models/saved_model.h"

#include <algorithm>
#include <cstring>

namespace {

// The text of a string key, or of a number key in decimal; false otherwise.
bool KeyText(const LuaObject& key, CSTRING& out) {
    // The conversion rewrites the object it is called on, so it runs on a copy and the caller's
    // key keeps its number. Key 3 gives the text "3"; a boolean or table key leaves chars null and
    // is refused.
    LuaObject text = key;
    const char* chars = key.IsNumber() || key.IsString() ? text.NumberToStringInPlace() : nullptr;
    if (chars == nullptr) return false;
    out = CSTRING::ConstructFromChars(chars, static_cast<int32_t>(text.GetSize()));
    return true;
}

// A plain range test, so it depends on the order of the kind constants: a kind numbered between
// these two counts as a value kind.
bool IsValueKind(int32_t kind) { return kind >= MODEL_KIND_BOOL && kind <= MODEL_KIND_GCOOR; }

// The cast is unchecked. T and KIND must name exactly the instance the model derives from, which
// AssignValue ensures by comparing the model's type with the value's before it comes here.
template <typename T, int32_t KIND>
void SetTyped(IMODEL* model, const T& value) {
    static_cast<SOME_MODEL<T, KIND>*>(model)->Set(value);
}

// A saved model of the kind, initialised; destroyed again when it found no
// node to hang from.
template <typename MODEL, typename T>
void MakeSaved(const CSTRING& parentPath, const CSTRING& name, const T& value) {
    // Without a registry the root handed to Init is null. The unique_ptr keeps the model until
    // Init has answered true, so a refused one is deleted on leaving the function.
    ISYSMODEL* registry = GetSysModel();
    std::unique_ptr<MODEL> model(new MODEL());
    if (model->Init(GetSysConfig(), registry != nullptr ? registry->GetRoot() : nullptr, WidenLatin1(parentPath),
                    WidenLatin1(name), value, true)) {
        (void)model.release();  // the parent node owns it now
    }
}

}  // namespace

// Answers for a plain table and for a descriptor of kind NODE, whose cast is valid only after the
// kind test. Everything else gives an empty object, so callers must ask IsTable before using the
// result.
LuaObject LUA_MODEL_TYPES::MultiTableOf(const LuaObject& value) const {
    if (value.IsTable()) return value;
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
    if (descriptor != nullptr && descriptor->GetKind() == MODEL_KIND_NODE) {
        return static_cast<const MULTI_DESCRIPTOR*>(descriptor)->GetTable();
    }
    return LuaObject();
}

// Works in two steps: the kind picks the class of an empty model, then AssignValue fills it from
// the same value. Tables recurse, as FillMulti calls back here for each member. Null means that
// the value makes no model, and callers then attach nothing.
std::unique_ptr<IMODEL> LUA_MODEL_TYPES::CreateModel(const LuaObject& value, bool infer, MODEL_TYPE_INFO type) {
    // A kind of -1 means that the caller has not classified the value yet; a kind given by the
    // caller is taken as it is.
    if (type.kind == -1) type = ClassifyScriptValue(value, infer);
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
    const bool proxySource = descriptor != nullptr && descriptor->IsProxy();
    // A proxy is made only from a proxy descriptor of its kind.
    if (proxySource && type.proxy != 0 && type.kind == descriptor->GetKind() && type.saved == 0) {
        // Configuring replaces the assignment step for a proxy: it returns here and never reaches
        // AssignValue below.
        std::unique_ptr<IMODEL> proxy = MakeProxyModel(this, type.kind);
        if (IPROXY_MODEL* configured = AsProxyModel(proxy.get())) {
            configured->Configure(static_cast<const PROXY_DESCRIPTOR*>(descriptor)->GetDescription());
        }
        return proxy;
    }
    // Saved models come from CreateSavedModel only.
    if (type.saved != 0 || type.proxy != 0 || proxySource) return nullptr;
    std::unique_ptr<IMODEL> model;
    switch (type.kind) {
        // The command starts with no function and no codes; AssignValue at the end takes both from
        // the CALL descriptor.
        case MODEL_KIND_CALL: model.reset(new LUA_CALL_MODEL(host_, LuaObject(), std::vector<int32_t>())); break;
        case MODEL_KIND_BOOL: model.reset(new LUA_SCRIPT_BOOL_MODEL()); break;
        case MODEL_KIND_INT: model.reset(new LUA_SCRIPT_INT_MODEL()); break;
        case MODEL_KIND_QWORD: model.reset(new LUA_SCRIPT_QWORD_MODEL()); break;
        case MODEL_KIND_DOUBLE: model.reset(new LUA_SCRIPT_DOUBLE_MODEL()); break;
        case MODEL_KIND_CSTRING: model.reset(new LUA_SCRIPT_CSTRING_MODEL()); break;
        case MODEL_KIND_WSTRING: model.reset(new LUA_SCRIPT_WSTRING_MODEL()); break;
        case MODEL_KIND_DATE: model.reset(new LUA_SCRIPT_DATE_MODEL()); break;
        case MODEL_KIND_DATETIME: model.reset(new LUA_SCRIPT_DATETIME_MODEL()); break;
        case MODEL_KIND_TIME: model.reset(new LUA_SCRIPT_TIME_MODEL()); break;
        case MODEL_KIND_TIMESPAN: model.reset(new LUA_SCRIPT_TIMESPAN_MODEL()); break;
        case MODEL_KIND_GCOOR: {
            LUA_SCRIPT_GCOOR_MODEL* coordinate = new LUA_SCRIPT_GCOOR_MODEL();
            model.reset(coordinate);
            GCOOR unset;
            unset.latitude = GCOOR::UNSET;
            unset.longitude = GCOOR::UNSET;
            coordinate->Set(unset);
            break;
        }
        case MODEL_KIND_LIST: {
            // A list that holds its own table as a row would nest without
            // end: the inner occurrence makes no model.
            const LuaObject table = ListTableOf(value);
            // Lists and multis share the one stack of open tables, so a list inside a multi is
            // also checked against the tables that FillMulti has open at that moment.
            if (table.IsTable() &&
                std::find(multiTables_.begin(), multiTables_.end(), table.GetPointer()) != multiTables_.end()) {
                return nullptr;
            }
            if (type.filtered != 0) {
                model.reset(new LUA_FILTEREDMODELLIST_MODEL(this));
            } else {
                model.reset(new LUA_MODELLIST_MODEL());
            }
            break;
        }
        case MODEL_KIND_NODE: {
            // A table that contains itself would nest without end: the inner
            // occurrence makes no model.
            const LuaObject table = MultiTableOf(value);
            // A value without a table leaves the address null, which skips the search and ends in
            // a multi without members.
            const void* address = table.IsTable() ? table.GetPointer() : nullptr;
            if (address != nullptr &&
                std::find(multiTables_.begin(), multiTables_.end(), address) != multiTables_.end()) {
                return nullptr;
            }
            model.reset(new LUA_SCRIPT_MULTI_MODEL());
            break;
        }
        default: return nullptr;
    }
    // The same type is passed on, so that AssignValue compares it with the class just made instead
    // of classifying the value a second time.
    AssignValue(model.get(), value, infer, type);
    return model;
}

// Changes a model in place and never replaces it. When the value's type differs from the model's,
// the model stays as it was; exchanging one model for another is left to SetPathValue.
void LUA_MODEL_TYPES::AssignValue(IMODEL* model, const LuaObject& value, bool infer, MODEL_TYPE_INFO type) {
    if (model == nullptr) return;
    if (type.kind == -1) type = ClassifyScriptValue(value, infer);
    // Everything below rests on this comparison: the casts in SetTyped do not check the model
    // again.
    if (type != ClassifyModel(model)) return;
    if (IsValueKind(type.kind) && type.proxy != 0) {
        // The same proxy descriptor given again reconfigures the proxy.
        const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
        IPROXY_MODEL* proxy = AsProxyModel(model);
        if (proxy != nullptr && descriptor != nullptr && descriptor->IsProxy()) {
            proxy->Configure(static_cast<const PROXY_DESCRIPTOR*>(descriptor)->GetDescription());
        }
        return;
    }
    switch (type.kind) {
        case MODEL_KIND_CALL: {
            LUA_CALL_MODEL* command = dynamic_cast<LUA_CALL_MODEL*>(model);
            const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
            if (command == nullptr || descriptor == nullptr || descriptor->GetKind() != MODEL_KIND_CALL) return;
            const CALL_DESCRIPTOR* call = static_cast<const CALL_DESCRIPTOR*>(descriptor);
            // Function and codes are exchanged inside the existing command, so whoever holds the
            // model keeps a valid one.
            command->Assign(call->GetFunction(), call->GetCodes());
            return;
        }
        case MODEL_KIND_BOOL: SetTyped<bool, MODEL_KIND_BOOL>(model, ScriptValueToBool(value)); return;
        case MODEL_KIND_INT: SetTyped<int32_t, MODEL_KIND_INT>(model, ScriptValueToInt(value)); return;
        case MODEL_KIND_QWORD: SetTyped<uint64_t, MODEL_KIND_QWORD>(model, ScriptValueToQword(value)); return;
        case MODEL_KIND_DOUBLE: SetTyped<double, MODEL_KIND_DOUBLE>(model, ScriptValueToDouble(value)); return;
        case MODEL_KIND_CSTRING: SetTyped<CSTRING, MODEL_KIND_CSTRING>(model, ScriptValueToCString(value)); return;
        case MODEL_KIND_WSTRING: SetTyped<WSTRING, MODEL_KIND_WSTRING>(model, ScriptValueToWString(value)); return;
        case MODEL_KIND_DATE: SetTyped<DATETYPE, MODEL_KIND_DATE>(model, ScriptValueToDate(value)); return;
        case MODEL_KIND_DATETIME:
            SetTyped<DATETIMETYPE, MODEL_KIND_DATETIME>(model, ScriptValueToDateTime(value));
            return;
        case MODEL_KIND_TIME: SetTyped<TIMETYPE, MODEL_KIND_TIME>(model, ScriptValueToTime(value)); return;
        case MODEL_KIND_TIMESPAN: SetTyped<TIMESPAN, MODEL_KIND_TIMESPAN>(model, ScriptValueToTimeSpan(value)); return;
        case MODEL_KIND_GCOOR: SetTyped<GCOOR, MODEL_KIND_GCOOR>(model, ScriptValueToGcoor(value)); return;
        case MODEL_KIND_LIST: AssignList(model, value); return;
        case MODEL_KIND_NODE:
            if (LUA_NAMESPACE_NODE* node = dynamic_cast<LUA_NAMESPACE_NODE*>(model)) FillMulti(node, value);
            return;
        default: return;
    }
}

// Replaces the whole set of members. The old ones go first, even when the value turns out to hold
// no table, so such a value leaves the node empty.
void LUA_MODEL_TYPES::FillMulti(LUA_NAMESPACE_NODE* node, const LuaObject& value) {
    node->DestroyChildren();
    const LuaObject table = MultiTableOf(value);
    if (!table.IsTable()) return;
    // Must stay open for the whole loop: CreateModel looks for the table's address while it makes
    // the members. With t.a = t, filling t meets t again under "a", finds it open and makes no
    // member for it.
    TABLE_GUARD guard(this, table);
    for (LUA_TABLE_ITERATOR entry(table); entry.IsValid(); entry.Next()) {
        CSTRING name;
        // Members whose key is neither a string nor a number have no name in a path and are passed
        // over.
        if (!KeyText(entry.GetKey(), name)) continue;
        MODEL_TYPE_INFO inferred;
        std::unique_ptr<IMODEL> member = CreateModel(entry.GetValue(), true, inferred);
        // A member that made no model is left out and the others still follow. The release hands
        // the model to the node.
        if (member != nullptr) node->SetChildByName(member.release(), name);
    }
}

// Marks a table as open while its members are made. Only the guard that added the address removes
// it: with [A] open, a second guard on A adds nothing and must leave the entry to the first, while
// a guard on B makes it [A, B].
LUA_MODEL_TYPES::TABLE_GUARD::TABLE_GUARD(LUA_MODEL_TYPES* types, const LuaObject& table) : types_(types) {
    const void* address = table.GetPointer();
    std::vector<const void*>& open = types_->multiTables_;
    first_ = std::find(open.begin(), open.end(), address) == open.end();
    if (first_) open.push_back(address);
}

LUA_MODEL_TYPES::TABLE_GUARD::~TABLE_GUARD() {
    // Removes the last entry without looking at it, which is right only while guards end in the
    // reverse order of their making. Keep them as local variables.
    if (first_) types_->multiTables_.pop_back();
}

// The counterpart of MultiTableOf for descriptors of kind LIST. A plain table passes through both,
// so the choice between list and multi must already have been made by the classification.
LuaObject LUA_MODEL_TYPES::ListTableOf(const LuaObject& value) const {
    if (value.IsTable()) return value;
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
    if (descriptor != nullptr && descriptor->GetKind() == MODEL_KIND_LIST) {
        return static_cast<const LIST_DESCRIPTOR*>(descriptor)->GetTable();
    }
    return LuaObject();
}

// Tries the script list first, then the filtered one. A list model of another class is left
// unchanged.
void LUA_MODEL_TYPES::AssignList(IMODEL* model, const LuaObject& value) {
    if (LUA_MODELLIST_MODEL* list = LUA_MODELLIST_MODEL::From(model)) {
        list->FillFromTable(this, value);
    } else if (LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(model)) {
        filtered->ApplySettings(value);
    }
}

// The kind picks the class and the matching conversion, and the converted value goes to the
// model's Init. A proxy is refused whether the type or the descriptor says so.
void LUA_MODEL_TYPES::CreateSavedModel(const CSTRING& parentPath, const CSTRING& name, const LuaObject& value,
                                       MODEL_TYPE_INFO type) {
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
    if (type.proxy != 0 || (descriptor != nullptr && descriptor->IsProxy())) return;
    switch (type.kind) {
        case MODEL_KIND_BOOL: MakeSaved<SAVED_BOOL_MODEL>(parentPath, name, ScriptValueToBool(value)); return;
        case MODEL_KIND_INT: MakeSaved<SAVED_INT_MODEL>(parentPath, name, ScriptValueToInt(value)); return;
        case MODEL_KIND_QWORD: MakeSaved<SAVED_QWORD_MODEL>(parentPath, name, ScriptValueToQword(value)); return;
        case MODEL_KIND_DOUBLE: MakeSaved<SAVED_DOUBLE_MODEL>(parentPath, name, ScriptValueToDouble(value)); return;
        case MODEL_KIND_CSTRING:
            MakeSaved<SAVED_CSTRING_MODEL>(parentPath, name, ScriptValueToCString(value));
            return;
        case MODEL_KIND_WSTRING:
            MakeSaved<SAVED_WSTRING_MODEL>(parentPath, name, ScriptValueToWString(value));
            return;
        case MODEL_KIND_DATE: MakeSaved<SAVED_DATE_MODEL>(parentPath, name, ScriptValueToDate(value)); return;
        case MODEL_KIND_TIME: MakeSaved<SAVED_TIME_MODEL>(parentPath, name, ScriptValueToTime(value)); return;
        case MODEL_KIND_TIMESPAN:
            MakeSaved<SAVED_TIMESPAN_MODEL>(parentPath, name, ScriptValueToTimeSpan(value));
            return;
        case MODEL_KIND_GCOOR: MakeSaved<SAVED_GCOOR_MODEL>(parentPath, name, ScriptValueToGcoor(value)); return;
        default: return;  // DATETIME, LIST, MULTI and CALL have no saved model
    }
}

// A saved model finds its place itself, from the parent's path, and does not use the parent
// pointer. Other models are made first and then handed to the parent, which gets nothing when no
// model could be made.
void LUA_MODEL_TYPES::CreateUnder(const CSTRING& parentPath, LUA_NAMESPACE_NODE* parent, const CSTRING& name,
                                  const LuaObject& value, MODEL_TYPE_INFO type) {
    if (type.saved != 0) {
        CreateSavedModel(parentPath, name, value, type);
        return;
    }
    std::unique_ptr<IMODEL> model = CreateModel(value, false, type);
    if (model != nullptr) parent->SetChildByName(model.release(), name);
}

// Decides between four outcomes for the leaf of the path: nil removes the model, a value of the
// model's own type is assigned in place, a value of another type replaces the model, and a free
// name gets a new one. An INT value on an INT model thus keeps the model, while a text removes it
// and makes another.
void LUA_MODEL_TYPES::SetPathValue(const CSTRING& path, const LuaObject& value, bool persistent) {
    LUA_NAMESPACE_WALK walk;
    if (!SplitLuaPath(path, true, walk)) return;
    if (walk.holder == nullptr) {
        // Only "lua" itself may be cleared; a path through a model that is
        // no namespace node changes nothing.
        if (value.IsNil() && std::strcmp(path.GetText(), "lua") == 0) root_->DestroyChildren();
        return;
    }
    MODEL_TYPE_INFO type = ClassifyScriptValue(value, false);
    // Has to come before the comparison with the present model and before CreateUnder, which
    // chooses the saved branch by this flag.
    if (persistent) type.saved = 1;
    if (value.IsNil()) {
        if (walk.model != nullptr) walk.holder->RemoveChild(walk.leaf.GetText());
        return;
    }
    if (walk.model != nullptr) {
        if (ClassifyModel(walk.model) == type) {
            AssignValue(walk.model, value, false, type);
            return;
        }
        // The name is freed before the successor is made. From here on walk.model must not be
        // used; only the holder, path and leaf still count.
        walk.holder->RemoveChild(walk.leaf.GetText());
    }
    CreateUnder(walk.path, walk.holder, walk.leaf, value, type);
}

// The registration object carries nothing but a path text. For MODEL.SET.lua.x = v that text is
// "lua" and the key "x", and the two are joined before the assignment. Instances of another class
// and keys without a text are ignored.
void LUA_MODEL_TYPES::AssignRegistrationField(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                              const LuaObject& value) {
    if (!cls.IsOwnInstance(self)) return;
    const CSTRING* text = static_cast<const CSTRING*>(LUA_CLASS::InstanceObject(self));
    CSTRING keyText;
    if (text == nullptr || !KeyText(key, keyText)) return;
    // One handler serves both registration classes; the identity of the class tells whether the
    // assignment is persistent.
    SetPathValue(JoinModelPathStrings(*text, keyText), value, &cls == persistent_.get());
}
