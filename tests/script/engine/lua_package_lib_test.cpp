// The package library: require with its searchers, module, and the
// package table, with module files in a temporary script folder.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::RunResult;
using testing_support::WriteFile;

// Both package.loadlib and a require that finds a .dll file end in this text.
const char* const kNoDynamicLibraries = "dynamic libraries not enabled; check your Lua installation";

class LuaPackageLibrary : public script_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The folder is set on the state, so this has to follow each new state, including those
        // that tests make by calling TearDown and SetUp themselves.
        LuaSetScriptFolder(L, folder_.path().c_str());
    }

    // Names are given with forward slashes, while the searchers build paths such as '.\x\y.lua'.
    // Both must lead to the same file.
    void Write(const std::string& name, const std::string& text) { WriteFile(folder_.file(name), text); }

    // As a member of the fixture, the folder and its files outlive a TearDown and SetUp within one
    // test.
    testing_support::TempDir folder_;
};

using script_test::ErrorCase;

TEST_F(LuaPackageLibrary, MissingModuleListsEveryPlaceTried) {
    // The dot of 'a.b' becomes a backslash before the name replaces each '?'. The lines follow the
    // searchers: preload, the five templates of package.path, the three of package.cpath, then
    // package.cpath again with the root name 'a'. The template without a '?' therefore appears
    // twice.
    ExpectError("require 'a.b'",
                "t:1: module 'a.b' not found:"
                "\n\tno field package.preload['a.b']"
                "\n\tno file '.\\a\\b.lua'"
                "\n\tno file '!\\lua\\a\\b.lua'"
                "\n\tno file '!\\lua\\a\\b\\init.lua'"
                "\n\tno file '!\\a\\b.lua'"
                "\n\tno file '!\\a\\b\\init.lua'"
                "\n\tno file '.\\a\\b.dll'"
                "\n\tno file '!\\a\\b.dll'"
                "\n\tno file '!\\loadall.dll'"
                "\n\tno file '.\\a.dll'"
                "\n\tno file '!\\a.dll'"
                "\n\tno file '!\\loadall.dll'");
    // Empty templates are skipped; a name without a dot has no root search.
    ExpectError("package.path = ';;x\\\\?.lua;;' package.cpath = '' require 'q'",
                "t:1: module 'q' not found:\n\tno field package.preload['q']\n\tno file 'x\\q.lua'");
}

TEST_F(LuaPackageLibrary, ScriptModulesAreFoundInsideTheScriptFolder) {
    Write("plain.lua", "return 'plain ' .. ...");
    Write("x/y.lua", "return 'x.y'");
    Write("!/lua/pkg/init.lua", "return 'init of ' .. ...");
    Write("!/z.lua", "return 'z'");
    // A module file receives its name as '...', hence "plain plain". 'pkg' is found by the third
    // template, '!\lua\?\init.lua', and 'z' by the fourth, '!\?.lua'.
    ExpectValues("return require 'plain', require 'x.y', require 'pkg', require 'z'",
                 {"plain plain", "x.y", "init of pkg", "z"});
    // The state lives on between runs, so the results of the previous script are still in
    // package.loaded.
    ExpectValues("return package.loaded.plain, package.loaded['x.y']", {"plain plain", "x.y"});
    // The template's text is its own: '!' is a folder of that name.
    ExpectValues("package.path = 'lib/?.mod' return pcall(require, 'w')", {"false", "module 'w' not found:\n"
                                                                                   "\tno field package.preload['w']\n"
                                                                                   "\tno file 'lib/w.mod'\n"
                                                                                   "\tno file '.\\w.dll'\n"
                                                                                   "\tno file '!\\w.dll'\n"
                                                                                   "\tno file '!\\loadall.dll'"});
    // The failed search left no entry for 'w', so the same require searches again and now finds
    // the file. The package.path set in the run before still holds.
    Write("lib/w.mod", "return 'w'");
    ExpectValues("return require 'w'", {"w"});
}

TEST_F(LuaPackageLibrary, TemplatesCannotReachOutsideTheScriptFolder) {
    testing_support::TempDir outside;
    WriteFile(outside.file("secret.lua"), "return 'leaked'");
    Write("sub/inner.lua", "return 'inner'");
    const std::string absolute = "package.path = '" + outside.path() + "/?.lua' return pcall(require, 'secret')";
    const RunResult r = RunScript(absolute);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0], "false");
    // An absolute template is reported like a missing file, with the path as the template spelled
    // it.
    EXPECT_NE(r.values[1].find("no file '" + outside.path() + "/secret.lua'"), std::string::npos) << r.values[1];
    ExpectValues("package.path = 'sub\\\\..\\\\..\\\\?.lua' return (pcall(require, 'secret'))", {"false"});
    // Four backslashes in the C++ literal are two in the Lua source and one in the template. A
    // template that stays below the script folder still finds its file.
    ExpectValues("package.path = 'sub\\\\?.lua' return require 'inner'", {"inner"});
}

