// Precompiled chunks: the writer's format in both byte orders, the reader
// with its errors, and the code verifier.
#include "script/engine/compiler/lua_check_code.h"
#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/core/lua_instruction.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/lib/lua_load.h"
#include "tests/script/engine/compiler_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using script_test::Listing;
using Lines = std::vector<std::string>;

// Meant to put as many parts of the format as possible into one chunk: number, string, wide string
// and boolean constants, nested functions, varargs, captured locals, a loop and a constant at the
// lower end of the integer range.
const char* const kVariedSource =
    "local t = {1, 'two', L\"three\", [true] = false}\n"
    "local function f(a, ...)\n"
    "  local b = a == nil\n"
    "  return b, ...\n"
    "end\n"
    "for i = 1, 3 do t[i] = i * 2 end\n"
    "local u = -2147483647 - 1\n"
    "return f(t.x, L\"ab\", function() return t, u end)\n";

// Compiles sources, dumps the resulting functions and loads the bytes back. The comparison helpers
// walk two function trees in parallel. They return void because the ASSERT macros need that, and a
// failed ASSERT leaves just the current level of the recursion.
class LuaChunk : public script_test::CompilerTest {
protected:
    // Compares every field but the source names and the debug information,
    // which the caller checks as the chunk was written.
    void ExpectSameCode(const LuaProto* a, const LuaProto* b) {
        EXPECT_EQ(Listing(a), Listing(b));
        EXPECT_EQ(script_test::ConstantTexts(a), script_test::ConstantTexts(b));
        // The counts must match before the loop, since the index runs over both arrays.
        ASSERT_EQ(a->constantCount, b->constantCount);
        for (int32_t i = 0; i < a->constantCount; ++i) {
            // The texts were compared above; raw equality also requires the same value type and,
            // for strings, the same interned object.
            EXPECT_TRUE(LuaRawEqualValues(&a->constants[i], &b->constants[i])) << "constant " << i;
        }
        EXPECT_EQ(a->lineDefined, b->lineDefined);
        EXPECT_EQ(a->lastLineDefined, b->lastLineDefined);
        EXPECT_EQ(a->upvalueCount, b->upvalueCount);
        EXPECT_EQ(a->parameterCount, b->parameterCount);
        EXPECT_EQ(a->varargFlags, b->varargFlags);
        EXPECT_EQ(a->maxStackSize, b->maxStackSize);
        ASSERT_EQ(a->protoCount, b->protoCount);
        for (int32_t i = 0; i < a->protoCount; ++i) ExpectSameCode(a->protos[i], b->protos[i]);
    }

    void ExpectSameDebugInformation(const LuaProto* a, const LuaProto* b) {
        // Names are compared by pointer: strings are interned, so a name read back from a chunk
        // must be the very object the compiler used.
        EXPECT_EQ(a->source, b->source);
        ASSERT_EQ(a->lineInfoCount, b->lineInfoCount);
        // The count is in entries, while memcmp wants bytes.
        EXPECT_EQ(0, std::memcmp(a->lineInfo, b->lineInfo, sizeof(int32_t) * static_cast<size_t>(a->lineInfoCount)));
        ASSERT_EQ(a->localVarCount, b->localVarCount);
        for (int32_t i = 0; i < a->localVarCount; ++i) {
            EXPECT_EQ(a->localVars[i].name, b->localVars[i].name);
            EXPECT_EQ(a->localVars[i].startPc, b->localVars[i].startPc);
            EXPECT_EQ(a->localVars[i].endPc, b->localVars[i].endPc);
        }
        ASSERT_EQ(a->upvalueNameCount, b->upvalueNameCount);
        for (int32_t i = 0; i < a->upvalueNameCount; ++i) EXPECT_EQ(a->upvalueNames[i], b->upvalueNames[i]);
        for (int32_t i = 0; i < a->protoCount; ++i) ExpectSameDebugInformation(a->protos[i], b->protos[i]);
    }

    // Stripping must reach nested functions as well, so the same source name and the empty debug
    // arrays are expected at each level.
    void ExpectStripped(const LuaProto* p, const LuaString* source) {
        EXPECT_EQ(p->source, source);
        EXPECT_EQ(p->lineInfoCount, 0);
        EXPECT_EQ(p->localVarCount, 0);
        EXPECT_EQ(p->upvalueNameCount, 0);
        for (int32_t i = 0; i < p->protoCount; ++i) ExpectStripped(p->protos[i], source);
    }

