/*
 * Gives scripts the global MODEL, a userdata that holds a path text, a type code and an optional
 * scope model. Indexing it by a name yields a new, longer path without looking up a model;
 * calling, assigning, taking the length and looping resolve the path and work on the model found.
 * Lua enters through small routines that move the arguments from the stack into handles, call the
 * namespace object and push its results. The namespace object installs these handlers on the path
 * class, publishes the globals and acts as the model converter of the variant class for as long as
 * it exists.
 */
#include "script/models/lua_model_namespace.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/some_model.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "config/config_getters.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_vm.h"
#include "script/models/lua_call_arguments.h"
#include "script/models/lua_model_types.h"
#include "script/models/model_value_handle.h"
#include "script/models/userdata_payload.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// "__gc" of path objects and loop states. The state's closing runs it after
// the host deleted its bindings, so it uses nothing but the payload.
template <typename Payload>
int CollectPayload(lua_State* L) {
    // Lua frees the userdata's memory but runs no C++ destructor, so the text and model references
    // in the payload are released here.
    DestroyPayloadObject<Payload>(L, 1);
    return 0;
}

// The state of an ipairs loop over a list.
struct LOOP_STATE {
    // Weak, because the body of the loop may destroy the list; the next step then finds null and
    // ends the loop.
    WEAK_MODEL_REF list;
};

// The pointer must have been stored as a LUA_MODEL_NAMESPACE*, as the closure pairs below do with
// this; a pointer to a base stored as void* could not be cast back this way.
LUA_MODEL_NAMESPACE* NamespaceOf(void* object) { return static_cast<LUA_MODEL_NAMESPACE*>(object); }

// Handles on the arguments; the frame is emptied first, so that what the
// operation changes (a model whose viewers run scripts) finds it clean.
LuaObjectVector TakeFrame(lua_State* L) {
    LuaObjectVector arguments;
    LuaCollectArguments(L, arguments);
    return arguments;
}

int IndexRoutine(void* object, lua_State* L) {
    const LuaObjectVector arguments = TakeFrame(L);
    if (arguments.size() != 2) return 0;
    const LuaObject result = NamespaceOf(object)->Index(arguments[0], arguments[1]);
    // Only a handle bound to this state can be pushed on its stack. Otherwise no value is returned
    // and the script reads nil.
    if (result.GetState() != L) return 0;
    result.Push();
    return 1;
}

// Unlike the index routine it accepts further arguments and uses only the first. A value that is
// no list leaves the results empty.
int LengthRoutine(void* object, lua_State* L) {
    const LuaObjectVector arguments = TakeFrame(L);
    LuaObjectVector results;
    if (!arguments.empty()) NamespaceOf(object)->Length(arguments[0], results);
    return LuaPushResults(L, results);
}

int IPairsRoutine(void* object, lua_State* L) {
    const LuaObjectVector arguments = TakeFrame(L);
    LuaObjectVector results;
    if (!arguments.empty()) NamespaceOf(object)->IPairs(arguments[0], results);
    return LuaPushResults(L, results);
}

int IPairsStepRoutine(void* object, lua_State* L) {
    const LuaObjectVector arguments = TakeFrame(L);
    LuaObjectVector results;
    // Lua's generic for calls the step with exactly two values, the loop state and the last index.
    if (arguments.size() == 2) NamespaceOf(object)->IPairsStep(arguments[0], arguments[1], results);
    return LuaPushResults(L, results);
}

// The text of a string value.
CSTRING TextOf(const LuaObject& value) {
    return CSTRING::ConstructFromChars(static_cast<const char*>(value.GetStringData()),
                                       static_cast<int32_t>(value.GetSize()));
}

// An unchecked cast: the caller must have tested GetKind, as the switch in SetModelFromScript
// does.
template <typename T, int32_t KIND>
SOME_MODEL<T, KIND>* Typed(IMODEL* model) {
    return static_cast<SOME_MODEL<T, KIND>*>(model);
}

}  // namespace

// Path class --------------------------------------------------------------

LUA_MODEL_PATH_CLASS::LUA_MODEL_PATH_CLASS(ILUA* host) : LUA_CLASS(host) {
    // Set in the constructor, before the class can make an instance, so that every path gets a
    // metatable that already destroys its payload.
    GetMetatable().SetCFunctionField("__gc", &CollectPayload<LUA_MODEL_PATH>);
}

