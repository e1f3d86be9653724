/*
 * Implements the handles through which native code holds and changes script values. A handle keeps
 * its own copy of a value and its tag, and is attached to a state while bound; Bind and Detach
 * manage that link, and the setters store through SetValue, which binds first. Field access goes
 * either through the virtual machine, where metatable handlers can take part, or through the raw
 * table functions, which work on the table alone. Values built on the script stack are popped once
 * a handle or a table holds them.
 */
#include "script/bindings/lua_object.h"

#include "basic/kvstring.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "script/engine/core/lua_tag_methods.h"
#include "script/engine/core/lua_vm.h"

#include <cstring>
#include <string>

namespace {

LuaValue Nil() {
    LuaValue v;
    LuaSetNil(&v);
    return v;
}

LuaValue StringValue(LuaString* s) {
    LuaValue v;
    LuaSetObject(&v, s);
    return v;
}

// The handle's slot on the stack, valid while the frame stays.
LuaValue* SlotValue(LuaStackSlot slot) { return slot.state->base + slot.index - 1; }

// A full userdata holding a pointer, pushed.
LuaUserdata* PushPointerUserdata(lua_State* L, void* pointer) {
    void* payload = LuaNewUserdata(L, sizeof(void*));
    std::memcpy(payload, &pointer, sizeof(void*));
    // LuaNewUserdata returns just the payload, so the object itself is read from the stack top,
    // where the new userdata was left.
    return static_cast<LuaUserdata*>((L->top - 1)->value.object);
}

}  // namespace

LuaObject::LuaObject() {
    next = nullptr;
    previous = nullptr;
    value.pointer = nullptr;
    tag = LUA_TAG_NIL;
    state = nullptr;
}

LuaObject::LuaObject(lua_State* L) : LuaObject() { Bind(L); }

LuaObject::LuaObject(LuaStackSlot slot) : LuaObject() { AssignSlot(slot); }

// The links are not copied, because each handle is attached on its own. A copy of an unbound
// handle stays unbound.
LuaObject::LuaObject(const LuaObject& other) : LuaObject() {
    if (other.state != nullptr) SetValue(other.state, other.GetValue());
}

LuaObject LuaObject::Globals(lua_State* L) {
    LuaObject globals;
    globals.SetValue(L, L->globals);
    return globals;
}

void LuaObject::Assign(const LuaObject& other) {
    // Without this test, Detach would clear the very value that is about to be copied.
    if (&other == this) return;
    Detach();
    if (other.state != nullptr) SetValue(other.state, other.GetValue());
}

// Copies the slot's value, so the handle does not depend on the frame afterwards. Slot indexes
// count from 1: index 1 is the value at the frame's base.
void LuaObject::AssignSlot(LuaStackSlot slot) {
    Detach();
    if (slot.state != nullptr) SetValue(slot.state, *SlotValue(slot));
}

void LuaObject::Detach() {
    if (state != nullptr) LuaDetachHandle(this);
    // A null state marks the handle as unbound, so a second Detach does not unlink it again.
    state = nullptr;
    value.pointer = nullptr;
    tag = LUA_TAG_NIL;
}

// Attaches the handle once per state; the early return keeps a bound handle from being linked
// twice. The value is left alone, so a caller that changes the state has to store a new one, as
// SetValue does.
void LuaObject::Bind(lua_State* L) {
    if (state == L) return;
    if (state != nullptr) LuaDetachHandle(this);
    LuaAttachHandle(L, this);
    state = L;
}

void LuaObject::SetValue(lua_State* L, const LuaValue& v) {
    Bind(L);
    value = v.value;
    tag = v.tag;
}

LuaValue LuaObject::GetValue() const {
    LuaValue v;
    v.value = value;
    v.tag = tag;
    return v;
}

void LuaObject::SetNil(lua_State* L) { SetValue(L, Nil()); }

void LuaObject::SetBoolean(lua_State* L, int32_t b) {
    LuaValue v;
    LuaSetBoolean(&v, b != 0);
    SetValue(L, v);
}

void LuaObject::SetInteger(lua_State* L, LuaNumber n) {
    LuaValue v;
    LuaSetNumber(&v, n);
    SetValue(L, v);
}

// A null text gives nil, not an empty string. A negative length means that the text ends at its
// first zero; with an explicit length, zero bytes inside the text are kept.
void LuaObject::SetString(lua_State* L, const char* text, int32_t length) {
    Bind(L);
    if (text == nullptr) {
        SetNil(L);
        return;
    }
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    SetValue(L, StringValue(LuaInternString(L, text, n)));
}

