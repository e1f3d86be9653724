// The auxiliary library: buffers, file loading, registration and the
// helpers host functions are written against.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using script_test::ValueText;

class LuaAuxLibrary : public script_test::ScriptTest {};

// Adding one byte at a time must not leave one stack piece per byte. With the 512-byte area
// measured in the next test, the 513th add flushes once and the other 488 bytes wait in the buffer
// until the final push joins everything.
TEST_F(LuaAuxLibrary, BufferJoinsSingleCharactersIntoOneString) {
    ASSERT_EQ(Run([&] {
                  LuaBuffer buffer;
                  LuaBufferInit(L, &buffer, false);
                  for (int i = 0; i < 1000; ++i) {
                      // The 26-letter cycle makes a lost, repeated or misplaced stretch show up in
                      // the check by position. The flush falls inside a cycle, as byte 512 is 's'
                      // (512 % 26 = 18).
                      const char c = static_cast<char>('a' + i % 26);
                      LuaBufferAddBytes(&buffer, &c, 1);
                      EXPECT_LE(buffer.pieces, 2);
                  }
                  LuaBufferPushResult(&buffer);
              }),
              0);
    ASSERT_EQ(LuaGetTop(L), 1);
    const std::string text = ValueText(L->top - 1);
    ASSERT_EQ(text.size(), 1000u);
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(text[i], static_cast<char>('a' + i % 26)) << i;
}

// The area holds 512 narrow bytes or 256 wide units. An add that finds it full first pushes the
// contents as a piece on the stack, so the first overflow happens on add number fitting + 1, which
// is why the loop runs up to and including fitting.
TEST_F(LuaAuxLibrary, BuffersFlushWhenTheirDataAreaIsFull) {
    struct Case {
        bool wide;
        int fitting;
    };
    for (const Case c : {Case{true, 256}, Case{false, 512}}) {
        ASSERT_EQ(Run([&] {
                      LuaBuffer buffer;
                      LuaBufferInit(L, &buffer, c.wide);
                      const char16_t unit = u'w';
                      const char byte = 'b';
                      for (int i = 0; i <= c.fitting; ++i) {
                          // This looks at the count before the add. Even at i == fitting, when the
                          // area is exactly full, nothing has been pushed, because flushing waits
                          // for the next add.
                          EXPECT_EQ(buffer.pieces, i < c.fitting + 1 ? 0 : 1);
                          if (c.wide) {
                              LuaBufferAddWideChars(&buffer, &unit, 1);
                          } else {
                              LuaBufferAddBytes(&buffer, &byte, 1);
                          }
                      }
                      EXPECT_EQ(buffer.pieces, 1);
                      // The piece on the stack top is the full area alone; the extra unit is still
                      // in the buffer and joins it in the final push, which gives fitting + 1.
                      EXPECT_EQ(LuaObjectLength(L, -1), static_cast<size_t>(c.fitting));
                      LuaBufferPushResult(&buffer);
                  }),
                  0);
        EXPECT_EQ(LuaType(L, -1), c.wide ? LUA_TAG_WSTRING : LUA_TAG_STRING);
        EXPECT_EQ(LuaObjectLength(L, -1), static_cast<size_t>(c.fitting + 1));
        LuaSetTop(L, 0);
    }
}

// A buffer that received nothing still pushes one value, and the kind chosen at initialisation
// decides its type. Host code can therefore count on exactly one result.
TEST_F(LuaAuxLibrary, UntouchedBuffersGiveEmptyTextsOfTheirKind) {
    ASSERT_EQ(Run([&] {
                  LuaBuffer wide;
                  LuaBufferInit(L, &wide, true);
                  LuaBufferPushResult(&wide);
                  LuaBuffer narrow;
                  LuaBufferInit(L, &narrow, false);
                  LuaBufferPushResult(&narrow);
              }),
              0);
    EXPECT_EQ(LuaType(L, 1), LUA_TAG_WSTRING);
    EXPECT_EQ(LuaObjectLength(L, 1), 0u);
    EXPECT_EQ(LuaType(L, 2), LUA_TAG_STRING);
    EXPECT_EQ(LuaObjectLength(L, 2), 0u);
}

// LuaBufferAddValue consumes the value on the stack top, so each push comes directly before its
// add. The 700-byte string cannot fit in the 512-byte area, yet has to land after "<42" and before
// ">". The final top of 1 shows that the boolean was removed as well, although it adds no text.
TEST_F(LuaAuxLibrary, BufferAddsValuesLargerThanItsArea) {
    const std::string big(700, 'q');
    ASSERT_EQ(Run([&] {
                  LuaBuffer buffer;
                  LuaBufferInit(L, &buffer, false);
                  LuaBufferAddBytes(&buffer, "<", 1);
                  LuaPushNumber(L, 42);
                  LuaBufferAddValue(&buffer);
                  LuaPushLString(L, big.data(), big.size());
                  LuaBufferAddValue(&buffer);
                  LuaPushBoolean(L, 1);  // no text: adds nothing
                  LuaBufferAddValue(&buffer);
                  LuaBufferAddBytes(&buffer, ">", 1);
                  LuaBufferPushResult(&buffer);
              }),
              0);
    ASSERT_EQ(LuaGetTop(L), 1);
    EXPECT_EQ(ValueText(L->top - 1), "<42" + big + ">");
}

