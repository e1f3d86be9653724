/*
 * Scripts call these host functions with their arguments in slots 1 and up; each pushes its
 * results and returns how many of the top values count. LuaOpenBaseLibrary puts the listed
 * functions into the globals table and adds newproxy separately, because that one needs a table as
 * its upvalue. Bad arguments raise through the check helpers, while the load functions hand a
 * failure back as nil and a message. print and LOG share one routine that calls the script-visible
 * converters and sends wide text to the sink held in the global state.
 */
#include "script/engine/lib/lua_base_lib.h"

#include "platform/debug_output.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_load_file.h"
#include "script/engine/lua_api.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum : size_t { kDebugPieceUnits = 511 };

// Calls the function below the top argumentCount values.
void CallTop(lua_State* L, int32_t argumentCount, int32_t wantedResults) {
    // The function lies just below its arguments: with two arguments it is at top - 3.
    LuaCall(L, L->top - (argumentCount + 1), wantedResults);
}

// Calls the metafield event of the value at index with the value; answers
// whether there was one (its first result is then on the top).
bool CallMeta(lua_State* L, int32_t index, const char* event) {
    if (LuaGetMetaField(L, index, event) == 0) return false;
    // The handler is already on the stack here, so index has to count from the bottom; a negative
    // one would now name another slot.
    LuaPushValue(L, index);
    CallTop(L, 1, 1);
    return true;
}

// The address that "%p" shows for the value.
const void* AddressOf(lua_State* L, int32_t index) {
    // The default branch reads the object pointer, which suits collectable values only.
    // PushPlainText handles nil and booleans itself, and its callers deal with numbers beforehand.
    const LuaValue* v = LuaIndexToValue(L, index);
    switch (v->tag) {
        case LUA_TAG_USERDATA:
            return static_cast<LuaUserdata*>(v->value.object)->Payload();
        case LUA_TAG_LIGHTUSERDATA:
            return v->value.pointer;
        default:
            return v->value.object;
    }
}

// The 8-bit text tostring gives a value without a "__tostring" handler
// and that is not a string, wide string or number.
void PushPlainText(lua_State* L, int32_t index) {
    switch (LuaType(L, index)) {
        case LUA_TAG_NIL:
            LuaPushString(L, "nil");
            break;
        case LUA_TAG_BOOLEAN:
            LuaPushString(L, LuaToBoolean(L, index) ? "true" : "false");
            break;
        default:
            LuaPushFormatted(L, "%s: %p", LuaTypeNames[LuaType(L, index)], AddressOf(L, index));
            break;
    }
}

// The checked first level argument: a function itself, or the function
// running at a level (getfenv and setfenv).
void PushFunctionOfLevel(lua_State* L, bool levelOptional) {
    if (LuaType(L, 1) == LUA_TAG_FUNCTION) {
        LuaPushValue(L, 1);
        return;
    }
    const LuaNumber level = levelOptional ? LuaOptInteger(L, 1, 1) : LuaCheckInteger(L, 1);
    if (level < 0) LuaArgError(L, 1, "level must be non-negative");
    LuaDebugRecord record;
    // Level 0 is the running getfenv or setfenv itself and level 1 the function that called it.
    if (!LuaGetStack(L, level, &record)) LuaArgError(L, 1, "invalid level");
    LuaGetInfo(L, "f", &record);
    // A tail call leaves a level without a function, for which nil is pushed.
    if (LuaType(L, -1) == LUA_TAG_NIL) {
        LuaErrorFormatted(L, "no function environment for tail call at level %d", level);
    }
}

int Assert(lua_State* L) {
    LuaCheckAny(L, 1);
    if (!LuaToBoolean(L, 1)) {
        if (LuaIsAbsent(L, 2)) LuaErrorFormatted(L, "%s", "assertion failed!");
        // The script's text goes in through "%s", so percent signs in it are not taken as formats.
        LuaErrorFormatted(L, "%s", LuaCheckString(L, 2));
    }
    // On success the arguments are still in place and all of them are returned, the message
    // included.
    return LuaGetTop(L);
}

