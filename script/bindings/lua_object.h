// Native handles on script values.
//
// A LuaObject holds one script value and, while it is attached to a state,
// is linked into that state's attached-handle list, so the collector treats
// the value as a root. Linking allocates nothing. A handle is an RAII type:
// its destructor detaches it, so a script error unwinding past a native
// frame releases the handles on it. Every handle of a state must be gone
// before the state is closed.
//
//     LuaObject globals = LuaObject::Globals(L);
//     LuaObject config = globals.GetByPath("app.config");
#pragma once

#include "script/engine/lua_api.h"

#include <cstddef>
#include <cstdint>

class CSTRING;

class LuaObject : public LuaAttachedHandle {
public:
    // Unattached, nil.
    LuaObject();
    // Attached to the state, nil.
    explicit LuaObject(lua_State* L);
    // Attached to the slot's state with a copy of its value; unattached and
    // nil when the slot has no state.
    explicit LuaObject(LuaStackSlot slot);
    // Same value and state as the other (unattached nil when it is unattached).
    LuaObject(const LuaObject& other);
    LuaObject& operator=(const LuaObject& other) {
        Assign(other);
        return *this;
    }
    ~LuaObject() { Detach(); }

    // Attached, holding the state's globals table.
    static LuaObject Globals(lua_State* L);

    void Assign(const LuaObject& other);
    void AssignSlot(LuaStackSlot slot);
    // Unlinks the handle and makes it nil.
    void Detach();

    // Setters attach the handle to the state first.
    void SetNil(lua_State* L);
    void SetBoolean(lua_State* L, int32_t value);  // any non-zero value stores true
    void SetInteger(lua_State* L, LuaNumber value);
    // Length -1: up to the terminating zero. A null text stores nil.
    void SetString(lua_State* L, const char* text, int32_t length = -1);
    void SetWideString(lua_State* L, const char16_t* text, int32_t count = -1);
    void SetNewTable(lua_State* L, int32_t arraySize, int32_t hashSize);
    // A new pointer-sized full userdata holding the pointer, without metatable.
    void SetPointerUserdata(lua_State* L, void* pointer);
    // Stores the address into the first word of the held userdata's payload
    // when the address lies in the payload at least one pointer past its
    // start; otherwise nothing.
    void SetUserdataSelf(void* address);
    void SetValue(lua_State* L, const LuaValue& value);

    lua_State* GetState() const { return state; }
    int32_t GetType() const { return tag; }
    LuaValue GetValue() const;
    bool IsNil() const { return tag == LUA_TAG_NIL; }
    bool IsTable() const { return tag == LUA_TAG_TABLE; }
    bool IsNumber() const { return tag == LUA_TAG_NUMBER; }
    bool IsString() const { return tag == LUA_TAG_STRING; }
    bool IsFunction() const { return tag == LUA_TAG_FUNCTION; }
    // False for nil, false and the number 0; true for every other value.
    bool IsTrue() const;
    // A function, or a value whose metatable has a function under "__call".
    bool IsCallable() const;
    // The value's own metatable (tables, full userdata) or its type's; nil
    // when there is none.
    LuaObject GetMetatable() const;
    LuaNumber GetInteger() const { return value.number; }
    // The characters of a string (bytes) or wide string (16-bit units).
    const void* GetStringData() const;
    // Characters of a string or wide string; payload bytes of a userdata; 0 otherwise.
    size_t GetSize() const;
    // A light userdata's pointer, a userdata's payload, a table's or
    // function's address; null otherwise.
    void* GetPointer() const;
    // The # length without handlers; a number's length as text.
    int32_t GetLength() const;

    // Table fields; results are attached to this handle's state.
    LuaObject GetField(const char* name) const;  // with __index handlers
    LuaObject GetIndex(LuaNumber n) const;        // with __index handlers
    LuaObject RawGetField(const char* name) const;
    LuaObject RawGetIndex(LuaNumber n) const;
    LuaObject RawGet(const LuaObject& key) const;
    // Raw lookups along a dotted path ("a.2.b"); nil when a step fails.
    LuaObject GetByPath(const char* path) const;
    // Raw t[key] = value; a nil key raises "table index is nil".
    void RawSet(const LuaObject& key, const LuaObject& value) const;
    void RemoveField(const char* name) const;
    LuaObject CreateTableField(const char* name, int32_t arraySize, int32_t hashSize) const;
    // t[name] = value through the engine's assignment, metamethods
    // ("__newindex") included.
    void SetField(const char* name, const LuaObject& value) const;
    void SetCFunctionField(const char* name, LuaHostFunction function, int32_t n = 0) const;
    // Stores a host closure of the function with the n values on top of the
    // stack as upvalues; when size2 is not 0, a userdata holding data1 and
    // data2 becomes one more, last upvalue.
    void SetClosureField(const char* name, LuaHostFunction function, int32_t n, const void* data1,
                         size_t size1, const void* data2, size_t size2) const;
    // Stores a closure of the dispatcher whose only upvalue is a new userdata
    // of size bytes; answers its payload for the caller's pair.
    void* AddMethod(const CSTRING& name, size_t size, LuaHostFunction dispatcher) const;

    // Makes the table held by the metatable handle (none when it holds no
    // table) the metatable of the value: a table's or full userdata's own,
    // else the per-type metatable of the state.
    static void SetMetatable(const LuaObject& value, const LuaObject& metatable);
    // True when the value is a full userdata whose metatable is the table
    // held by the metatable handle.
    static bool IsUserdataWithMetatable(const LuaObject& metatable, const LuaObject& value);

    // The text of a string; a number is first replaced, in this handle, by
    // the string of its "%d" text. Null for any other value.
    const char* NumberToStringInPlace();

    // Pushes the value on the handle's state; answers the new top's slot.
    LuaStackSlot Push() const;

private:
    void Bind(lua_State* L);
    LuaTable* Table() const { return static_cast<LuaTable*>(value.object); }
    LuaObject Result(const LuaValue& v) const;
};

// Steps a table walk: from the key handle's key to the next entry, written
// into both handles (attached to L). False at the end, handles unchanged.
// Raises "invalid key to 'next'" for a key the table does not hold.
bool LuaTableNextEntry(lua_State* L, const LuaObject& table, LuaObject& key, LuaObject& value);

// A walk over a table held by a handle, in the engine's `next` order.
//
//     for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) Use(it.GetKey(), it.GetValue());
class LUA_TABLE_ITERATOR {
public:
    explicit LUA_TABLE_ITERATOR(const LuaObject& table, bool start = true);
    bool First();
    bool Next();
    bool IsValid() const { return !atEnd_; }
    const LuaObject& GetKey() const { return key_; }
    const LuaObject& GetValue() const { return value_; }

private:
    LuaObject key_;
    LuaObject value_;
    LuaObject table_;
    bool atEnd_ = false;
};