    LuaProto* CompileOrFail(const std::string& source) {
        const script_test::Compiled c = Compile(source);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Callers check the pointer themselves before they go on.
        EXPECT_EQ(c.status, 0) << c.message;
        return c.proto;
    }

    // A chain of depth functions, each holding the next.
    LuaProto* NestedChain(int depth) {
        LuaProto* p = LuaProtoCreate(L);
        p->source = LuaInternText(L, "=n");
        p->maxStackSize = 2;
        // A function that holds another needs CLOSURE and RETURN, the innermost just RETURN.
        // NestedChain(3) thus gives two functions of two instructions around one with a single
        // RETURN.
        const int32_t count = depth > 1 ? 2 : 1;
        p->code = LuaMemResizeVector<LuaInstruction>(L, nullptr, 0, static_cast<size_t>(count), 1000);
        p->codeCount = count;
        // The final instruction has to be a RETURN, or the verifier would reject the chunk for its
        // code before the nesting is tested.
        p->code[count - 1] = LuaCreateABC(LUA_OP_RETURN, 0, 1, 0);
        if (depth > 1) {
            // CLOSURE refers to nested function 0, so the array filled below must have exactly
            // that entry for the code to pass the verifier.
            p->code[0] = LuaCreateABx(LUA_OP_CLOSURE, 0, 0);
            p->protos = LuaMemResizeVector<LuaProto*>(L, nullptr, 0, 1, 1000);
            p->protoCount = 1;
            p->protos[0] = NestedChain(depth - 1);
        }
        return p;
    }

    // The load of the chunk under "=x": its status and message.
    script_test::Compiled Load(const std::string& chunk) { return Compile(chunk, "=x", true); }
};