TEST_F(LuaPackageLibrary, FailedLoadsReportTheFile) {
    // The file only has to exist. Once a searcher has found a file it cannot load, require raises
    // an error and does not go on to the next place.
    Write("m.dll", "");
    ExpectError("require 'm'", std::string("error loading module 'm' from file '.\\m.dll':\n\t") + kNoDynamicLibraries);
    // Errors of the searchers carry no position: require, a host function, called them.
    // The root searcher takes the part before the first dot.
    Write("!/a.dll", "");
    ExpectError("require 'a.x'",
                std::string("error loading module 'a.x' from file '!\\a.dll':\n\t") + kNoDynamicLibraries);
    Write("broken.lua", "return +");
    const RunResult r = RunScript("require 'broken'");
    EXPECT_EQ(r.status, LUA_STATUS_RUNTIME);
    // rfind with position 0 can match only at the start, so this tests a prefix. The compiler's
    // own message follows it and is searched for separately.
    EXPECT_EQ(r.message.rfind("error loading module 'broken' from file '.\\broken.lua':\n\t", 0), 0u) << r.message;
    EXPECT_NE(r.message.find("broken.lua:1: unexpected symbol"), std::string::npos) << r.message;
}

TEST_F(LuaPackageLibrary, LoadingStatesOfRequire) {
    // The counter shows that the second require is answered from package.loaded: the loader ran
    // once and both calls gave the same table.
    ExpectValues("package.preload.p = function(...) calls = (calls or 0) + 1 return {name = ...} end\n"
                 "local a, b = require 'p', require 'p'\n"
                 "return a.name, a == b, package.loaded.p == a, calls",
                 {"p", "true", "true", "1"});
    // A preload table is not a loader: the search goes on without its line.
    ExpectValues("package.preload.t = {} local p, c = package.path, package.cpath package.path, package.cpath = '', ''\n"
                 "local ok, e = pcall(require, 't') package.path, package.cpath = p, c return ok, e",
                 {"false", "module 't' not found:"});

    Write("none.lua", "ran = (ran or 0) + 1");
    // A file that returns nothing is recorded as true, so the second require does not run it again
    // and ran stays 1.
    ExpectValues("return require 'none', require 'none', package.loaded.none, ran", {"true", "true", "true", "1"});
    Write("zero.lua", "zeros = (zeros or 0) + 1 return 0");
    // A stored 0 does not count as loaded, so each require runs the file and zeros reaches 2.
    ExpectValues("return require 'zero', require 'zero', zeros", {"0", "0", "2"});
    Write("fails.lua", "error('bad module', 0)");
    // Level 0 keeps error from adding a position, and require passes the message on unchanged.
    ExpectValues("return pcall(require, 'fails')", {"false", "bad module"});
    // The failed load left its mark in package.loaded. The next require of the name meets it and
    // does not run the file again.
    ExpectError("require 'fails'", "t:1: loop or previous error loading module 'fails'");
    Write("loop.lua", "return require 'loop'");
    // The same mark stops a module that requires itself: the inner call finds it while the outer
    // load is still running.
    const RunResult loop = RunScript("require 'loop'");
    EXPECT_EQ(loop.status, LUA_STATUS_RUNTIME);
    EXPECT_NE(loop.message.find("loop.lua:1: loop or previous error loading module 'loop'"), std::string::npos)
        << loop.message;
}

