// The members of the global `var`: object wrapper field access and
// assignment, method closures, has-views, calls, comparisons and the
// variable readers.
#include "script/bindings/lua_var_class.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"
#include "script/bindings/scoped_variant.h"

#include <cstring>

namespace {

// What a method closure's upvalue holds.
struct METHOD_UPVALUE {
    LUA_VAR_CLASS* varClass;
    uint32_t atom;
};

bool IsKey(const LuaObject& key, const char* name) {
    const size_t length = std::strlen(name);
    // The sizes are compared first, which keeps memcmp inside both strings and stops a key that
    // merely begins with the name from matching.
    return key.IsString() && key.GetSize() == length && std::memcmp(key.GetStringData(), name, length) == 0;
}

LuaObject Boolean(lua_State* L, bool truth) {
    LuaObject result;
    result.SetBoolean(L, truth ? 1 : 0);
    return result;
}

}  // namespace

uint32_t LUA_VAR_CLASS::KeyAtom(const LuaObject& key, bool create) {
    if (key.IsNumber()) return ATOM_TABLE::NumberToAtom(key.GetInteger());
    if (!key.IsString()) return 0;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    if (atoms == nullptr) return 0;
    // Without create, a name the table does not know gives 0, so reading unknown fields does not
    // fill the table with new names.
    return atoms->GetId(static_cast<const char*>(key.GetStringData()), static_cast<int32_t>(key.GetSize()), create,
                        false);
}

int LUA_VAR_CLASS::PushArrayTail(lua_State* L, const VARIANT_ARRAY& array, int32_t count) {
    // A negative count, as a failed CallMethod returns, ends here as no results.
    if (count <= 0 || count > array.GetCount() || !LuaCheckStack(L, count)) return 0;
    int pushed = 0;
    // Call results sit at the end of the array. With five items and a count of 2, items 3 and 4
    // are pushed, in that order.
    for (int32_t i = array.GetCount() - count; i < array.GetCount(); ++i) {
        if (PushVariant(L, &array[i], false)) ++pushed;
    }
    return pushed;
}

// --- Object wrapper field access ---------------------------------------------------

int LUA_VAR_CLASS::WrapperIndex(lua_State* L) {
    const LuaObject self = Argument(L, 1);
    const LuaObject key = Argument(L, 2);
    LuaSetTop(L, 0);
    const uintptr_t word = ObjectWord(self);
    DYNAMIC_OBJECT* object = WordObject(word);
    const bool propertyMode = (word & WORD_PROPERTY_MODE) != 0;
    const bool holdsReference = (word & WORD_HOLDS_REFERENCE) != 0;
    if (IsKey(key, "prop")) {
        // A wrapper already in property mode answers itself. Otherwise a second wrapper is made,
        // which holds a reference only if this one does.
        if (propertyMode) {
            PushHandle(L, self);
        } else {
            PushObject(L, object, true, holdsReference);
        }
        return 1;
    }
    if (IsKey(key, "__has")) {
        // The view copies the word with its flags, and its finalizer releases a reference when the
        // flag is set. That reference must therefore be added here first.
        if (holdsReference) object->AddRef();
        PushWord(L, word, hasViewMetatable_);
        return 1;
    }
    if (IsKey(key, "models")) {
        // The model scope becomes a MODEL path once the model bindings exist.
        LuaPushNil(L);
        return 1;
    }
    // Members of var come before the object's own, so a property called unpack cannot be read
    // through this path.
    const LuaObject member = varTable_.RawGet(key);
    if (!member.IsNil()) {
        PushHandle(L, member);
        return 1;
    }
    // The cache is keyed by name alone. One closure serves all objects because it takes its object
    // from the first argument. Property mode skips the cache, as a cached method would hide a
    // property of the same name.
    if (!propertyMode && key.IsString()) {
        const LuaObject cached = methodCache_.RawGet(key);
        if (!cached.IsNil()) {
            PushHandle(L, cached);
            return 1;
        }
    }
    const uint32_t atom = KeyAtom(key, false);
    if (object == nullptr || atom == 0) {
        LuaPushNil(L);
        return 1;
    }
    // In method mode a string key never reads the property, so x.Name gives a function even if the
    // object has no such method. Number keys read the property in both modes.
    if (propertyMode || !key.IsString()) {
        SCOPED_VARIANT value;
        if (object->GetProperty(atom, value)) {
            // A property that exists but has no script form answers nil and does not fall through
            // to a method closure.
            if (!PushVariant(L, &value, true)) LuaPushNil(L);
            return 1;
        }
    }
    PushMethodClosure(L, atom);
    const LuaObject closure(LuaStackSlot::Top(L));
    // The closure stays on the stack as the result while the cache keeps it for later reads in
    // method mode.
    methodCache_.RawSet(key, closure);
    return 1;
}

