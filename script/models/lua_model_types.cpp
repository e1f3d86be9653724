/*
 * Gives scripts the means to define and reach their own models below the "lua" node of the
 * registry. A global such as INT_MODEL runs through its bound routine into Construct, which checks
 * the argument and returns a descriptor userdata; the classification and ScriptValueTo functions
 * later read kind and value back out of it. Registration objects carry a growing path text, access
 * objects a path with a weak model reference. All of them share the namespace root and the class
 * objects, which the constructor builds before hooking up handlers and the destructor takes down
 * in reverse.
 */
#include "script/models/lua_model_types.h"

#include "basic/imodel.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_value_types.h"
#include "script/engine/core/lua_vm.h"
#include "databind/ilist_model.h"
#include "script/models/lua_filtered_list_model.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_namespace_node.h"
#include "script/models/lua_script_model.h"
#include "script/models/model_descriptor.h"
#include "script/models/proxy_description.h"
#include "script/models/userdata_payload.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// "__gc" of path texts, access objects and descriptors: the object is
// destroyed in place, once.
template <typename Payload>
int CollectInPlace(lua_State* L) {
    // The collector passes the userdata as the single argument; a call with any other count is
    // ignored.
    if (LuaGetTop(L) != 1) return 0;
    DestroyPayloadObject<Payload>(L, 1);
    return 0;
}

// "__gc" of "Callback Arg" objects: the wrapped handle is released.
int CollectCallbackArg(lua_State* L) {
    if (LuaGetTop(L) != 1) return 0;
    // The payload is just a pointer to a heap handle, so destroying the payload in place would
    // leak the handle; it is deleted by hand.
    if (LuaObject** slot = static_cast<LuaObject**>(PayloadObject(L, 1))) {
        delete *slot;
        *slot = nullptr;
        // Marks the payload as gone, so that the deleted handle is not reached again through this
        // userdata.
        ClearPayloadObject(L, 1);
    }
    return 0;
}

// The caller must have checked that the value is a string. The stored length is used, not a search
// for the closing NUL.
CSTRING TextOf(const LuaObject& value) {
    return CSTRING::ConstructFromChars(static_cast<const char*>(value.GetStringData()),
                                       static_cast<int32_t>(value.GetSize()));
}

// As with TextOf, the caller checks the tag first; here it must be LUA_TAG_WSTRING, since the data
// is read as 16-bit characters.
WSTRING WideTextOf(const LuaObject& value) {
    return WSTRING::ConstructFromChars(static_cast<const char16_t*>(value.GetStringData()),
                                       static_cast<int32_t>(value.GetSize()));
}

// The text of a string key, or of a number key in decimal; false otherwise.
bool KeyText(const LuaObject& key, CSTRING& out) {
    if (key.IsString()) {
        out = TextOf(key);
        return true;
    }
    if (key.IsNumber()) {
        // Lets list[7] and list["7"] name the same segment: joined to "lua.list" both give
        // "lua.list.7".
        out.Format("%d", static_cast<int>(key.GetInteger()));
        return true;
    }
    return false;
}

// The dot is part of the prefix, so "lua.car" passes and "luacar" does not.
bool IsLuaPath(const CSTRING& text) {
    return std::strcmp(text.GetText(), "lua") == 0 || std::strncmp(text.GetText(), "lua.", 4) == 0;
}

// The global constructors, in their order of registration.
enum CONSTRUCTOR : int32_t {
    // The values index both the name table and the routine table, so a new entry must be added at
    // the same place in all three. The proxy entries must also keep the order of the model kinds,
    // because Construct derives the kind from the distance to MAKE_PROXY_BOOL.
    MAKE_BOOL, MAKE_INT, MAKE_QWORD, MAKE_DOUBLE, MAKE_CSTRING, MAKE_WSTRING, MAKE_DATE, MAKE_DATETIME,
    MAKE_TIME, MAKE_TIMESPAN, MAKE_GCOOR, MAKE_MULTI, MAKE_LIST, MAKE_FILTERED_LIST, MAKE_CALL,
    MAKE_SAVED_BOOL, MAKE_SAVED_INT, MAKE_SAVED_QWORD, MAKE_SAVED_DOUBLE, MAKE_SAVED_CSTRING,
    MAKE_SAVED_WSTRING, MAKE_SAVED_TIMESPAN, MAKE_SAVED_GCOOR, MAKE_PROXY_BOOL, MAKE_PROXY_INT,
    MAKE_PROXY_QWORD, MAKE_PROXY_DOUBLE, MAKE_PROXY_CSTRING, MAKE_PROXY_WSTRING, MAKE_PROXY_DATE,
    MAKE_PROXY_DATETIME, MAKE_PROXY_TIME, MAKE_PROXY_TIMESPAN, MAKE_PROXY_GCOOR, CONSTRUCTOR_COUNT
};

// Must follow the enum one for one. A missing name at the end would compile and leave a null
// pointer, since the assertion below counts only the routines.
const char* const kConstructorNames[CONSTRUCTOR_COUNT] = {
    "BOOL_MODEL",         "INT_MODEL",           "QWORD_MODEL",         "DOUBLE_MODEL",
    "CSTRING_MODEL",      "WSTRING_MODEL",       "DATE_MODEL",          "DATETIME_MODEL",
    "TIME_MODEL",         "TIMESPAN_MODEL",      "GCOOR_MODEL",         "MULTI_MODEL",
    "MODELLIST_MODEL",    "FILTEREDMODELLIST_MODEL", "CALL_MODEL",      "SAVED_BOOL_MODEL",
    "SAVED_INT_MODEL",    "SAVED_QWORD_MODEL",   "SAVED_DOUBLE_MODEL",  "SAVED_CSTRING_MODEL",
    "SAVED_WSTRING_MODEL", "SAVED_TIMESPAN_MODEL", "SAVED_GCOOR_MODEL",  "PROXY_BOOL_MODEL",
    "PROXY_INT_MODEL",    "PROXY_QWORD_MODEL",   "PROXY_DOUBLE_MODEL",  "PROXY_CSTRING_MODEL",
    "PROXY_WSTRING_MODEL", "PROXY_DATE_MODEL",   "PROXY_DATETIME_MODEL", "PROXY_TIME_MODEL",
    "PROXY_TIMESPAN_MODEL", "PROXY_GCOOR_MODEL"};

