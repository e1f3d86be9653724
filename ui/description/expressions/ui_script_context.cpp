/*
 * Connects Lua environment tables with UI namespaces, one context for each pair. SetUp fills a
 * table with closures and a metatable, and a name missing from the table arrives in Index, which
 * asks the namespace first and then the parent's table. Closures carry a payload of context,
 * member function and mode, which UiScriptClosure_Call unpacks to dispatch the call. Close blanks
 * these payloads, so closures that scripts still hold do no harm to a context that is gone.
 * Compiling through "_escript" also depends on the current loader, which the contexts share.
 */
#include "ui/description/expressions/ui_script_context.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_trampolines.h"
#include "script/bindings/lua_var_class.h"
#include "script/bindings/lua_variant_object.h"
#include "script/bindings/scoped_variant.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/lib/lua_load.h"
#include "ui/description/expressions/expression_compiler.h"
#include "ui/description/expressions/script_function_object.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/ui_atoms.h"
#include "ui/description/ui_parser.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t VARIABLE_KIND = 3;
constexpr uint32_t STATE_KIND = 2;
constexpr char REPLACE_MODE[] = "-replace-";
constexpr uint32_t COPIED_NAME_BIT = 0x80000000;

// A plain pointer without ownership, so whoever sets it has to clear it before the parser is
// destroyed.
UI_PARSER* g_currentLoader = nullptr;

// The atom of a script key that is a non-empty text without embedded
// zeros, when the atom table knows it; else 0.
uint32_t KnownAtomOf(const LuaObject& key) {
    if (!key.IsString()) return 0;
    const char* text = static_cast<const char*>(key.GetStringData());
    const size_t length = key.GetSize();
    // A script string may contain zeros while the atom table reads up to the first one. Without
    // the length test, "a\0b" (size 3, strlen 1) would be taken for the name "a".
    if (text == nullptr || length == 0 || std::strlen(text) != length) return 0;
    return GetGlobalAtomTable()->Find(text);
}

bool IsVariable(const VARIANT& value) {
    return value.GetType() == VT_OBJECT && value.GetObject() != nullptr &&
           value.GetObject()->GetKind() == VARIABLE_KIND;
}

}  // namespace

int UiScriptClosure_Call(lua_State* L) {
    if (LuaBoundObjectsGone(L)) return 0;
    const void* payload = LuaToUserdata(L, LuaUpvalueIndex(1));
    if (payload == nullptr) return 0;
    // The payload is copied out before the call, so the member function runs on its own copy even
    // if the context is closed meanwhile and the payload blanked. The member's return value is the
    // number of results Lua takes from the stack.
    UI_SCRIPT_CONTEXT::CLOSURE_DATA data;
    std::memcpy(&data, payload, sizeof data);
    if (data.context == nullptr || data.function == nullptr) return 0;
    return data.function(*data.context, L, data.mode);
}

UI_SCRIPT_CONTEXT::UI_SCRIPT_CONTEXT(KVUI_NAMESPACE& owner, UI_SCRIPT_CONTEXT* parent, ILUA* host,
                                     const LuaObject& table)
    : owner_(owner), parent_(parent), host_(host), environment_(table) {}

UI_SCRIPT_CONTEXT::~UI_SCRIPT_CONTEXT() { Close(); }

std::unique_ptr<UI_SCRIPT_CONTEXT> UI_SCRIPT_CONTEXT::CreateRoot(KVUI_NAMESPACE& owner, ILUA* host) {
    lua_State* L = host != nullptr ? host->GetState() : nullptr;
    if (L == nullptr || host->GetVarClass() == nullptr) return nullptr;
    std::unique_ptr<UI_SCRIPT_CONTEXT> context(new UI_SCRIPT_CONTEXT(owner, nullptr, host, LuaObject::Globals(L)));
    // "new" and "observer" are stored in the root table alone. Scripts of nested namespaces reach
    // them because PushUnknownName passes a missing name on to the parent's environment.
    context->AddClosure(context->environment_, "new", &UI_SCRIPT_CONTEXT::New, PLAIN_GLOBALS);
    context->AddClosure(context->environment_, "observer", &UI_SCRIPT_CONTEXT::Observer, PLAIN_GLOBALS);
    context->SetUp();
    return context;
}