int LUA_VAR_CLASS::WrapperNewIndex(lua_State* L) {
    const LuaObject self = Argument(L, 1);
    const LuaObject key = Argument(L, 2);
    const LuaObject value = Argument(L, 3);
    LuaSetTop(L, 0);
    DYNAMIC_OBJECT* object = WordObject(ObjectWord(self));
    if (object == nullptr) return 0;
    // Assignment may introduce a new name, so the atom is created when needed. The object is
    // tested first, so an empty wrapper adds no names.
    const uint32_t atom = KeyAtom(key, true);
    if (atom == 0) return 0;
    SCOPED_VARIANT converted;
    // A value that does not convert leaves the property as it was, without telling the script.
    if (ToVariant(value, &converted, false)) object->SetProperty(atom, converted);
    return 0;
}

int LUA_VAR_CLASS::HasViewIndex(lua_State* L) {
    DYNAMIC_OBJECT* object = WordObject(WordAt(L, 1, hasViewMetatable_));
    const uint32_t atom = KeyAtom(Argument(L, 2), false);
    LuaSetTop(L, 0);
    bool has = false;
    if (object != nullptr && atom != 0) {
        const uint32_t capabilities = object->QueryCapability(atom);
        if ((capabilities & (DYNAMIC_OBJECT::CAN_READ | DYNAMIC_OBJECT::CAN_CALL)) != 0) {
            // Being readable or callable is enough for a yes. Only when the object reports the
            // name as undeclared is the property really read, and then just the success counts,
            // not the value.
            has = true;
        } else if ((capabilities & DYNAMIC_OBJECT::NOT_DECLARED) != 0) {
            SCOPED_VARIANT value;
            has = object->GetProperty(atom, value);
        }
    }
    LuaPushBoolean(L, has ? 1 : 0);
    return 1;
}

// --- Method closures and calls --------------------------------------------------------

void LUA_VAR_CLASS::PushMethodClosure(lua_State* L, uint32_t atom) {
    const METHOD_UPVALUE upvalue{this, atom};
    // The upvalue is a plain copy of a raw class pointer and an atom; it does not keep the class
    // alive.
    std::memcpy(LuaNewUserdata(L, sizeof(upvalue)), &upvalue, sizeof(upvalue));
    LuaPushCClosure(L, &LUA_VAR_CLASS::MethodClosure, 1);
}

int LUA_VAR_CLASS::MethodClosure(lua_State* L) {
    // Scripts can keep a method closure longer than the class lives, so this test must come before
    // the class pointer in the upvalue is used.
    if (LuaBoundObjectsGone(L)) return 0;
    METHOD_UPVALUE upvalue;
    std::memcpy(&upvalue, LuaToUserdata(L, LuaUpvalueIndex(1)), sizeof(upvalue));
    return upvalue.varClass->CallObjectMethod(L, upvalue.atom);
}

int LUA_VAR_CLASS::CallObjectMethod(lua_State* L, uint32_t atom) {
    VARIANT_ARRAY array;
    // Index 1 is the object itself, so the arguments start above it. They are converted while the
    // frame still holds them.
    AppendResults(L, 1, array);
    const uintptr_t word = WordAt(L, 1, varTable_);
    // The wrapper leaves the stack before the call, so the object is held here for as long as the
    // method runs.
    const DYNAMIC_OBJECT_REF object(WordObject(word));
    const int32_t wanted = L->currentCall->wantedResults;
    LuaSetTop(L, 0);
    if (object.Get() == nullptr) return 0;
    CALL_ARGS record(&array, 0, array.GetCount(), wanted);
    const int32_t returned = object.Get()->CallMethod(atom, record);
    // Only a method-mode wrapper turns a failed call into an assignment. In property mode the
    // negative count reaches PushArrayTail and gives no results.
    if (returned < 0 && (word & WORD_PROPERTY_MODE) == 0) {
        // No such method: x:Name(v) assigns the property Name.
        SCOPED_VARIANT value;
        // One argument is stored as it is, several as one list, and none as the empty value:
        // x:Name(5) stores 5 and x:Name(1, 2) stores a list of two.
        if (array.GetCount() == 1) {
            value.MoveFrom(array[0]);
        } else if (array.GetCount() > 1) {
            value.Reset(VT_LIST);
            value.SetPayload(reinterpret_cast<uintptr_t>(array.ToList()));
        }
        object.Get()->SetProperty(atom, value);
        return 0;
    }
    return PushArrayTail(L, array, returned);
}

