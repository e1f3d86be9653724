// LUA_VAR_CLASS: the bridge between script values and the framework's
// VARIANT and DYNAMIC_OBJECT, and the global table `var` through which
// scripts use objects, variables and lists.
//
// Script forms of native values (all full userdata):
//   object wrapper   one object word, metatable `var`
//   has-view         the object word of the wrapper it came from (x.__has)
//   list             a VARIANT_LIST block holding one share
//   failure value    the object word of a type-18 VARIANT's object
//   iteration state  {iterator, var class}
// The object word is a DYNAMIC_OBJECT pointer with two flags in its low
// bits: WORD_PROPERTY_MODE (x.Name reads the property instead of making a
// method) and WORD_HOLDS_REFERENCE (the finalizer releases one reference).
//
// Conversions report failure through their result and leave their output
// as it was; callers skip values that do not convert. Nothing here raises a
// script error. Main thread only.
//
//     VARIANT v;
//     if (varClass->ToVariant(handle, &v, false)) ...
//     varClass->PushVariant(L, &v, true);
#pragma once

#include "script/bindings/lua_trampolines.h"

#include <cstdint>

class DYNAMIC_OBJECT;
class ILUA;
class IMODEL;
class LUA_VARIANT_OBJECT;
class MEMBER_ITERATOR;
class VARIANT;
class VARIANT_ARRAY;
struct CALL_ARGS;
struct VARIANT_LIST;

// Turns an atom of the UI language into a value; false when it cannot.
typedef bool (*LUA_ATOM_HOOK)(uint32_t atom, VARIANT& out);

// Turns a model into its script value (the model namespace's path object
// rooted at it); false when it cannot.
class LUA_MODEL_CONVERTER {
public:
    virtual bool ModelToScript(IMODEL* model, LuaObject& out) = 0;

protected:
    ~LUA_MODEL_CONVERTER() = default;
};

// LuaMethodObject comes first: the script methods are called through it.
class LUA_VAR_CLASS : public LuaMethodObject {
public:
    static constexpr uintptr_t WORD_PROPERTY_MODE = 1;
    static constexpr uintptr_t WORD_HOLDS_REFERENCE = 2;
    static constexpr uintptr_t WORD_FLAGS = 3;
    // What the var table answers for "__myType".
    static constexpr int32_t MY_TYPE = 100;

    // Makes sure the process-wide atom table exists, then builds the
    // iteration-state metatable, the global `var` with its members, the
    // has-view, list and failure metatables and the empty method cache.
    explicit LUA_VAR_CLASS(ILUA* host);
    // Detaches the handles; live LUA_VARIANT_OBJECTs let go of their script
    // values and answer nothing from then on.
    ~LUA_VAR_CLASS() override;
    LUA_VAR_CLASS(const LUA_VAR_CLASS&) = delete;
    LUA_VAR_CLASS& operator=(const LUA_VAR_CLASS&) = delete;

    ILUA* GetHost() const { return host_; }
    lua_State* GetState() const;
    const LuaObject& GetVarTable() const { return varTable_; }

    // Script value to VARIANT. With unwrap, a wrapper of a variable gives
    // the variable's value. False (out untouched) for a null out, a thread,
    // a light userdata and a userdata of no known kind.
    bool ToVariant(const LuaObject& value, VARIANT* out, bool unwrap);
    // VARIANT to script value; objects are wrapped in the property mode
    // given. False (out unset) for types without a script form.
    bool FromVariant(const VARIANT& value, LuaObject& out, bool propertyMode);
    // FromVariant and push; nothing is pushed for null or a failure.
    bool PushVariant(lua_State* L, const VARIANT* value, bool propertyMode);
    // Appends every stack value above index `from`, converted without
    // unwrap; values that do not convert are left out.
    void AppendResults(lua_State* L, int32_t from, VARIANT_ARRAY& array);
    // A new object wrapper; property mode is forced for objects of kinds 2
    // and 6. With addRef the wrapper holds a reference of its own.
    void WrapObject(LuaObject& out, DYNAMIC_OBJECT* object, bool propertyMode, bool addRef);
    // The same, left on the stack top; answers its slot. The stack grows
    // first, and "stack overflow" is raised at the engine's limit.
    LuaStackSlot PushObject(lua_State* L, DYNAMIC_OBJECT* object, bool propertyMode, bool addRef);
    // A function calling the atom's method on its first argument (an
    // object wrapper), pushed.
    void PushMethodClosure(lua_State* L, uint32_t atom);
    // The object word of an object wrapper, else 0.
    uintptr_t ObjectWord(const LuaObject& value) const;
    static DYNAMIC_OBJECT* WordObject(uintptr_t word) {
        return reinterpret_cast<DYNAMIC_OBJECT*>(word & ~WORD_FLAGS);
    }
    // Calls the script value with the record's arguments in protected mode.
    // The arguments are cut from the array in every case; the results are
    // appended in their place. Answers the number of results, or -2 (a null
    // function, an error; an error is logged as LogScriptCallError says).
    int32_t CallWithVariants(const LuaObject* function, CALL_ARGS& record);

    // Installed by the UI; null removes it.
    void SetAtomHook(LUA_ATOM_HOOK hook) { atomHook_ = hook; }
    // The native function that scripts call for built-in function entries
    // (type 15); its upvalues are the entry and this class, both light
    // userdata. Null: such values do not convert.
    void SetNativeFunctionBridge(LuaHostFunction bridge) { nativeBridge_ = bridge; }
    // Converts models and model paths (types 13 and 12); installed by the
    // model namespace, null removes it. Null: such values do not convert.
    void SetModelConverter(LUA_MODEL_CONVERTER* converter) { modelConverter_ = converter; }
    LUA_MODEL_CONVERTER* GetModelConverter() const { return modelConverter_; }

