// Lists, failure values and iteration of the var class: var.tuple,
// var.unpack, var.iter and the list and failure metatables.
#include "script/bindings/lua_var_class.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "script/bindings/lua_var_finalizers.h"
#include "script/bindings/scoped_variant.h"
#include "script/bindings/variant_array_iterator.h"

#include <cstring>

namespace {

// Calls the global function with every value of the frame and leaves its
// results as the frame; no results when it is missing or raises.
int CallGlobalWithFrame(lua_State* L, const char* name) {
    // The count is taken before the function is pushed, so it covers the arguments alone. With two
    // arguments the stack goes from a, b, f to f, a, b, which is the layout LuaPCall expects.
    const int32_t count = LuaGetTop(L);
    LuaGetField(L, LUA_GLOBALS_INDEX, name);
    // The global is looked up again on each call, so a script that replaces it changes what runs
    // here.
    if (LuaType(L, -1) != LUA_TAG_FUNCTION) {
        LuaSetTop(L, 0);
        return 0;
    }
    LuaInsert(L, 1);
    // The error message that the failed call leaves on the stack is dropped with the rest of the
    // frame, so the script sees an empty result instead of an error.
    if (LuaPCall(L, count, LUA_ALL_RESULTS, 0) != LUA_STATUS_OK) {
        LuaSetTop(L, 0);
        return 0;
    }
    return LuaGetTop(L);
}

}  // namespace

// --- Lists ---------------------------------------------------------------------------

int LUA_VAR_CLASS::Tuple(lua_State* L) {
    VARIANT_ARRAY items;
    // Starting above index 0 takes in every argument. One that does not convert leaves no gap: a
    // number, a thread and a number make a list of two items.
    AppendResults(L, 0, items);
    LuaSetTop(L, 0);
    PushList(L, items.ToList());
    return 1;
}

int LUA_VAR_CLASS::Unpack(lua_State* L) {
    const LuaObject self = Argument(L, 1);
    // A plain table goes to the script library with the whole frame, so extra arguments such as a
    // range are passed on. This has to happen before the frame is cleared.
    if (self.IsTable()) return CallGlobalWithFrame(L, "unpack");
    LuaSetTop(L, 0);
    const VARIANT_LIST* list = ListOf(self);
    // Room for the whole list is reserved first. If the stack cannot grow that far, the script
    // gets no values at all, not a part of them.
    if (list == nullptr || !LuaCheckStack(L, static_cast<int32_t>(list->count))) return 0;
    int pushed = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        // The result must match what is really on the stack, so only pushed items count. If the
        // second of three items has no script form, the script receives two values and the third
        // item moves up to second place.
        if (PushVariant(L, &list->GetItems()[i], false)) ++pushed;
    }
    return pushed;
}

int LUA_VAR_CLASS::ListIndex(lua_State* L) {
    const LuaObject self = Argument(L, 1);
    const LuaObject key = Argument(L, 2);
    LuaSetTop(L, 0);
    const VARIANT_LIST* list = ListOf(self);
    if (list != nullptr && key.IsNumber()) {
        int64_t index = key.GetInteger();
        // Indices start at 0 and negative ones count from the end. In a list of three, -1 becomes
        // 2 and -3 becomes 0, while -4 becomes -1, fails the range test below and ends as nil.
        if (index < 0) index += list->count;
        if (index >= 0 && index < static_cast<int64_t>(list->count) &&
            PushVariant(L, &list->GetItems()[index], false)) {
            return 1;
        }
    } else if (key.IsString() && key.GetSize() == 6 && std::memcmp(key.GetStringData(), "unpack", 6) == 0) {
        // Taken from the var table, so list:unpack() runs var.unpack with the list as its first
        // argument.
        PushHandle(L, varTable_.RawGetField("unpack"));
        return 1;
    }
    LuaPushNil(L);
    return 1;
}

int LUA_VAR_CLASS::ListLength(lua_State* L) {
    const VARIANT_LIST* list = ListOf(Argument(L, 1));
    LuaSetTop(L, 0);
    LuaPushNumber(L, list != nullptr ? static_cast<LuaNumber>(list->count) : 0);
    return 1;
}

// Clears the frame itself, so the comparison handlers only push their answer. When it returns
// false, the result is left unset.
bool LUA_VAR_CLASS::CompareLists(lua_State* L, int32_t* result) {
    const VARIANT_LIST* left = ListOf(Argument(L, 1));
    const VARIANT_LIST* right = ListOf(Argument(L, 2));
    LuaSetTop(L, 0);
    if (left == nullptr || right == nullptr) return false;
    *result = VARIANT_LIST::Compare(left, right);
    return true;
}

int LUA_VAR_CLASS::ListEquals(lua_State* L) {
    int32_t order = 0;
    // The order counts only when both sides are lists. Without the first test its starting value
    // of 0 would make a list equal to a value of another kind.
    LuaPushBoolean(L, CompareLists(L, &order) && order == 0);
    return 1;
}

