/*
 * Rebuilds a function tree from a precompiled chunk read off a stream. The header comes first
 * because it decides whether later scalars are byte-swapped; ReadFunction then reads the fields in
 * the order the chunk writer stores them and calls itself for nested functions. Failures do not
 * come back as results: ReadError raises a syntax error from any depth. While a prototype is being
 * filled it sits on the script stack, and its pointer arrays are cleared before anything else is
 * allocated, so a collection in between finds nothing unset. Each finished prototype must pass
 * LuaCheckCode before it is returned.
 */
#include "script/engine/compiler/lua_chunk_read.h"

#include "script/engine/compiler/lua_check_code.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_instruction.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"

#include <cstring>

namespace {

[[noreturn]] void ReadError(LuaChunkLoadState* s, const char* what) {
    LuaPushFormattedRaw(s->L, "%s: %s in precompiled chunk", s->name, what);
    LuaThrow(s->L, LUA_STATUS_SYNTAX);
}

void ReadBlock(LuaChunkLoadState* s, void* out, size_t n) {
    if (LuaStreamRead(s->stream, out, n) != 0) ReadError(s, "unexpected end");
}

uint8_t ReadByte(LuaChunkLoadState* s) {
    uint8_t b;
    ReadBlock(s, &b, 1);
    return b;
}

// n scalars of size bytes, reversed when the chunk's order is not ours.
void ReadScalars(LuaChunkLoadState* s, void* out, size_t n, size_t size) {
    ReadBlock(s, out, n * size);
    // The bytes are read straight into place and then swapped there: for size 4, byte 0 changes
    // with 3 and byte 1 with 2.
    if (s->swap == 0) return;
    char* bytes = static_cast<char*>(out);
    for (size_t i = 0; i < n; ++i) {
        char* v = bytes + i * size;
        for (size_t j = 0; j < size / 2; ++j) {
            const char t = v[j];
            v[j] = v[size - 1 - j];
            v[size - 1 - j] = t;
        }
    }
}

int32_t ReadInt(LuaChunkLoadState* s) {
    int32_t v;
    ReadScalars(s, &v, 1, sizeof(v));
    // Counts, sizes and line numbers come through here, and refusing negative values lets callers
    // cast to size_t.
    if (v < 0) ReadError(s, "bad integer");
    return v;
}

char* Reserve(LuaChunkLoadState* s, size_t bytes) {
    // Strings share this one buffer, so its bytes last only until the next Reserve; the callers
    // intern them before reading on.
    s->buffer->length = 0;
    return LuaTextBufferReserve(s->L, s->buffer, bytes < 32 ? 32 : bytes);
}

// A string; null for size 0.
LuaString* ReadString(LuaChunkLoadState* s) {
    const int32_t size = ReadInt(s);
    if (size == 0) return nullptr;
    char* bytes = Reserve(s, static_cast<size_t>(size));
    ReadBlock(s, bytes, static_cast<size_t>(size));
    // The stored size includes the terminating zero, which is not part of the string: 4 gives
    // "abc", and 1 gives the empty string.
    return LuaInternString(s->L, bytes, static_cast<size_t>(size) - 1);
}

LuaWideString* ReadWideString(LuaChunkLoadState* s) {
    const int32_t count = ReadInt(s);
    if (count == 0) return nullptr;
    // The count is checked before it is multiplied by the unit size below.
    LuaMemCheckCount(s->L, static_cast<size_t>(count), LUA_LIMIT_WIDE_STRING_UNITS);
    char16_t* units = reinterpret_cast<char16_t*>(Reserve(s, static_cast<size_t>(count) * sizeof(char16_t)));
    ReadScalars(s, units, static_cast<size_t>(count), sizeof(char16_t));
    return LuaInternWideString(s->L, units, static_cast<size_t>(count) - 1);
}

// Allocates an array of the stored count; the count becomes the
// prototype's at once, so that an abandoned prototype frees it.
template <typename T>
T* NewArray(LuaChunkLoadState* s, T** array, int32_t* count, int32_t n) {
    *array = LuaMemResizeVector<T>(s->L, nullptr, 0, static_cast<size_t>(n), static_cast<uint32_t>(UINT32_MAX / sizeof(T)));
    *count = n;
    // The elements are not set yet. Callers whose elements hold values or pointers must clear them
    // before the next allocation.
    return *array;
}

void ReadConstants(LuaChunkLoadState* s, LuaProto* p) {
    const int32_t n = ReadInt(s);
    LuaValue* k = NewArray(s, &p->constants, &p->constantCount, n);
    // Reading a string constant allocates and can start a collection, which must not meet unset
    // values further on in the array.
    for (int32_t i = 0; i < n; ++i) LuaSetNil(&k[i]);
    for (int32_t i = 0; i < n; ++i) {
        switch (ReadByte(s)) {
            case LUA_TAG_NIL:
                break;
            case LUA_TAG_BOOLEAN:
                LuaSetBoolean(&k[i], ReadByte(s) != 0);
                break;
            case LUA_TAG_NUMBER: {
                int32_t v;
                // Not ReadInt, because a number constant may be negative.
                ReadScalars(s, &v, 1, sizeof(v));
                LuaSetNumber(&k[i], v);
                break;
            }
            case LUA_TAG_STRING: {
                LuaString* str = ReadString(s);
                // Size 0 means no string at all; an empty string constant has size 1 and passes.
                if (str == nullptr) ReadError(s, "bad constant");
                LuaSetObject(&k[i], str);
                break;
            }
            case LUA_TAG_WSTRING: {
                LuaWideString* str = ReadWideString(s);
                if (str == nullptr) ReadError(s, "bad constant");
                LuaSetObject(&k[i], str);
                break;
            }
            default:
                ReadError(s, "bad constant");
        }
    }
}

LuaProto* ReadFunction(LuaChunkLoadState* s, LuaString* enclosingSource) {
    lua_State* L = s->L;
    // Nested functions recurse here, so the depth is limited to protect the native stack. The
    // count is taken back at the end.
    if (++L->hostCallDepth > LUA_MAX_CHUNK_NESTING) ReadError(s, "code too deep");
    LuaProto* p = LuaProtoCreate(L);
    LuaEnsureStack(L, 1);
    LuaSetObject(L->top, p);
    ++L->top;  // kept on the stack while it is read
    p->source = ReadString(s);
    // The writer leaves out a source equal to the parent's; the outermost function falls back to
    // the name LuaChunkRead passes in.
    if (p->source == nullptr) p->source = enclosingSource;
    p->lineDefined = ReadInt(s);
    p->lastLineDefined = ReadInt(s);
    p->upvalueCount = ReadByte(s);
    p->parameterCount = ReadByte(s);
    p->varargFlags = ReadByte(s);
    p->maxStackSize = ReadByte(s);

    const int32_t codeCount = ReadInt(s);
    NewArray(s, &p->code, &p->codeCount, codeCount);
    ReadScalars(s, p->code, static_cast<size_t>(codeCount), sizeof(LuaInstruction));

    ReadConstants(s, p);

    const int32_t protoCount = ReadInt(s);
    LuaProto** protos = NewArray(s, &p->protos, &p->protoCount, protoCount);
    // Each nested read allocates while the later entries are still waiting, so they must be null
    // by then.
    for (int32_t i = 0; i < protoCount; ++i) protos[i] = nullptr;
    for (int32_t i = 0; i < protoCount; ++i) protos[i] = ReadFunction(s, p->source);

    const int32_t lineCount = ReadInt(s);
    NewArray(s, &p->lineInfo, &p->lineInfoCount, lineCount);
    ReadScalars(s, p->lineInfo, static_cast<size_t>(lineCount), sizeof(int32_t));

    const int32_t localCount = ReadInt(s);
    LuaLocalVarInfo* locals = NewArray(s, &p->localVars, &p->localVarCount, localCount);
    for (int32_t i = 0; i < localCount; ++i) locals[i].name = nullptr;
    for (int32_t i = 0; i < localCount; ++i) {
        locals[i].name = ReadString(s);
        locals[i].startPc = ReadInt(s);
        locals[i].endPc = ReadInt(s);
    }

    const int32_t upvalueNameCount = ReadInt(s);
    LuaString** names = NewArray(s, &p->upvalueNames, &p->upvalueNameCount, upvalueNameCount);
    for (int32_t i = 0; i < upvalueNameCount; ++i) names[i] = nullptr;
    for (int32_t i = 0; i < upvalueNameCount; ++i) names[i] = ReadString(s);

    // Comes last because the check uses the constants, the line count and the nested functions'
    // upvalue counts. Nested functions have already passed their own check by now.
    if (LuaCheckCode(p, p->codeCount, LUA_NO_REGISTER) == 0) ReadError(s, "bad code");
    // Nothing is allocated between this pop and the caller storing p in its array, so the
    // prototype is not lost to a collection.
    --L->top;
    --L->hostCallDepth;
    return p;
}

void ReadHeader(LuaChunkLoadState* s) {
    static const uint8_t expected[12] = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 4, 4, 4, 1};
    uint8_t header[12];
    ReadBlock(s, header, sizeof(header));
    // Any flag other than 1 is taken as the opposite byte order. Setting the byte to 1 afterwards
    // lets one comparison cover the rest of the header.
    s->swap = header[6] != 1 ? 1 : 0;
    header[6] = 1;
    if (std::memcmp(header, expected, sizeof(header)) != 0) ReadError(s, "bad header");
}

}  // namespace

// Drops the marker character, so "@a.lua" is shown as "a.lua". A name that begins with 0x1B is
// binary chunk data, which would be unreadable in a message. The result can point into chunkName,
// which must therefore outlive its use.
const char* LuaChunkMessageName(const char* chunkName) {
    if (chunkName[0] == '=' || chunkName[0] == '@') return chunkName + 1;
    if (chunkName[0] == 0x1B) return "binary string";
    return chunkName;
}

LuaProto* LuaChunkRead(lua_State* L, LuaChunkStream* stream, LuaTextBuffer* buffer, const char* chunkName) {
    LuaChunkLoadState s;
    s.L = L;
    s.stream = stream;
    s.buffer = buffer;
    s.name = LuaChunkMessageName(chunkName);
    s.swap = 0;
    ReadHeader(&s);
    // "=?" becomes the source when the chunk stores none, as after a stripped dump.
    return ReadFunction(&s, LuaInternText(L, "=?"));
}