// A bound function is an object and a plain function pointer with no room for a number, so the
// constructor's number is made part of the function through the template.
template <int32_t WHICH>
int ConstructorRoutine(void* object, lua_State* L) {
    LuaObjectVector arguments;
    LuaCollectArguments(L, arguments);
    LuaObjectVector results;
    static_cast<LUA_MODEL_TYPES*>(object)->Construct(WHICH, arguments, results);
    return LuaPushResults(L, results);
}

template <int32_t... N>
struct CONSTRUCTOR_ROUTINES {
    // Expands the list of numbers into one routine each, so that a run-time index can pick a
    // compile-time instance.
    static constexpr LuaBoundFunction table[sizeof...(N)] = {&ConstructorRoutine<N>...};
};
// Before C++17 a static constexpr array that is indexed at run time also needs this definition
// outside the class, or linking fails.
template <int32_t... N>
constexpr LuaBoundFunction CONSTRUCTOR_ROUTINES<N...>::table[sizeof...(N)];

typedef CONSTRUCTOR_ROUTINES<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                             24, 25, 26, 27, 28, 29, 30, 31, 32, 33>
    ALL_CONSTRUCTORS;
// Catches a list of numbers that is too short or too long for the 34 constructors; it does not see
// numbers in the wrong order.
static_assert(sizeof(ALL_CONSTRUCTORS::table) / sizeof(ALL_CONSTRUCTORS::table[0]) == CONSTRUCTOR_COUNT,
              "one routine per constructor");

// The value of a descriptor of kind K that is no proxy, else the zero.
template <typename T, int32_t KIND>
bool DescriptorValue(const MODEL_DESCRIPTOR* descriptor, T& out) {
    // The cast below is valid only after both tests, because a proxy of the same kind is another
    // class without a stored value. On false, out keeps what it had.
    if (descriptor->IsProxy() || descriptor->GetKind() != KIND) return false;
    out = static_cast<const VALUE_DESCRIPTOR<T, KIND>*>(descriptor)->GetValue();
    return true;
}

const int32_t kUnsetCoordinate = 0x7D000000;

int GetDescriptorRoutine(void* object, lua_State* L) {
    LuaObjectVector arguments;
    LuaCollectArguments(L, arguments);
    LuaObjectVector results;
    static_cast<LUA_MODEL_TYPES*>(object)->GetDescriptorMethod(arguments, results);
    return LuaPushResults(L, results);
}

// The command is a template argument for the same reason as the constructor's number above.
template <int32_t COMMAND>
int ProxyCommandRoutine(void* object, lua_State* L) {
    LuaObjectVector arguments;
    LuaCollectArguments(L, arguments);
    LuaObjectVector results;
    static_cast<LUA_MODEL_TYPES*>(object)->ProxyCommand(COMMAND, arguments, results);
    return LuaPushResults(L, results);
}

template <int32_t WHICH>
int ListRoutine(void* object, lua_State* L) {
    LuaObjectVector arguments;
    LuaCollectArguments(L, arguments);
    LuaObjectVector results;
    static_cast<LUA_MODEL_TYPES*>(object)->ListFunction(WHICH, arguments, results);
    return LuaPushResults(L, results);
}

// The list functions under their member names.
const struct {
    const char* name;
    LuaBoundFunction routine;
} kListFunctions[] = {
    {"size", &ListRoutine<LUA_MODEL_TYPES::LIST_SIZE>},
    {"clear", &ListRoutine<LUA_MODEL_TYPES::LIST_CLEAR>},
    {"push_back", &ListRoutine<LUA_MODEL_TYPES::LIST_PUSH_BACK>},
    {"pop_back", &ListRoutine<LUA_MODEL_TYPES::LIST_POP_BACK>},
    {"insert", &ListRoutine<LUA_MODEL_TYPES::LIST_INSERT>},
    {"erase", &ListRoutine<LUA_MODEL_TYPES::LIST_ERASE>},
    {"set_at", &ListRoutine<LUA_MODEL_TYPES::LIST_SET_AT>},
    {"get_at", &ListRoutine<LUA_MODEL_TYPES::LIST_GET_AT>},
    {"ListChanged", &ListRoutine<LUA_MODEL_TYPES::LIST_CHANGED>},
    {"SetContent", &ListRoutine<LUA_MODEL_TYPES::LIST_SET_CONTENT>},
};

// The unset time of day.
TIMETYPE NoTime() {
    TIMETYPE time;
    time.value = -1;
    return time;
}

}  // namespace

// Classes -------------------------------------------------------------------

LUA_MODEL_REGISTRATION::LUA_MODEL_REGISTRATION(ILUA* host) : LUA_CLASS(host) {
    // The type named here must be the one NewRegistration constructs in the payload.
    GetMetatable().SetCFunctionField("__gc", &CollectInPlace<CSTRING>);
}

LUA_MODEL_ACCESS::LUA_MODEL_ACCESS(ILUA* host) : LUA_CLASS(host) {
    GetMetatable().SetCFunctionField("__gc", &CollectInPlace<LUA_MODEL_ACCESS_OBJECT>);
}