TEST_F(LuaPackageLibrary, SearchersReadTheirTableNotTheGlobal) {
    Write("a.txt", "return 'from txt'");
    ExpectValues("package.path = '?.txt' return require 'a'", {"from txt"});
    Write("b.lua", "return 'b'");
    // The replacement table would give other errors if it were used: its loaders are empty and its
    // preload is no table. The message lists 'b.txt' instead, from the '?.txt' still set in the
    // original table, and so b.lua is not found.
    ExpectValues("local p = package package = {path = '?.none', loaders = {}, preload = 1}\n"
                 "local ok, r = pcall(require, 'b') package = p return ok, r",
                 {"false", "module 'b' not found:\n\tno field package.preload['b']\n\tno file 'b.txt'"
                           "\n\tno file '.\\b.dll'\n\tno file '!\\b.dll'\n\tno file '!\\loadall.dll'"});
    const ErrorCase cases[] = {
        {"package.path = {} require 'c'", "'package.path' must be a string"},
        {"package.cpath = nil require 'c'", "'package.cpath' must be a string"},
        {"package.preload = 1 require 'c'", "'package.preload' must be a table"},
        {"package.loaders = nil require 'c'", "t:1: 'package.loaders' must be a table"},
        {"require()", "t:1: bad argument #1 to 'require' (string expected, got no value)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        // Each case spoils the package table, so the next one needs a new state.
        TearDown();
        SetUp();
        ExpectError(c.source, c.message);
    }
}

TEST_F(LuaPackageLibrary, ModuleMakesNestedTablesAndTheCallersEnvironment) {
    // After module returns, the rest of the chunk runs with the new table as its environment, so
    // print is nil. _PACKAGE is the name up to and including its last dot, and empty for a name
    // without one.
    ExpectValues("module('a.b.c') x = 1 return _PACKAGE, _NAME, print", {"a.b.", "a.b.c", "nil"});
    // A new chunk starts in the globals again, where x was not set; it went into a.b.c.
    ExpectValues("return a.b.c.x, a.b.c._M == a.b.c, package.loaded['a.b.c'] == a.b.c, x", {"1", "true", "true", "nil"});
    ExpectValues("module('flat') return _PACKAGE, _NAME", {"", "flat"});
    ExpectValues("module('s', package.seeall) return type(print), _M == s", {"function", "true"});
    // The extra arguments are called in order with the module table, so the second function can
    // read what the first one stored.
    ExpectValues("module('o', function(m) m.first = 1 end, function(m) m.second = m.first + 1 end) return second", {"2"});
    // Here pcall, a host function, calls module directly, so there is no Lua caller whose
    // environment could be changed.
    ExpectValues("return pcall(module, 'x')", {"false", "'module' not called from a Lua function"});
    // The number in v cannot hold a field w, and module reports the conflict instead of replacing
    // the value.
    ExpectError("v = 1 module('v.w')", "t:1: name conflict for module 'v.w'");
    // A module that calls module while required ends as its table.
    Write("mm.lua", "module(..., package.seeall) value = 5 function get() return value end");
    // The file returns nothing, but module has already put its table into package.loaded, so
    // require gives that table and not true.
    ExpectValues("local m = require 'mm' return m.value, m.get(), m == mm, package.loaded.mm == m", {"5", "5", "true", "true"});
    // seeall keeps a metatable that is there.
    ExpectValues("local t = setmetatable({}, {__call = 1}) package.seeall(t)\n"
                 "return getmetatable(t).__call, t.print == print",
                 {"1", "true"});
}

TEST_F(LuaPackageLibrary, PackageTableAtOpening) {
    ExpectValues("return package.path, package.cpath, package.config",
                 {".\\?.lua;!\\lua\\?.lua;!\\lua\\?\\init.lua;!\\?.lua;!\\?\\init.lua", ".\\?.dll;!\\?.dll;!\\loadall.dll",
                  "\\\n;\n?\n!\n-"});
    // The four loaders are those whose lines appear in the message for a missing module: preload,
    // script files, native files and the native file of the root name.
    ExpectValues("local l = package.loaded\n"
                 "return l._G == _G, l.package == package, l.math == math, l.bit == bit, #package.loaders, next(package.preload)",
                 {"true", "true", "true", "true", "4", "nil"});
    ExpectValues("return package.loadlib('x', 'y')", {"nil", kNoDynamicLibraries, "absent"});
    ExpectError("package.loadlib('x')", "t:1: bad argument #2 to 'loadlib' (string expected, got no value)");
    ExpectError("package.loadlib({}, 1)", "t:1: bad argument #1 to 'loadlib' (string expected, got table)");
    // The native library record of the path, with the library metatable.
    LuaGetField(L, LUA_REGISTRY_INDEX, "LOADLIB: x");
    // The loadlib call above failed, yet it left a record for the path 'x' in the registry.
    EXPECT_EQ(LuaType(L, -1), LUA_TAG_USERDATA);
    ASSERT_TRUE(LuaGetMetatable(L, -1));
    LuaGetField(L, LUA_REGISTRY_INDEX, "_LOADLIB");
    EXPECT_TRUE(LuaRawEqual(L, -1, -2));
    LuaGetField(L, -1, "__gc");
    EXPECT_EQ(LuaType(L, -1), LUA_TAG_FUNCTION);
    // The four values are the record, its metatable, the registered _LOADLIB table and its __gc
    // function.
    LuaPop(L, 4);
}

TEST_F(LuaPackageLibrary, NativeEntryNamesAndTheOpenersEnvironment) {
    // The part up to the first '-' is dropped, then dots become underscores: 'v2-a.b' leaves 'a.b'
    // and gives luaopen_a_b. In 'x-y-z' only the first '-' counts, so 'y-z' keeps its own.
    const struct {
        const char* module;
        const char* entry;
    } cases[] = {{"a", "luaopen_a"}, {"a.b.c", "luaopen_a_b_c"}, {"v2-a.b", "luaopen_a_b"}, {"x-y-z", "luaopen_y-z"}};
    for (const auto& c : cases) {
        std::string entry;
        // The name is also left on the stack. It is copied into entry before the pop, after which
        // its text may no longer be held.
        EXPECT_EQ(Run([&] { entry = LuaModuleEntryName(L, c.module); LuaPop(L, 1); }), LUA_STATUS_OK);
        EXPECT_EQ(entry, c.entry);
    }
    std::string message;
    // The opener is called here directly and not through a function of the state, so it finds no
    // environment to work on and raises an error.
    EXPECT_EQ(Run([&] { LuaOpenPackageLibrary(L); }, &message), LUA_STATUS_RUNTIME);
    EXPECT_EQ(message, "no calling environment");
}

}  // namespace
