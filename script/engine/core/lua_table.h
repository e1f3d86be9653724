// Tables: an array part for the keys 1..n and a hash part for all other
// keys, resized together when the hash part is full.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>

struct LuaTableNode {
    LuaValue value;
    LuaValueWord keyValue;
    int32_t keyTag;  // LUA_TAG_DEADKEY marks a collected key
    LuaTableNode* next;
};

struct LuaTable : LuaGcHeader {
    uint8_t absenceFlags;  // bit e: the handler of event e is known absent
    uint8_t nodeLog;       // the hash part has 2^nodeLog nodes
    LuaTable* metatable;
    LuaValue* array;
    LuaTableNode* node;
    LuaTableNode* lastFree;
    LuaGcHeader* grayLink;
    int32_t arraySize;
};

enum { LUA_MAX_NODE_LOG = 26 };

// The read-only node of every empty hash part.
extern LuaTableNode LuaEmptyNode;

inline LuaTable* LuaAsTable(const LuaValue* v) { return static_cast<LuaTable*>(v->value.object); }
inline int32_t LuaTableNodeCount(const LuaTable* t) { return 1 << t->nodeLog; }
inline bool LuaTableHasEmptyHash(const LuaTable* t) { return t->node == &LuaEmptyNode; }

// A new table on the object list with arraySize nil entries and room for
// hashSize keys.
LuaTable* LuaTableCreate(lua_State* L, int32_t arraySize, int32_t hashSize);
void LuaTableFree(lua_State* L, LuaTable* t);
void LuaTableResize(lua_State* L, LuaTable* t, int32_t arraySize, int32_t hashSize);

// Lookups: the value slot of the key, or &LuaNilValue.
const LuaValue* LuaTableGet(LuaTable* t, const LuaValue* key);
const LuaValue* LuaTableGetInt(LuaTable* t, LuaNumber key);
const LuaValue* LuaTableGetString(LuaTable* t, const LuaString* key);
const LuaValue* LuaTableGetWideString(LuaTable* t, const LuaWideString* key);

// Sets: the slot for the key, inserted (holding nil) when absent; the
// caller stores the value. The general set clears the absence flags and
// raises "table index is nil" for a nil key.
LuaValue* LuaTableSet(lua_State* L, LuaTable* t, const LuaValue* key);
LuaValue* LuaTableSetInt(lua_State* L, LuaTable* t, LuaNumber key);
LuaValue* LuaTableSetString(lua_State* L, LuaTable* t, LuaString* key);
LuaValue* LuaTableSetWideString(lua_State* L, LuaTable* t, LuaWideString* key);

// Inserts a key that is not present; rehashes when the hash part is full.
LuaValue* LuaTableNewKey(lua_State* L, LuaTable* t, const LuaValue* key);

// A border: t[n] non-nil and t[n + 1] nil, or 0.
int32_t LuaTableLength(LuaTable* t);

// Replaces the key in slot by the next key and writes its value into
// slot + 1; false at the end. Raises "invalid key to 'next'" for a key
// that is not in the table.
bool LuaTableNext(lua_State* L, LuaTable* t, LuaValue* slot);