// Builds the path inside the userdata's memory and leaves the userdata on the stack. That slot
// keeps it from being collected while the caller fills the fields; the caller must take a handle
// and remove the slot.
LUA_MODEL_PATH* LUA_MODEL_PATH_CLASS::PushPath() {
    return new (PushInstance(sizeof(LUA_MODEL_PATH))) LUA_MODEL_PATH();
}

// Makes the follow-up of an existing path with another text or type code. The scope goes along, so
// names under a row stay relative to that row. The cached model does not, since it was found for
// the old text and type.
LuaObject LUA_MODEL_PATH_CLASS::NewPath(const CSTRING& text, int32_t typeCode, const LUA_MODEL_PATH& like) {
    lua_State* L = GetState();
    LUA_MODEL_PATH* path = PushPath();
    path->text = text;
    path->typeCode = typeCode;
    path->scoped = like.scoped;
    path->scope = like.scope;
    // The handle has to be taken while the userdata is still on the stack; only then may the slot
    // go, or nothing would refer to the new path.
    LuaObject instance(LuaStackSlot::Top(L));
    LuaSetTop(L, -2);
    return instance;
}

// The path behind MODEL itself: the fields keep their defaults, so it has no scope and further
// names start at the root.
LuaObject LUA_MODEL_PATH_CLASS::NewRootModelPath() {
    lua_State* L = GetState();
    PushPath();
    LuaObject instance(LuaStackSlot::Top(L));
    LuaSetTop(L, -2);
    return instance;
}

// Leaves the new path on the stack for the caller. The flag is separate from the scope reference,
// so a path made with a null scope still counts as scoped and is not mistaken for one from the
// root.
void LUA_MODEL_PATH_CLASS::PushScopedModelPath(IMODEL* scope) {
    LUA_MODEL_PATH* path = PushPath();
    path->scoped = true;
    path->scope.Reset(scope);
}

// The raw pointer leads into the userdata's own memory. It may be used only as long as the
// returned handle, or another reference in Lua, keeps the userdata alive.
std::pair<LUA_MODEL_PATH*, LuaObject> LUA_MODEL_PATH_CLASS::NewScopedModelPath(IMODEL* scope) {
    lua_State* L = GetState();
    PushScopedModelPath(scope);
    LuaObject instance(LuaStackSlot::Top(L));
    LuaSetTop(L, -2);
    return std::make_pair(static_cast<LUA_MODEL_PATH*>(InstanceObject(instance)), instance);
}

// The class test comes before the cast, so any other script value gives null. The handlers below
// rely on this to reject a foreign self.
LUA_MODEL_PATH* LUA_MODEL_PATH_CLASS::AsModelPath(const LuaObject& value) const {
    return IsOwnInstance(value) ? static_cast<LUA_MODEL_PATH*>(InstanceObject(value)) : nullptr;
}

// Namespace -----------------------------------------------------------------