std::pair<LUA_MODEL_ACCESS_OBJECT*, LuaObject> LUA_MODEL_ACCESS::NewModelAccess(const CSTRING& path, IMODEL* model) {
    // NewInstance supplies raw memory of the given size; the object exists only after the
    // placement new on the next line. Its model reference is weak, so a script holding an access
    // object does not keep the model alive.
    std::pair<void*, LuaObject> instance = NewInstance(sizeof(LUA_MODEL_ACCESS_OBJECT));
    LUA_MODEL_ACCESS_OBJECT* object = new (instance.first) LUA_MODEL_ACCESS_OBJECT{path, WEAK_MODEL_REF(model)};
    return std::make_pair(object, instance.second);
}

LUA_CALLBACK_ARG::LUA_CALLBACK_ARG(ILUA* host) : LUA_CLASS(host) {
    GetMetatable().SetCFunctionField("__gc", &CollectCallbackArg);
}

LuaObject LUA_CALLBACK_ARG::NewCallbackArg(const LuaObject& table) {
    std::pair<void*, LuaObject> instance = NewInstance(sizeof(LuaObject*));
    // A nil table is stored as a null pointer. Such an object reads as nil for each field, ignores
    // writes and has an empty text. Otherwise the heap handle keeps the table referenced until the
    // userdata is collected.
    LuaObject** slot = new (instance.first) LuaObject*(table.IsNil() ? nullptr : new LuaObject(table));
    (void)slot;
    return instance.second;
}

LUA_MODEL_PERSISTENT_REGISTRATION::LUA_MODEL_PERSISTENT_REGISTRATION(ILUA* host) : LUA_CLASS(host) {
    // Same payload as the plain registration class, which lets AsModelSet read both.
    GetMetatable().SetCFunctionField("__gc", &CollectInPlace<CSTRING>);
}

LUA_MODEL_DESCRIPTOR::LUA_MODEL_DESCRIPTOR(ILUA* host) : LUA_CLASS(host) {
    // Descriptors of different classes are all destroyed through this base, so its destructor has
    // to be virtual for their own members to be released.
    GetMetatable().SetCFunctionField("__gc", &CollectInPlace<MODEL_DESCRIPTOR>);
}

// Binding -------------------------------------------------------------------

LUA_MODEL_TYPES::LUA_MODEL_TYPES(ILUA* host) : host_(host) {
    root_.reset(new LUA_NAMESPACE_NODE());
    registration_.reset(new LUA_MODEL_REGISTRATION(host_));
    access_.reset(new LUA_MODEL_ACCESS(host_));
    callbackArg_.reset(new LUA_CALLBACK_ARG(host_));
    persistent_.reset(new LUA_MODEL_PERSISTENT_REGISTRATION(host_));
    descriptor_.reset(new LUA_MODEL_DESCRIPTOR(host_));

    // The registry receives a bare pointer while root_ still owns the node. Without a registry the
    // classes work, but no "lua" node is reachable by absolute path.
    if (ISYSMODEL* registry = GetSysModel()) registry->SetChild(root_.get(), "lua");

    access_->SetToStringHandler(
        LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_MODEL_TYPES::AccessToString).release());

    // Strings and numbers take the same handler, so a name and a row number are both looked up as
    // members.
    for (const int32_t kind : {LUA_KIND_STRING, LUA_KIND_NUMBER}) {
        access_->SetIndexHandler(kind, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_MODEL_TYPES::GetObjectMember));
    }
    access_->SetCallHandler(LuaMemberHandler<LUA_CALL_HANDLER>(this, &LUA_MODEL_TYPES::CallAccess).release());
    access_->SetNewIndexHandler(this, &LUA_MODEL_TYPES::ConfigureAccessField, LUA_KIND_STRING, LUA_KIND_ANY);
    // The 4 only presizes the table, which grows as needed: getDescriptor, three proxy commands
    // and ten list functions make 14 entries.
    accessMethods_.SetNewTable(host_->GetState(), 0, 4);
    // The closure carries the address of this object, so it may be called only while this object
    // lives. The same goes for the other closures made here and in RegisterConstructors.
    const LuaBoundFunctionPair getDescriptor{this, &GetDescriptorRoutine};
    accessMethods_.SetClosureField("getDescriptor", LuaMemberClosureThunk, 0, nullptr, 0, &getDescriptor,
                                   sizeof getDescriptor);
    const LuaBoundFunctionPair proxyMethods[] = {{this, &ProxyCommandRoutine<PROXY_TRIGGER>},
                                                 {this, &ProxyCommandRoutine<PROXY_START>},
                                                 {this, &ProxyCommandRoutine<PROXY_STOP>}};
    // Runs parallel to proxyMethods; swapping an entry in one of them would bind a name to the
    // wrong command.
    const char* const proxyMethodNames[] = {"trigger", "start", "stop"};
    for (int i = 0; i < 3; ++i) {
        accessMethods_.SetClosureField(proxyMethodNames[i], LuaMemberClosureThunk, 0, nullptr, 0, &proxyMethods[i],
                                       sizeof proxyMethods[i]);
    }
    for (const auto& function : kListFunctions) {
        const LuaBoundFunctionPair pair{this, function.routine};
        accessMethods_.SetClosureField(function.name, LuaMemberClosureThunk, 0, nullptr, 0, &pair, sizeof pair);
    }

    registration_->SetToStringHandler(
        LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_MODEL_TYPES::RegistrationToString).release());
    for (const int32_t kind : {LUA_KIND_STRING, LUA_KIND_NUMBER}) {
        registration_->SetIndexHandler(
            kind, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_MODEL_TYPES::ExtendRegistration));
        registration_->SetNewIndexHandler(this, &LUA_MODEL_TYPES::AssignRegistrationField, kind, LUA_KIND_ANY);
    }

    RegisterConstructors();

    // The persistent class keeps the class layer's text (empty).
    persistent_->SetIndexHandler(LUA_KIND_ANY,
                                 LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_MODEL_TYPES::ExtendRegistration));
    // Registered for keys of any kind, unlike the plain class; when reading, KeyText still turns
    // down whatever is neither string nor number.
    persistent_->SetNewIndexHandler(this, &LUA_MODEL_TYPES::AssignRegistrationField, LUA_KIND_ANY, LUA_KIND_ANY);

    // Only string keys are handled, so number keys do not reach the wrapped table through these
    // handlers.
    callbackArg_->SetIndexHandler(LUA_KIND_STRING,
                                  LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_MODEL_TYPES::GetCallbackArgField));
    callbackArg_->SetNewIndexHandler(this, &LUA_MODEL_TYPES::SetCallbackArgField, LUA_KIND_STRING, LUA_KIND_ANY);
    callbackArg_->SetToStringHandler(
        LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_MODEL_TYPES::CallbackArgToString).release());
}