// The search takes "." as a plain character, not as a pattern, and goes on behind each match. In
// "aaa" the match at index 0 uses up two letters and leaves a single 'a', so the result is "ba".
TEST_F(LuaAuxLibrary, ReplaceAllIsAPlainNonOverlappingSearch) {
    ASSERT_EQ(Run([&] {
                  EXPECT_STREQ(LuaReplaceAll(L, "a.b..c.", ".", "::"), "a::b::::c::");
                  EXPECT_STREQ(LuaReplaceAll(L, "aaa", "aa", "b"), "ba");
                  EXPECT_STREQ(LuaReplaceAll(L, "none", "x", "y"), "none");
              }),
              0);
}

// A first line that starts with '#' or '@' is skipped but still counted. In the bad file "local =
// 2" is the third line, so the message has to say 3; dropping the line without counting it would
// give 2.
TEST_F(LuaAuxLibrary, LoadFileReportsFileErrorsAndKeepsLineNumbers) {
    const int32_t status = LuaLoadFile(L, "missing.lua");
    EXPECT_EQ(status, LUA_STATUS_FILE);
    ASSERT_EQ(LuaGetTop(L), 1);
    EXPECT_EQ(ValueText(L->top - 1), "cannot open missing.lua: (unsupported)");
    LuaSetTop(L, 0);

    testing_support::TempDir folder;
    for (const char* first : {"#!/bin/script\n", "@ignored\n"}) {
        const std::string path = folder.file("bad.lua");
        testing_support::WriteFile(path, std::string(first) + "local a = 1\nlocal = 2\n");
        EXPECT_EQ(LuaLoadFile(L, path.c_str()), LUA_STATUS_SYNTAX);
        const std::string message = ValueText(L->top - 1);
        // Only the end of the path and the line number are searched for, since the temporary
        // folder is part of the message.
        EXPECT_NE(message.find("bad.lua:3:"), std::string::npos) << message;
        LuaSetTop(L, 0);
    }

    const std::string good = folder.file("good.lua");
    testing_support::WriteFile(good, "# comment line\nreturn 5");
    ASSERT_EQ(LuaLoadFile(L, good.c_str()), LUA_STATUS_OK);
    ASSERT_EQ(LuaPCall(L, 0, 1, 0), 0);
    EXPECT_EQ(LuaToNumber(L, -1), 5);
    LuaSetTop(L, 0);
}

// Precompiled bytes in a file are refused with a syntax status unless the third argument of
// LuaLoadFile is true. The same file is loaded both ways, so only that argument can make the
// difference.
TEST_F(LuaAuxLibrary, LoadFileAcceptsPrecompiledFilesOnlyWhenAsked) {
    // A compiled chunk of "return 3" written to a file.
    ASSERT_EQ(LuaLoadString(L, "return 3"), 0);
    std::string chunk;
    // The dump reads the function on the stack top, so the loaded chunk stays there until the
    // bytes are collected.
    ASSERT_EQ(LuaChunkDump(
                  L,
                  [](lua_State*, const void* p, size_t n, void* out) {
                      static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                      return int32_t{0};
                  },
                  &chunk, 0, '='),
              0);
    // Dropping the original function makes sure that the 3 returned at the end comes from the
    // file.
    LuaSetTop(L, 0);
    testing_support::TempDir folder;
    const std::string path = folder.file("compiled.luac");
    testing_support::WriteFile(path, chunk);

    EXPECT_EQ(LuaLoadFile(L, path.c_str()), LUA_STATUS_SYNTAX);
    EXPECT_EQ(ValueText(L->top - 1), path + ": precompiled chunk not accepted");
    LuaSetTop(L, 0);
    ASSERT_EQ(LuaLoadFile(L, path.c_str(), true), LUA_STATUS_OK);
    ASSERT_EQ(LuaPCall(L, 0, 1, 0), 0);
    EXPECT_EQ(LuaToNumber(L, -1), 3);
    LuaSetTop(L, 0);
}

// Returns the position of argument 1 in the null-terminated option list, with "two" standing in
// for a missing or nil argument. So pick() gives 1 and pick('one') gives 0.
int CheckedFunction(lua_State* L) {
    static const char* const options[] = {"one", "two", nullptr};
    LuaPushNumber(L, LuaCheckOption(L, 1, "two", options));
    return 1;
}

// Only the third request is expected to raise. Each request carries its own text, so the error
// tells which one failed: "too deep" is right, while "never" or "fine" would point to an earlier
// one.
int Overflow(lua_State* L) {
    LuaEnsureStack(L, 0, "never");
    LuaEnsureStack(L, 100, "fine");
    LuaEnsureStack(L, 8001, "too deep");
    return 0;
}

// Gives back the integer stored in the userdata block. LuaCheckUserdata raises an error unless the
// metatable of argument 1 is the one registered under this name, so the cast is reached only with
// a matching value.
int CheckedUserdata(lua_State* L) {
    LuaPushNumber(L, *static_cast<int32_t*>(LuaCheckUserdata(L, 1, "sample.type")));
    return 1;
}