LUA_MODEL_NAMESPACE::LUA_MODEL_NAMESPACE(ILUA* host) : host_(host) {
    lua_State* L = host_->GetState();
    pathClass_.reset(new LUA_MODEL_PATH_CLASS(host_));

    // The address of this object serves as a unique value that no number or string can equal.
    // Scripts see it as the global "current", and list[current] selects the current row.
    sentinel_.AssignSlot(LuaStackSlot::PushLightUserdata(L, this));
    LuaSetTop(L, -2);

    LUA_CLASS& cls = *pathClass_;
    cls.SetToStringHandler(LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_MODEL_NAMESPACE::ToString).release());
    cls.SetToDebugStringHandler(
        LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_MODEL_NAMESPACE::ToDebugString).release());
    cls.SetCallHandler(LuaMemberHandler<LUA_CALL_HANDLER>(this, &LUA_MODEL_NAMESPACE::Call).release());
    const LuaObject& metatable = cls.GetMetatable();
    const struct {
        const char* name;
        LuaBoundFunction routine;
    } own[] = {{"__len", &LengthRoutine}, {"__index", &IndexRoutine}, {"__ipairs", &IPairsRoutine}};
    // The three entries share one signature, so a single thunk can serve them: each closure
    // carries the object and the routine to call.
    for (const auto& entry : own) {
        const LuaBoundFunctionPair pair{this, entry.routine};
        metatable.SetClosureField(entry.name, LuaMemberClosureThunk, 0, nullptr, 0, &pair, sizeof pair);
    }
    // Assignment is registered for string and number keys separately, with any value. Other kinds
    // of key have no handler here.
    cls.SetNewIndexHandler(this, &LUA_MODEL_NAMESPACE::Assign, LUA_KIND_STRING, LUA_KIND_ANY);
    cls.SetNewIndexHandler(this, &LUA_MODEL_NAMESPACE::Assign, LUA_KIND_NUMBER, LUA_KIND_ANY);

    // A class of its own gives loop states their own metatable, by which IPairsStep tells them
    // from paths and other userdata.
    loopClass_.reset(new LUA_CLASS(host_));
    loopClass_->GetMetatable().SetCFunctionField("__gc", &CollectPayload<LOOP_STATE>);
    const LuaBoundFunctionPair step{this, &IPairsStepRoutine};
    // The table only serves to create the closure. The handle in stepFunction_ keeps the function
    // afterwards, and all loops share it because their state lives in a userdata instead of the
    // closure.
    LuaObject table;
    table.SetNewTable(L, 0, 1);
    table.SetClosureField("step", LuaMemberClosureThunk, 0, nullptr, 0, &step, sizeof step);
    stepFunction_ = table.RawGetField("step");

    // Published last, when the handlers on the path class and the step function are in place.
    pathClass_->NewRootModelPath().Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "MODEL");
    sentinel_.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "current");

    // Decides what calling a node returns: a new path scoped to the node, or the path that was
    // called.
    sysWrap_ = GetConfigBool("config", "use_sys_wrap", true);
    if (LUA_VAR_CLASS* var = host_->GetVarClass()) var->SetModelConverter(this);
}

LUA_MODEL_NAMESPACE::~LUA_MODEL_NAMESPACE() {
    LUA_VAR_CLASS* var = host_->GetVarClass();
    // Withdraws the converter only if it is still this object; another one set in the meantime
    // stays.
    if (var != nullptr && var->GetModelConverter() == this) var->SetModelConverter(nullptr);
    stepFunction_.Detach();
    loopClass_.reset();
    pathClass_.reset();
    sentinel_.Detach();
}

// Each call makes a new path object scoped to the model. For null it answers false and leaves out
// untouched.
bool LUA_MODEL_NAMESPACE::ModelToScript(IMODEL* model, LuaObject& out) {
    if (model == nullptr) return false;
    out = pathClass_->NewScopedModelPath(model).second;
    return true;
}

const char* LUA_MODEL_NAMESPACE::InstanceTypeName(const LuaObject& value) const {
    return pathClass_->IsOwnInstance(value) ? "MODEL (model name path) userdata" : nullptr;
}

LUA_MODEL_PATH* LUA_MODEL_NAMESPACE::PathOfSlot(LuaStackSlot slot) const {
    return pathClass_->AsModelPath(LuaObject(slot));
}

// The type is tested first, so ordinary keys are rejected without a comparison. Two light userdata
// are equal when their addresses are.
bool LUA_MODEL_NAMESPACE::IsSentinel(const LuaObject& key) const {
    if (key.GetType() != LUA_TAG_LIGHTUSERDATA) return false;
    const LuaValue a = key.GetValue();
    const LuaValue b = sentinel_.GetValue();
    return LuaVmEqual(host_->GetState(), &a, &b);
}

// A path with the text "lua.x" reads "MODEL.lua.x". For a self that is no path the text passed in
// is returned as it came.
CSTRING& LUA_MODEL_NAMESPACE::ToString(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const LUA_MODEL_PATH* path = pathClass_->AsModelPath(self)) out.Format("MODEL.%s", path->text.GetText());
    return out;
}

CSTRING& LUA_MODEL_NAMESPACE::ToDebugString(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const LUA_MODEL_PATH* path = pathClass_->AsModelPath(self)) {
        out.Format("Model namespace MODEL.%s", path->text.GetText());
    }
    return out;
}