LUA_MODEL_TYPES::~LUA_MODEL_TYPES() {
    // Has to come before root_ is released, or the registry would be left pointing at a destroyed
    // node.
    if (ISYSMODEL* registry = GetSysModel()) registry->RemoveChild("lua");
    descriptor_.reset();
    persistent_.reset();
    // Lets go of the function table before the classes whose objects hand its functions out.
    accessMethods_.Detach();
    callbackArg_.reset();
    access_.reset();
    registration_.reset();
    root_.reset();
}

void LUA_MODEL_TYPES::RegisterConstructors() {
    const LuaObject globals = LuaObject::Globals(host_->GetState());
    for (int32_t i = 0; i < CONSTRUCTOR_COUNT; ++i) {
        // One index picks the name and the routine, which is why the order of both tables matters.
        const LuaBoundFunctionPair pair{this, ALL_CONSTRUCTORS::table[i]};
        globals.SetClosureField(kConstructorNames[i], LuaMemberClosureThunk, 0, nullptr, 0, &pair, sizeof pair);
    }
}

const char* LUA_MODEL_TYPES::InstanceTypeName(const LuaObject& value) const {
    // AsModelSet accepts both registration classes, so persistent ones report the same name.
    // Descriptors and callback arguments fall through to null.
    if (AsModelSet(value) != nullptr) return "MODEL.SET (model registration) userdata";
    if (AsModelGet(value) != nullptr) return "MODEL.GET (model object access) userdata";
    return nullptr;
}

// Registration and access objects ---------------------------------------------

LuaObject LUA_MODEL_TYPES::NewRegistration(LUA_CLASS& cls, const CSTRING& text) {
    // The class passed in decides whether the new object is a plain or a persistent registration;
    // the payload is a path text in either case.
    std::pair<void*, LuaObject> instance = cls.NewInstance(sizeof(CSTRING));
    new (instance.first) CSTRING(text);
    return instance.second;
}

const CSTRING* LUA_MODEL_TYPES::AsModelSet(const LuaObject& value) const {
    // The class test is what makes the cast valid, since InstanceObject itself returns an untyped
    // pointer.
    if (registration_->IsOwnInstance(value) || persistent_->IsOwnInstance(value)) {
        return static_cast<const CSTRING*>(LUA_CLASS::InstanceObject(value));
    }
    return nullptr;
}

LUA_MODEL_ACCESS_OBJECT* LUA_MODEL_TYPES::AsModelGet(const LuaObject& value) const {
    if (!access_->IsOwnInstance(value)) return nullptr;
    return static_cast<LUA_MODEL_ACCESS_OBJECT*>(LUA_CLASS::InstanceObject(value));
}

// Serves both registration classes. Indexing never changes the object itself: it gives a new one
// with the longer text, so a script can keep a prefix and extend it several times.
LuaObject& LUA_MODEL_TYPES::ExtendRegistration(LuaObject& out, LUA_CLASS& cls, const LuaObject& self,
                                               const LuaObject& key) {
    out.SetNil(host_->GetState());
    if (!cls.IsOwnInstance(self)) return out;
    const CSTRING* text = static_cast<const CSTRING*>(LUA_CLASS::InstanceObject(self));
    CSTRING keyText;
    if (text == nullptr || !KeyText(key, keyText)) return out;
    const CSTRING joined = JoinModelPathStrings(*text, keyText);
    // Only texts in the "lua" namespace get through: "" with key "lua" gives "lua", then "car"
    // gives "lua.car", while "" with "car" gives nil. Passing cls on keeps a persistent path
    // persistent at each step.
    if (IsLuaPath(joined)) out = NewRegistration(cls, joined);
    return out;
}

CSTRING& LUA_MODEL_TYPES::RegistrationToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self) {
    if (cls.IsOwnInstance(self)) {
        if (const CSTRING* text = static_cast<const CSTRING*>(LUA_CLASS::InstanceObject(self))) {
            // A registration for "lua.car" prints as "MODEL.SET.lua.car"; a value of another class
            // leaves out as it was.
            out.Format("MODEL.SET.%s", text->GetText());
        }
    }
    return out;
}

CSTRING& LUA_MODEL_TYPES::AccessToString(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    // Uses the stored text and not the model, so it still prints the path after the model is gone.
    if (const LUA_MODEL_ACCESS_OBJECT* object = AsModelGet(self)) out.Format("MODEL.GET.%s", object->path.GetText());
    return out;
}