int LUA_VAR_CLASS::WrapperCall(lua_State* L) {
    // Calling a variable reads it, and any arguments are ignored. An object inside it comes back
    // wrapped in method mode.
    if (VARIANT* variable = VariableValue(Argument(L, 1))) {
        LuaObject value;
        const bool converted = FromVariant(*variable, value, false);
        // The value is converted before the frame is cleared, because the variable belongs to the
        // wrapper held there.
        LuaSetTop(L, 0);
        if (!converted) return 0;
        PushHandle(L, value);
        return 1;
    }
    VARIANT_ARRAY array;
    AppendResults(L, 1, array);
    const DYNAMIC_OBJECT_REF object(WordObject(WordAt(L, 1, varTable_)));
    const int32_t wanted = L->currentCall->wantedResults;
    LuaSetTop(L, 0);
    if (object.Get() == nullptr) return 0;
    CALL_ARGS record(&array, 0, array.GetCount(), wanted);
    // Unlike a named method, a failed call has no property to fall back on and simply returns
    // nothing.
    return PushArrayTail(L, array, object.Get()->CallMethod(ATOM_META_CALL, record));
}

int LUA_VAR_CLASS::WrapperEquals(lua_State* L) {
    bool equal = false;
    if (LuaGetTop(L) == 2) {
        const LuaObject left = Argument(L, 1);
        const LuaObject right = Argument(L, 2);
        DYNAMIC_OBJECT* a = WordObject(ObjectWord(left));
        DYNAMIC_OBJECT* b = WordObject(ObjectWord(right));
        if (a != nullptr && b != nullptr) {
            const VARIANT* leftValue = VariableValue(left);
            const VARIANT* rightValue = VariableValue(right);
            // The tests run from identity to content: the same object, then two variables with
            // equal values, then the objects' own comparison. Two separate variables that both
            // hold 5 are equal by the second test.
            equal = a == b || (leftValue != nullptr && rightValue != nullptr &&
                               VARIANT::Compare(*leftValue, *rightValue) == 0) ||
                    DYNAMIC_OBJECT::ValueEquals(a, b);
        }
    }
    LuaSetTop(L, 0);
    LuaPushBoolean(L, equal ? 1 : 0);
    return 1;
}

int LUA_VAR_CLASS::WrapperLength(lua_State* L) {
    const DYNAMIC_OBJECT_REF object(WordObject(WordAt(L, 1, varTable_)));
    LuaSetTop(L, 0);
    SCOPED_VARIANT length;
    // The object reports its own length through a property. If it has none, or the value has no
    // script form, the script gets nil, so there is always one result.
    if (object.Get() == nullptr || !object.Get()->GetProperty(ATOM_META_LEN, length) ||
        !PushVariant(L, &length, false)) {
        LuaPushNil(L);
    }
    return 1;
}

// --- Variables and type tests ------------------------------------------------------

void LUA_VAR_CLASS::Set(LuaObjectVector& arguments, LuaObjectVector& results) {
    bool stored = false;
    if (arguments.size() == 2) {
        // The variable test comes first because a variable's wrapper also has an object word and
        // would match the branch below. The conversion writes straight into the variable, which
        // keeps its old value on failure.
        if (VARIANT* variable = VariableValue(arguments[0])) {
            stored = ToVariant(arguments[1], variable, false);
        } else if (DYNAMIC_OBJECT* object = WordObject(ObjectWord(arguments[0]))) {
            SCOPED_VARIANT value;
            // Other objects receive the value through their value property, and the answer is true
            // only if both the conversion and the assignment succeed.
            stored = ToVariant(arguments[1], &value, false) && object->SetProperty(ATOM_VALUE, value);
        }
    }
    results.push_back(Boolean(GetState(), stored));
}