std::unique_ptr<NAMESPACE_ENVIRONMENT> UI_SCRIPT_CONTEXT::CreateChildEnvironment(KVUI_NAMESPACE& child) {
    if (!environment_.IsTable()) return nullptr;
    // Close removes this field again by the namespace's name, so the name has to stay the same
    // while the context is open.
    const LuaObject table = environment_.CreateTableField(child.GetName(), 0, 0);
    // The child keeps a plain pointer to this context and reads it in look-ups and in Close. A
    // parent that is closed first is handled by the IsTable tests, but its object has to outlive
    // the child.
    std::unique_ptr<UI_SCRIPT_CONTEXT> context(new UI_SCRIPT_CONTEXT(child, this, host_, table));
    context->SetUp();
    return context;
}

void UI_SCRIPT_CONTEXT::AddClosure(const LuaObject& table, const char* name, MEMBER_FUNCTION function,
                                   int32_t mode) {
    lua_State* L = host_->GetState();
    const int32_t height = LuaGetTop(L);
    const CLOSURE_DATA data{this, function, mode};
    std::memcpy(LuaNewUserdata(L, sizeof data), &data, sizeof data);
    // The reference is taken while the userdata is still on top, since LuaPushCClosure then
    // consumes it as upvalue 1. It also keeps the payload alive after a script drops the closure,
    // so Close can still write to it.
    closures_.emplace_back(LuaStackSlot::Top(L));
    LuaPushCClosure(L, &UiScriptClosure_Call, 1);
    const LuaObject closure(LuaStackSlot::Top(L));
    LuaObject key;
    key.SetString(L, name);
    // Stored raw, so no metamethod of the table takes part.
    table.RawSet(key, closure);
    LuaSetTop(L, height);
}

void UI_SCRIPT_CONTEXT::SetUp() {
    lua_State* L = host_->GetState();
    const int32_t height = LuaGetTop(L);
    AddClosure(environment_, "_escript", &UI_SCRIPT_CONTEXT::EScript, PLAIN_GLOBALS);
    AddClosure(environment_, "createState", &UI_SCRIPT_CONTEXT::CreateState, PLAIN_GLOBALS);

    LuaObject environmentMeta;
    environmentMeta.SetNewTable(L, 0, 1);
    AddClosure(environmentMeta, "__index", &UI_SCRIPT_CONTEXT::Index, PLAIN_GLOBALS);
    LuaObject::SetMetatable(environment_, environmentMeta);

    LuaObject ui;
    ui.SetNewTable(L, 0, 0);
    LuaObject key;
    key.SetString(L, "ui");
    environment_.RawSet(key, ui);
    LuaObject uiMeta;
    uiMeta.SetNewTable(L, 0, 2);
    // Both tables share Index, and the mode stored in the closure tells it which one was read. It
    // decides whether a UI variable comes out as an object or as its current value.
    AddClosure(uiMeta, "__index", &UI_SCRIPT_CONTEXT::Index, UI_TABLE);
    // The environment's metatable has no "__newindex", so a plain global assignment stays an
    // ordinary script value in the table. Assignments of missing names in "ui" go to the namespace
    // instead.
    AddClosure(uiMeta, "__newindex", &UI_SCRIPT_CONTEXT::NewIndex, UI_TABLE);
    LuaObject::SetMetatable(ui, uiMeta);
    LuaSetTop(L, height);

    // UI expressions reach script values through the name "lua".
    LUA_VARIANT_OBJECT* object = LUA_VARIANT_OBJECT::Create(host_->GetVarClass(), environment_);
    object->SetNameAtom(ATOM_UI_LUA);
    // The reference from Create is passed on to the namespace, so there is no Release here.
    owner_.AddChild(object);
}

void UI_SCRIPT_CONTEXT::Close() {
    // A closed context has no environment table, which makes a second Close, such as the
    // destructor's after an explicit one, do nothing.
    if (!environment_.IsTable()) return;
    // Fetched now because the collection at the end still needs the state after the environment
    // has been detached.
    lua_State* L = environment_.GetState();
    for (const LuaObject& payload : closures_) {
        if (void* data = payload.GetPointer()) {
            // The closures remain valid Lua functions but find a null context and return no
            // results. This matters for the root, whose global table lives on with "new",
            // "_escript" and the others in it.
            CLOSURE_DATA cut{nullptr, nullptr, 0};
            std::memcpy(data, &cut, sizeof cut);
        }
    }
    closures_.clear();
    if (parent_ != nullptr && parent_->environment_.IsTable()) parent_->environment_.RemoveField(owner_.GetName());
    environment_.RemoveField("ui");
    environment_.Detach();
    // Collected last, when the payload references, the fields and the environment have been let
    // go; run earlier, the collection would still find them in use.
    LuaGcFullCollect(L);
}