// Finds the place a "lua" path names in the namespace tree. False means the text lies outside that
// namespace; true says nothing about the model, which can still be null, so callers have to test
// it.
bool LUA_MODEL_TYPES::SplitLuaPath(const CSTRING& text, bool create, LUA_NAMESPACE_WALK& out) {
    out = LUA_NAMESPACE_WALK();
    if (std::strcmp(text.GetText(), "lua") == 0) {
        out.model = root_.get();
        // The root has no parent inside this tree, so the path stays blank and the whole text is
        // the leaf.
        out.leaf = text;
        return true;
    }
    if (std::strncmp(text.GetText(), "lua.", 4) != 0) return false;
    // Walk starts at the root and must not see the prefix: "lua.car.speed" has 13 characters, of
    // which it gets the last 9, "car.speed".
    out = root_->Walk(text.GetText() + 4, text.GetLength() - 4, create);
    // The path that comes back is relative to the root, so the prefix is put on again: an empty
    // path becomes "lua", "car" becomes "lua.car".
    if (out.path.IsEmpty()) {
        out.path = CSTRING::ConstructCopy("lua");
    } else {
        CSTRING prefixed;
        prefixed.Format("lua.%s", out.path.GetText());
        out.path = prefixed;
    }
    return true;
}

LuaObject LUA_MODEL_TYPES::MakeAccessObject(const CSTRING& text) {
    LUA_NAMESPACE_WALK walk;
    // Passes false for create, so asking for a path that does not exist adds no nodes and ends in
    // an empty handle.
    if (!SplitLuaPath(text, false, walk) || walk.model == nullptr) return LuaObject();
    return access_->NewModelAccess(text, walk.model).second;
}

// "Callback Arg" ------------------------------------------------------------------

LuaObject& LUA_MODEL_TYPES::GetCallbackArgField(LuaObject& out, LUA_CLASS& cls, const LuaObject& self,
                                                const LuaObject& key) {
    lua_State* L = host_->GetState();
    out.SetNil(L);
    if (!cls.IsOwnInstance(self)) return out;
    LuaObject* const* table = static_cast<LuaObject* const*>(LUA_CLASS::InstanceObject(self));
    // Two cases end in nil here: the payload is gone, or the object was made from nil and holds a
    // null pointer.
    if (table == nullptr || *table == nullptr) return out;
    const LuaValue t = (*table)->GetValue();
    const LuaValue k = key.GetValue();
    LuaValue result;
    // The result is a bare value that no handle refers to yet, so it goes into out at once.
    LuaVmGetTable(L, &t, &k, &result);
    out.SetValue(L, result);
    return out;
}

void LUA_MODEL_TYPES::SetCallbackArgField(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                          const LuaObject& value) {
    // The handle refers to the table itself and not to a copy, so a write made here is seen by
    // whoever else holds that table.
    if (!cls.IsOwnInstance(self)) return;
    LuaObject* const* table = static_cast<LuaObject* const*>(LUA_CLASS::InstanceObject(self));
    if (table == nullptr || *table == nullptr) return;
    const LuaValue t = (*table)->GetValue();
    const LuaValue k = key.GetValue();
    const LuaValue v = value.GetValue();
    LuaVmSetTable(host_->GetState(), &t, &k, &v);
}

CSTRING& LUA_MODEL_TYPES::CallbackArgToString(CSTRING& out, LUA_CLASS& cls, const LuaObject& self) {
    if (!cls.IsOwnInstance(self)) return out;
    LuaObject* const* table = static_cast<LuaObject* const*>(LUA_CLASS::InstanceObject(self));
    // Without a wrapped table the text is left as it came in.
    if (table != nullptr && *table != nullptr) out = CSTRING::ConstructCopy("Callback Arg");
    return out;
}

// Descriptors -----------------------------------------------------------------

MODEL_DESCRIPTOR* LUA_MODEL_TYPES::DescriptorOf(const LuaObject& value) const {
    // Doubles as the test for being a descriptor: callers treat null as "some other value" and go
    // on to the plain types.
    if (!descriptor_->IsOwnInstance(value)) return nullptr;
    return static_cast<MODEL_DESCRIPTOR*>(LUA_CLASS::InstanceObject(value));
}

LuaObject LUA_MODEL_TYPES::CallDescriptorFunction(const LuaObject& value) const {
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value);
    // A CALL kind is required before the cast, because the other descriptor classes hold no
    // function.
    if (descriptor == nullptr || descriptor->GetKind() != MODEL_KIND_CALL) return LuaObject();
    return static_cast<const CALL_DESCRIPTOR*>(descriptor)->GetFunction();
}