// Follows the rules of SetString, but the count is in 16-bit units, not bytes.
void LuaObject::SetWideString(lua_State* L, const char16_t* text, int32_t count) {
    Bind(L);
    if (text == nullptr) {
        SetNil(L);
        return;
    }
    size_t n = 0;
    if (count < 0) {
        while (text[n] != 0) ++n;
    } else {
        n = static_cast<size_t>(count);
    }
    LuaValue v;
    LuaSetObject(&v, LuaInternWideString(L, text, n));
    SetValue(L, v);
}

void LuaObject::SetNewTable(lua_State* L, int32_t arraySize, int32_t hashSize) {
    LuaCreateTable(L, arraySize, hashSize);
    // The handle takes the table before the slot is dropped, so the new table is held by one or
    // the other throughout.
    SetValue(L, *(L->top - 1));
    --L->top;
}

void LuaObject::SetPointerUserdata(lua_State* L, void* pointer) {
    PushPointerUserdata(L, pointer);
    SetValue(L, *(L->top - 1));
    --L->top;
}

// Rewrites the pointer at the start of a userdata's payload to an address inside that same
// payload, behind the pointer. With 8-byte pointers and a length of 24, offsets 8 to 23 are
// accepted; any other address, or another type of value, changes nothing.
void LuaObject::SetUserdataSelf(void* address) {
    if (tag != LUA_TAG_USERDATA) return;
    LuaUserdata* u = static_cast<LuaUserdata*>(value.object);
    char* payload = static_cast<char*>(u->Payload());
    char* at = static_cast<char*>(address);
    if (u->length < sizeof(void*) || at < payload + sizeof(void*) || at >= payload + u->length) return;
    std::memcpy(payload, &address, sizeof(void*));
}

bool LuaObject::IsTrue() const {
    switch (tag) {
        case LUA_TAG_NIL: return false;
        case LUA_TAG_BOOLEAN: return value.boolean != 0;
        // The number 0 counts as false here, unlike in standard Lua, where only nil and false do.
        case LUA_TAG_NUMBER: return value.number != 0;
        default: return true;
    }
}

// A value that is not a function still counts when its call handler is itself a function. An
// unbound handle has no state in which to look for a handler.
bool LuaObject::IsCallable() const {
    if (tag == LUA_TAG_FUNCTION) return true;
    if (state == nullptr) return false;
    const LuaValue v = GetValue();
    return LuaHandlerOf(state, &v, LUA_EVENT_CALL)->tag == LUA_TAG_FUNCTION;
}

// An unbound handle gives an unbound result; a bound one whose value has no metatable gives nil
// bound to the state.
LuaObject LuaObject::GetMetatable() const {
    LuaObject result;
    if (state == nullptr) return result;
    const LuaValue v = GetValue();
    LuaTable* mt = LuaMetatableOf(state, &v);
    LuaValue m = Nil();
    if (mt != nullptr) LuaSetObject(&m, mt);
    result.SetValue(state, m);
    return result;
}

// The pointer leads into the string object, not to a copy, so it is good only while that string is
// alive. Numbers are not converted and give null.
const void* LuaObject::GetStringData() const {
    if (tag == LUA_TAG_STRING) return static_cast<LuaString*>(value.object)->Bytes();
    if (tag == LUA_TAG_WSTRING) return static_cast<LuaWideString*>(value.object)->Units();
    return nullptr;
}

// The unit depends on the type: bytes for a string or a userdata, 16-bit units for a wide string.
// Tables are counted by GetLength and give 0 here.
size_t LuaObject::GetSize() const {
    switch (tag) {
        case LUA_TAG_STRING: return static_cast<LuaString*>(value.object)->length;
        case LUA_TAG_WSTRING: return static_cast<LuaWideString*>(value.object)->length;
        case LUA_TAG_USERDATA: return static_cast<LuaUserdata*>(value.object)->length;
        default: return 0;
    }
}

void* LuaObject::GetPointer() const {
    switch (tag) {
        case LUA_TAG_LIGHTUSERDATA: return value.pointer;
        // This is the address of the payload, not a pointer stored in it, so after
        // SetPointerUserdata the caller still has to read the pointer from there.
        case LUA_TAG_USERDATA: return static_cast<LuaUserdata*>(value.object)->Payload();
        case LUA_TAG_TABLE:
        case LUA_TAG_FUNCTION: return value.object;
        default: return nullptr;
    }
}

int32_t LuaObject::GetLength() const {
    switch (tag) {
        case LUA_TAG_TABLE: return LuaTableLength(Table());
        // A number counts the characters of its text form, while the handle keeps the number.
        case LUA_TAG_NUMBER: return static_cast<int32_t>(std::to_string(value.number).size());
        default: return static_cast<int32_t>(GetSize());
    }
}

// Wraps a value in a handle of the same state. For an unbound handle, Bind sees equal null states
// and returns, so the result is unbound too.
LuaObject LuaObject::Result(const LuaValue& v) const {
    LuaObject result;
    result.SetValue(state, v);
    return result;
}