bool UI_SCRIPT_CONTEXT::RunBuffer(const char* text, int32_t length, const char* chunkName, bool flag) {
    if (!environment_.IsTable() || text == nullptr) return false;
    lua_State* L = environment_.GetState();
    const int32_t height = LuaGetTop(L);
    const bool ran = host_->DoBuffer(text, length, chunkName, flag, &environment_);
    // Cuts off whatever the run left on the stack, so the caller finds the height it had, whether
    // or not the chunk succeeded.
    LuaSetTop(L, height);
    return ran;
}

SCRIPT_FUNCTION_OBJECT* UI_SCRIPT_CONTEXT::MakeScriptFunction(CSTRING_REF text, bool compileNow) {
    if (!environment_.IsTable() || text.text == nullptr) return nullptr;
    if (!compileNow) return SCRIPT_FUNCTION_OBJECT::FromSource(host_, environment_, text.text, text.length);
    lua_State* L = environment_.GetState();
    const int32_t height = LuaGetTop(L);
    SCRIPT_FUNCTION_OBJECT* object = nullptr;
    if (LuaLoadBuffer(L, text.text, size_t(text.length), "") == 0) {
        environment_.Push();
        // The environment is on top and the chunk below it at -2; setting it takes the table off
        // and leaves the function on top for FromFunction.
        LuaSetFenv(L, -2);
        object = SCRIPT_FUNCTION_OBJECT::FromFunction(host_, LuaObject(LuaStackSlot::Top(L)));
    } else {
        host_->ReportLoadError();
    }
    LuaSetTop(L, height);
    return object;
}

LuaObject UI_SCRIPT_CONTEXT::FindFunction(const char* name) const {
    // The parent chain is walked by hand with raw reads, so UI names and method closures made by
    // Index cannot be mistaken for script functions. A closed context is skipped and the search
    // goes on outwards. If the inner table holds a number under "f" and the outer one a function,
    // the result is nil.
    for (const UI_SCRIPT_CONTEXT* context = this; context != nullptr; context = context->parent_) {
        if (!context->environment_.IsTable()) continue;
        LuaObject value = context->environment_.RawGetField(name);
        if (value.IsFunction()) return value;
        if (!value.IsNil()) break;   // another value hides the enclosing ones
    }
    return LuaObject();
}

LUA_VARIANT_OBJECT* UI_SCRIPT_CONTEXT::GetFunction(const char* name) {
    if (name == nullptr) return nullptr;
    const LuaObject function = FindFunction(name);
    if (!function.IsFunction()) return nullptr;
    return LUA_VARIANT_OBJECT::Create(host_->GetVarClass(), function);
}

int32_t UI_SCRIPT_CONTEXT::CallFunction(const char* name, CALL_ARGS& frame) {
    const LuaObject function = name != nullptr ? FindFunction(name) : LuaObject();
    // Without a function the arguments are still cut, as after a call.
    return host_->GetVarClass()->CallWithVariants(function.IsFunction() ? &function : nullptr, frame);
}

int32_t UI_SCRIPT_CONTEXT::CallFunction(uint32_t name, CALL_ARGS& frame) {
    // Atom 0 is passed on as a null name, so it ends like an unknown function, with the frame's
    // arguments still cut.
    return CallFunction(name != 0 ? GetGlobalAtomTable()->GetName(name) : nullptr, frame);
}

DYNAMIC_OBJECT* UI_SCRIPT_CONTEXT::CreateObject(const char* name) {
    if (!environment_.IsTable() || name == nullptr) return nullptr;
    // Read raw and from this table alone, unlike FindFunction. An ordinary read would run Index
    // for a missing name, which asks the namespace to resolve it in turn.
    const LuaObject value = environment_.RawGetField(name);
    if (!value.IsTable() && !value.IsFunction()) return nullptr;
    return LUA_VARIANT_OBJECT::Create(host_->GetVarClass(), value);
}

