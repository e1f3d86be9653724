// LUA_VAR_CLASS construction, the conversions both ways and calls of script
// functions with VARIANT arguments.
#include "script/bindings/lua_var_class.h"

#include "script/engine/core/lua_error.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_call_error.h"
#include "script/bindings/lua_call_time_limit.h"
#include "script/bindings/lua_value_types.h"
#include "script/bindings/lua_var_finalizers.h"
#include "script/bindings/lua_variant_object.h"
#include "script/bindings/scoped_variant.h"
#include "script/engine/core/lua_object.h"

#include <cstring>

namespace {

// Stores the finalizer as the metatable's "__gc", with the metatable as
// its upvalue.
void SetFinalizer(const LuaObject& metatable, LuaHostFunction finalizer) {
    // The pushed metatable is the single stack upvalue counted by the 1 below, so nothing may be
    // pushed between these two lines.
    metatable.Push();
    metatable.SetClosureField("__gc", finalizer, 1, nullptr, 0, nullptr, 0);
}

}  // namespace

// Order matters here: BuildVarTable also puts the finalizer into iterationMetatable_, and
// BuildMetatables fills the other three, so each table has to exist before the builder that writes
// to it runs.
LUA_VAR_CLASS::LUA_VAR_CLASS(ILUA* host)
    : host_(host), stepPair_{static_cast<LuaMethodObject*>(this), &Bound<&LUA_VAR_CLASS::IterationStep>} {
    GetGlobalAtomTable();
    lua_State* L = GetState();
    iterationMetatable_.SetNewTable(L, 0, 0);
    BuildVarTable();
    hasViewMetatable_.SetNewTable(L, 0, 0);
    listMetatable_.SetNewTable(L, 0, 0);
    failureMetatable_.SetNewTable(L, 0, 0);
    BuildMetatables();
    methodCache_.SetNewTable(L, 0, 0);
}

// The loop ends only because Orphan takes the object off the head of the list. It runs before the
// handles are detached, so the tables are still in place while objects are cut loose.
LUA_VAR_CLASS::~LUA_VAR_CLASS() {
    while (variantObjects_ != nullptr) variantObjects_->Orphan();
    varTable_.Detach();
    methodCache_.Detach();
    hasViewMetatable_.Detach();
    listMetatable_.Detach();
    iterationMetatable_.Detach();
    failureMetatable_.Detach();
}

lua_State* LUA_VAR_CLASS::GetState() const { return host_->GetState(); }

// The closure carries the pair of this object and the bound routine, which the trampoline calls.
// The pair is a local passed by address and size, so the closure must hold its bytes, not its
// address. It refers to this object by raw pointer, so such a closure must not be called after the
// object is gone.
template <int (LUA_VAR_CLASS::*Routine)(lua_State*)>
void LUA_VAR_CLASS::SetRoutineField(const LuaObject& table, const char* name) {
    const LuaBoundFunctionPair pair{static_cast<LuaMethodObject*>(this), &LUA_VAR_CLASS::Bound<Routine>};
    table.SetClosureField(name, &LuaBoundFunctionTrampoline, 0, nullptr, 0, &pair, sizeof(pair));
}