// Handles each global constructor. An argument that does not fit pushes no result and raises no
// error, so the script simply receives nothing.
void LUA_MODEL_TYPES::Construct(int32_t which, LuaObjectVector& arguments, LuaObjectVector& results) {
    // Comes before the argument count is checked, as CALL_MODEL takes a function followed by any
    // number of parameter names.
    if (which == MAKE_CALL) {
        MakeCall(arguments, results);
        return;
    }
    if (which >= MAKE_PROXY_BOOL && which <= MAKE_PROXY_GCOOR) {
        // The kind is counted from the first proxy entry: PROXY_INT_MODEL is one after
        // PROXY_BOOL_MODEL and so gets MODEL_KIND_BOOL + 1. This holds only while the kinds from
        // BOOL to GCOOR follow each other in the enum's order.
        LuaObject descriptor = MakeProxyDescriptor(arguments, MODEL_KIND_BOOL + (which - MAKE_PROXY_BOOL));
        if (!descriptor.IsNil()) results.push_back(descriptor);
        return;
    }
    if (arguments.size() != 1) return;
    // Copied out because clear() on the next line destroys the element it comes from.
    const LuaObject value = arguments[0];
    arguments.clear();
    LUA_MODEL_DESCRIPTOR& d = *descriptor_;
    const LUA_VALUE_TYPES* types = host_->GetValueTypes();
    const int32_t tag = value.GetType();
    const bool isBool = tag == LUA_TAG_BOOLEAN;
    const bool isNumber = tag == LUA_TAG_NUMBER;
    switch (which) {
        case MAKE_BOOL:
        case MAKE_SAVED_BOOL:
            if (!isBool && !isNumber) return;
            {
                // Numbers count by being zero or not: BOOL_MODEL(0) holds false, BOOL_MODEL(5)
                // holds true.
                const bool truth = isBool ? value.IsTrue() : value.GetInteger() != 0;
                results.push_back(which == MAKE_BOOL ? d.Make<BOOL_DESCRIPTOR>(truth)
                                                     : d.Make<SAVED_BOOL_DESCRIPTOR>(truth));
            }
            return;
        case MAKE_INT:
        case MAKE_SAVED_INT:
            if (!isBool && !isNumber) return;
            {
                // The reverse of the case above: INT_MODEL(true) holds 1, INT_MODEL(false) holds
                // 0.
                const int32_t n = isNumber ? static_cast<int32_t>(value.GetInteger()) : (value.IsTrue() ? 1 : 0);
                results.push_back(which == MAKE_INT ? d.Make<INT_DESCRIPTOR>(n) : d.Make<SAVED_INT_DESCRIPTOR>(n));
            }
            return;
        case MAKE_QWORD:
        case MAKE_SAVED_QWORD: {
            uint64_t q = 0;
            // For this and the other value types below, the converter decides what is accepted; on
            // false nothing is made.
            if (!types->ToQword(value, q)) return;
            results.push_back(which == MAKE_QWORD ? d.Make<QWORD_DESCRIPTOR>(q) : d.Make<SAVED_QWORD_DESCRIPTOR>(q));
            return;
        }
        case MAKE_DOUBLE:
        case MAKE_SAVED_DOUBLE: {
            double x = 0.0;
            if (!types->ToDouble(value, x)) return;
            results.push_back(which == MAKE_DOUBLE ? d.Make<DOUBLE_DESCRIPTOR>(x)
                                                   : d.Make<SAVED_DOUBLE_DESCRIPTOR>(x));
            return;
        }
        case MAKE_CSTRING:
            // Strict, unlike the saved form: CSTRING_MODEL(5) gives nothing, while
            // SAVED_CSTRING_MODEL(5) holds the text "5".
            if (tag == LUA_TAG_STRING) results.push_back(d.Make<CSTRING_DESCRIPTOR>(TextOf(value)));
            return;
        case MAKE_SAVED_CSTRING:
            if (tag == LUA_TAG_STRING) {
                results.push_back(d.Make<SAVED_CSTRING_DESCRIPTOR>(TextOf(value)));
            } else if (isNumber) {
                CSTRING text;
                text.Format("%d", static_cast<int>(value.GetInteger()));
                results.push_back(d.Make<SAVED_CSTRING_DESCRIPTOR>(text));
            }
            return;
        case MAKE_WSTRING:
            if (tag == LUA_TAG_WSTRING) results.push_back(d.Make<WSTRING_DESCRIPTOR>(WideTextOf(value)));
            return;
        case MAKE_SAVED_WSTRING:
            if (tag == LUA_TAG_WSTRING) {
                results.push_back(d.Make<SAVED_WSTRING_DESCRIPTOR>(WideTextOf(value)));
            } else if (isNumber) {
                // The number is written as narrow decimal text and then widened, so the saved form
                // holds a wide "5".
                CSTRING text;
                text.Format("%d", static_cast<int>(value.GetInteger()));
                results.push_back(d.Make<SAVED_WSTRING_DESCRIPTOR>(WSTRING::ConstructFromCSTRING(text)));
            }
            return;
        case MAKE_DATE: {
            DATETYPE date;
            if (types->ToDate(value, date)) results.push_back(d.Make<DATE_DESCRIPTOR>(date));
            return;
        }
        case MAKE_DATETIME: {
            DATETIMETYPE at;
            if (types->ToDateTime(value, at)) results.push_back(d.Make<DATETIME_DESCRIPTOR>(at));
            return;
        }
        case MAKE_TIME: {
            TIMETYPE time;
            if (types->ToTime(value, time)) results.push_back(d.Make<TIME_DESCRIPTOR>(time));
            return;
        }
        case MAKE_TIMESPAN:
        case MAKE_SAVED_TIMESPAN: {
            int64_t span = 0;
            if (!types->ToInt64(value, span)) return;
            // The span arrives as a 64-bit integer, so whatever ToInt64 accepts can also stand for
            // a time span.
            results.push_back(which == MAKE_TIMESPAN ? d.Make<TIMESPAN_DESCRIPTOR>(TIMESPAN(span))
                                                     : d.Make<SAVED_TIMESPAN_DESCRIPTOR>(TIMESPAN(span)));
            return;
        }
        case MAKE_GCOOR:
        case MAKE_SAVED_GCOOR: {
            GCOOR c;
            if (!types->ToGcoor(value, c)) return;
            results.push_back(which == MAKE_GCOOR ? d.Make<GCOOR_DESCRIPTOR>(c) : d.Make<SAVED_GCOOR_DESCRIPTOR>(c));
            return;
        }
        case MAKE_MULTI:
            // This and the two list kinds keep the table itself and look at nothing in it, so its
            // entries are not checked here.
            if (value.IsTable()) results.push_back(d.Make<MULTI_DESCRIPTOR>(value));
            return;
        case MAKE_LIST:
            if (value.IsTable()) results.push_back(d.Make<LIST_DESCRIPTOR>(value));
            return;
        case MAKE_FILTERED_LIST:
            if (value.IsTable()) results.push_back(d.Make<FILTERED_LIST_DESCRIPTOR>(value));
            return;
        default: return;
    }
}