int CollectGarbage(lua_State* L) {
    static const char* const options[] = {"stop", "restart", "collect", "count", "countb",
                                          "step", "setpause", "setstepmul", nullptr};
    // Runs parallel to options: "count" is found at position 3 and codes[3] is LUA_GC_COUNT_KB. A
    // new option needs its entry at the same position in both arrays.
    static const int32_t codes[] = {LUA_GC_STOP,       LUA_GC_RESTART, LUA_GC_COLLECT,
                                    LUA_GC_COUNT_KB,   LUA_GC_COUNT_BYTES, LUA_GC_STEP,
                                    LUA_GC_SET_PAUSE,  LUA_GC_SET_STEP_MULTIPLIER};
    const int32_t option = LuaCheckOption(L, 1, "collect", options);
    const LuaNumber data = LuaOptInteger(L, 2, 0);
    const int32_t result = LuaGc(L, codes[option], data);
    if (codes[option] == LUA_GC_STEP) {
        LuaPushBoolean(L, result);
    } else {
        LuaPushNumber(L, result);
    }
    return 1;
}

int DoFile(lua_State* L) {
    const char* name = LuaOptString(L, 1, nullptr);
    // Taken before the load, so the difference at the end is the number of results: with the name
    // in slot 1 and three results, 4 - 1 = 3.
    const int32_t top = LuaGetTop(L);
    if (LuaLoadScriptFile(L, name) != LUA_STATUS_OK) LuaErrorMessage(L);
    CallTop(L, 0, LUA_ALL_RESULTS);
    return LuaGetTop(L) - top;
}

int Error(lua_State* L) {
    const LuaNumber level = LuaOptInteger(L, 2, 1);
    // The level has been read by now; cutting the stack to one value puts the error value on top,
    // where LuaErrorMessage takes it.
    LuaSetTop(L, 1);
    const int32_t type = LuaType(L, 1);
    // Other values, such as tables, are raised unchanged, and level 0 leaves a text without a
    // position.
    if ((type == LUA_TAG_STRING || type == LUA_TAG_NUMBER) && level > 0) {
        LuaPushWhere(L, level);
        LuaPushValue(L, 1);
        LuaConcat(L, 2);
    }
    LuaErrorMessage(L);
}

int GcInfo(lua_State* L) {
    LuaPushNumber(L, LuaGc(L, LUA_GC_COUNT_KB, 0));
    return 1;
}

int GetFenv(lua_State* L) {
    PushFunctionOfLevel(L, true);
    // A host function answers with the globals of the running thread, not with an environment of
    // its own.
    if (LuaIsHostFunction(L, -1)) {
        LuaPushValue(L, LUA_GLOBALS_INDEX);
    } else {
        LuaGetFenv(L, -1);
    }
    return 1;
}

int GetMetatable(lua_State* L) {
    LuaCheckAny(L, 1);
    if (!LuaGetMetatable(L, 1)) {
        LuaPushNil(L);
        return 1;
    }
    // When the field exists it lands above the metatable and becomes the one result; otherwise the
    // metatable is still on top. This is how a script hides a metatable.
    LuaGetMetaField(L, 1, "__metatable");
    return 1;
}

int IpairsStep(lua_State* L) {
    const LuaNumber i = LuaCheckInteger(L, 2);
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaRawGetInt(L, 1, i + 1);
    // The nil just read is itself the single result, and it ends the loop.
    if (LuaType(L, -1) == LUA_TAG_NIL) return 1;
    LuaPushNumber(L, i + 1);
    // Puts the index under the value: from control value 0 the results are 1 and t[1].
    LuaInsert(L, -2);
    return 2;
}

