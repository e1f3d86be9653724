/*
 * Writes a function and its nested functions, depth first, as a stream of blocks handed to the
 * caller's writer. The dump state travels through all the helpers and holds the first failing
 * status; after that WriteBlock sends nothing more, so the helpers do not test for errors after
 * each step. Multi-byte values go through WriteScalars, which reverses them when the other byte
 * order is asked for. The order of fields in WriteFunction is the format itself and must stay in
 * step with ReadFunction in the chunk reader.
 */
#include "script/engine/compiler/lua_chunk_dump.h"

#include "script/engine/core/lua_memory.h"

#include <cstring>

namespace {

void WriteBlock(LuaChunkDumpState* d, const void* bytes, size_t count) {
    // The status test is what makes a failure stick: the first nonzero answer is kept and the
    // writer is not called again.
    if (d->status == 0 && count > 0) d->status = d->writer(d->L, bytes, count, d->data);
}

void WriteByte(LuaChunkDumpState* d, uint8_t b) { WriteBlock(d, &b, 1); }

// n scalars of size bytes each, in memory order (least significant byte
// first) or reversed.
void WriteScalars(LuaChunkDumpState* d, const void* values, size_t n, size_t size) {
    if (n == 0 || d->status != 0) return;
    if (d->swap == 0) {
        WriteBlock(d, values, n * size);
        return;
    }
    const size_t bytes = n * size;
    // The buffer is kept for later calls and only grows, starting at 32 bytes at least.
    if (bytes > d->swapBufferSize) {
        const size_t newSize = bytes < 32 ? 32 : bytes;
        d->swapBuffer = static_cast<char*>(LuaMemRealloc(d->L, d->swapBuffer, d->swapBufferSize, newSize));
        d->swapBufferSize = newSize;
    }
    const char* in = static_cast<const char*>(values);
    for (size_t i = 0; i < n; ++i) {
        // Reverses within each scalar and keeps the scalars in their order: with size 4, output
        // bytes 0 to 3 come from input bytes 3, 2, 1, 0.
        for (size_t j = 0; j < size; ++j) d->swapBuffer[i * size + j] = in[i * size + size - 1 - j];
    }
    WriteBlock(d, d->swapBuffer, bytes);
}

void WriteInt(LuaChunkDumpState* d, int32_t v) { WriteScalars(d, &v, 1, sizeof(v)); }

// The stored size counts the terminating zero, so null (0) and the empty string (1) stay distinct;
// "abc" is stored as 4 and four bytes.
void WriteString(LuaChunkDumpState* d, const LuaString* s) {
    if (s == nullptr) {
        WriteInt(d, 0);
        return;
    }
    WriteInt(d, static_cast<int32_t>(s->length + 1));
    WriteBlock(d, s->Bytes(), s->length + 1);  // with the terminating zero
}

void WriteWideString(LuaChunkDumpState* d, const LuaWideString* s) {
    // Counts 16-bit units, not bytes, with the terminating zero included. Unlike WriteString it
    // takes no null.
    WriteInt(d, static_cast<int32_t>(s->length + 1));
    WriteScalars(d, s->Units(), s->length + 1, sizeof(char16_t));
}

void WriteFunction(LuaChunkDumpState* d, const LuaProto* p, const LuaString* enclosingSource) {
    // A nested function with its parent's source stores null, and the reader fills the parent's
    // back in. Comparing pointers is enough because equal strings are interned as one.
    WriteString(d, (p->source == enclosingSource || d->strip != 0) ? nullptr : p->source);
    WriteInt(d, p->lineDefined);
    WriteInt(d, p->lastLineDefined);
    WriteByte(d, p->upvalueCount);
    WriteByte(d, p->parameterCount);
    WriteByte(d, p->varargFlags);
    WriteByte(d, p->maxStackSize);
    WriteInt(d, p->codeCount);
    WriteScalars(d, p->code, static_cast<size_t>(p->codeCount), sizeof(LuaInstruction));
    WriteInt(d, p->constantCount);
    for (int32_t i = 0; i < p->constantCount; ++i) {
        const LuaValue* k = &p->constants[i];
        // The tag goes first, since it tells the reader what kind of value follows, if any.
        WriteByte(d, static_cast<uint8_t>(k->tag));
        switch (k->tag) {
            case LUA_TAG_BOOLEAN:
                WriteByte(d, k->value.boolean != 0 ? 1 : 0);
                break;
            case LUA_TAG_NUMBER:
                WriteInt(d, k->value.number);
                break;
            case LUA_TAG_STRING:
                WriteString(d, LuaAsString(k));
                break;
            case LUA_TAG_WSTRING:
                WriteWideString(d, LuaAsWideString(k));
                break;
            default:
                break;  // nil has no value
        }
    }
    WriteInt(d, p->protoCount);
    for (int32_t i = 0; i < p->protoCount; ++i) WriteFunction(d, p->protos[i], p->source);
    const bool strip = d->strip != 0;
    // A stripped chunk still stores a zero count for each debug table, because the reader expects
    // the three counts in any case.
    WriteInt(d, strip ? 0 : p->lineInfoCount);
    if (!strip) WriteScalars(d, p->lineInfo, static_cast<size_t>(p->lineInfoCount), sizeof(int32_t));
    WriteInt(d, strip ? 0 : p->localVarCount);
    if (!strip) {
        for (int32_t i = 0; i < p->localVarCount; ++i) {
            WriteString(d, p->localVars[i].name);
            WriteInt(d, p->localVars[i].startPc);
            WriteInt(d, p->localVars[i].endPc);
        }
    }
    WriteInt(d, strip ? 0 : p->upvalueNameCount);
    if (!strip) {
        for (int32_t i = 0; i < p->upvalueNameCount; ++i) WriteString(d, p->upvalueNames[i]);
    }
}

}  // namespace