// Numbers and the current-row value select a row, strings are either a keyword or the next name of
// the path. An unknown name is no error and triggers no lookup, so a script can build a path
// before its model exists.
LuaObject LUA_MODEL_NAMESPACE::Index(const LuaObject& self, const LuaObject& key) {
    LUA_MODEL_PATH* path = pathClass_->AsModelPath(self);
    if (path == nullptr) return LuaObject();
    const bool sentinel = IsSentinel(key);
    if (key.IsNumber() || sentinel) return IndexRow(self, *path, key, sentinel);
    if (!key.IsString()) return LuaObject();
    const char* name = static_cast<const char*>(key.GetStringData());
    const int32_t length = static_cast<int32_t>(key.GetSize());
    const int32_t keyword = ParseModelKeyword(name, length, MODEL_KEYWORD_INDEXING);
    if (keyword == MODEL_KEYWORD_NONE) {
        return pathClass_->NewPath(JoinModelPath(path->text, name, length), path->typeCode, *path);
    }
    // Relies on the numbering of the keywords: those below EXISTS are type names and serve
    // directly as the type code. In row.INT() the name INT keeps the text and sets the code, and
    // the call then reads the value. A path that already has a type gives nil for a second one.
    if (keyword < MODEL_KEYWORD_EXISTS) {
        if (path->Kind() != 0) return LuaObject();
        return pathClass_->NewPath(path->text, keyword | (path->typeCode & MODEL_PATH_EXISTS), *path);
    }
    switch (keyword) {
        case MODEL_KEYWORD_EXISTS:
            // The query mark is a bit beside the type code, so it can be added to a typed path,
            // but only once.
            if (path->IsExistenceQuery()) return LuaObject();
            return pathClass_->NewPath(path->text, path->typeCode | MODEL_PATH_EXISTS, *path);
        case MODEL_KEYWORD_CACHEMODEL:
            (void)LUA_MODEL_PATH::GetModel(*path, true);
            // The same object is returned, not a copy, so the lookup just made belongs to the path
            // the script goes on using.
            return self;
        default: {
            // The access and registration objects of the model-type binding;
            // without it there is none.
            LUA_MODEL_TYPES* types = host_->GetModelTypes();
            if (types == nullptr) return LuaObject();
            // An access object is made from the text alone and would lose the scope, so a scoped
            // path has none.
            if (keyword == MODEL_KEYWORD_GET) return path->scoped ? LuaObject() : types->MakeAccessObject(path->text);
            if (keyword == MODEL_KEYWORD_SET) return types->NewRegistration(*types->GetRegistrationClass(), path->text);
            if (keyword == MODEL_KEYWORD_SETPERSISTENT) {
                return types->NewRegistration(*types->GetPersistentRegistrationClass(), path->text);
            }
            return LuaObject();
        }
    }
}

// Picks the form of the next segment by what the path names now. Key 2 becomes "@2" on a list and
// "2" on anything else. The current-row value is turned into its index at this moment, so the
// resulting path does not follow later changes of the selection.
LuaObject LUA_MODEL_NAMESPACE::IndexRow(const LuaObject&, LUA_MODEL_PATH& path, const LuaObject& key,
                                        bool sentinel) {
    int32_t n = sentinel ? -1 : key.GetInteger();
    bool list = false;
    // A path typed as something other than a list is not looked up at all; its key becomes a plain
    // name.
    if (path.Kind() == 0 || path.Kind() == MODEL_KIND_LIST) {
        IMODEL* model = LUA_MODEL_PATH::GetModel(path, true);
        // An untyped model may offer a list view. AsKind can answer null, which the next test
        // catches.
        if (model != nullptr && model->GetKind() == MODEL_KIND_GENERIC) model = model->AsKind(MODEL_KIND_LIST);
        if (model != nullptr && model->GetKind() == MODEL_KIND_LIST) {
            list = true;
            if (sentinel) n = static_cast<ILIST_MODEL*>(model)->GetCurrentIndex();
        }
    }
    char segment[16];
    // The longest text, "@-2147483648", has 12 characters and fits with its terminator. The plain
    // form is the same text read from its second character, hence the length one shorter.
    const int written = std::snprintf(segment, sizeof segment, "@%d", static_cast<int>(n));
    const char* text = list ? segment : segment + 1;
    const int32_t length = list ? written : written - 1;
    return pathClass_->NewPath(JoinModelPath(path.text, text, length), path.typeCode, path);
}

