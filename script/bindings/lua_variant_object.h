// LUA_VARIANT_OBJECT: a script table or function as a DYNAMIC_OBJECT
// (kind 6), so that it can travel inside a VARIANT into native code.
// LUA_VARIANT_ITERATOR: the walk over a held table.
//
// The object keeps its script value alive while it lives. Property reads
// and writes run protected: a held function or a script error answers
// failure (the error is logged), never ends the program. When the var
// class goes first, the object lets go of its value and answers nothing.
// Main thread only.
//
//     LUA_VARIANT_OBJECT* object = LUA_VARIANT_OBJECT::Create(varClass, table);
//     VARIANT v;
//     v.SetObject(object);
//     object->Release();
#pragma once

#include "basic/dynamic_object.h"
#include "script/bindings/lua_object.h"

#include <memory>

class LUA_VAR_CLASS;

class LUA_VARIANT_OBJECT : public DYNAMIC_OBJECT {
public:
    // The held script value, as a raw pointer to its handle.
    static constexpr uint32_t MEMBER_HELD_VALUE = 0xC04C5541;
    // The container tag this object answers.
    static constexpr int32_t CONTAINER_TAG = 2;

    // A new object with one reference, holding the same value as the handle.
    static LUA_VARIANT_OBJECT* Create(LUA_VAR_CLASS* varClass, const LuaObject& value);
    ~LUA_VARIANT_OBJECT() override;

    // "__WHICH": the held table or function; the held value; the container
    // tag; "__len" of a table; a field of a table by atom.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // Assigns a field of a held table, with its handlers.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "__call" calls the held value; other members: no such method.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // A walk over a held table; null for a function.
    MEMBER_ITERATOR* CreateIterator() override;
    // "__call": CAN_CALL when the value can be called; others NOT_DECLARED.
    uint32_t QueryCapability(uint32_t member) override;

    // t[key] = value through the engine's assignment ("__newindex" applies):
    // the key is the integer id - 0x60000000 for ids from 0x40000000 to
    // 0x7FFFFFFF, else the atom's name. False, nothing written, when the
    // value has no script form. Not protected: a handler's error is raised.
    static bool SetVariantField(LUA_VAR_CLASS* varClass, const LuaObject& table, uint32_t id, const VARIANT& value);

    const LuaObject& GetValue() const { return value_; }
    LUA_VAR_CLASS* GetVarClass() const { return varClass_; }
    // The var class is going: drop the value and the class.
    void Orphan();

    // The var class's list of live objects.
    LUA_VARIANT_OBJECT* nextLinked = nullptr;
    LUA_VARIANT_OBJECT* previousLinked = nullptr;

private:
    LUA_VARIANT_OBJECT(LUA_VAR_CLASS* varClass, const LuaObject& value);

    LUA_VAR_CLASS* varClass_;
    LuaObject value_;
};

// Walks a held table in the engine's order; holds a reference to its
// object. Must not outlive the script state.
class LUA_VARIANT_ITERATOR : public MEMBER_ITERATOR {
public:
    explicit LUA_VARIANT_ITERATOR(LUA_VARIANT_OBJECT* object);
    bool HasItem() override;
    // A number key through the number atoms, a string interned, others 0.
    void Key(uint32_t& atom) override;
    // The value converted without unwrap; nil when it does not convert.
    void Current(VARIANT& out) override;
    // A table changed in a way the walk cannot follow ends it.
    bool Next() override;

private:
    DYNAMIC_OBJECT_REF ref_;
    LUA_VARIANT_OBJECT* object_;
    std::unique_ptr<LUA_TABLE_ITERATOR> walk_;
};