// One table plays two parts: it is the script global "var" and also the metatable of the wrapper
// userdata that PushObject creates. IsWrapper recognises a wrapper by this table, so replacing it
// would orphan existing wrappers.
void LUA_VAR_CLASS::BuildVarTable() {
    lua_State* L = GetState();
    SetFinalizer(iterationMetatable_, &LuaIterationStateFinalizer);
    varTable_ = LuaObject::Globals(L).CreateTableField("var", 0, 0);
    LuaObject number;
    number.SetInteger(L, MY_TYPE);
    LuaObject key;
    key.SetString(L, "__myType");
    varTable_.RawSet(key, number);
    SetFinalizer(varTable_, &LuaObjectWordFinalizer);
    SetRoutineField<&LUA_VAR_CLASS::WrapperCall>(varTable_, "__call");
    SetRoutineField<&LUA_VAR_CLASS::WrapperEquals>(varTable_, "__eq");
    SetRoutineField<&LUA_VAR_CLASS::WrapperLength>(varTable_, "__len");
    SetRoutineField<&LUA_VAR_CLASS::Iterate>(varTable_, "iter");
    SetRoutineField<&LUA_VAR_CLASS::Iterate>(varTable_, "__pairs");
    SetRoutineField<&LUA_VAR_CLASS::Unpack>(varTable_, "unpack");
    SetRoutineField<&LUA_VAR_CLASS::Tuple>(varTable_, "tuple");
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("set"), this, &LUA_VAR_CLASS::Set);
    // "__assign" is the very function stored as "set", read back from the table, so this must come
    // after "set" is added. Native result writers use it to store a value into a var passed as an
    // argument.
    key.SetString(L, "__assign");
    varTable_.RawSet(key, varTable_.RawGetField("set"));
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("toBool"), this, &LUA_VAR_CLASS::ToBool);
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("toInt"), this, &LUA_VAR_CLASS::ToInt);
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("toString"), this, &LUA_VAR_CLASS::ToString);
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("toWString"), this, &LUA_VAR_CLASS::ToWString);
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("toQWord"), this, &LUA_VAR_CLASS::ToQWord);
    LuaAddMethod(varTable_, CSTRING::ConstructLiteral("isTheTypeOf"), this, &LUA_VAR_CLASS::IsTheTypeOf);
    SetRoutineField<&LUA_VAR_CLASS::IsVariable>(varTable_, "isVariable");
    SetRoutineField<&LUA_VAR_CLASS::IsFailureMember>(varTable_, "isFailure");
    SetRoutineField<&LUA_VAR_CLASS::ToBasicType>(varTable_, "__tobasictype");
    // Because "__index" is a function, Lua does not search this table for a wrapper's members. A
    // read such as v.set reaches WrapperIndex, which decides what the key means.
    SetRoutineField<&LUA_VAR_CLASS::WrapperIndex>(varTable_, "__index");
    SetRoutineField<&LUA_VAR_CLASS::WrapperNewIndex>(varTable_, "__newindex");
}

void LUA_VAR_CLASS::BuildMetatables() {
    SetRoutineField<&LUA_VAR_CLASS::HasViewIndex>(hasViewMetatable_, "__index");
    // Wrappers, has-views and failures carry one tagged word and share a finalizer. Lists carry a
    // plain VARIANT_LIST pointer and need their own.
    SetFinalizer(hasViewMetatable_, &LuaObjectWordFinalizer);
    SetRoutineField<&LUA_VAR_CLASS::ListIndex>(listMetatable_, "__index");
    SetRoutineField<&LUA_VAR_CLASS::ListLength>(listMetatable_, "__len");
    SetFinalizer(listMetatable_, &LuaListFinalizer);
    SetRoutineField<&LUA_VAR_CLASS::Iterate>(listMetatable_, "__pairs");
    SetRoutineField<&LUA_VAR_CLASS::Iterate>(listMetatable_, "__ipairs");
    SetRoutineField<&LUA_VAR_CLASS::ListEquals>(listMetatable_, "__eq");
    // Lua turns a > b into b < a and a >= b into b <= a, so these two handlers also serve the
    // reversed comparisons.
    SetRoutineField<&LUA_VAR_CLASS::ListLess>(listMetatable_, "__lt");
    SetRoutineField<&LUA_VAR_CLASS::ListLessEqual>(listMetatable_, "__le");
    SetRoutineField<&LUA_VAR_CLASS::FailureIndex>(failureMetatable_, "__index");
    SetFinalizer(failureMetatable_, &LuaObjectWordFinalizer);
}

// --- Kinds of userdata -------------------------------------------------------

bool LUA_VAR_CLASS::IsWrapper(const LuaObject& value) const {
    return LuaObject::IsUserdataWithMetatable(varTable_, value);
}

bool LUA_VAR_CLASS::IsList(const LuaObject& value) const {
    return LuaObject::IsUserdataWithMetatable(listMetatable_, value);
}

bool LUA_VAR_CLASS::IsFailure(const LuaObject& value) const {
    return LuaObject::IsUserdataWithMetatable(failureMetatable_, value);
}

// Gives the raw word of a wrapper: the object pointer with flag bits mixed in, so it must go
// through WordObject before use. 0 means not a wrapper, but a wrapper of a null object without
// flags gives 0 too.
uintptr_t LUA_VAR_CLASS::ObjectWord(const LuaObject& value) const {
    if (!IsWrapper(value) || value.GetSize() < sizeof(uintptr_t)) return 0;
    uintptr_t word = 0;
    std::memcpy(&word, value.GetPointer(), sizeof(word));
    return word;
}