TEST_F(LuaAuxLibrary, CheckUserdataWantsTheRegisteredMetatable) {
    OpenLibraries();
    LuaPushCFunction(L, &CheckedUserdata);
    LuaSetField(L, LUA_GLOBALS_INDEX, "peek");
    *static_cast<int32_t*>(LuaNewUserdata(L, sizeof(int32_t))) = 17;
    LuaNewMetatable(L, "sample.type");
    // The new metatable lies above the userdata, so -2 is the userdata. Setting it pops the table
    // and leaves the userdata on top for the next call to store.
    LuaSetMetatable(L, -2);
    LuaSetField(L, LUA_GLOBALS_INDEX, "typed");
    EXPECT_EQ(RunScript("return peek(typed)").values, (std::vector<std::string>{"17"}));
    // newproxy(true) gives a userdata with a metatable of its own, so the refusal rests on which
    // metatable it is, not on the basic type.
    EXPECT_EQ(RunScript("peek(newproxy(true))").message,
              "t:1: bad argument #1 to 'peek' (sample.type expected, got userdata)");
    EXPECT_EQ(RunScript("peek()").message, "t:1: bad argument #1 to 'peek' (sample.type expected, got no value)");
}

TEST_F(LuaAuxLibrary, OptionsAndStackChecks) {
    OpenLibraries();
    LuaPushCFunction(L, &CheckedFunction);
    LuaSetField(L, LUA_GLOBALS_INDEX, "pick");
    LuaPushCFunction(L, &Overflow);
    LuaSetField(L, LUA_GLOBALS_INDEX, "overflow");
    EXPECT_EQ(RunScript("return pick(), pick(nil), pick('one')").values,
              (std::vector<std::string>{"1", "1", "0"}));
    // Options are compared with case, so 'One' does not match "one".
    EXPECT_EQ(RunScript("return pick('One')").message, "t:1: bad argument #1 to 'pick' (invalid option 'One')");
    EXPECT_EQ(RunScript("overflow()").message, "t:1: stack overflow (too deep)");
}

// The function returns its first upvalue, which lets a script see the value shared at
// registration. The null pair ends the list.
const LuaLibraryEntry kSample[] = {
    {"first", [](lua_State* L) {
         LuaPushValue(L, LuaUpvalueIndex(1));
         return 1;
     }},
    {nullptr, nullptr},
};

// A dotted name builds one table per part: "outer.inner" makes a global outer with the field
// inner, and no global inner. The registry's _LOADED table records the library under its full
// dotted name.
TEST_F(LuaAuxLibrary, RegisterLibraryCreatesNestedTablesAndRecordsThem) {
    OpenLibraries();
    ASSERT_EQ(LuaCPCall(
                  L,
                  [](lua_State* L) {
                      // The 11 becomes the upvalue of the registered functions; the last argument
                      // of LuaRegisterLibrary says that one value was pushed for this.
                      LuaPushNumber(L, 11);
                      LuaRegisterLibrary(L, "outer.inner", kSample, 1);
                      return 0;
                  },
                  nullptr),
              0);
    EXPECT_EQ(RunScript("return outer.inner.first(), inner").values, (std::vector<std::string>{"11", "nil"}));
    LuaGetField(L, LUA_REGISTRY_INDEX, "_LOADED");
    LuaGetField(L, -1, "outer.inner");
    EXPECT_EQ(LuaType(L, -1), LUA_TAG_TABLE);
    LuaSetTop(L, 0);

    std::string message;
    // A number under the global name blocks the path, because it cannot hold the field lib.
    // Registration then raises an error, which the protected call turns into a status.
    LuaPushNumber(L, 5);
    LuaSetField(L, LUA_GLOBALS_INDEX, "taken");
    ASSERT_EQ(LuaCPCall(
                  L,
                  [](lua_State* L) {
                      LuaPushNumber(L, 1);
                      LuaRegisterLibrary(L, "taken.lib", kSample, 1);
                      return 0;
                  },
                  nullptr),
              LUA_STATUS_RUNTIME);
    EXPECT_EQ(ValueText(L->top - 1), "name conflict for module 'taken.lib'");
    LuaSetTop(L, 0);

    ASSERT_EQ(Run([&] {
                  // On a conflict LuaFindTable returns the part of the name from the blocking
                  // field onwards and leaves nothing on the stack.
                  EXPECT_STREQ(LuaFindTable(L, LUA_GLOBALS_INDEX, "taken.x", 0), "taken.x");
                  EXPECT_EQ(LuaGetTop(L), 0);
                  // The first call creates the metatable and returns 1, the second finds it and
                  // returns 0; both push it, so the two top values are the same table.
                  EXPECT_EQ(LuaNewMetatable(L, "sample.mt"), 1);
                  EXPECT_EQ(LuaNewMetatable(L, "sample.mt"), 0);
                  EXPECT_TRUE(LuaRawEqual(L, -1, -2));
              }),
              0);
    LuaSetTop(L, 0);
}

}  // namespace
