// LuaOpenLibraries: the seven standard libraries, in their order.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LuaOpenLibrariesTest = script_test::ScriptTest;

int32_t OpenAll(lua_State* L) {
    return LuaCPCall(
        L,
        [](lua_State* state) {
            LuaOpenLibraries(state);
            return 0;
        },
        nullptr);
}

TEST_F(LuaOpenLibrariesTest, EveryLibraryIsAGlobalAndLoaded) {
    ASSERT_EQ(OpenAll(L), LUA_STATUS_OK);
    ExpectValues(
        "local n = 0 for _, name in ipairs({'_G', 'package', 'table', 'string', 'math', 'wstring', 'bit'}) do\n"
        "  if package.loaded[name] == _G[name] and type(_G[name]) == 'table' then n = n + 1 end end\n"
        "return n, package.loaded.string == string, ('x'):upper(), (L'x'):upper()",
        {"7", "true", "X", "L\"X\""});
}

// A global of a library's name that is no table stops the opening at that
// library: the libraries before it are open, those after it are not.
TEST_F(LuaOpenLibrariesTest, OpeningFollowsTheFixedOrder) {
    const struct {
        const char* blocked;
        const char* opened;  // the library tables that exist after the failed opening
    } cases[] = {
        {"table", "package"},
        {"math", "package table string"},
        {"wstring", "package table string math"},
        {"bit", "package table string math wstring"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        LuaPushNumber(L, 1);
        LuaSetField(L, LUA_GLOBALS_INDEX, c.blocked);
        ASSERT_EQ(OpenAll(L), LUA_STATUS_RUNTIME) << c.blocked;
        EXPECT_EQ(script_test::ValueText(L->top - 1), std::string("name conflict for module '") + c.blocked + "'");
        LuaSetTop(L, 0);
        const script_test::RunResult r = RunScript(
            "local s for _, name in ipairs({'package', 'table', 'string', 'math', 'wstring', 'bit'}) do\n"
            "  if type(rawget(_G, name)) == 'table' then s = s and s .. ' ' .. name or name end end\n"
            "return s");
        EXPECT_EQ(r.values, std::vector<std::string>{c.opened}) << c.blocked << ": " << r.message;
    }
}

}  // namespace