// Reads the stack slot into a handle and leaves the stack as it was.
LuaObject LUA_VAR_CLASS::Argument(lua_State* L, int32_t index) {
    LuaObject argument;
    argument.SetValue(L, *LuaIndexToValue(L, index));
    return argument;
}

// Does the work of ObjectWord for a stack index and a metatable the caller chooses, so it also
// serves has-views and failures.
uintptr_t LUA_VAR_CLASS::WordAt(lua_State* L, int32_t index, const LuaObject& metatable) const {
    const LuaObject value = Argument(L, index);
    if (!LuaObject::IsUserdataWithMetatable(metatable, value) || value.GetSize() < sizeof(uintptr_t)) return 0;
    uintptr_t word = 0;
    std::memcpy(&word, value.GetPointer(), sizeof(word));
    return word;
}

// The list is borrowed: no share is taken, so a caller that keeps it must call Share, as
// UserdataToVariant does.
VARIANT_LIST* LUA_VAR_CLASS::ListOf(const LuaObject& value) const {
    if (!IsList(value) || value.GetSize() < sizeof(VARIANT_LIST*)) return nullptr;
    VARIANT_LIST* list = nullptr;
    std::memcpy(&list, value.GetPointer(), sizeof(list));
    return list;
}

// A value that is not a wrapper gives word 0 and so ends at the null test. Only kind 3 is a
// VALUE_OBJECT, which makes the cast valid. The result points inside that object and lives no
// longer than it does.
VARIANT* LUA_VAR_CLASS::VariableValue(const LuaObject& value) const {
    DYNAMIC_OBJECT* object = WordObject(ObjectWord(value));
    if (object == nullptr || object->GetKind() != 3) return nullptr;
    return &static_cast<VALUE_OBJECT*>(object)->GetValue();
}

// --- Script value to VARIANT ---------------------------------------------------

bool LUA_VAR_CLASS::ToVariant(const LuaObject& value, VARIANT* out, bool unwrap) {
    if (out == nullptr) return false;
    switch (value.GetType()) {
    case LUA_TAG_NIL:
        out->SetNil();
        return true;
    case LUA_TAG_BOOLEAN:
        // The boolean type is not kept: true becomes the integer 1, and FromVariant later hands
        // the script a number.
        out->SetInt(value.GetValue().value.boolean != 0 ? 1 : 0);
        return true;
    case LUA_TAG_NUMBER:
        out->SetInt(value.GetInteger());
        return true;
    case LUA_TAG_STRING:
        out->SetStringN(static_cast<const char*>(value.GetStringData()), static_cast<int32_t>(value.GetSize()));
        return true;
    case LUA_TAG_WSTRING: {
        SCOPED_VARIANT scratch;
        scratch.InitWStringN(static_cast<const char16_t*>(value.GetStringData()),
                             static_cast<int32_t>(value.GetSize()));
        // Through the target's own assignment: an equal value changes
        // nothing and a watched target tells its owner.
        out->Assign(scratch);
        return true;
    }
    case LUA_TAG_TABLE:
    case LUA_TAG_FUNCTION: {
        // Create returns a reference of its own. SetObject makes the target hold the object, after
        // which Release drops the creating reference. ObjectToScript later finds the held value
        // and returns the same table or function, not a copy.
        LUA_VARIANT_OBJECT* object = LUA_VARIANT_OBJECT::Create(this, value);
        if (object == nullptr) return false;
        out->SetObject(object);
        object->Release();
        return true;
    }
    case LUA_TAG_USERDATA:
        return UserdataToVariant(value, out, unwrap);
    default:
        return false;
    }
}

