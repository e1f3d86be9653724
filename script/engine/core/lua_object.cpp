/*
 * Holds the type names, the shared nil and raw equality of values.
 */
#include "script/engine/core/lua_object.h"

const char* const LuaTypeNames[12] = {
    "nil",   "boolean", "userdata", "number",  "string", "table",
    "function", "userdata", "thread", "wstring", "proto", "upval",
};

const LuaValue LuaNilValue = {{0}, LUA_TAG_NIL};

bool LuaRawEqualValues(const LuaValue* a, const LuaValue* b) {
    // Tags decide first, so the number 1 never equals the string "1".
    if (a->tag != b->tag) return false;
    switch (a->tag) {
        case LUA_TAG_NIL:
            return true;
        // Compares the 32-bit member, not the whole pointer-sized word.
        case LUA_TAG_NUMBER:
            return a->value.number == b->value.number;
        case LUA_TAG_BOOLEAN:
            return a->value.boolean == b->value.boolean;
        default:
            return a->value.pointer == b->value.pointer;
    }
}