// Takes either a function with the names of its parameter types, or a finished CALL descriptor,
// which is handed back as the same object.
void LUA_MODEL_TYPES::MakeCall(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.empty()) return;
    const LuaObject first = arguments[0];
    if (first.IsFunction()) {
        std::vector<int32_t> codes;
        for (size_t i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].IsString()) return;
            const int32_t code = ParseCallParameter(static_cast<const char*>(arguments[i].GetStringData()),
                                                    static_cast<int32_t>(arguments[i].GetSize()));
            // One unknown name rejects the whole call; the codes gathered so far are dropped and
            // no descriptor is made.
            if (code < 0) return;
            codes.push_back(code);
        }
        // The function was copied into first beforehand, so it survives the clearing.
        arguments.clear();
        results.push_back(descriptor_->Make<CALL_DESCRIPTOR>(first, codes));
        return;
    }
    const MODEL_DESCRIPTOR* descriptor = DescriptorOf(first);
    // In this form further arguments are ignored. Descriptors of another kind give no result.
    if (descriptor != nullptr && descriptor->GetKind() == MODEL_KIND_CALL) results.push_back(first);
}

// Classification and conversion --------------------------------------------------

MODEL_TYPE_INFO LUA_MODEL_TYPES::ClassifyScriptValue(const LuaObject& value, bool acceptPlain) const {
    MODEL_TYPE_INFO info;
    if (value.IsNil()) {
        // Nil gets kind 0 explicitly; a value that fits nothing keeps the kind a new info starts
        // with.
        info.kind = 0;
        return info;
    }
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        info.kind = descriptor->GetKind();
        info.proxy = descriptor->IsProxy() ? 1 : 0;
        info.saved = descriptor->IsSaved() ? 1 : 0;
        // Gets the script value too, since the descriptor is asked about itself as seen from its
        // userdata.
        info.filtered = descriptor->IsFiltered(value) ? 1 : 0;
        return info;
    }
    // Callers that want descriptors only stop here, and plain values stay unclassified.
    if (!acceptPlain) return info;
    const LUA_VALUE_TYPES* types = host_->GetValueTypes();
    switch (value.GetType()) {
        case LUA_TAG_BOOLEAN: info.kind = MODEL_KIND_BOOL; break;
        // Any plain number is an INT, even one with a fraction; a DOUBLE is recognised only as
        // userdata of its value type.
        case LUA_TAG_NUMBER: info.kind = MODEL_KIND_INT; break;
        case LUA_TAG_STRING: info.kind = MODEL_KIND_CSTRING; break;
        case LUA_TAG_WSTRING: info.kind = MODEL_KIND_WSTRING; break;
        // A plain table means a node. Lists and multi models have to be asked for through their
        // constructors.
        case LUA_TAG_TABLE: info.kind = MODEL_KIND_NODE; break;
        case LUA_TAG_USERDATA:
            // A userdata's tag does not tell the value types apart, so each type is tried in turn;
            // one that matches none keeps the starting kind.
            if (types->AsDouble(value) != nullptr) {
                info.kind = MODEL_KIND_DOUBLE;
            } else if (types->AsQword(value) != nullptr) {
                info.kind = MODEL_KIND_QWORD;
            } else if (types->AsTime(value) != nullptr) {
                info.kind = MODEL_KIND_TIME;
            } else if (types->AsDateTime(value) != nullptr) {
                info.kind = MODEL_KIND_DATETIME;
            } else if (types->AsDate(value) != nullptr) {
                info.kind = MODEL_KIND_DATE;
            } else if (types->AsTimeSpan(value) != nullptr) {
                info.kind = MODEL_KIND_TIMESPAN;
            } else if (types->AsGcoor(value) != nullptr) {
                info.kind = MODEL_KIND_GCOOR;
            }
            break;
        default: break;
    }
    return info;
}

// The counterpart for live models: gives the same info as ClassifyScriptValue, so that a script
// value can be compared with what is already there.
MODEL_TYPE_INFO LUA_MODEL_TYPES::ClassifyModel(IMODEL* model) {
    MODEL_TYPE_INFO info;
    if (model == nullptr) return info;
    const int32_t kind = model->GetKind();
    // These kinds are reported without flags.
    if (kind == MODEL_KIND_GENERIC || kind == MODEL_KIND_CALL || kind == MODEL_KIND_NODE) {
        info.kind = kind;
    } else if (kind >= MODEL_KIND_BOOL && kind <= MODEL_KIND_GCOOR) {
        info.kind = kind;
        // Only models of the script's own class know whether they are proxy or saved; for others
        // the flags keep their starting values.
        if (const LUA_SCRIPT_MODEL* own = AsScriptModel(model)) {
            info.proxy = own->IsProxy() ? 1 : 0;
            info.saved = own->IsSaved() ? 1 : 0;
        }
    } else if (kind == MODEL_KIND_LIST) {
        info.kind = kind;
        // The kind alone does not show filtering, so the list is asked for its type name. A model
        // without the list interface simply stays unflagged.
        const ILIST_MODEL* list = dynamic_cast<const ILIST_MODEL*>(model);
        if (list != nullptr && list->IsA(LUA_FILTEREDMODELLIST_MODEL::GetStaticTypeName())) info.filtered = 1;
    }
    return info;
}

// The first of a family of readers with one pattern: a descriptor counts only if it is no proxy
// and has exactly this kind, otherwise the plain value is tested, and a mismatch gives the type's
// neutral value. A descriptor that fails does not fall through to the plain test.
bool LUA_MODEL_TYPES::ScriptValueToBool(const LuaObject& value) const {
    bool out = false;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<bool, MODEL_KIND_BOOL>(descriptor, out) && out;
    }
    // Numbers are not taken as truth here, so 1 gives false although BOOL_MODEL(1) holds true.
    return value.GetType() == LUA_TAG_BOOLEAN && value.IsTrue();
}