bool LUA_VAR_CLASS::UserdataToVariant(const LuaObject& value, VARIANT* out, bool unwrap) {
    if (IsWrapper(value)) {
        DYNAMIC_OBJECT* object = WordObject(ObjectWord(value));
        // With unwrap, a var around a variable gives a copy of its current value. Otherwise the
        // object itself is stored, so the receiver keeps access to the variable.
        VARIANT* variable = unwrap ? VariableValue(value) : nullptr;
        if (variable != nullptr) {
            out->Assign(*variable);
        } else {
            out->SetObject(object);
        }
        return true;
    }
    if (VARIANT_LIST* list = ListOf(value)) {
        SCOPED_VARIANT scratch;
        scratch.Reset(VT_LIST);
        // SetPayload takes only a number and cannot count a reference, so Share supplies the one
        // that scratch stands for.
        scratch.SetPayload(reinterpret_cast<uintptr_t>(list->Share()));
        out->Assign(scratch);
        return true;
    }
    if (IsFailure(value)) {
        uintptr_t word = 0;
        std::memcpy(&word, value.GetPointer(), sizeof(word));
        // WordObject strips the flag bits first. FromVariant makes the reverse step for
        // VT_HOST_OBJECT.
        out->SetHostObject(WordObject(word), true);
        return true;
    }
    const LUA_VALUE_TYPES* types = host_->GetValueTypes();
    if (types == nullptr) return false;
    if (const double* d = types->AsDouble(value)) {
        out->SetDouble(*d);
    } else if (const uint64_t* q = types->AsQword(value)) {
        // The bits are kept: a QWORD with all 64 bits set is stored as -1, and FromVariant casts
        // it back to the same QWORD. A TIMESPAN also comes back as a QWORD, since VT_INT64 does
        // not record the script type.
        out->SetInt64(static_cast<int64_t>(*q));
    } else if (const TIMESPAN* span = types->AsTimeSpan(value)) {
        out->SetInt64(span->value);
    } else if (const DATETYPE* date = types->AsDate(value)) {
        out->SetInt(static_cast<int32_t>(date->GetPacked()));
    } else if (const TIMETYPE* time = types->AsTime(value)) {
        out->SetInt(time->value);
    } else if (const DATETIMETYPE* dateTime = types->AsDateTime(value)) {
        // The cast through uint32_t fills the high half with zeros instead of the sign: -1 seconds
        // is stored as 4294967295. ToDateTime reads only the low 32 bits.
        out->SetInt64(static_cast<int64_t>(static_cast<uint32_t>(dateTime->ToUnixSeconds())));
    } else if (const GCOOR* coordinate = types->AsGcoor(value)) {
        const uint64_t high = static_cast<uint32_t>(coordinate->longitude);
        // The latitude is made unsigned before widening, or a negative one would set the whole
        // high half and wipe out the longitude. Longitude 2 and latitude -1 give 0x2FFFFFFFF.
        out->SetInt64(static_cast<int64_t>((high << 32) | static_cast<uint32_t>(coordinate->latitude)));
    } else {
        return false;
    }
    return true;
}

// --- VARIANT to script value -----------------------------------------------------

bool LUA_VAR_CLASS::FromVariant(const VARIANT& value, LuaObject& out, bool propertyMode) {
    lua_State* L = GetState();
    switch (value.GetType()) {
    case VT_NIL:
        out.SetNil(L);
        return true;
    case VT_INT:
        out.SetInteger(L, value.GetInt());
        return true;
    case VT_INT64:
        out = host_->GetValueTypes()->MakeQword(static_cast<uint64_t>(value.AsInt64()));
        return true;
    case VT_TEXT:
        // A null text pointer reaches the script as an empty string, not as nil.
        out.SetString(L, value.GetText() != nullptr ? value.GetText() : "");
        return true;
    case VT_WTEXT:
        out.SetWideString(L, value.GetWText() != nullptr ? value.GetWText() : u"");
        return true;
    case VT_DOUBLE:
        out = host_->GetValueTypes()->MakeDouble(value.AsDouble());
        return true;
    case VT_OBJECT:
        return ObjectToScript(value.GetObject(), out, propertyMode);
    case VT_ATOM: {
        SCOPED_VARIANT resolved;
        if (atomHook_ == nullptr || !atomHook_(value.GetAtom(), resolved)) return false;
        // An atom that resolves to an atom again would never end.
        return resolved.GetType() != VT_ATOM && FromVariant(resolved, out, propertyMode);
    }
    case VT_LIST: {
        // A missing list is shown as the shared empty one, so scripts always receive a list
        // userdata. The share taken here passes to that userdata.
        VARIANT_LIST* list = value.GetList() != nullptr ? value.GetList() : VARIANT_LIST::GetEmpty();
        PushList(L, list->Share());
        // The handle takes the value from the top slot before the pop, which leaves the stack at
        // its earlier height.
        out.AssignSlot(LuaStackSlot::Top(L));
        LuaPop(L, 1);
        return true;
    }
    case VT_MODEL_PATH:
    case VT_MODEL: {
        IMODEL* model = modelConverter_ != nullptr ? value.GetModel() : nullptr;
        return model != nullptr && modelConverter_->ModelToScript(model, out);
    }
    case VT_FUNCTION:
        if (nativeBridge_ == nullptr) return false;
        // The bridge finds its data by upvalue position: the function payload first, this object
        // second. Swapping the pushes would break it.
        LuaPushLightUserdata(L, reinterpret_cast<void*>(value.GetPayload()));
        LuaPushLightUserdata(L, this);
        LuaPushCClosure(L, nativeBridge_, 2);
        out.AssignSlot(LuaStackSlot::Top(L));
        LuaPop(L, 1);
        return true;
    case VT_HOST_OBJECT: {
        DYNAMIC_OBJECT* object = value.GetObject();
        if (object != nullptr) object->AddRef();
        // The flag records that the word owns the reference just added, so the two must stay
        // paired. A null object gets neither and gives word 0.
        const uintptr_t word = reinterpret_cast<uintptr_t>(object) | (object != nullptr ? WORD_HOLDS_REFERENCE : 0);
        PushWord(L, word, failureMetatable_);
        out.AssignSlot(LuaStackSlot::Top(L));
        LuaPop(L, 1);
        return true;
    }
    default:
        return false;
    }
}