TEST_F(LuaChunk, WritesTheHeaderAndEveryScalarInTheChosenByteOrder) {
    LuaProto* p = CompileOrFail(kVariedSource);
    ASSERT_NE(p, nullptr);
    const std::string little = Dump(p, false, '<');
    const std::string native = Dump(p, false, '=');
    const std::string other = Dump(p, false, '?');  // anything else is '='
    const std::string big = Dump(p, false, '>');
    // The signature and version come first. Byte 6 is the byte order, 1 for little; the four 04
    // bytes are sizes, the last of them that of a number, and the final 01 says numbers are
    // integers. The length is passed because the literal contains a zero byte.
    const std::string header("\x1B\x4C\x75\x61\x51\x00\x01\x04\x04\x04\x04\x01", 12);
    EXPECT_EQ(little.substr(0, 12), header);
    // '=' means the byte order of the host, so this comparison expects a little-endian machine.
    EXPECT_EQ(little, native);
    EXPECT_EQ(little, other);
    std::string bigHeader = header;
    bigHeader[6] = 0;
    EXPECT_EQ(big.substr(0, 12), bigHeader);
    // Byte order changes the order inside scalars but not their width, so offsets found in one
    // dump hold for the other.
    ASSERT_EQ(big.size(), little.size());
    // The source name's size, then the first code word, reversed.
    EXPECT_EQ(little.substr(12, 4), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(big.substr(12, 4), std::string("\x00\x00\x00\x03", 4));
    // Header 12, name size 4, name 3, two line numbers of 4 each, four single bytes and the code
    // count 4: the first instruction starts at offset 35.
    const size_t firstWord = 12 + 4 + 3 + 4 + 4 + 4 + 4;
    const std::string word = little.substr(firstWord, 4);
    EXPECT_EQ(big.substr(firstWord, 4), std::string(word.rbegin(), word.rend()));

    // L"ab": the count 3 and the units with their terminator.
    const LuaProto* wide = CompileOrFail("local x = L\"ab\"");
    ASSERT_NE(wide, nullptr);
    // Tag 9, then the count in four bytes and three units of two bytes, 11 bytes in all. The
    // explicit length keeps the embedded zeros in the searched text. In the big-endian dump below
    // the count and the units are each swapped.
    EXPECT_NE(Dump(wide, true, '<').find(std::string("\x09\x03\x00\x00\x00\x61\x00\x62\x00\x00\x00", 11)),
              std::string::npos);
    EXPECT_NE(Dump(wide, true, '>').find(std::string("\x09\x00\x00\x00\x03\x00\x61\x00\x62\x00\x00", 11)),
              std::string::npos);
}

TEST_F(LuaChunk, ReadsBackWhatWasWrittenInEitherOrder) {
    LuaProto* p = CompileOrFail(kVariedSource);
    ASSERT_NE(p, nullptr);
    // The loader takes the byte order from the header, so a chunk in the foreign order must come
    // back the same as a native one.
    for (char order : {'<', '=', '>'}) {
        const script_test::Compiled full = Load(Dump(p, false, order));
        ASSERT_EQ(full.status, 0) << order << ": " << full.message;
        ExpectSameCode(p, full.proto);
        ExpectSameDebugInformation(p, full.proto);

        const script_test::Compiled stripped = Load(Dump(p, true, order));
        ASSERT_EQ(stripped.status, 0) << order << ": " << stripped.message;
        ExpectSameCode(p, stripped.proto);
        // A stripped chunk has no source name. The reader fills in \"=?\" and does not use the
        // name \"=x\" given to the load.
        ExpectStripped(stripped.proto, LuaInternText(L, "=?"));
    }
}

TEST_F(LuaChunk, RefusesDamagedChunksWithTheReason) {
    LuaProto* p = CompileOrFail("local x = 's'");
    ASSERT_NE(p, nullptr);
    const std::string good = Dump(p, true, '<');
    // The untouched chunk must load, so that each failure below comes from the bytes that were
    // patched.
    ASSERT_EQ(Load(good).status, 0);
    // Stripped layout: header 12, source 12, lines 16 and 20, bytes 24-27,
    // code count 28, code 32 and 36, constant count 40, first tag 44.
    struct Case {
        const char* what;
        // Offset into the stripped chunk where the bytes are overwritten.
        size_t at;
        std::string bytes;
        const char* message;
    };
    // Spells an instruction in little-endian order to match the '<' dump. The value 43 becomes the
    // bytes 2B 00 00 00.
    auto word = [](LuaInstruction i) {
        std::string b(4, '\0');
        for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((i >> (8 * k)) & 0xFF);
        return b;
    };
    // Each row breaks one rule and leaves the rest of the chunk intact. The bytes 00 00 00 80 read
    // as -2147483648, a negative line. A jump by 5 from instruction 0 aims at 6, though the code
    // has two instructions. LOADK 0 1 asks for a second constant where the table has one.
    const Case cases[] = {
        {"version 5.0", 4, "\x50", "x: bad header in precompiled chunk"},
        {"8-byte numbers", 10, "\x08", "x: bad header in precompiled chunk"},
        {"fractional numbers", 11, std::string(1, '\0'), "x: bad header in precompiled chunk"},
        {"negative code count", 28, "\xFF\xFF\xFF\xFF", "x: bad integer in precompiled chunk"},
        {"negative first line", 16, std::string("\x00\x00\x00\x80", 4), "x: bad integer in precompiled chunk"},
        {"constant tag 2", 44, "\x02", "x: bad constant in precompiled chunk"},
        {"string of size 0", 45, std::string(4, '\0'), "x: bad constant in precompiled chunk"},
        {"no final RETURN", 36, word(LuaCreateABC(LUA_OP_MOVE, 0, 0, 0)), "x: bad code in precompiled chunk"},
        {"jump out of the code", 32, word(LuaCreateASBx(LUA_OP_JMP, 0, 5)), "x: bad code in precompiled chunk"},
        {"opcode 43", 32, word(43), "x: bad code in precompiled chunk"},
        {"register beyond the frame", 32, word(LuaCreateABx(LUA_OP_LOADK, 2, 0)), "x: bad code in precompiled chunk"},
        {"constant beyond the table", 32, word(LuaCreateABx(LUA_OP_LOADK, 0, 1)), "x: bad code in precompiled chunk"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        // As many bytes are replaced as are inserted, so the later fields keep their offsets.
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        const script_test::Compiled loaded = Load(bytes);
        EXPECT_EQ(loaded.status, LUA_STATUS_SYNTAX) << c.what;
        EXPECT_EQ(loaded.message, c.message) << c.what;
        // A failed load must also undo the depth count it raised, or repeated failures would use
        // up the nesting limit.
        EXPECT_EQ(L->hostCallDepth, 0) << c.what;
    }
    // A global must be named by a string constant.
    LuaProto* number = CompileOrFail("local x = 1");
    ASSERT_NE(number, nullptr);
    std::string global = Dump(number, true, '<');
    // Offset 32 holds the LOADK of the number. GETGLOBAL with the same index is within the table,
    // so just the constant's type is wrong.
    global.replace(32, 4, word(LuaCreateABx(LUA_OP_GETGLOBAL, 0, 0)));
    EXPECT_EQ(Load(global).message, "x: bad code in precompiled chunk");

    // Cut right after the header, then one byte short of the end: both places must report the
    // missing data.
    EXPECT_EQ(Load(good.substr(0, 12)).message, "x: unexpected end in precompiled chunk");
    EXPECT_EQ(Load(good.substr(0, good.size() - 1)).message, "x: unexpected end in precompiled chunk");
    // The message shows the chunk name in its short form: the @ is dropped from a file name, and a
    // name that starts with the escape character is shown as a binary string.
    EXPECT_EQ(Compile(good.substr(0, 12), "@file.luac", true).message, "file.luac: unexpected end in precompiled chunk");
    EXPECT_EQ(Compile(good.substr(0, 12), "\x1B" "chunk", true).message,
              "binary string: unexpected end in precompiled chunk");
}

TEST_F(LuaChunk, ChecksTheNestingOfFunctions) {
    // The outermost function counts too: 200 functions in a chain are accepted and 201 are
    // refused.
    const std::string deepest = Dump(NestedChain(200), false, '=');
    EXPECT_EQ(Load(deepest).status, 0);
    const script_test::Compiled tooDeep = Load(Dump(NestedChain(201), false, '='));
    EXPECT_EQ(tooDeep.status, LUA_STATUS_SYNTAX);
    EXPECT_EQ(tooDeep.message, "x: code too deep in precompiled chunk");
    EXPECT_EQ(L->hostCallDepth, 0);
}

TEST_F(LuaChunk, DumpsOnlyScriptFunctionsAndStopsAtTheFirstFailedWrite) {
    LuaValue* top = L->top;
    // A number on top of the stack is not a script function, so the dump returns 1 and the writer
    // is not called.
    LuaSetNumber(L->top++, 1);
    std::string bytes;
    // A writer returns 0 to go on; another value stops the dump and becomes its result. Without
    // captures the lambda converts to a plain function pointer.
    auto append = [](lua_State*, const void* data, size_t count, void* out) -> int32_t {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), count);
        return 0;
    };
    EXPECT_EQ(LuaChunkDump(L, append, &bytes, 0, '='), 1);
    EXPECT_TRUE(bytes.empty());
    L->top = top;

    const std::string source = "return 1";
    ASSERT_EQ(LuaLoadBuffer(L, source.data(), source.size(), "=t"), 0);
    EXPECT_EQ(LuaChunkDump(L, append, &bytes, 0, '='), 0);
    // The load left its closure on top of the stack. The dump reads it there without popping it,
    // so it can be dumped again below.
    const LuaProto* p = static_cast<LuaScriptClosure*>((L->top - 1)->value.object)->proto;
    EXPECT_EQ(bytes, Dump(p, false, '='));

    struct FailingWriter {
        int calls = 0;
        static int32_t Write(lua_State*, const void*, size_t, void* data) {
            FailingWriter* self = static_cast<FailingWriter*>(data);
            // The first write succeeds and the second returns 5. Two calls in total show that
            // nothing was written after the failure.
            return ++self->calls == 2 ? 5 : 0;
        }
    } failing;
    EXPECT_EQ(LuaChunkDump(L, &FailingWriter::Write, &failing, 0, '>'), 5);
    EXPECT_EQ(failing.calls, 2);
    L->top = top;
}

// The second argument limits the search to the instructions before it, and the result is the last
// of those that set the register. Without a register the whole code is checked and the final
// RETURN comes back.
TEST_F(LuaChunk, VerifierFindsTheInstructionThatLastSetARegister) {
    LuaProto* p = CompileOrFail("local a = f() local b = a.x local c = b");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Listing(p),
              (Lines{"GETGLOBAL 0 0", "CALL 0 1 2", "GETTABLE 1 0 257", "MOVE 2 1 0", "RETURN 0 1 0"}));
    EXPECT_EQ(LuaCheckCode(p, p->codeCount, LUA_NO_REGISTER), p->code[4]);
    // GETGLOBAL and CALL both set register 0 within the first two instructions, and the later one
    // wins.
    EXPECT_EQ(LuaCheckCode(p, 2, 0), p->code[1]);
    EXPECT_EQ(LuaCheckCode(p, 3, 1), p->code[2]);
    EXPECT_EQ(LuaCheckCode(p, 3, 2), p->code[1]);  // a call sets every register from its A on
    // With MOVE 2 1 now inside the limit, it replaces the call as the last setter of register 2.
    EXPECT_EQ(LuaCheckCode(p, 4, 2), p->code[3]);
}

}  // namespace