void UI_SCRIPT_CONTEXT::SetCurrentLoader(UI_PARSER* parser) { g_currentLoader = parser; }

UI_PARSER* UI_SCRIPT_CONTEXT::GetCurrentLoader() { return g_currentLoader; }

// --- Script functions and metamethods -------------------------------------------

int UI_SCRIPT_CONTEXT::New(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t) {
    LUA_VAR_CLASS* varClass = context.host_->GetVarClass();
    SCOPED_VARIANT value;
    // Without an argument the value stays as constructed, and the variable is created from that.
    if (LuaGetTop(L) >= 1) varClass->ToVariant(LuaObject(LuaStackSlot::Make(L, 1)), &value, false);
    LuaSetTop(L, 0);
    UI_VARIABLE* variable = UI_VARIABLE::Create(value);
    varClass->PushObject(L, variable, false, true);
    // Gives up the reference from Create once the object has been pushed for the script.
    variable->Release();
    return 1;
}

int UI_SCRIPT_CONTEXT::EScript(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t) {
    const LuaObject text = LuaGetTop(L) >= 1 ? LuaObject(LuaStackSlot::Make(L, 1)) : LuaObject();
    LuaSetTop(L, 0);
    UI_PARSER* parser = g_currentLoader;
    if (parser == nullptr || !text.IsString()) return 0;
    KVUI_NAMESPACE* owner = parser->GetOwner();
    // The parser belongs to the load in progress and may be working for another namespace. Its
    // owner is switched for this one compile, so names resolve in the context's namespace, and put
    // back before the result is tested, so a failed compile restores it too.
    parser->SetOwner(&context.owner_);
    DYNAMIC_OBJECT* object = CompileTextToExpressionObject(*parser, static_cast<const char*>(text.GetStringData()));
    parser->SetOwner(owner);
    if (object == nullptr) return 0;
    context.host_->GetVarClass()->PushObject(L, object, false, true);
    object->Release();
    return 1;
}

namespace {

// The atom of a properties table's key: a number's number atom, a text
// interned; 0 for other keys.
uint32_t PropertyKeyAtom(const LuaObject& key) {
    if (key.IsNumber()) return ATOM_TABLE::NumberToAtom(int32_t(key.GetInteger()));
    if (!key.IsString()) return 0;
    const char* text = static_cast<const char*>(key.GetStringData());
    if (text == nullptr || std::strlen(text) != key.GetSize()) return 0;
    // Interned and not just looked up as in KnownAtomOf, because a table may set a property whose
    // name the atom table has not met yet.
    return GetGlobalAtomTable()->Intern(text, true);
}

// Sets each (key, value) of the table on the object, the atom `last` (when
// present) after all others.
void SetPropertiesFromTable(LUA_VAR_CLASS* varClass, DYNAMIC_OBJECT* object, const LuaObject& table, uint32_t last) {
    // Lua gives no order for walking a table, so the value for `last` is held back here and set
    // after the loop, wherever it turned up.
    SCOPED_VARIANT lastValue;
    bool hasLast = false;
    for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) {
        const uint32_t atom = PropertyKeyAtom(it.GetKey());
        if (atom == 0) continue;
        SCOPED_VARIANT value;
        varClass->ToVariant(it.GetValue(), &value, false);
        if (last != 0 && atom == last) {
            lastValue.Assign(value);
            hasLast = true;
            continue;
        }
        object->SetProperty(atom, value);
    }
    if (hasLast) object->SetProperty(last, lastValue);
}

}  // namespace

