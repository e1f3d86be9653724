// The chunk loaders: memory blocks, 8-bit and 16-bit texts, byte-order
// marks, precompiled input and the stack they leave.
#include "script/engine/lib/lua_load.h"

#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/core/lua_closure.h"
#include "tests/script/engine/compiler_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::Listing;
using Lines = std::vector<std::string>;

class LuaLoad : public script_test::CompilerTest {
protected:
    // 16-bit units as little-endian bytes.
    static std::string Units(const std::u16string& text) {
        std::string bytes;
        for (char16_t u : text) {
            // U+263A becomes 0x3A and then 0x26. This is the order that the FF FE mark, which the
            // tests put in front of the text, announces.
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        return bytes;
    }
};

TEST_F(LuaLoad, EmptyBlockCompilesToAClosureOverTheGlobals) {
    // The loader leaves exactly one value in this slot, the closure or an error message. Writing
    // the saved pointer back to L->top at the end drops it.
    LuaValue* top = L->top;
    ASSERT_EQ(LuaLoadBuffer(L, "", 0, nullptr), 0);
    ASSERT_EQ(L->top, top + 1);
    ASSERT_EQ(top->tag, LUA_TAG_FUNCTION);
    const LuaScriptClosure* closure = static_cast<LuaScriptClosure*>(top->value.object);
    EXPECT_EQ(closure->kind, 0);
    EXPECT_EQ(closure->environment, LuaAsTable(&L->globals));
    EXPECT_EQ(closure->upvalueCount, 0);
    // The second operand of RETURN is the number of values plus one, so 1 returns nothing. Even an
    // empty text gets this closing instruction, and the null chunk name below turns into the
    // source "?".
    EXPECT_EQ(Listing(closure->proto), (Lines{"RETURN 0 1 0"}));
    EXPECT_EQ(std::string(closure->proto->source->Bytes()), "?");
    EXPECT_EQ(closure->proto->varargFlags, LUA_VARARG_IS_VARARG);
    L->top = top;
}

TEST_F(LuaLoad, ByteOrderMarkSelectsSixteenBitSourceAndNeverAChunk) {
    const script_test::Compiled wide = Compile("\xFF\xFE" + Units(u"return L\"\u263A\", 1"));
    ASSERT_EQ(wide.status, 0) << wide.message;
    // Two constants are loaded and RETURN carries 3, for two values. The last RETURN is the
    // closing one, as in an empty chunk.
    EXPECT_EQ(Listing(wide.proto), (Lines{"LOADK 0 0", "LOADK 1 1", "RETURN 0 3 0", "RETURN 0 1 0"}));
    ASSERT_EQ(wide.proto->constants[0].tag, LUA_TAG_WSTRING);
    EXPECT_EQ(LuaAsWideString(&wide.proto->constants[0])->Units()[0], u'\u263A');

    // Precompiled input is accepted here, yet the escape unit that would start a chunk comes after
    // the mark. The input is therefore read as text, and the lexer stops at character 27.
    const script_test::Compiled escape = Compile("\xFF\xFE" + Units(u"\x1BLua"), "=t", true);
    EXPECT_EQ(escape.status, LUA_STATUS_SYNTAX);
    EXPECT_EQ(escape.message, "t:1: unexpected symbol near 'char(27)'");

    const script_test::Compiled lineTwo = Compile("\xFF\xFE" + Units(u"x = 1\r\nx = = 2"));
    EXPECT_EQ(lineTwo.message, "t:2: unexpected symbol near '='");
}

TEST_F(LuaLoad, TextLoadersNameTheirChunks) {
    LuaValue* top = L->top;
    EXPECT_EQ(LuaLoadString(L, "x = = 1"), LUA_STATUS_SYNTAX);
    ASSERT_EQ(L->top, top + 1);
    EXPECT_EQ(script_test::ValueText(top), "[string \"x = = 1\"]:1: unexpected symbol near '='");
    L->top = top;

    // LuaLoadString uses the text itself as the chunk name, but the wide loader gives the fixed
    // name "name", which is what the message shows.
    EXPECT_EQ(LuaLoadWideString(L, u"x = 1\nx = = 1"), LUA_STATUS_SYNTAX);
    ASSERT_EQ(L->top, top + 1);
    EXPECT_EQ(script_test::ValueText(top), "[string \"name\"]:2: unexpected symbol near '='");
    L->top = top;

    ASSERT_EQ(LuaLoadWideString(L, u"return L\"\u00E9t\u00E9\""), 0);
    ASSERT_EQ(L->top, top + 1);
    const LuaProto* p = static_cast<LuaScriptClosure*>(top->value.object)->proto;
    ASSERT_EQ(p->constants[0].tag, LUA_TAG_WSTRING);
    EXPECT_EQ(std::u16string(LuaAsWideString(&p->constants[0])->Units()), u"\u00E9t\u00E9");
    L->top = top;
}

TEST_F(LuaLoad, PrecompiledInputOnlyWhenTheCallerAcceptsIt) {
    const script_test::Compiled source = Compile("local a = 1 return function() return a end");
    ASSERT_EQ(source.status, 0) << source.message;
    const std::string chunk = Dump(source.proto, false, '=');

    const script_test::Compiled refused = Compile(chunk, "=c");
    EXPECT_EQ(refused.status, LUA_STATUS_SYNTAX);
    EXPECT_EQ(refused.message, "c: precompiled chunk not accepted");
    LuaValue* top = L->top;
    // The hex escape ends at 'L', which is no hex digit, so the first byte is 0x1B. LuaLoadString
    // takes no flag to accept chunks and refuses it.
    EXPECT_EQ(LuaLoadString(L, "\x1BLuaQ"), LUA_STATUS_SYNTAX);
    EXPECT_EQ(script_test::ValueText(top), "binary string: precompiled chunk not accepted");
    L->top = top;

    const script_test::Compiled accepted = Compile(chunk, "=c", true);
    ASSERT_EQ(accepted.status, 0) << accepted.message;
    EXPECT_EQ(Listing(accepted.proto), Listing(source.proto));

    // A loaded function with upvalues gets one closed nil upvalue for each.
    const std::string inner = Dump(source.proto->protos[0], false, '>');
    ASSERT_EQ(LuaLoadBuffer(L, inner.data(), inner.size(), "=inner", true), 0);
    ASSERT_EQ(L->top, top + 1);
    LuaScriptClosure* closure = static_cast<LuaScriptClosure*>(top->value.object);
    ASSERT_EQ(closure->upvalueCount, 1);
    const LuaUpvalue* upvalue = closure->Upvalues()[0];
    // A location that points at the upvalue's own closedValue means it is closed and depends on no
    // stack slot. The inner function was dumped without the function that held 'a', so there is no
    // value to share.
    EXPECT_EQ(upvalue->location, &upvalue->closedValue);
    EXPECT_EQ(upvalue->closedValue.tag, LUA_TAG_NIL);
    L->top = top;
}

TEST_F(LuaLoad, OutOfMemoryAtAnyStepLeavesOneMessageAndNoBlock) {
    const std::string source =
        "local t = {1, 2, x = 'y'} for i = 1, 10 do t[i] = function() return i, t end end return t";
    const script_test::Compiled compiled = Compile(source);
    ASSERT_EQ(compiled.status, 0) << compiled.message;
    const std::string chunk = Dump(compiled.proto, false, '>');
    // The text exercises the compiler and the dump exercises the chunk reader, under the same
    // failure loop.
    for (const std::string* input : {&source, &chunk}) {
        bool completed = false;
        // Step 1 fails the first allocation of the load, step 2 the second, and so on, until a
        // load makes fewer requests than the step and succeeds. The limit of 5000 ends the loop if
        // that never happens, and the check after it then fails.
        for (int step = 1; !completed && step < 5000; ++step) {
            allocator_.FailRequest(allocator_.requests() + step);
            LuaValue* top = L->top;
            const int32_t status = LuaLoadBuffer(L, input->data(), input->size(), "=m", true);
            // In the successful round the failure is still pending. It is cleared before the
            // checks so that later allocations do not meet it.
            allocator_.FailRequest(0);
            ASSERT_EQ(L->top, top + 1) << step;
            if (status == 0) {
                completed = true;
            } else {
                EXPECT_EQ(status, LUA_STATUS_MEMORY) << step;
                EXPECT_EQ(script_test::ValueText(top), "not enough memory") << step;
            }
            // A memory error leaves the load from inside nested calls, so the depth has to be
            // restored on that path as well as on a normal return.
            EXPECT_EQ(L->hostCallDepth, 0);
            L->top = top;
        }
        EXPECT_TRUE(completed);
    }
}

}  // namespace