bool LUA_VAR_CLASS::ObjectToScript(DYNAMIC_OBJECT* object, LuaObject& out, bool propertyMode) {
    if (object == nullptr) {
        out.SetNil(GetState());
        return true;
    }
    // An object made by ToVariant from a table or function still holds the original, which is
    // returned in place of a wrapper. The state must match, because a value of one Lua state
    // cannot be used in another.
    const LuaObject* held = static_cast<const LuaObject*>(
        DYNAMIC_OBJECT::GetPointerProp(object, LUA_VARIANT_OBJECT::MEMBER_HELD_VALUE));
    if (held != nullptr && held->GetState() == GetState()) {
        out = *held;
        return true;
    }
    WrapObject(out, object, propertyMode, true);
    return true;
}

// Nothing is pushed when this returns false, so callers must count only the successes. A nil
// VARIANT does convert and pushes a nil.
bool LUA_VAR_CLASS::PushVariant(lua_State* L, const VARIANT* value, bool propertyMode) {
    if (value == nullptr) return false;
    LuaObject converted;
    if (!FromVariant(*value, converted, propertyMode)) return false;
    PushHandle(L, converted);
    return true;
}

// Here from is the stack height before the results, which lie at from + 1 up to the top. A result
// that cannot be converted is skipped and leaves no gap: if the second of three is a coroutine,
// two entries are added and the third moves up.
void LUA_VAR_CLASS::AppendResults(lua_State* L, int32_t from, VARIANT_ARRAY& array) {
    const int32_t top = LuaGetTop(L);
    for (int32_t i = from + 1; i <= top; ++i) {
        SCOPED_VARIANT converted;
        if (!ToVariant(Argument(L, i), &converted, false)) continue;
        array.AddEmpty()->MoveFrom(converted);
    }
}

// --- Userdata of this class ------------------------------------------------------

void LUA_VAR_CLASS::PushHandle(lua_State* L, const LuaObject& value) {
    // A handle without a state holds no value to copy, so nil takes its place and the stack still
    // grows by one.
    if (value.GetState() == nullptr) {
        LuaPushNil(L);
        return;
    }
    // The value is written straight to the top slot, without the API's own handling, so room must
    // be secured first.
    LuaCheckStack(L, 1);
    *L->top = value.GetValue();
    ++L->top;
}

// The payload is not filled in here, yet the finalizer in the metatable will read it. The caller
// must write it at once, before anything that could start a collection.
void* LUA_VAR_CLASS::PushUserdata(lua_State* L, size_t size, const LuaObject& metatable) {
    void* payload = LuaNewUserdata(L, size);
    PushHandle(L, metatable);
    LuaSetMetatable(L, -2);
    return payload;
}

// Stores the word as it is and takes no reference; the caller must already have matched the flags
// to what it holds.
void LUA_VAR_CLASS::PushWord(lua_State* L, uintptr_t word, const LuaObject& metatable) {
    (void)LuaStackSlot::PushBoxedPointer(L, reinterpret_cast<void*>(word), metatable);
}

// Takes over the caller's share of the list, which is why callers pass the result of Share.
void LUA_VAR_CLASS::PushList(lua_State* L, VARIANT_LIST* sharedList) {
    void* payload = PushUserdata(L, sizeof(sharedList), listMetatable_);
    std::memcpy(payload, &sharedList, sizeof(sharedList));
}