// Reads up to three arguments in fixed order, each of which may be missing: a text (a name or
// "-replace-"), a base state and a table of properties. `next` moves on when an argument fits its
// place. So ("a", base, {...}) makes a named state on a base, ({...}) an unnamed one, and
// ("-replace-", base, {...}) changes the base itself.
int UI_SCRIPT_CONTEXT::CreateState(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t) {
    const int32_t count = LuaGetTop(L);
    std::vector<LuaObject> arguments;
    for (int32_t i = 1; i <= count; ++i) arguments.emplace_back(LuaStackSlot::Make(L, i));
    LuaSetTop(L, 0);
    LUA_VAR_CLASS* varClass = context.host_->GetVarClass();
    size_t next = 0;
    bool replace = false;
    std::string name;
    if (next < arguments.size() && arguments[next].IsString()) {
        const char* text = static_cast<const char*>(arguments[next].GetStringData());
        if (text != nullptr && std::strcmp(text, REPLACE_MODE) == 0) {
            replace = true;
        } else if (text != nullptr) {
            name = text;
        }
        ++next;
    }
    DYNAMIC_OBJECT_REF base;
    if (next < arguments.size() && !arguments[next].IsTable()) {
        SCOPED_VARIANT value;
        varClass->ToVariant(arguments[next], &value, false);
        DYNAMIC_OBJECT* object =
            value.GetType() == VT_OBJECT || value.GetType() == VT_HOST_OBJECT ? value.GetObject() : nullptr;
        // A value that is not a state is not consumed. It is then still left over at the check
        // below, so ("a", 5) returns nothing to the script.
        if (object != nullptr && object->GetKind() == STATE_KIND) {
            base.Assign(object);
            ++next;
        }
    }
    LuaObject properties;
    if (next < arguments.size() && arguments[next].IsTable()) properties = arguments[next++];
    // Checked before a state is made, so a call with leftover arguments, or a replacement without
    // a state to replace, changes nothing.
    if (next < arguments.size() || (replace && base.Get() == nullptr)) return 0;

    NAMESPACE_OWNER* owner = context.owner_.GetOwner();
    // For a replacement the new state is a temporary carrier of the properties and gets no base,
    // since it is merged into that base afterwards.
    DYNAMIC_OBJECT* state = owner != nullptr ? owner->NewState(replace ? nullptr : base.Get()) : nullptr;
    if (state == nullptr) return 0;
    if (!replace && !name.empty()) {
        state->SetName(name.c_str());
        // One reference goes to the namespace with AddChild, the other is given up by the Release
        // at the end.
        state->AddRef();
        owner->NoteDefaultState(state->GetNameAtom());
        context.owner_.AddChild(state);
    }
    if (properties.IsTable()) SetPropertiesFromTable(varClass, state, properties, 0);
    if (replace) {
        DYNAMIC_OBJECT* target = base.Get();
        // `base` drops its own reference on return. The extra one lets `state` stand for the
        // target below, so the final Release balances on both paths.
        target->AddRef();
        // The temporary state takes the target's name before the merge, so both carry the same
        // name atom when MergeState sees them.
        state->SetNameAtom(target->GetNameAtom());
        owner->MergeState(target, state);
        state->Release();
        state = target;
    }
    varClass->PushObject(L, state, false, true);
    state->Release();
    return 1;
}

int UI_SCRIPT_CONTEXT::Observer(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t) {
    const LuaObject properties = LuaGetTop(L) >= 1 ? LuaObject(LuaStackSlot::Make(L, 1)) : LuaObject();
    LuaSetTop(L, 0);
    NAMESPACE_OWNER* owner = context.owner_.GetOwner();
    DYNAMIC_OBJECT* observer = owner != nullptr ? owner->NewObserver() : nullptr;
    if (observer == nullptr) return 0;
    static const uint32_t started = GetGlobalAtomTable()->Intern("STARTED", false);
    // STARTED is set after the table's other properties, so the observer already has its settings
    // by then.
    if (properties.IsTable()) SetPropertiesFromTable(context.host_->GetVarClass(), observer, properties, started);
    context.host_->GetVarClass()->PushObject(L, observer, false, true);
    observer->Release();
    return 1;
}

int UI_SCRIPT_CONTEXT::Index(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode) {
    const LuaObject table(LuaStackSlot::Make(L, 1));
    const LuaObject key(LuaStackSlot::Make(L, 2));
    LuaSetTop(L, 0);
    // PushUiName pushes nothing when it answers false, and PushUnknownName pushes exactly one
    // value, so the single result announced to Lua is there on both paths.
    if (!context.PushUiName(L, key, mode)) context.PushUnknownName(L, table, key, mode);
    return 1;
}

