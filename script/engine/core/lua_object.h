// Script values and the collectable objects behind them.
//
// A value slot is {value word, tag}. The value word is pointer-sized: a
// 32-bit signed number, a boolean (0 or 1), a light-userdata pointer or a
// pointer to a collectable object, stored at full width. Every collectable
// object starts with LuaGcHeader; its tag tells its kind.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t LuaNumber;
typedef uint32_t LuaInstruction;

struct lua_State;
struct LuaTable;
struct LuaProto;

// Type tags. 0-9 are script-visible, 10-12 internal.
enum : int32_t {
    LUA_TAG_NIL = 0,
    LUA_TAG_BOOLEAN = 1,
    LUA_TAG_LIGHTUSERDATA = 2,
    LUA_TAG_NUMBER = 3,
    LUA_TAG_STRING = 4,
    LUA_TAG_TABLE = 5,
    LUA_TAG_FUNCTION = 6,
    LUA_TAG_USERDATA = 7,
    LUA_TAG_THREAD = 8,
    LUA_TAG_WSTRING = 9,
    LUA_TAG_PROTO = 10,
    LUA_TAG_UPVAL = 11,
    LUA_TAG_DEADKEY = 12,
};

// Type names by tag (0-11); light and full userdata both name "userdata".
extern const char* const LuaTypeNames[12];

// Header of every collectable object.
struct LuaGcHeader {
    LuaGcHeader* next;  // all-objects list, string-table chain or upvalue chain
    uint8_t tag;
    uint8_t marks;
};

// Mark bits of LuaGcHeader::marks.
enum : uint8_t {
    LUA_MARK_WHITE0 = 1 << 0,
    LUA_MARK_WHITE1 = 1 << 1,
    LUA_MARK_BLACK = 1 << 2,
    LUA_MARK_FINALIZED = 1 << 3,
    LUA_MARK_WEAKVALUES = 1 << 4,
    LUA_MARK_FIXED = 1 << 5,
    LUA_MARK_MAINTHREAD = 1 << 6,
};

union LuaValueWord {
    LuaNumber number;
    int32_t boolean;
    void* pointer;
    LuaGcHeader* object;
};

struct LuaValue {
    LuaValueWord value;
    int32_t tag;
};
static_assert(sizeof(LuaValue) == 16, "a value slot is one pointer word and a 32-bit tag");

// The shared read-only nil; lookups that find nothing return its address.
extern const LuaValue LuaNilValue;

inline bool LuaIsCollectable(const LuaValue* v) { return v->tag > LUA_TAG_NUMBER; }
inline bool LuaIsNil(const LuaValue* v) { return v->tag == LUA_TAG_NIL; }
// nil, false and the number 0 are false; everything else is true.
inline bool LuaIsFalse(const LuaValue* v) {
    return v->tag == LUA_TAG_NIL || (v->tag == LUA_TAG_BOOLEAN && v->value.boolean == 0) ||
           (v->tag == LUA_TAG_NUMBER && v->value.number == 0);
}

// Setters clear the whole value word first, so equal values have equal words.
inline void LuaSetNil(LuaValue* v) {
    v->value.pointer = nullptr;
    v->tag = LUA_TAG_NIL;
}
inline void LuaSetNumber(LuaValue* v, LuaNumber n) {
    v->value.pointer = nullptr;
    v->value.number = n;
    v->tag = LUA_TAG_NUMBER;
}
inline void LuaSetBoolean(LuaValue* v, bool b) {
    v->value.pointer = nullptr;
    v->value.boolean = b ? 1 : 0;
    v->tag = LUA_TAG_BOOLEAN;
}
inline void LuaSetLightUserdata(LuaValue* v, void* p) {
    v->value.pointer = p;
    v->tag = LUA_TAG_LIGHTUSERDATA;
}
inline void LuaSetObject(LuaValue* v, LuaGcHeader* o) {
    v->value.object = o;
    v->tag = o->tag;
}

// 8-bit string (tag 4): the bytes and one zero byte follow the record.
struct LuaString : LuaGcHeader {
    uint8_t reserved;  // reserved-word index + 1, 0 for ordinary strings
    uint32_t hash;
    uint32_t length;   // bytes
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

// Wide string (tag 9): the 16-bit units and one zero unit follow the record.
struct LuaWideString : LuaGcHeader {
    uint8_t reserved;  // always 0
    uint32_t hash;
    uint32_t length;   // units
    char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(this + 1); }
};

typedef int (*LuaHostFunction)(lua_State* L);

// The fields both kinds of function closure (tag 6) begin with.
struct LuaClosureHeader : LuaGcHeader {
    uint8_t kind;  // 1 host function, 0 script function
    uint8_t upvalueCount;
    LuaGcHeader* grayLink;
    LuaTable* environment;
};

struct LuaUpvalue;

// Host function closure (kind 1); the upvalue values follow.
struct LuaCClosure : LuaClosureHeader {
    LuaHostFunction function;
    LuaValue* Upvalues() { return reinterpret_cast<LuaValue*>(this + 1); }
};

// Script function closure (kind 0); the upvalue pointers follow.
struct LuaScriptClosure : LuaClosureHeader {
    LuaProto* proto;
    LuaUpvalue** Upvalues() { return reinterpret_cast<LuaUpvalue**>(this + 1); }
};

// Full userdata (tag 7); the payload follows the record.
// The record is 16-byte aligned so that the payload after it is too.
struct alignas(16) LuaUserdata : LuaGcHeader {
    LuaTable* metatable;
    LuaTable* environment;
    uint32_t length;
    void* Payload() { return this + 1; }
};

// Upvalue (tag 11): open while location points into a stack, closed when it
// points at closedValue.
struct LuaUpvalue : LuaGcHeader {
    LuaValue* location;
    union {
        LuaValue closedValue;
        struct {
            LuaUpvalue* previous;
            LuaUpvalue* next;
        } open;
    };
};

inline size_t LuaStringSize(size_t length) { return sizeof(LuaString) + length + 1; }
inline size_t LuaWideStringSize(size_t units) {
    return sizeof(LuaWideString) + (units + 1) * sizeof(char16_t);
}
inline size_t LuaCClosureSize(size_t upvalues) { return sizeof(LuaCClosure) + upvalues * sizeof(LuaValue); }
inline size_t LuaScriptClosureSize(size_t upvalues) {
    return sizeof(LuaScriptClosure) + upvalues * sizeof(LuaUpvalue*);
}
inline size_t LuaUserdataSize(size_t length) { return sizeof(LuaUserdata) + length; }

inline LuaString* LuaAsString(const LuaValue* v) { return static_cast<LuaString*>(v->value.object); }
inline LuaWideString* LuaAsWideString(const LuaValue* v) {
    return static_cast<LuaWideString*>(v->value.object);
}

// Same tag, and either nil or equal value words. Strings and wide strings
// are interned, so this is content equality for them, identity otherwise.
bool LuaRawEqualValues(const LuaValue* a, const LuaValue* b);