// The key decides the target: a name means the model below this path, a type keyword this path's
// model looked up as that type, and VALUE the model of the path as it stands. The value is reduced
// to a basic type first where the host can do so.
void LUA_MODEL_NAMESPACE::Assign(LUA_CLASS&, const LuaObject& self, const LuaObject& key, const LuaObject& given) {
    LUA_MODEL_PATH* path = pathClass_->AsModelPath(self);
    if (path == nullptr) return;
    LuaObject value;
    if (!host_->ToBasicType(given, value)) value = given;
    CSTRING keyText;
    if (key.IsString()) {
        keyText = TextOf(key);
    } else if (key.IsNumber()) {
        keyText.Format("%d", static_cast<int>(key.GetInteger()));
    }
    const int32_t keyword = ParseModelKeyword(keyText.GetText(), keyText.GetLength(), MODEL_KEYWORD_ASSIGNMENT);
    if (keyword == MODEL_KEYWORD_NONE) {
        const CSTRING target = JoinModelPathStrings(path->text, keyText);
        // Resolved through the path, so that the target of a scoped path is looked for under its
        // scope.
        SetModelFromScript(LUA_MODEL_PATH::Resolve(*path, target), target, value);
        return;
    }
    if (keyword < MODEL_KEYWORD_EXISTS) {
        if (path->Kind() != 0) return;
        // A temporary path takes the type code, which leaves the script's own path object untyped.
        // The text is the same, so the cached model may go along here, unlike in NewPath.
        LUA_MODEL_PATH typed;
        typed.text = path->text;
        typed.typeCode = keyword | (path->typeCode & MODEL_PATH_EXISTS);
        typed.scoped = path->scoped;
        typed.scope = path->scope;
        typed.cachedModel = path->cachedModel;
        SetModelFromScript(LUA_MODEL_PATH::GetModel(typed, true), typed.text, value);
        return;
    }
    if (keyword == MODEL_KEYWORD_VALUE) {
        SetModelFromScript(LUA_MODEL_PATH::GetModel(*path, true), path->text, value);
    }
    // SET and SETPERSISTENT register script models through the model-type
    // binding; without it nothing is registered.
}

// Writes only when the script value fits the model's kind. A missing model or a value of another
// type changes nothing and raises no error, so a text is not parsed into a number here.
void LUA_MODEL_NAMESPACE::SetModelFromScript(IMODEL* model, const CSTRING&, const LuaObject& value) {
    if (model == nullptr) return;
    const int32_t kind = model->GetKind();
    LUA_VALUE_TYPES* types = host_->GetValueTypes();
    const int32_t tag = value.GetType();
    if (kind == MODEL_KIND_GENERIC) {
        UNTYPED_MODEL* untyped = dynamic_cast<UNTYPED_MODEL*>(model);
        // An untyped model is written only if it holds a value. The conversion goes through a
        // variant, and when it fails the old value stays.
        if (untyped == nullptr || !untyped->HoldsValue()) return;
        VARIANT converted;
        if (host_->GetVarClass()->ToVariant(value, &converted, true)) untyped->SetValue(converted);
        return;
    }
    switch (kind) {
        case MODEL_KIND_BOOL:
            if (tag == LUA_TAG_BOOLEAN || tag == LUA_TAG_NUMBER) {
                Typed<bool, MODEL_KIND_BOOL>(model)->Set(value.IsTrue());
            }
            break;
        case MODEL_KIND_INT:
            if (tag == LUA_TAG_NUMBER) Typed<int32_t, MODEL_KIND_INT>(model)->Set(value.GetInteger());
            if (tag == LUA_TAG_BOOLEAN) Typed<int32_t, MODEL_KIND_INT>(model)->Set(value.IsTrue() ? 1 : 0);
            break;
        case MODEL_KIND_QWORD:
            if (const uint64_t* q = types->AsQword(value)) Typed<uint64_t, MODEL_KIND_QWORD>(model)->Set(*q);
            break;
        case MODEL_KIND_DOUBLE:
            // A double object is taken first; a plain script number is read as an integer and
            // widened.
            if (const double* d = types->AsDouble(value)) {
                Typed<double, MODEL_KIND_DOUBLE>(model)->Set(*d);
            } else if (tag == LUA_TAG_NUMBER) {
                Typed<double, MODEL_KIND_DOUBLE>(model)->Set(static_cast<double>(value.GetInteger()));
            }
            break;
        case MODEL_KIND_CSTRING:
            if (tag == LUA_TAG_STRING) Typed<CSTRING, MODEL_KIND_CSTRING>(model)->Set(TextOf(value));
            break;
        case MODEL_KIND_WSTRING:
            // Narrow and wide strings have separate tags, and neither is converted to the other: a
            // narrow text leaves a WSTRING model as it was.
            if (tag == LUA_TAG_WSTRING) {
                Typed<WSTRING, MODEL_KIND_WSTRING>(model)->Set(WSTRING::ConstructFromChars(
                    static_cast<const char16_t*>(value.GetStringData()), static_cast<int32_t>(value.GetSize())));
            }
            break;
        case MODEL_KIND_DATE:
            if (const DATETYPE* date = types->AsDate(value)) Typed<DATETYPE, MODEL_KIND_DATE>(model)->Set(*date);
            break;
        case MODEL_KIND_DATETIME:
            if (const DATETIMETYPE* at = types->AsDateTime(value)) {
                Typed<DATETIMETYPE, MODEL_KIND_DATETIME>(model)->Set(*at);
            }
            break;
        case MODEL_KIND_TIME:
            if (const TIMETYPE* time = types->AsTime(value)) Typed<TIMETYPE, MODEL_KIND_TIME>(model)->Set(*time);
            break;
        case MODEL_KIND_TIMESPAN:
            if (const TIMESPAN* span = types->AsTimeSpan(value)) {
                Typed<TIMESPAN, MODEL_KIND_TIMESPAN>(model)->Set(*span);
            } else if (const uint64_t* q = types->AsQword(value)) {
                Typed<TIMESPAN, MODEL_KIND_TIMESPAN>(model)->Set(TIMESPAN(static_cast<int64_t>(*q)));
            }
            break;
        case MODEL_KIND_GCOOR:
            if (const GCOOR* coordinate = types->AsGcoor(value)) {
                Typed<GCOOR, MODEL_KIND_GCOOR>(model)->Set(*coordinate);
            } else if (const uint64_t* q = types->AsQword(value)) {
                // The upper 32 bits are the longitude and the lower 32 the latitude, both signed.
                // 0x0000000200000001 gives longitude 2 and latitude 1; an upper half of 0xFFFFFFFF
                // gives longitude -1.
                GCOOR split;
                split.longitude = static_cast<int32_t>(static_cast<uint32_t>(*q >> 32));
                split.latitude = static_cast<int32_t>(static_cast<uint32_t>(*q));
                Typed<GCOOR, MODEL_KIND_GCOOR>(model)->Set(split);
            }
            break;
        default: break;
    }
}