LuaObject LuaObject::GetField(const char* name) const {
    // Looks the name up without creating it, so asking for unknown names adds no strings to the
    // state. The handle must be bound.
    LuaString* key = LuaFindString(state, name, std::strlen(name));
    if (key == nullptr) return Result(Nil());  // no table can hold a key never made
    const LuaValue t = GetValue();
    const LuaValue k = StringValue(key);
    LuaValue found = Nil();
    LuaVmGetTable(state, &t, &k, &found);
    return Result(found);
}

LuaObject LuaObject::GetIndex(LuaNumber n) const {
    const LuaValue t = GetValue();
    LuaValue k;
    LuaSetNumber(&k, n);
    LuaValue found = Nil();
    LuaVmGetTable(state, &t, &k, &found);
    return Result(found);
}

// The raw readers do not test the tag before using Table(), so the handle has to hold a table.
LuaObject LuaObject::RawGetField(const char* name) const {
    LuaString* key = LuaFindString(state, name, std::strlen(name));
    if (key == nullptr) return Result(Nil());
    return Result(*LuaTableGetString(Table(), key));
}

LuaObject LuaObject::RawGetIndex(LuaNumber n) const { return Result(*LuaTableGetInt(Table(), n)); }

LuaObject LuaObject::RawGet(const LuaObject& key) const {
    if (key.IsNil()) return Result(Nil());
    const LuaValue k = key.GetValue();
    return Result(*LuaTableGet(Table(), &k));
}

// Walks nested tables with raw reads. "items.2.name" reads the field "items", then index 2, then
// the field "name". A part that reads as a number is used as a number key, so an entry stored
// under the string "2" is not found this way.
LuaObject LuaObject::GetByPath(const char* path) const {
    std::string rest(path);
    LuaObject current(*this);
    size_t start = 0;
    for (;;) {
        const size_t dot = rest.find('.', start);
        const std::string part = rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Tested before every part, because the raw reads below need a table. A path that runs on
        // past a plain value gives nil.
        if (!current.IsTable()) return Result(Nil());
        LuaNumber n = 0;
        current = LuaTextToNumber(part.c_str(), &n) ? current.RawGetIndex(n) : current.RawGetField(part.c_str());
        if (current.IsNil() || dot == std::string::npos) return current;
        start = dot + 1;
    }
}

void LuaObject::RawSet(const LuaObject& key, const LuaObject& v) const {
    const LuaValue k = key.GetValue();
    const LuaValue stored = v.GetValue();
    *LuaTableSet(state, Table(), &k) = stored;
    // A raw store bypasses the virtual machine, so the collector has to be told here. Otherwise a
    // table it has already visited could hold a value it has not seen and would free.
    LuaGcTableBarrier(state, Table(), &stored);
}

void LuaObject::RemoveField(const char* name) const {
    const LuaValue t = GetValue();
    const LuaValue k = StringValue(LuaInternString(state, name, std::strlen(name)));
    // Storing nil is how Lua removes an entry. The store goes through the virtual machine, so a
    // handler for new fields can take part.
    const LuaValue nil = Nil();
    LuaVmSetTable(state, &t, &k, &nil);
}

// An unbound handle ignores the call. The value should come from the same state, since just its
// bits are copied into the table.
void LuaObject::SetField(const char* name, const LuaObject& value) const {
    if (state == nullptr) return;
    const LuaValue t = GetValue();
    const LuaValue k = StringValue(LuaInternString(state, name, std::strlen(name)));
    const LuaValue v = value.GetValue();
    LuaVmSetTable(state, &t, &k, &v);
}

// Converts the handle's own copy; the table or slot the number came from keeps the number. The
// pointer returned belongs to the string now in the handle, and other types, wide strings
// included, give null.
const char* LuaObject::NumberToStringInPlace() {
    if (tag == LUA_TAG_NUMBER && state != nullptr) {
        CSTRING text;
        text.Format("%d", static_cast<int>(value.number));
        SetString(state, text.GetText(), text.GetLength());
    }
    return tag == LUA_TAG_STRING ? static_cast<const char*>(GetStringData()) : nullptr;
}

LuaObject LuaObject::CreateTableField(const char* name, int32_t arraySize, int32_t hashSize) const {
    LuaObject created;
    // The local handle holds the table while the key is made and stored. The field and the
    // returned handle then share this one table.
    created.SetNewTable(state, arraySize, hashSize);
    const LuaValue t = GetValue();
    const LuaValue k = StringValue(LuaInternString(state, name, std::strlen(name)));
    const LuaValue v = created.GetValue();
    LuaVmSetTable(state, &t, &k, &v);
    return created;
}