void LUA_VAR_CLASS::ToBool(LuaObjectVector& arguments, LuaObjectVector& results) {
    const VARIANT* variable = arguments.empty() ? nullptr : VariableValue(arguments[0]);
    // The result starts as nil and is filled in only for a variable, so the caller gets exactly
    // one result either way. The readers below work the same way.
    results.emplace_back(GetState());
    // Any type of value is accepted here, while the other readers demand an exact type.
    if (variable != nullptr) results.back().SetBoolean(GetState(), variable->ToBool() ? 1 : 0);
}

void LUA_VAR_CLASS::ToInt(LuaObjectVector& arguments, LuaObjectVector& results) {
    const VARIANT* variable = arguments.empty() ? nullptr : VariableValue(arguments[0]);
    results.emplace_back(GetState());
    // Nothing is converted: a variable holding the text 5 answers nil, not the number 5.
    if (variable != nullptr && variable->GetType() == VT_INT) results.back().SetInteger(GetState(), variable->GetInt());
}

void LUA_VAR_CLASS::ToString(LuaObjectVector& arguments, LuaObjectVector& results) {
    const VARIANT* variable = arguments.empty() ? nullptr : VariableValue(arguments[0]);
    results.emplace_back(GetState());
    if (variable != nullptr && variable->GetType() == VT_TEXT) results.back().SetString(GetState(), variable->GetText());
}

void LUA_VAR_CLASS::ToWString(LuaObjectVector& arguments, LuaObjectVector& results) {
    const VARIANT* variable = arguments.empty() ? nullptr : VariableValue(arguments[0]);
    results.emplace_back(GetState());
    if (variable != nullptr && variable->GetType() == VT_WTEXT) {
        results.back().SetWideString(GetState(), variable->GetWText());
    }
}

void LUA_VAR_CLASS::ToQWord(LuaObjectVector& arguments, LuaObjectVector& results) {
    const VARIANT* variable = arguments.empty() ? nullptr : VariableValue(arguments[0]);
    if (variable != nullptr && variable->GetType() == VT_INT64) {
        // A script number cannot hold every 64-bit integer exactly, so the value travels as a
        // qword object. The cast keeps the bits, so -1 becomes the qword with all bits set.
        results.push_back(host_->GetValueTypes()->MakeQword(static_cast<uint64_t>(variable->AsInt64())));
    } else {
        results.emplace_back(GetState());
    }
}

void LUA_VAR_CLASS::IsTheTypeOf(LuaObjectVector& arguments, LuaObjectVector& results) {
    // True for a wrapper with an object of any kind. Further arguments are not looked at.
    const bool wrapsObject = !arguments.empty() && WordObject(ObjectWord(arguments[0])) != nullptr;
    results.push_back(Boolean(GetState(), wrapsObject));
}

int LUA_VAR_CLASS::IsVariable(lua_State* L) {
    // A missing argument reads as nil, so a call without arguments answers false.
    const bool variable = VariableValue(Argument(L, 1)) != nullptr;
    LuaSetTop(L, 0);
    LuaPushBoolean(L, variable ? 1 : 0);
    return 1;
}

int LUA_VAR_CLASS::IsFailureMember(lua_State* L) {
    const bool failure = IsFailure(Argument(L, 1));
    LuaSetTop(L, 0);
    LuaPushBoolean(L, failure ? 1 : 0);
    return 1;
}

int LUA_VAR_CLASS::ToBasicType(lua_State* L) {
    if (LuaGetTop(L) != 1) {
        LuaSetTop(L, 0);
        return 0;
    }
    const LuaObject self = Argument(L, 1);
    LuaSetTop(L, 0);
    // A variable gives its value, with objects in method mode. Any other wrapped object is
    // returned as the same wrapper, and a value that wraps no object gives no result.
    if (const VARIANT* variable = VariableValue(self)) return PushVariant(L, variable, false) ? 1 : 0;
    if (WordObject(ObjectWord(self)) == nullptr) return 0;
    PushHandle(L, self);
    return 1;
}