// The caller must have checked that the kind is CALL, as the cast does not. The argument object
// carries the values in and collects what the command returns, so the results can be read only
// after Invoke.
void LUA_MODEL_NAMESPACE::CallCommand(IMODEL* model, LuaObjectVector& arguments, LuaObjectVector& results) {
    CALL_MODEL* command = static_cast<CALL_MODEL*>(model);
    LUA_CALL_ARGUMENTS args(host_, command->GetRequiredArgCount(), arguments);
    (void)command->Invoke(args);
    results = args.GetResults();
}

// Calling a path with an argument assigns to a value model, and without one reads it. Commands,
// lists and nodes are exempt from the assignment and go to their own branches below. A path
// without a model returns nothing.
void LUA_MODEL_NAMESPACE::Call(LUA_CLASS&, const LuaObject& self, LuaObjectVector& arguments,
                               LuaObjectVector& results) {
    LUA_MODEL_PATH* path = pathClass_->AsModelPath(self);
    if (path == nullptr) return;
    IMODEL* model = LUA_MODEL_PATH::GetModel(*path, true);
    if (model == nullptr) return;
    const int32_t kind = model->GetKind();
    // Only the first argument is used, and the assignment returns no value to the script.
    if (!arguments.empty() && kind != MODEL_KIND_CALL && kind != MODEL_KIND_LIST && kind != MODEL_KIND_NODE) {
        SetModelFromScript(model, path->text, arguments[0]);
        return;
    }
    if (kind == MODEL_KIND_GENERIC) {
        UNTYPED_MODEL* untyped = dynamic_cast<UNTYPED_MODEL*>(model);
        // An untyped model that holds a value is finished here, even if the conversion fails and
        // nothing is returned. One without a value goes on and is treated like a node.
        if (untyped != nullptr && untyped->HoldsValue()) {
            VARIANT value;
            untyped->GetValue(value);
            LuaObject out;
            if (host_->GetVarClass()->FromVariant(value, out, false)) results.push_back(out);
            return;
        }
    }
    // Depends on the order of the kind constants: kinds numbered above NODE have nothing to
    // return.
    if (kind > MODEL_KIND_NODE) return;
    if (kind == MODEL_KIND_CALL) {
        CallCommand(model, arguments, results);
        return;
    }
    if (kind == MODEL_KIND_LIST) {
        // Only a list that offers an object can be returned; for the others the call yields no
        // value.
        if (DYNAMIC_OBJECT* object = static_cast<ILIST_MODEL*>(model)->GetListObject()) {
            LuaObject wrapped;
            host_->GetVarClass()->WrapObject(wrapped, object, false, true);
            results.push_back(wrapped);
        }
        return;
    }
    if (kind == MODEL_KIND_NODE || kind == MODEL_KIND_GENERIC) {
        // The scoped path is tied to the model found now, while self would resolve its text again
        // on each use.
        results.push_back(sysWrap_ ? pathClass_->NewScopedModelPath(model).second : self);
        return;
    }
    LuaObject value;
    if (ModelValueHandle(host_, model, value)) results.push_back(value);
}