int LUA_VAR_CLASS::ListLess(lua_State* L) {
    int32_t order = 0;
    LuaPushBoolean(L, CompareLists(L, &order) && order < 0);
    return 1;
}

int LUA_VAR_CLASS::ListLessEqual(lua_State* L) {
    int32_t order = 0;
    // A pair that is not two lists answers false here and in ListLess alike, so neither answer can
    // be derived by negating the other.
    LuaPushBoolean(L, CompareLists(L, &order) && order <= 0);
    return 1;
}

// --- Failure values --------------------------------------------------------------------

int LUA_VAR_CLASS::FailureIndex(lua_State* L) {
    DYNAMIC_OBJECT* object = WordObject(WordAt(L, 1, failureMetatable_));
    const bool wantsObject = LuaType(L, 2) == LUA_TAG_STRING && std::strcmp(LuaToLString(L, 2, nullptr), "object") == 0;
    LuaSetTop(L, 0);
    if (wantsObject && object != nullptr) {
        // The new wrapper takes a reference of its own, so it can outlive the failure value it was
        // read from.
        PushObject(L, object, true, true);
    } else {
        LuaPushNil(L);
    }
    return 1;
}

// --- Iteration -----------------------------------------------------------------------

MEMBER_ITERATOR* LUA_VAR_CLASS::IteratorFor(const LuaObject& value) {
    // The caller owns the iterator. It ends in IterationStep or, when a loop is left early, in the
    // finalizer of the iteration state.
    if (VARIANT_LIST* list = ListOf(value)) return new VARIANT_ARRAY_ITERATOR(list);
    DYNAMIC_OBJECT* object = WordObject(ObjectWord(value));
    return object != nullptr ? object->CreateIterator() : nullptr;
}

int LUA_VAR_CLASS::Iterate(lua_State* L) {
    if (LuaGetTop(L) == 0) return 0;
    const LuaObject self = Argument(L, 1);
    if (self.IsTable()) return CallGlobalWithFrame(L, "pairs");
    LuaSetTop(L, 0);
    // An empty wrapper gives no results at all. Other values without an iterator get a state
    // holding null, and their first step answers nil, which ends the loop.
    if (IsWrapper(self) && WordObject(ObjectWord(self)) == nullptr) return 0;
    const LUA_ITERATION_STATE state{IteratorFor(self), this};
    // The closure keeps the bare address of this field, so the pair must stay where it is for as
    // long as the step function can be called.
    LuaPushLightUserdata(L, &stepPair_);
    LuaPushCClosure(L, &LuaBoundFunctionTrampoline, 1);
    std::memcpy(PushUserdata(L, sizeof(state), iterationMetatable_), &state, sizeof(state));
    LuaPushNumber(L, 0);
    return 3;
}

int LUA_VAR_CLASS::IterationStep(lua_State* L) {
    const LuaObject stateHandle = Argument(L, 1);
    LuaSetTop(L, 0);
    // Scripts can call the step function by hand with anything, so the metatable and the size are
    // checked before the payload is read.
    if (!LuaObject::IsUserdataWithMetatable(iterationMetatable_, stateHandle) ||
        stateHandle.GetSize() < sizeof(LUA_ITERATION_STATE)) {
        LuaPushNil(L);
        return 1;
    }
    void* payload = stateHandle.GetPointer();
    LUA_ITERATION_STATE state;
    std::memcpy(&state, payload, sizeof(state));
    // Empties the payload before deleting, so that neither a later step nor the finalizer meets
    // the same iterator again.
    const auto finish = [&] {
        MEMBER_ITERATOR* const none = nullptr;
        std::memcpy(payload, &none, sizeof(none));
        delete state.iterator;
    };
    if (state.iterator == nullptr || !state.iterator->HasItem()) {
        finish();
        LuaPushNil(L);
        return 1;
    }
    uint32_t atom = 0;
    state.iterator->Key(atom);
    // Number atoms turn back into script numbers; other keys are given as their names.
    if (atom >= ATOM_TABLE::FIRST_NUMBER_ID && atom <= ATOM_TABLE::LAST_NUMBER_ID) {
        LuaPushNumber(L, ATOM_TABLE::AtomToNumber(atom));
    } else {
        ATOM_TABLE* atoms = GetGlobalAtomTable();
        LuaPushString(L, atoms != nullptr ? atoms->GetName(atom) : "");
    }
    SCOPED_VARIANT current;
    state.iterator->Current(current);
    // A value without a script form becomes nil. The loop still goes on, since a generic for stops
    // only when the first result, the key, is nil.
    if (!PushVariant(L, &current, true)) LuaPushNil(L);
    // Advances only after key and value are on the stack. With two items, the second step returns
    // its pair and already frees the iterator; the third finds null and answers nil.
    if (!state.iterator->Next()) finish();
    return 2;
}