    // LUA_VARIANT_OBJECTs register here so that they outlive the class
    // safely.
    void LinkVariantObject(LUA_VARIANT_OBJECT* object);
    void UnlinkVariantObject(LUA_VARIANT_OBJECT* object);

    // The kinds of userdata this class makes.
    bool IsWrapper(const LuaObject& value) const;
    bool IsList(const LuaObject& value) const;
    bool IsFailure(const LuaObject& value) const;
    // The list block of a list userdata, else null.
    VARIANT_LIST* ListOf(const LuaObject& value) const;

private:
    // Binds a member routine as a native closure routine.
    template <int (LUA_VAR_CLASS::*Routine)(lua_State*)>
    static int Bound(void* object, lua_State* L) {
        return (static_cast<LUA_VAR_CLASS*>(static_cast<LuaMethodObject*>(object))->*Routine)(L);
    }
    template <int (LUA_VAR_CLASS::*Routine)(lua_State*)>
    void SetRoutineField(const LuaObject& table, const char* name);
    void BuildVarTable();
    void BuildMetatables();

    // Conversion parts.
    bool UserdataToVariant(const LuaObject& value, VARIANT* out, bool unwrap);
    bool ObjectToScript(DYNAMIC_OBJECT* object, LuaObject& out, bool propertyMode);
    // Pushes a handle's value on any thread of the host's state; nil for an
    // unattached handle.
    static void PushHandle(lua_State* L, const LuaObject& value);
    // A new userdata of the given payload bytes with the metatable, pushed.
    void* PushUserdata(lua_State* L, size_t size, const LuaObject& metatable);
    void PushWord(lua_State* L, uintptr_t word, const LuaObject& metatable);
    void PushList(lua_State* L, VARIANT_LIST* sharedList);
    // A handle on argument `index` of the running native function; nil
    // beyond the last argument.
    static LuaObject Argument(lua_State* L, int32_t index);
    // The word of a wrapper, has-view or failure value on a stack slot.
    uintptr_t WordAt(lua_State* L, int32_t index, const LuaObject& metatable) const;
    // Pushes the last `count` items of the array, converted without property
    // mode; answers how many were pushed.
    int PushArrayTail(lua_State* L, const VARIANT_ARRAY& array, int32_t count);
    // The atom of a key: a number through the number atoms, a string looked
    // up (or interned with create); 0 otherwise.
    static uint32_t KeyAtom(const LuaObject& key, bool create);
    // The variable (kind 3) a wrapper holds, else null.
    VARIANT* VariableValue(const LuaObject& value) const;

    // Members of `var` and the metatables' fields (lua_var_members.cpp,
    // lua_var_lists.cpp).
    int WrapperIndex(lua_State* L);
    int WrapperNewIndex(lua_State* L);
    int WrapperCall(lua_State* L);
    int WrapperEquals(lua_State* L);
    int WrapperLength(lua_State* L);
    int Iterate(lua_State* L);
    int IterationStep(lua_State* L);
    int Unpack(lua_State* L);
    int Tuple(lua_State* L);
    int IsVariable(lua_State* L);
    int IsFailureMember(lua_State* L);
    int ToBasicType(lua_State* L);
    // The native function of method closures; its upvalue holds a
    // METHOD_UPVALUE.
    static int MethodClosure(lua_State* L);
    int CallObjectMethod(lua_State* L, uint32_t atom);
    int HasViewIndex(lua_State* L);
    int ListIndex(lua_State* L);
    int ListLength(lua_State* L);
    int ListEquals(lua_State* L);
    int ListLess(lua_State* L);
    int ListLessEqual(lua_State* L);
    int FailureIndex(lua_State* L);
    void Set(LuaObjectVector& arguments, LuaObjectVector& results);
    void ToBool(LuaObjectVector& arguments, LuaObjectVector& results);
    void ToInt(LuaObjectVector& arguments, LuaObjectVector& results);
    void ToString(LuaObjectVector& arguments, LuaObjectVector& results);
    void ToWString(LuaObjectVector& arguments, LuaObjectVector& results);
    void ToQWord(LuaObjectVector& arguments, LuaObjectVector& results);
    void IsTheTypeOf(LuaObjectVector& arguments, LuaObjectVector& results);
    // The list comparison of the two arguments, or false when they are not
    // both lists.
    bool CompareLists(lua_State* L, int32_t* result);
    // The iterator over a script value for var.iter, or null.
    MEMBER_ITERATOR* IteratorFor(const LuaObject& value);

    ILUA* host_;
    LuaObject varTable_;
    LuaObject hasViewMetatable_;
    LuaObject listMetatable_;
    LuaObject iterationMetatable_;
    LuaObject failureMetatable_;
    LuaObject methodCache_;
    LUA_ATOM_HOOK atomHook_ = nullptr;
    LuaHostFunction nativeBridge_ = nullptr;
    LUA_MODEL_CONVERTER* modelConverter_ = nullptr;
    LUA_VARIANT_OBJECT* variantObjects_ = nullptr;
    // The step function's upvalue points here.
    LuaBoundFunctionPair stepPair_;
};