void LUA_MODEL_NAMESPACE::Length(const LuaObject& self, LuaObjectVector& results) {
    LUA_MODEL_PATH* path = pathClass_->AsModelPath(self);
    if (path == nullptr) return;
    IMODEL* model = LUA_MODEL_PATH::GetModel(*path, true);
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return;
    LuaObject size;
    size.SetInteger(host_->GetState(), static_cast<ILIST_MODEL*>(model)->GetSize());
    results.push_back(size);
}

// Returns the three values of Lua's generic for: the shared step function, the state and the start
// index. The start is -1 because the step adds one before it reads, which makes row 0 the first.
void LUA_MODEL_NAMESPACE::IPairs(const LuaObject& self, LuaObjectVector& results) {
    LUA_MODEL_PATH* path = pathClass_->AsModelPath(self);
    if (path == nullptr) return;
    IMODEL* model = LUA_MODEL_PATH::GetModel(*path, true);
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return;
    std::pair<void*, LuaObject> state = loopClass_->NewInstance(sizeof(LOOP_STATE));
    // The payload is built at once, before anything else can set off a collection: "__gc" would
    // otherwise destroy a LOOP_STATE that was never constructed.
    new (state.first) LOOP_STATE{WEAK_MODEL_REF(model)};
    LuaObject start;
    start.SetInteger(host_->GetState(), -1);
    results.push_back(stepFunction_);
    results.push_back(state.second);
    results.push_back(start);
}

// Returns the next index and a path scoped to that row, or nothing, which Lua reads as nil and
// ends the loop. The state is checked first because a script can call the step function itself
// with any values.
void LUA_MODEL_NAMESPACE::IPairsStep(const LuaObject& state, const LuaObject& index, LuaObjectVector& results) {
    if (!loopClass_->IsOwnInstance(state)) return;
    const LuaValue given = index.GetValue();
    LuaValue scratch;
    const LuaValue* number = LuaVmToNumber(&given, &scratch);
    if (number == nullptr) return;
    const LOOP_STATE* loop = static_cast<const LOOP_STATE*>(LUA_CLASS::InstanceObject(state));
    // The list is fetched anew in every step, so one destroyed by the loop's body ends the loop.
    ILIST_MODEL* list = static_cast<ILIST_MODEL*>(loop->list.Get());
    if (list == nullptr) return;
    // The size is read in each step too, so the loop follows rows added or removed meanwhile. With
    // three rows the indices are 0, 1 and 2; after 2 comes 3, which is no longer below the size.
    const int32_t n = number->value.number + 1;
    if (n >= list->GetSize()) return;
    LuaObject row;
    row.SetInteger(host_->GetState(), n);
    results.push_back(row);
    results.push_back(pathClass_->NewScopedModelPath(list->GetItemModel(n)).second);
}

namespace {

std::unique_ptr<LUA_HOST_BINDING> MakeModelNamespace(ILUA* host) {
    return std::unique_ptr<LUA_HOST_BINDING>(new LUA_MODEL_NAMESPACE(host));
}

// Constructed during static initialisation, it announces the factory under its binding id, so the
// host can create the namespace without naming its class.
const LUA_HOST_BINDING_REGISTRATION g_registration(LUA_BINDING_MODEL_NAMESPACE, &MakeModelNamespace);

}  // namespace
