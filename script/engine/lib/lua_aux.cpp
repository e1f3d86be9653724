/*
 * Host functions read their arguments, raise errors and set up tables with these helpers, which
 * work on the value stack of the running frame. A check converts the value in one slot and returns
 * it; a mismatch goes through LuaArgError to LuaErrorFormatted, which puts the script position in
 * front and raises, so the caller goes on only with a good value. The table helpers address slots
 * relative to the top, so the number of values each step pushes or removes matters.
 */
#include "script/engine/lib/lua_aux.h"

#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lua_api.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_number_text.h"

#include <cstring>

namespace {

// LUA_NONE lies below the nil tag, so it is sorted out before the tag indexes LuaTypeNames.
const char* ArgumentTypeName(lua_State* L, int32_t argument) {
    const int32_t tag = LuaType(L, argument);
    return tag == LUA_NONE ? "no value" : LuaTypeNames[tag];
}

bool ReadsAsNumber(lua_State* L, int32_t argument) {
    LuaValue scratch;
    return LuaVmToNumber(LuaIndexToValue(L, argument), &scratch) != nullptr;
}

}  // namespace

void LuaArgError(lua_State* L, int32_t argument, const char* extra) {
    LuaDebugRecord record;
    if (!LuaGetStack(L, 0, &record)) LuaErrorFormatted(L, "bad argument #%d (%s)", argument, extra);
    LuaGetInfo(L, "n", &record);
    const char* name = record.name != nullptr ? record.name : "?";
    if (std::strcmp(record.nameKind, "method") == 0) {
        // In a:f(x) the object is argument 1 and x is argument 2, so a bad x is reported as #1; a
        // bad object comes down to 0 and gets its own message.
        --argument;
        if (argument == 0) LuaErrorFormatted(L, "calling '%s' on bad self (%s)", name, extra);
    }
    LuaErrorFormatted(L, "bad argument #%d to '%s' (%s)", argument, name, extra);
}

void LuaArgTypeError(lua_State* L, int32_t argument, const char* expected) {
    LuaArgError(L, argument,
                LuaPushFormatted(L, "%s expected, got %s", expected, ArgumentTypeName(L, argument)));
}

const char* LuaCheckString(lua_State* L, int32_t argument, size_t* length) {
    const char* s = LuaToLString(L, argument, length);
    if (s == nullptr) LuaArgTypeError(L, argument, LuaTypeNames[LUA_TAG_STRING]);
    return s;
}

const char16_t* LuaCheckWideString(lua_State* L, int32_t argument, size_t* length) {
    const char16_t* s = LuaToWideLString(L, argument, length);
    if (s == nullptr) LuaArgTypeError(L, argument, LuaTypeNames[LUA_TAG_WSTRING]);
    return s;
}

LuaNumber LuaCheckNumber(lua_State* L, int32_t argument) {
    const LuaNumber n = LuaToNumber(L, argument);
    // Zero is also what a failed conversion gives, so only then is the value converted again: "0"
    // passes, "abc" raises.
    if (n == 0 && !ReadsAsNumber(L, argument)) LuaArgTypeError(L, argument, LuaTypeNames[LUA_TAG_NUMBER]);
    return n;
}

void* LuaCheckUserdata(lua_State* L, int32_t argument, const char* name) {
    void* payload = LuaToUserdata(L, argument);
    if (payload != nullptr && LuaGetMetatable(L, argument)) {
        LuaGetField(L, LUA_REGISTRY_INDEX, name);
        // The metatable is at -2 and registry[name] at -1; raw equality asks for the same table,
        // not for equal contents. Both are popped before the payload is returned.
        const bool same = LuaRawEqual(L, -1, -2);
        LuaPop(L, 2);
        if (same) return payload;
    }
    LuaArgTypeError(L, argument, name);
}

int32_t LuaCheckOption(lua_State* L, int32_t argument, const char* defaultName, const char* const list[]) {
    const char* name =
        defaultName != nullptr && LuaIsAbsent(L, argument) ? defaultName : LuaCheckString(L, argument);
    for (int32_t i = 0; list[i] != nullptr; ++i) {
        if (std::strcmp(list[i], name) == 0) return i;
    }
    LuaArgError(L, argument, LuaPushFormatted(L, "invalid option '%s'", name));
}

bool LuaIsAbsent(lua_State* L, int32_t argument) { return LuaType(L, argument) <= LUA_TAG_NIL; }

void LuaCheckAny(lua_State* L, int32_t argument) {
    if (LuaType(L, argument) == LUA_NONE) LuaArgError(L, argument, "value expected");
}

void LuaCheckType(lua_State* L, int32_t argument, int32_t tag) {
    if (LuaType(L, argument) != tag) LuaArgTypeError(L, argument, LuaTypeNames[tag]);
}

LuaNumber LuaOptInteger(lua_State* L, int32_t argument, LuaNumber defaultValue) {
    return LuaIsAbsent(L, argument) ? defaultValue : LuaCheckInteger(L, argument);
}

const char* LuaOptString(lua_State* L, int32_t argument, const char* defaultValue, size_t* length) {
    if (LuaIsAbsent(L, argument)) {
        // The length is set for the default too; a null default counts as length 0.
        if (length != nullptr) *length = defaultValue != nullptr ? std::strlen(defaultValue) : 0;
        return defaultValue;
    }
    return LuaCheckString(L, argument, length);
}