int Next(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    // Fills an omitted key with nil, which starts the traversal at the first entry, and drops
    // extra arguments so the key is on top for LuaNext.
    LuaSetTop(L, 2);
    if (LuaNext(L, 1)) return 2;
    LuaPushNil(L);
    return 1;
}

// pairs and ipairs: the "__pairs"/"__ipairs" handler's three results, or
// the iterator, the table and the first control value.
int Iterate(lua_State* L, const char* event, LuaHostFunction iterator, bool numbered) {
    if (LuaGetMetaField(L, 1, event) != 0) {
        LuaPushValue(L, 1);
        // Three results are asked for, so a handler that returns fewer is padded with nil.
        CallTop(L, 1, 3);
        return 3;
    }
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaPushCFunction(L, iterator);
    LuaPushValue(L, 1);
    // The numbered step adds one before it reads, so it starts from 0; Next starts from nil.
    if (numbered) {
        LuaPushNumber(L, 0);
    } else {
        LuaPushNil(L);
    }
    return 3;
}

int Pairs(lua_State* L) { return Iterate(L, "__pairs", &Next, false); }
int Ipairs(lua_State* L) { return Iterate(L, "__ipairs", &IpairsStep, true); }

// Hands the blocks the reader function returns to the load.
const char* ReaderFunctionBlock(lua_State* L, void*, size_t* size) {
    LuaEnsureStack(L, 2, "too many nested functions");
    LuaPushValue(L, 1);
    CallTop(L, 0, 1);
    const int32_t type = LuaType(L, -1);
    if (type == LUA_TAG_NIL) {
        LuaPop(L, 1);
        return nullptr;
    }
    if (type != LUA_TAG_STRING && type != LUA_TAG_NUMBER) {
        LuaErrorFormatted(L, "reader function must return a string");
    }
    LuaReplace(L, 3);  // keeps the block alive while it is read
    const char* block = LuaToLString(L, 3, size);
    return *size > 0 ? block : nullptr;
}

// The results of the loaders: the function, or nil and the message.
int LoadResult(lua_State* L, int32_t status) {
    if (status == LUA_STATUS_OK) return 1;
    LuaPushNil(L);
    // Moves nil below the message, giving the order nil, message.
    LuaInsert(L, -2);
    return 2;
}

int Load(lua_State* L) {
    const char* chunkName = LuaOptString(L, 2, "=(load)");
    LuaCheckType(L, 1, LUA_TAG_FUNCTION);
    // Creates slot 3, where ReaderFunctionBlock keeps its current block.
    LuaSetTop(L, 3);
    LuaChunkStream stream;
    LuaStreamInit(L, &stream, &ReaderFunctionBlock, nullptr);
    return LoadResult(L, LuaProtectedParse(L, &stream, chunkName));
}

// A failure is returned as nil and message here, whereas DoFile raises it.
int LoadFile(lua_State* L) { return LoadResult(L, LuaLoadScriptFile(L, LuaOptString(L, 1, nullptr))); }

int LoadString(lua_State* L) {
    size_t length = 0;
    const char* text = LuaCheckString(L, 1, &length);
    // Without a name the source text itself serves as the chunk name.
    const char* chunkName = LuaOptString(L, 2, text);
    return LoadResult(L, LuaLoadBuffer(L, text, length, chunkName));
}

int ProtectedCall(lua_State* L) {
    LuaCheckAny(L, 1);
    // Everything above slot 1 is an argument: pcall(f, 7) has a top of 2 and passes one. The
    // function and its arguments are replaced by the results or by one error value.
    const int32_t status = LuaPCall(L, LuaGetTop(L) - 1, LUA_ALL_RESULTS, 0);
    LuaCheckStack(L, 1);
    LuaPushBoolean(L, status == LUA_STATUS_OK);
    // The status goes below the results, so a function returning a and b yields true, a, b.
    LuaInsert(L, 1);
    return LuaGetTop(L);
}