LuaStackSlot LUA_VAR_CLASS::PushObject(lua_State* L, DYNAMIC_OBJECT* object, bool propertyMode, bool addRef) {
    uintptr_t word = reinterpret_cast<uintptr_t>(object);
    if (object != nullptr) {
        const uint32_t kind = object->GetKind();
        // Objects of kinds 2 and 6 are put in property mode whatever the caller asks for.
        if (propertyMode || kind == 2 || kind == 6) word |= WORD_PROPERTY_MODE;
        if (addRef) word |= WORD_HOLDS_REFERENCE;
    } else if (propertyMode) {
        // A null object in property mode gives a word that is not 0 although it holds no object,
        // so test WordObject's result, not the word.
        word |= WORD_PROPERTY_MODE;
    }
    // The reference is taken once the box is pushed: a push that fails
    // raises before, and takes none.
    const LuaStackSlot slot = LuaStackSlot::PushBoxedPointer(L, reinterpret_cast<void*>(word), varTable_);
    if (object != nullptr && addRef) object->AddRef();
    return slot;
}

void LUA_VAR_CLASS::WrapObject(LuaObject& out, DYNAMIC_OBJECT* object, bool propertyMode, bool addRef) {
    lua_State* L = GetState();
    PushObject(L, object, propertyMode, addRef);
    out.AssignSlot(LuaStackSlot::Top(L));
    LuaPop(L, 1);
}

// --- Calls with VARIANT arguments ------------------------------------------------

int32_t LUA_VAR_CLASS::CallWithVariants(const LuaObject* function, CALL_ARGS& record) {
    // The arguments are the array entries from record.first to the end. On return they are gone
    // and the converted results stand in their place. The return value is the number of results,
    // or NO_SUCH_METHOD when the call could not be made or raised an error.
    VARIANT_ARRAY& array = *record.stack;
    // Run on each way out, so the caller finds the arguments removed even after a failure.
    const auto cutArguments = [&] { array.EraseIndices(record.first, array.GetCount()); };
    lua_State* L = GetState();
    if (function == nullptr || L == nullptr) {
        cutArguments();
        return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
    const int32_t height = LuaGetTop(L);
    // Room is needed for the arguments plus the function itself.
    if (!LuaCheckStack(L, record.count + 1)) {
        cutArguments();
        return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
    function->Push();
    int32_t pushed = 0;
    for (int32_t i = 0; i < record.count && record.first + i < array.GetCount(); ++i) {
        // An argument that cannot be converted is left out and later ones move down a place, so
        // pushed, not record.count, must be given to the call.
        if (PushVariant(L, &array[record.first + i], true)) ++pushed;
    }
    const int32_t wanted = record.wanted < 0 ? LUA_ALL_RESULTS : record.wanted;
    const int32_t status = LuaTimedPCall(L, pushed, wanted, 0);
    // The cut has to precede AppendResults, which adds at the end of the array: only then do the
    // results begin at record.first.
    cutArguments();
    if (status != LUA_STATUS_OK) {
        // The error message is on top of the stack, so it must be logged before the height is
        // restored.
        LogScriptCallError(L, -1);
        LuaSetTop(L, height);
        return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
    // Lua pads a fixed number of results with nil, and those become nil VARIANTs. With first 3,
    // wanted 2 and a function returning one value, the array ends with 5 entries and the method
    // returns 2.
    if (record.wanted != 0) AppendResults(L, height, array);
    LuaSetTop(L, height);
    return array.GetCount() - record.first;
}

// --- Live variant objects ----------------------------------------------------------

void LUA_VAR_CLASS::LinkVariantObject(LUA_VARIANT_OBJECT* object) {
    // New objects go in at the head, so linking takes the same time however many are live. The
    // list holds plain pointers and adds no references.
    object->previousLinked = nullptr;
    object->nextLinked = variantObjects_;
    if (variantObjects_ != nullptr) variantObjects_->previousLinked = object;
    variantObjects_ = object;
}

void LUA_VAR_CLASS::UnlinkVariantObject(LUA_VARIANT_OBJECT* object) {
    // An object with no predecessor is either the head or not linked, hence the second test. With
    // both links cleared at the end, unlinking an object again changes nothing.
    if (object->previousLinked != nullptr) {
        object->previousLinked->nextLinked = object->nextLinked;
    } else if (variantObjects_ == object) {
        variantObjects_ = object->nextLinked;
    }
    if (object->nextLinked != nullptr) object->nextLinked->previousLinked = object->previousLinked;
    object->nextLinked = nullptr;
    object->previousLinked = nullptr;
}