void LuaPushWhere(lua_State* L, int32_t level) {
    LuaDebugRecord record;
    if (LuaGetStack(L, level, &record)) {
        LuaGetInfo(L, "Sl", &record);
        if (record.currentLine > 0) {
            LuaPushFormatted(L, "%s:%d: ", record.shortSource, record.currentLine);
            return;
        }
    }
    LuaPushLString(L, "", 0);
}

void LuaErrorFormatted(lua_State* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Level 0 is the host function itself, level 1 its caller. LuaPushWhere pushes one string even
    // when it has no position, so the concat of two values below holds.
    LuaPushWhere(L, 1);
    LuaPushVFormatted(L, format, args);
    va_end(args);
    LuaConcat(L, 2);
    LuaErrorMessage(L);
}

void LuaEnsureStack(lua_State* L, int32_t n, const char* message) {
    if (n <= 0) return;
    if (!LuaCheckStack(L, n)) LuaErrorFormatted(L, "stack overflow (%s)", message);
}

void LuaRegisterLibrary(lua_State* L, const char* libraryName, const LuaLibraryEntry* list, int32_t upvalueCount) {
    if (libraryName != nullptr) {
        int32_t size = 0;
        for (const LuaLibraryEntry* e = list; e->name != nullptr; ++e) ++size;
        LuaFindTable(L, LUA_REGISTRY_INDEX, "_LOADED", 1);
        LuaGetField(L, -1, libraryName);
        if (LuaType(L, -1) != LUA_TAG_TABLE) {
            LuaPop(L, 1);
            if (LuaFindTable(L, LUA_GLOBALS_INDEX, libraryName, size) != nullptr) {
                LuaErrorFormatted(L, "name conflict for module '%s'", libraryName);
            }
            LuaPushValue(L, -1);
            LuaSetField(L, -3, libraryName);
        }
        LuaRemove(L, -2);
        // The table moves below the upvalues, to -3 when there are two, which is the layout a
        // caller without a library name provides.
        LuaInsert(L, -(upvalueCount + 1));
    }
    for (const LuaLibraryEntry* e = list; e->name != nullptr; ++e) {
        // The index stays the same because each push shifts the stack by one: with u1 and u2 on
        // top, -2 is first u1, then u2.
        for (int32_t i = 0; i < upvalueCount; ++i) LuaPushValue(L, -upvalueCount);
        LuaPushCClosure(L, e->function, upvalueCount);
        LuaSetField(L, -(upvalueCount + 2), e->name);
    }
    LuaPop(L, upvalueCount);
}

const char* LuaFindTable(lua_State* L, int32_t index, const char* name, int32_t sizeHint) {
    LuaPushValue(L, index);
    const char* end;
    do {
        end = std::strchr(name, '.');
        if (end == nullptr) end = name + std::strlen(name);
        LuaPushLString(L, name, static_cast<size_t>(end - name));
        LuaRawGet(L, -2);
        if (LuaType(L, -1) == LUA_TAG_NIL) {
            LuaPop(L, 1);
            LuaCreateTable(L, 0, *end == '.' ? 1 : sizeHint);
            LuaPushLString(L, name, static_cast<size_t>(end - name));
            LuaPushValue(L, -2);
            LuaSetTable(L, -4);
        } else if (LuaType(L, -1) != LUA_TAG_TABLE) {
            // Takes off the value and its parent, so a conflict leaves the stack as it was on
            // entry.
            LuaPop(L, 2);
            return name;
        }
        LuaRemove(L, -2);
        // After the last component this points past the terminator, but the loop ends on *end
        // before name is read again.
        name = end + 1;
    } while (*end == '.');
    return nullptr;
}

int32_t LuaNewMetatable(lua_State* L, const char* name) {
    LuaGetField(L, LUA_REGISTRY_INDEX, name);
    if (LuaType(L, -1) != LUA_TAG_NIL) return 0;
    LuaPop(L, 1);
    LuaCreateTable(L, 0, 0);
    LuaPushValue(L, -1);
    LuaSetField(L, LUA_REGISTRY_INDEX, name);
    return 1;
}

int32_t LuaGetMetaField(lua_State* L, int32_t index, const char* field) {
    if (!LuaGetMetatable(L, index)) return 0;
    LuaPushString(L, field);
    LuaRawGet(L, -2);
    if (LuaType(L, -1) == LUA_TAG_NIL) {
        LuaPop(L, 2);
        return 0;
    }
    LuaRemove(L, -2);
    return 1;
}

// The search goes on behind each match in the source text, so inserted text is not searched again:
// "a" to "aa" turns "aba" into "aabaa". An empty pattern would match at the same place forever.
const char* LuaReplaceAll(lua_State* L, const char* text, const char* pattern, const char* replacement) {
    const size_t patternLength = std::strlen(pattern);
    LuaBuffer buffer;
    LuaBufferInit(L, &buffer, false);
    const char* found;
    while ((found = std::strstr(text, pattern)) != nullptr) {
        LuaBufferAddBytes(&buffer, text, static_cast<size_t>(found - text));
        LuaBufferAddBytes(&buffer, replacement, std::strlen(replacement));
        text = found + patternLength;
    }
    LuaBufferAddBytes(&buffer, text, std::strlen(text));
    LuaBufferPushResult(&buffer);
    // The characters belong to the string on the top, so they are good only while the caller keeps
    // it reachable.
    return LuaToLString(L, -1, nullptr);
}