// print and LOG: wide texts go to the debug output, other texts are only
// made and checked.
int WriteArguments(lua_State* L, bool logMode) {
    // Counted before the converters are pushed, so towstring sits at count + 1 and tostring at
    // count + 2. Both are looked up in the globals on every call, so a script's replacement takes
    // effect.
    const int32_t count = LuaGetTop(L);
    LuaCheckStack(L, 4);
    LuaGetField(L, LUA_GLOBALS_INDEX, "towstring");
    LuaGetField(L, LUA_GLOBALS_INDEX, "tostring");
    const char* wideFailure = logMode ? "`tostring' must return a string to `print'"
                                      : "'towstring' must return a wstring to 'print'";
    const char* failure = logMode ? "`tostring' must return a string to `print'"
                                  : "'tostring' must return a string to 'print'";
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t type = LuaType(L, i);
        if (logMode && type == LUA_TAG_STRING) continue;
        if (type == LUA_TAG_WSTRING) {
            LuaPushValue(L, count + 1);
            LuaPushValue(L, i);
            CallTop(L, 1, 1);
            size_t length = 0;
            const char16_t* text = LuaToWideLString(L, -1, &length);
            if (text == nullptr) LuaErrorFormatted(L, "%s", wideFailure);
            LuaWriteDebugOutput(L, text, length);
        } else {
            LuaPushValue(L, count + 2);
            LuaPushValue(L, i);
            CallTop(L, 1, 1);
            // A replaced tostring may return anything; the result has to be a string or a number.
            if (LuaToLString(L, -1, nullptr) == nullptr) LuaErrorFormatted(L, "%s", failure);
        }
        LuaPop(L, 1);
    }
    return 0;
}

int Print(lua_State* L) { return WriteArguments(L, false); }

int RawEqual(lua_State* L) {
    LuaCheckAny(L, 1);
    LuaCheckAny(L, 2);
    LuaPushBoolean(L, LuaRawEqual(L, 1, 2));
    return 1;
}

int RawGet(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaCheckAny(L, 2);
    // Drops extra arguments so that the key is the top value LuaRawGet takes.
    LuaSetTop(L, 2);
    LuaRawGet(L, 1);
    return 1;
}

int RawSet(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaCheckAny(L, 2);
    LuaCheckAny(L, 3);
    // Leaves key and value as the top two values; LuaRawSet takes them, and the table remains as
    // the result.
    LuaSetTop(L, 3);
    LuaRawSet(L, 1);
    return 1;
}

int Select(lua_State* L) {
    const int32_t count = LuaGetTop(L);
    if (LuaType(L, 1) == LUA_TAG_STRING && *LuaToLString(L, 1, nullptr) == '#') {
        LuaPushNumber(L, count - 1);
        return 1;
    }
    // The count includes the selector. For select(2, a, b, c) it is 4, and 4 - 2 = 2 returns b and
    // c. For -1 the position becomes 4 - 1 = 3 and only c is returned. A position past the end is
    // cut to the count and gives nothing, while 0 or a negative beyond the first value raises.
    int64_t n = LuaCheckInteger(L, 1);
    if (n < 0) {
        n = count + n;
    } else if (n > count) {
        n = count;
    }
    if (n < 1) LuaArgError(L, 1, "index out of range");
    return count - static_cast<int32_t>(n);
}

