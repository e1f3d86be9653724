/*
 * Turns a chunk in memory or from any stream into a closure on the script stack. The loaders wrap
 * their text in a block and a stream and hand both to the protected parse, which runs the body
 * under LuaRunProtected. The body looks at the first byte to choose between the precompiled reader
 * and the parser. On failure the state saved before the run is put back and the message takes the
 * closure's place.
 */
#include "script/engine/lib/lua_load.h"

#include "script/engine/compiler/lua_chunk_read.h"
#include "script/engine/compiler/lua_parser.h"
#include "script/engine/core/lua_closure.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_upvalue.h"

#include <cstring>

namespace {

constexpr int32_t kEscape = 0x1B;

// The protected run hands its body a single pointer, so the arguments travel in this record.
struct ParseRun {
    LuaChunkStream* stream;
    const char* chunkName;
    bool acceptPrecompiled;
};

// The next byte without taking it; -1 for an ended stream.
int32_t PeekByte(LuaChunkStream* stream) {
    if (stream->bytesLeft == 0) {
        const int32_t c = LuaStreamFill(stream);
        if (c == LUA_END_OF_STREAM) return c;
        // The fill has already taken the byte it returns, so the position steps back to leave it
        // unread.
        --stream->position;
        ++stream->bytesLeft;
    }
    // Read as unsigned, so that a byte 0xFF is 255 and not the -1 of an ended stream.
    return static_cast<unsigned char>(*stream->position);
}

// The 16-bit mark FF FE is taken when it stands at the start of the first
// block (the readers hand out their first block whole).
void SkipByteOrderMark(LuaChunkStream* stream) {
    if (stream->bytesLeft < 2) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(stream->position);
    if (p[0] == 0xFF && p[1] == 0xFE) {
        stream->position += 2;
        stream->bytesLeft -= 2;
        stream->wide = 1;
    }
}

void LuaParserBody(lua_State* L, void* data) {
    ParseRun* run = static_cast<ParseRun*>(data);
    // The peek comes first because it fills the first block, without which the mark check would
    // find no bytes. The value is the byte before any mark is skipped, so marked text goes to the
    // parser.
    const int32_t first = PeekByte(run->stream);
    SkipByteOrderMark(run->stream);
    LuaProto* proto;
    if (first == kEscape) {
        if (!run->acceptPrecompiled) {
            LuaPushFormattedRaw(L, "%s: precompiled chunk not accepted", LuaChunkMessageName(run->chunkName));
            LuaThrow(L, LUA_STATUS_SYNTAX);
        }
        // The reader's scratch buffer goes however the read ends.
        struct ScratchBuffer {
            lua_State* L;
            LuaTextBuffer buffer{nullptr, 0, 0};
            ~ScratchBuffer() {
                if (buffer.data != nullptr) LuaMemRealloc(L, buffer.data, buffer.capacity, 0);
            }
        } scratch{L};
        proto = LuaChunkRead(L, run->stream, &scratch.buffer, run->chunkName);
    } else {
        proto = LuaParse(L, run->stream, run->chunkName);
    }
    LuaScriptClosure* closure = LuaScriptClosureCreate(L, proto, proto->upvalueCount, LuaAsTable(&L->globals));
    LuaEnsureStack(L, 1);
    LuaSetObject(L->top, closure);
    ++L->top;
    // The closure is already on the stack here, so it stays reachable while its upvalues are
    // allocated.
    for (int32_t i = 0; i < proto->upvalueCount; ++i) closure->Upvalues()[i] = LuaUpvalueCreateClosed(L);
}

}  // namespace

const char* LuaMemoryReader(lua_State*, void* data, size_t* size) {
    LuaMemoryBlock* block = static_cast<LuaMemoryBlock*>(data);
    // The size is set to 0 once the block is handed out, so the second call ends the stream. An
    // empty block ends it at once.
    if (block->size == 0) return nullptr;
    *size = block->size;
    block->size = 0;
    return block->bytes;
}

int32_t LuaProtectedParse(lua_State* L, LuaChunkStream* stream, const char* chunkName, bool acceptPrecompiled) {
    // Kept as offsets, not pointers, because the stack and the call records may be moved while the
    // parse runs.
    const ptrdiff_t top = L->top - L->stack;
    const ptrdiff_t call = L->currentCall - L->callRecords;
    const uint16_t depth = L->hostCallDepth;
    const int32_t handler = L->messageHandler;
    ParseRun run{stream, chunkName, acceptPrecompiled};
    const int32_t status = LuaRunProtected(L, &LuaParserBody, &run);
    if (status != LUA_STATUS_OK) {
        // The stack top as it was at entry. Upvalues open from there on are closed before the
        // message overwrites the slot.
        LuaValue* slot = L->stack + top;
        LuaCloseUpvalues(L, slot);
        LuaSetErrorObject(L, status, slot);
        L->currentCall = L->callRecords + call;
        // Base and saved position are read from the call record, so currentCall has to be restored
        // before them.
        L->base = L->currentCall->base;
        L->savedPosition = L->currentCall->savedPosition;
        L->hostCallDepth = depth;
        L->messageHandler = handler;
        LuaRestoreCallLimit(L);
    }
    return status;
}

int32_t LuaLoadBuffer(lua_State* L, const char* bytes, size_t size, const char* chunkName, bool acceptPrecompiled) {
    LuaMemoryBlock block{bytes, size};
    LuaChunkStream stream;
    LuaStreamInit(L, &stream, &LuaMemoryReader, &block);
    return LuaProtectedParse(L, &stream, chunkName != nullptr ? chunkName : "?", acceptPrecompiled);
}

int32_t LuaLoadString(lua_State* L, const char* text, bool acceptPrecompiled) {
    return LuaLoadBuffer(L, text, std::strlen(text), text, acceptPrecompiled);
}

int32_t LuaLoadWideString(lua_State* L, const char16_t* text) {
    size_t units = 0;
    while (text[units] != 0) ++units;
    // Memory order is low byte first on the targets, as the stream reads it.
    LuaMemoryBlock block{reinterpret_cast<const char*>(text), units * sizeof(char16_t)};
    LuaChunkStream stream;
    LuaStreamInit(L, &stream, &LuaMemoryReader, &block);
    // Set by hand, so the text needs no byte-order mark to be read as 16-bit units.
    stream.wide = 1;
    return LuaProtectedParse(L, &stream, "name");
}