void LuaObject::SetCFunctionField(const char* name, LuaHostFunction function, int32_t n) const {
    SetClosureField(name, function, n, nullptr, 0, nullptr, 0);
}

// Expects n upvalues on the stack top. When size2 is not 0, both data blocks are packed into one
// userdata that becomes the last upvalue: with n = 1, size1 = 8 and size2 = 16, it has 24 bytes,
// the second block starts at offset 8, and the closure gets 2 upvalues.
void LuaObject::SetClosureField(const char* name, LuaHostFunction function, int32_t n, const void* data1,
                                size_t size1, const void* data2, size_t size2) const {
    lua_State* L = state;
    LuaGcCheckStep(L);
    if (size2 != 0) {
        char* payload = static_cast<char*>(LuaNewUserdata(L, size1 + size2));
        if (size1 != 0) std::memcpy(payload, data1, size1);
        std::memcpy(payload + size1, data2, size2);
        ++n;
    }
    LuaPushCClosure(L, function, n);
    const LuaValue t = GetValue();
    const LuaValue k = StringValue(LuaInternString(L, name, std::strlen(name)));
    const LuaValue closure = *(L->top - 1);
    LuaVmSetTable(L, &t, &k, &closure);
    // Popped only now, so that the stack holds the closure while the key is made and the store
    // runs. The upvalues were already taken off when the closure was made.
    --L->top;
}

// The new userdata is the closure's one upvalue, which keeps the payload alive after the stack is
// popped. Nothing is written to it here, so the caller has to fill it before a script can call the
// method.
void* LuaObject::AddMethod(const CSTRING& name, size_t size, LuaHostFunction dispatcher) const {
    lua_State* L = state;
    void* payload = LuaNewUserdata(L, size);
    SetClosureField(name.GetText(), dispatcher, 1, nullptr, 0, nullptr, 0);
    return payload;
}

void LuaObject::SetMetatable(const LuaObject& value, const LuaObject& metatable) {
    lua_State* L = value.state;
    if (L == nullptr) return;
    value.Push();
    // Anything but a table of the same state is replaced by nil, which takes the present metatable
    // away.
    if (metatable.tag == LUA_TAG_TABLE && metatable.state == L) {
        metatable.Push();
    } else {
        LuaPushNil(L);
    }
    // The value lies at -2 under the metatable. This call pops the metatable, and setting the top
    // to -2 then drops the value.
    LuaSetMetatable(L, -2);
    LuaSetTop(L, -2);
}

bool LuaObject::IsUserdataWithMetatable(const LuaObject& metatable, const LuaObject& value) {
    if (metatable.tag != LUA_TAG_TABLE || value.tag != LUA_TAG_USERDATA) return false;
    const LuaUserdata* u = static_cast<const LuaUserdata*>(value.value.object);
    // Compares identity with the userdata's direct metatable; no chain of base classes is
    // followed.
    return u->metatable == metatable.Table();
}

LuaStackSlot LuaObject::Push() const {
    lua_State* L = state;
    if (L->top >= L->currentCall->top && L->top - L->base < 8000) {
        // Growing may move the stack, so raw pointers to slots must not be kept across a push; the
        // slot returned is found by index instead. The call's limit rises along with it.
        LuaEnsureStack(L, 1);
        ++L->currentCall->top;
    }
    *L->top = GetValue();
    ++L->top;
    return LuaStackSlot::Top(L);
}

// Moves on to the entry after key; a nil key starts the walk. At the end both handles keep what
// they had. The table handle must hold a table, and as usual in Lua, new keys must not be added
// during a walk.
bool LuaTableNextEntry(lua_State* L, const LuaObject& table, LuaObject& key, LuaObject& value) {
    LuaValue pair[2];
    pair[0] = key.GetValue();
    LuaSetNil(&pair[1]);
    if (!LuaTableNext(L, static_cast<LuaTable*>(table.GetValue().value.object), pair)) return false;
    key.SetValue(L, pair[0]);
    value.SetValue(L, pair[1]);
    return true;
}

LUA_TABLE_ITERATOR::LUA_TABLE_ITERATOR(const LuaObject& table, bool start)
    : key_(table.GetState()), value_(table.GetState()), table_(table) {
    // Without start, key_ is still nil, so the first Next gives the first entry just as First
    // would.
    if (start) First();
}

bool LUA_TABLE_ITERATOR::First() {
    key_.SetNil(table_.GetState());
    atEnd_ = false;
    return Next();
}

bool LUA_TABLE_ITERATOR::Next() {
    if (LuaTableNextEntry(table_.GetState(), table_, key_, value_)) return true;
    // key_ stays on the last entry, so another Next without First looks behind that entry again,
    // not at the start.
    atEnd_ = true;
    return false;
}