int SetFenv(lua_State* L) {
    LuaCheckType(L, 2, LUA_TAG_TABLE);
    PushFunctionOfLevel(L, false);
    LuaValue scratch;
    const LuaValue* level = LuaVmToNumber(LuaIndexToValue(L, 1), &scratch);
    // Level 0 replaces the globals of the running thread instead of a function's environment, and
    // returns nothing.
    if (LuaType(L, 1) != LUA_TAG_FUNCTION && level != nullptr && level->value.number == 0) {
        LuaTable* globals = LuaAsTable(LuaIndexToValue(L, 2));
        LuaSetObject(&L->globals, globals);
        // The collector has to hear of a table stored in an object it may already have marked.
        LuaGcObjectBarrier(L, L, globals);
        return 0;
    }
    LuaPushValue(L, 2);
    if (LuaIsHostFunction(L, -2) || !LuaSetFenv(L, -2)) {
        // LuaSetFenv otherwise takes the table off the stack, which leaves the function as the
        // result.
        LuaErrorFormatted(L, "%s", "'setfenv' cannot change environment of given object");
    }
    return 1;
}

int SetMetatable(lua_State* L) {
    const int32_t type = LuaType(L, 2);
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    // An omitted second argument has the type LUA_NONE and fails here, so removing a metatable
    // takes an explicit nil.
    if (type != LUA_TAG_NIL && type != LUA_TAG_TABLE) LuaArgError(L, 2, "nil or table expected");
    if (LuaGetMetaField(L, 1, "__metatable") != 0) {
        LuaErrorFormatted(L, "%s", "cannot change a protected metatable");
    }
    LuaSetTop(L, 2);
    LuaSetMetatable(L, 1);
    return 1;
}