int32_t LuaChunkWrite(lua_State* L, const LuaProto* proto, LuaChunkWriter writer, void* data, int32_t strip,
                      char byteOrder) {
    LuaChunkDumpState d;
    d.L = L;
    d.writer = writer;
    d.data = data;
    d.strip = strip;
    d.status = 0;
    d.swap = byteOrder == '>' ? 1 : 0;
    d.swapBuffer = nullptr;
    d.swapBufferSize = 0;
    d.byteOrder = byteOrder;
    // The swap buffer goes however the writing ends.
    struct ReleaseSwapBuffer {
        LuaChunkDumpState* d;
        ~ReleaseSwapBuffer() {
            // A new size of 0 frees the block.
            if (d->swapBuffer != nullptr) LuaMemRealloc(d->L, d->swapBuffer, d->swapBufferSize, 0);
        }
    } release{&d};
    // Byte 6 is the byte order flag, 1 for least significant first. The other bytes must equal the
    // ones ReadHeader compares with.
    const uint8_t header[12] = {0x1B, 'L', 'u', 'a', 0x51, 0, static_cast<uint8_t>(d.swap != 0 ? 0 : 1),
                                4,    4,   4,   4,   1};
    WriteBlock(&d, header, sizeof(header));
    // The outermost function has no enclosing source, so its own is written unless the dump is
    // stripped.
    WriteFunction(&d, proto, nullptr);
    return d.status;
}

int32_t LuaChunkDump(lua_State* L, LuaChunkWriter writer, void* data, int32_t strip, char byteOrder) {
    const LuaValue* top = L->top - 1;
    // An empty frame has no value at top - 1, so the bounds test must come before the tag is read.
    if (top < L->base || top->tag != LUA_TAG_FUNCTION) return 1;
    const LuaClosureHeader* closure = static_cast<const LuaClosureHeader*>(top->value.object);
    if (closure->kind != 0) return 1;  // a host function has no code to write
    return LuaChunkWrite(L, static_cast<const LuaScriptClosure*>(closure)->proto, writer, data, strip, byteOrder);
}