bool UI_SCRIPT_CONTEXT::PushUiName(lua_State* L, const LuaObject& key, int32_t mode) {
    const uint32_t atom = KnownAtomOf(key);
    if (atom == 0) return false;
    // In the environment these two words are not taken from the UI and go on to PushUnknownName.
    // For "lua" the namespace holds the wrapper of an environment table that SetUp added for UI
    // expressions.
    if (mode == PLAIN_GLOBALS && (atom == ATOM_UI_LUA || atom == ATOM_UI_GLOBAL)) return false;
    KVUI_NAMESPACE::RESOLVE_OPTIONS options;
    options.create = false;   // reading a name makes nothing
    SCOPED_VARIANT value;
    if (!owner_.ResolveValue(atom, value, &options)) return false;
    LUA_VAR_CLASS* varClass = host_->GetVarClass();
    const bool isObject = value.GetType() == VT_OBJECT && value.GetObject() != nullptr;
    bool pushed;
    // With a UI variable x holding 5, plain x gives the script the variable object, which it can
    // pass on, while ui.x gives 5. Values that are not objects are converted alike in both modes.
    if (mode == PLAIN_GLOBALS && isObject) {
        varClass->PushObject(L, value.GetObject(), false, true);
        pushed = true;
    } else if (mode == UI_TABLE && IsVariable(value)) {
        pushed = varClass->PushVariant(L, &static_cast<VALUE_OBJECT*>(value.GetObject())->GetValue(), false);
    } else {
        pushed = varClass->PushVariant(L, &value, false);
    }
    // A name the UI knows counts as found even if its value has no script form. It reads as nil
    // and does not fall through to the parent.
    if (!pushed) LuaPushNil(L);
    return true;
}

void UI_SCRIPT_CONTEXT::PushUnknownName(lua_State* L, const LuaObject& table, const LuaObject& key, int32_t) {
    if (parent_ != nullptr && parent_->environment_.IsTable()) {
        parent_->environment_.Push();
        key.Push();
        // An ordinary read, so a name missing there runs the parent's own Index and the search
        // climbs namespace by namespace up to the root. The removal afterwards takes the parent's
        // table from under the result.
        LuaGetTable(L, -2);
        LuaRemove(L, -2);
        return;
    }
    const uint32_t atom = KnownAtomOf(key);
    // Unknown and reserved words read as nil and are not stored, so a later read asks the UI
    // again.
    if (atom == 0 || (atom & COPIED_NAME_BIT) != 0 || IsReservedUiAtom(atom)) {
        LuaPushNil(L);
        return;
    }
    // Any other UI word: a function calling that method of its first
    // argument, kept for the next lookup.
    host_->GetVarClass()->PushMethodClosure(L, atom);
    const LuaObject function(LuaStackSlot::Top(L));
    // Nested contexts have handed over to their parent above, so with open parents this is a table
    // of the root context, and the stored closure serves the namespaces below it too.
    table.RawSet(key, function);
}

int UI_SCRIPT_CONTEXT::NewIndex(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t) {
    const LuaObject key(LuaStackSlot::Make(L, 2));
    const LuaObject scriptValue(LuaStackSlot::Make(L, 3));
    LuaSetTop(L, 0);
    if (!key.IsString()) return 0;
    const char* text = static_cast<const char*>(key.GetStringData());
    if (text == nullptr || text[0] == 0 || std::strlen(text) != key.GetSize()) return 0;
    const uint32_t atom = GetGlobalAtomTable()->Intern(text, true);
    if (atom == 0) return 0;
    SCOPED_VARIANT value;
    context.host_->GetVarClass()->ToVariant(scriptValue, &value, false);
    KVUI_NAMESPACE& owner = context.owner_;
    // A UI variable as the new value is bound to the name itself, replacing what was there. Other
    // values go into what the name already stands for: with x a variable holding 3, ui.x = 5
    // changes that variable, while ui.x = new(5) puts another one in its place.
    if (!IsVariable(value)) {
        KVUI_NAMESPACE::RESOLVE_OPTIONS options;
        // The look-up must not create the name, or an unknown one would count as found and not
        // reach the SetProperty at the end.
        options.create = false;
        SCOPED_VARIANT found;
        if (owner.ResolveValue(atom, found, &options)) {
            if (IsVariable(found)) {
                // The value is set on the variable object and not on the namespace, so others
                // holding the same variable see the change.
                found.GetObject()->SetProperty(ATOM_VALUE, value);
            } else if (found.GetType() == VT_MODEL_PATH || found.GetType() == VT_MODEL) {
                if (IMODEL* model = found.GetModel()) value.StoreToValue(model, false);
            }
            return 0;   // anything else found there is left alone
        }
    }
    // Reached for a UI variable, or for a name that did not resolve; the value then becomes a
    // property of this context's own namespace.
    owner.SetProperty(atom, value);
    return 0;
}