// strtoul as the 32-bit targets have it: a magnitude beyond 32 bits gives
// the largest value instead of its low bits.
uint32_t UnsignedLongOf32Bits(const char* text, char** end, int base) {
    const unsigned long n = std::strtoul(text, end, base);
    // Steps over the same blanks as strtoul to see the sign. strtoul negates a text with a minus,
    // so 0 - n gives back the magnitude: "-1" has magnitude 1 and yields 4294967295, while
    // "100000000" in base 16 is beyond 32 bits and is cut to that value.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const unsigned long magnitude = *p == '-' ? 0 - n : n;
    return magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

int ToNumber(lua_State* L) {
    const LuaNumber base = LuaOptInteger(L, 2, 10);
    // Base 10, also the default, takes numbers and whatever text the engine reads as one. Other
    // bases read an integer from text: "ff" in base 16 gives 255.
    if (base == 10) {
        LuaCheckAny(L, 1);
        LuaValue scratch;
        const LuaValue* n = LuaVmToNumber(LuaIndexToValue(L, 1), &scratch);
        if (n != nullptr) {
            LuaPushNumber(L, n->value.number);
            return 1;
        }
    } else {
        const char* text = LuaCheckString(L, 1);
        // strtoul would take base 0 as a request to choose by prefix, so the range is checked
        // first.
        if (base < 2 || base > 36) LuaArgError(L, 2, "base out of range");
        char* end = nullptr;
        const uint32_t n = UnsignedLongOf32Bits(text, &end, base);
        // An end still at the start means no digits were found. Blanks may follow the digits,
        // anything else makes the result nil.
        if (end != text) {
            while (std::isspace(static_cast<unsigned char>(*end))) ++end;
            if (*end == '\0') {
                LuaPushNumber(L, static_cast<LuaNumber>(n));
                return 1;
            }
        }
    }
    LuaPushNil(L);
    return 1;
}

int ToString(lua_State* L) {
    LuaCheckAny(L, 1);
    if (CallMeta(L, 1, "__tostring")) return 1;
    switch (LuaType(L, 1)) {
        case LUA_TAG_NUMBER:
        case LUA_TAG_STRING:
            // A copy is converted, so the argument in slot 1 keeps its type.
            LuaPushValue(L, 1);
            LuaToLString(L, -1, nullptr);
            return 1;
        case LUA_TAG_WSTRING: {
            size_t length = 0;
            const char16_t* units = LuaToWideLString(L, 1, &length);
            LuaBuffer buffer;
            LuaBufferInit(L, &buffer, false);
            for (size_t i = 0; i < length; ++i) {
                // Only the low byte survives: the unit 0x0141 becomes 0x41.
                const char byte = static_cast<char>(units[i] & 0xFF);
                LuaBufferAddBytes(&buffer, &byte, 1);
            }
            LuaBufferPushResult(&buffer);
            return 1;
        }
        default:
            PushPlainText(L, 1);
            return 1;
    }
}

int ToWideString(lua_State* L) {
    LuaCheckAny(L, 1);
    if (CallMeta(L, 1, "__towstring")) return 1;
    switch (LuaType(L, 1)) {
        case LUA_TAG_NUMBER:
        case LUA_TAG_WSTRING:
            LuaPushValue(L, 1);
            LuaToWideLString(L, -1, nullptr);
            return 1;
        case LUA_TAG_STRING:
            break;
        default:
            PushPlainText(L, 1);
            // Puts the plain text where the string argument would be, so the widening below serves
            // both.
            LuaReplace(L, 1);
            break;
    }
    size_t length = 0;
    const char* bytes = LuaToLString(L, 1, &length);
    LuaBuffer buffer;
    LuaBufferInit(L, &buffer, true);
    for (size_t i = 0; i < length; ++i) {
        // The unsigned cast keeps byte 0xE9 at 0x00E9; a signed char would extend to 0xFFE9.
        const char16_t unit = static_cast<unsigned char>(bytes[i]);
        LuaBufferAddWideChars(&buffer, &unit, 1);
    }
    LuaBufferPushResult(&buffer);
    return 1;
}

int Type(lua_State* L) {
    LuaCheckAny(L, 1);
    LuaPushString(L, LuaTypeNames[LuaType(L, 1)]);
    return 1;
}

int Unpack(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    const int64_t first = LuaOptInteger(L, 2, 1);
    const int64_t last = LuaIsAbsent(L, 3) ? static_cast<int64_t>(LuaObjectLength(L, 1)) : LuaCheckInteger(L, 3);
    if (first > last) return 0;
    // 64-bit arithmetic keeps this exact for extreme bounds: from -2147483648 to 2147483647 gives
    // 4294967296, which the next test rejects. The loop counter can likewise step past the largest
    // 32-bit index and stop.
    const int64_t count = last - first + 1;
    if (count <= 0 || count > INT32_MAX || !LuaCheckStack(L, static_cast<int32_t>(count))) {
        LuaErrorFormatted(L, "%s", "too many results to unpack");
    }
    for (int64_t i = first; i <= last; ++i) LuaRawGetInt(L, 1, static_cast<int32_t>(i));
    return static_cast<int32_t>(count);
}

int ProtectedCallWithHandler(lua_State* L) {
    LuaCheckAny(L, 2);
    LuaSetTop(L, 2);
    // The handler moves below the function, to slot 1, where LuaPCall is told to find it. The
    // function is called without arguments.
    LuaInsert(L, 1);
    const int32_t status = LuaPCall(L, 0, LUA_ALL_RESULTS, 1);
    LuaCheckStack(L, 1);
    LuaPushBoolean(L, status == LUA_STATUS_OK);
    // The status takes the handler's slot, directly below the results.
    LuaReplace(L, 1);
    return LuaGetTop(L);
}

// Slot 1 holds the argument and slot 2 the new userdata. Nil or false gives a bare proxy, true
// gives one with a fresh metatable, and an existing proxy shares its metatable with the new one.
// Upvalue 1 records which metatables were made here.
int NewProxy(lua_State* L) {
    LuaSetTop(L, 1);
    LuaNewUserdata(L, 0);
    if (!LuaToBoolean(L, 1)) return 1;
    if (LuaType(L, 1) == LUA_TAG_BOOLEAN) {
        LuaCreateTable(L, 0, 0);
        LuaPushValue(L, -1);
        LuaPushBoolean(L, 1);
        // Takes the copy and the mark, leaving the metatable on top for LuaSetMetatable.
        LuaRawSet(L, LuaUpvalueIndex(1));
    } else {
        bool recorded = false;
        if (LuaGetMetatable(L, 1)) {
            LuaRawGet(L, LuaUpvalueIndex(1));
            recorded = LuaToBoolean(L, -1);
            LuaPop(L, 1);
        }
        if (!recorded) LuaArgError(L, 1, "boolean or proxy expected");
        // The lookup used up the metatable as its key, so it is fetched again.
        LuaGetMetatable(L, 1);
    }
    LuaSetMetatable(L, 2);
    return 1;
}

// The null name at the end stops both loops of LuaRegisterLibrary.
const LuaLibraryEntry kBaseFunctions[] = {
    {"assert", &Assert},
    {"collectgarbage", &CollectGarbage},
    {"dofile", &DoFile},
    {"error", &Error},
    {"gcinfo", &GcInfo},
    {"getfenv", &GetFenv},
    {"getmetatable", &GetMetatable},
    {"ipairs", &Ipairs},
    {"loadfile", &LoadFile},
    {"load", &Load},
    {"loadstring", &LoadString},
    {"next", &Next},
    {"pairs", &Pairs},
    {"pcall", &ProtectedCall},
    {"print", &Print},
    {"rawequal", &RawEqual},
    {"rawget", &RawGet},
    {"rawset", &RawSet},
    {"select", &Select},
    {"setfenv", &SetFenv},
    {"setmetatable", &SetMetatable},
    {"tonumber", &ToNumber},
    {"tostring", &ToString},
    {"towstring", &ToWideString},
    {"type", &Type},
    {"unpack", &Unpack},
    {"xpcall", &ProtectedCallWithHandler},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenBaseLibrary(lua_State* L) {
    LuaCheckStack(L, 4);
    LuaPushValue(L, LUA_GLOBALS_INDEX);
    // Has to come before the registration, which looks up "_G" in the globals and so finds the
    // globals table itself.
    LuaSetField(L, LUA_GLOBALS_INDEX, "_G");
    LuaRegisterLibrary(L, "_G", kBaseFunctions, 0);
    LuaPushString(L, "Lua 5.1");
    LuaSetField(L, LUA_GLOBALS_INDEX, "_VERSION");
    // The proxy registry: weak keys and values, its own metatable.
    LuaCreateTable(L, 0, 1);
    LuaPushValue(L, -1);
    LuaSetMetatable(L, -2);
    // With weak keys and values, recording a proxy metatable does not keep it alive.
    LuaPushString(L, "kv");
    LuaSetField(L, -2, "__mode");
    // The closure takes the table off the stack as its upvalue 1, so the library table is at -2
    // again for the store.
    LuaPushCClosure(L, &NewProxy, 1);
    LuaSetField(L, -2, "newproxy");
    return 1;
}

int LuaBaseLog(lua_State* L) { return WriteArguments(L, true); }

void LuaSetDebugOutput(lua_State* L, LuaDebugOutputSink sink, void* userValue) {
    // The sink lives in the global state, so threads that share it write to the same place.
    L->global->debugOutput = sink;
    L->global->debugOutputUserValue = userValue;
}

void LuaWriteDebugOutput(lua_State* L, const char16_t* units, size_t count) {
    const LuaGlobalState* g = L->global;
    char16_t piece[kDebugPieceUnits + 1];
    size_t i = 0;
    // A text of 1000 units goes out as 511 and 489. An empty text, or one that starts with a zero
    // unit, makes no call at all.
    while (i < count && units[i] != 0) {
        size_t n = 0;
        while (n < kDebugPieceUnits && i < count && units[i] != 0) piece[n++] = units[i++];
        // The piece holds at most 511 units, so the zero fits in the extra last place.
        piece[n] = 0;
        if (g->debugOutput != nullptr) {
            g->debugOutput(g->debugOutputUserValue, piece);
        } else {
            platform::OutputDebugString(piece);
        }
    }
}