int32_t LUA_MODEL_TYPES::ScriptValueToInt(const LuaObject& value) const {
    int32_t out = 0;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<int32_t, MODEL_KIND_INT>(descriptor, out) ? out : 0;
    }
    // A boolean gives 0, in contrast to INT_MODEL, which turns true into 1.
    return value.IsNumber() ? static_cast<int32_t>(value.GetInteger()) : 0;
}

uint64_t LUA_MODEL_TYPES::ScriptValueToQword(const LuaObject& value) const {
    uint64_t out = 0;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<uint64_t, MODEL_KIND_QWORD>(descriptor, out) ? out : 0;
    }
    // Needs a QWORD userdata; a plain number gives 0, because AsQword recognises the type and
    // ToQword in Construct converts.
    const uint64_t* q = host_->GetValueTypes()->AsQword(value);
    return q != nullptr ? *q : 0;
}

double LUA_MODEL_TYPES::ScriptValueToDouble(const LuaObject& value) const {
    double out = 0.0;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<double, MODEL_KIND_DOUBLE>(descriptor, out) ? out : 0.0;
    }
    // Likewise a plain 5 gives 0.0 and not 5.0.
    const double* x = host_->GetValueTypes()->AsDouble(value);
    return x != nullptr ? *x : 0.0;
}

CSTRING LUA_MODEL_TYPES::ScriptValueToCString(const LuaObject& value) const {
    CSTRING out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<CSTRING, MODEL_KIND_CSTRING>(descriptor, out) ? out : CSTRING();
    }
    // Numbers are not written out as text here; they give the empty string.
    return value.IsString() ? TextOf(value) : CSTRING();
}

WSTRING LUA_MODEL_TYPES::ScriptValueToWString(const LuaObject& value) const {
    WSTRING out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<WSTRING, MODEL_KIND_WSTRING>(descriptor, out) ? out : WSTRING();
    }
    return value.GetType() == LUA_TAG_WSTRING ? WideTextOf(value) : WSTRING();
}

DATETYPE LUA_MODEL_TYPES::ScriptValueToDate(const LuaObject& value) const {
    DATETYPE out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<DATETYPE, MODEL_KIND_DATE>(descriptor, out) ? out : DATETYPE();
    }
    const DATETYPE* date = host_->GetValueTypes()->AsDate(value);
    return date != nullptr ? *date : DATETYPE();
}

DATETIMETYPE LUA_MODEL_TYPES::ScriptValueToDateTime(const LuaObject& value) const {
    // The neutral value pairs a default date with the unset time of -1, so it can differ from a
    // default DATETIMETYPE.
    const DATETIMETYPE zero(DATETYPE(), NoTime());
    DATETIMETYPE out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<DATETIMETYPE, MODEL_KIND_DATETIME>(descriptor, out) ? out : zero;
    }
    const DATETIMETYPE* at = host_->GetValueTypes()->AsDateTime(value);
    return at != nullptr ? *at : zero;
}

TIMETYPE LUA_MODEL_TYPES::ScriptValueToTime(const LuaObject& value) const {
    // Built by NoTime rather than by default, so "no time" reads as -1 on both the descriptor and
    // the plain route.
    const TIMETYPE zero = NoTime();
    TIMETYPE out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<TIMETYPE, MODEL_KIND_TIME>(descriptor, out) ? out : zero;
    }
    const TIMETYPE* time = host_->GetValueTypes()->AsTime(value);
    return time != nullptr ? *time : zero;
}

TIMESPAN LUA_MODEL_TYPES::ScriptValueToTimeSpan(const LuaObject& value) const {
    TIMESPAN out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<TIMESPAN, MODEL_KIND_TIMESPAN>(descriptor, out) ? out : TIMESPAN();
    }
    const TIMESPAN* span = host_->GetValueTypes()->AsTimeSpan(value);
    return span != nullptr ? *span : TIMESPAN();
}

GCOOR LUA_MODEL_TYPES::ScriptValueToGcoor(const LuaObject& value) const {
    // Both coordinates get the unset value, so a failed conversion does not look like the position
    // 0, 0.
    GCOOR zero;
    zero.longitude = kUnsetCoordinate;
    zero.latitude = kUnsetCoordinate;
    GCOOR out;
    if (const MODEL_DESCRIPTOR* descriptor = DescriptorOf(value)) {
        return DescriptorValue<GCOOR, MODEL_KIND_GCOOR>(descriptor, out) ? out : zero;
    }
    const GCOOR* c = host_->GetValueTypes()->AsGcoor(value);
    return c != nullptr ? *c : zero;
}

bool LUA_MODEL_TYPES::HandleToBool(LuaObject& handle) {
    // The value must be read before Detach lets go of it. Only the boolean true counts: a number
    // or string, which Lua itself would treat as true, gives false. The caller's handle is used up
    // afterwards.
    const bool truth = handle.GetType() == LUA_TAG_BOOLEAN && handle.IsTrue();
    handle.Detach();
    return truth;
}

namespace {

// Hands the new object to its caller as the owner, seen only as a LUA_HOST_BINDING.
std::unique_ptr<LUA_HOST_BINDING> MakeModelTypes(ILUA* host) {
    return std::unique_ptr<LUA_HOST_BINDING>(new LUA_MODEL_TYPES(host));
}

// Its construction during static initialisation announces the factory under the binding's id, so
// no other code has to name this class to have it made.
const LUA_HOST_BINDING_REGISTRATION g_registration(LUA_BINDING_MODEL_TYPES, &MakeModelTypes);

}  // namespace
