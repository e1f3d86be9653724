/*
 * Builds the global "string" table and ties it to string values. Most entries point at functions
 * of the shared text and pattern code; format and dump are written here and have a LuaBuffer
 * filled, then push it as their result. Registration has to come first, because it leaves the
 * table on the stack top, where LuaSetTextMetatable picks it up as the __index. The wide-string
 * library calls that same function for its own table.
 */
#include "script/engine/lib/lua_string_lib.h"

#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_pattern_functions.h"
#include "script/engine/lib/lua_string_format.h"
#include "script/engine/lib/lua_text_functions.h"
#include "script/engine/lua_api.h"

namespace {

int Format(lua_State* L) {
    LuaBuffer b;
    LuaFormatToBuffer(&b, L, 1);
    LuaBufferPushResult(&b);
    return 1;
}

// Writer callback for LuaChunkDump: the opaque last pointer is the LuaBuffer that Dump hands over,
// and the answer 0 means success.
int32_t WriteToBuffer(lua_State*, const void* bytes, size_t count, void* buffer) {
    LuaBufferAddBytes(static_cast<LuaBuffer*>(buffer), static_cast<const char*>(bytes), count);
    return 0;
}

// dump(f, [strip], [order]): strip is taken when the second argument reads
// as a number; the order text's first character picks the byte order.
int Dump(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_FUNCTION);
    LuaValue scratch;
    // The order text moves up one place when strip is left out: dump(f, 1, s) reads it from
    // argument 3, dump(f, s) with a non-numeric s from argument 2.
    const bool stripGiven = LuaVmToNumber(LuaIndexToValue(L, 2), &scratch) != nullptr;
    const LuaNumber strip = stripGiven ? LuaToNumber(L, 2) : 0;
    const int32_t orderIndex = stripGiven ? 3 : 2;
    char order = '=';
    const int32_t orderType = LuaType(L, orderIndex);
    if (orderType == LUA_TAG_STRING || orderType == LUA_TAG_NUMBER) order = *LuaToLString(L, orderIndex, nullptr);
    // LuaChunkDump gets no stack index, so the optional arguments are dropped to leave the
    // function on top.
    LuaSetTop(L, 1);
    LuaBuffer b;
    LuaBufferInit(L, &b, false);
    // The writer only adds to the buffer, so a script function always dumps.
    if (LuaChunkDump(L, &WriteToBuffer, &b, strip, order) != 0) {
        LuaErrorFormatted(L, "unable to dump given function");
    }
    LuaBufferPushResult(&b);
    return 1;
}

int Gfind(lua_State* L) { LuaErrorFormatted(L, "'string.gfind' was renamed to 'string.gmatch'"); }

const LuaLibraryEntry kStringFunctions[] = {
    {"byte", &LuaStringByte},
    {"char", &LuaStringChar},
    {"dump", &Dump},
    {"find", &LuaStringFind},
    {"format", &Format},
    {"gfind", &Gfind},
    {"gmatch", &LuaStringGmatch},
    {"gsub", &LuaStringGsub},
    {"len", &LuaStringLen},
    {"lower", &LuaStringLower},
    {"match", &LuaStringMatch},
    {"rep", &LuaStringRep},
    {"reverse", &LuaStringReverse},
    {"sub", &LuaStringSub},
    {"upper", &LuaStringUpper},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenStringLibrary(lua_State* L) {
    LuaRegisterLibrary(L, "string", kStringFunctions, 0);
    LuaSetTextMetatable(L, false);
    return 1;
}

// A metatable set on one string value holds for its whole type, so a single temporary string is
// enough to reach them all. The library table must be on top on entry and is on top again on
// return.
void LuaSetTextMetatable(lua_State* L, bool wide) {
    LuaCheckStack(L, 3);
    LuaCreateTable(L, 0, 1);
    if (wide) {
        LuaPushWideLString(L, u"", 0);
    } else {
        LuaPushLString(L, "", 0);
    }
    // From the library table upwards the stack now holds metatable, string and a copy of the
    // metatable: the three slots asked for above. Setting the metatable pops the copy, and the
    // next pop drops the string.
    LuaPushValue(L, -2);
    LuaSetMetatable(L, -2);
    LuaPop(L, 1);
    LuaPushValue(L, -2);
    LuaSetField(L, -2, "__index");
    LuaPop(L, 1);
}
