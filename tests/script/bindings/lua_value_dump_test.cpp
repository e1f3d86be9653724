// Value dumps of scripts: the texts of values and keys, the layout of
// tables, marker lines, files of the "debug" root, cycles and depth, and
// tables that write themselves.
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_dump_writers.h"
#include "script/engine/lua_api.h"
#include "tests/script/bindings/app_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

class LuaValueDump : public script_bindings_test::AppRootTest {
protected:
    void Boot() override {
        AppRootTest::Boot();
        device_.MakeFolder("/debug/dumps");
        GetStandardRootSlots().debug->Mount(new gated_roots_test::GATED_DIR("/debug"), 100);
        host_ = static_cast<ILUA*>(repository_->GetService(ILUA::NAME()));
        ASSERT_NE(host_, nullptr);
        L = host_->GetState();
    }
    void Shutdown() override {
        if (host_ != nullptr) repository_->ReleaseService(ILUA::NAME(), host_);
        host_ = nullptr;
        AppRootTest::Shutdown();
    }

    // Runs the source; its first result as bytes, "nil" for no text and
    // "failed" when the run failed.
    std::string Run(const std::string& source, const char* chunkName = "=t") {
        if (!host_->DoBuffer(source.c_str(), static_cast<int32_t>(source.size()), chunkName, true, nullptr)) {
            return "failed";
        }
        std::string text = "nil";
        size_t length = 0;
        if (LuaGetTop(L) > 0 && LuaType(L, 1) == LUA_TAG_STRING) {
            const char* bytes = LuaToLString(L, 1, &length);
            text.assign(bytes, length);
        }
        LuaSetTop(L, 0);
        return text;
    }

    std::string Dump(const std::string& arguments) { return Run("return LuaDumpObject(\":string\", " + arguments + ")"); }
    std::string DebugFile(const std::string& name) const { return device_.Read("/debug/" + name); }

    ILUA* host_ = nullptr;
    lua_State* L = nullptr;
};

struct DUMP_CASE {
    const char* arguments;
    const char* expected;
};

TEST_F(LuaValueDump, ValuesAndKeysAsText) {
    const DUMP_CASE cases[] = {
        {"'n', 5", "n = 5\r\n"},
        {"nil, 5", "5\r\n"},
        {"nil, -7", "-7\r\n"},
        {"'b', false", "b = false\r\n"},
        {"3, true", "[3] = true\r\n"},
        {"'a b', 1", "[\"a b\"] = 1\r\n"},
        {"'if', 1", "if = 1\r\n"},
        {"'_x9', 1", "_x9 = 1\r\n"},
        {"'9x', 1", "[\"9x\"] = 1\r\n"},
        {"'', 1", " = 1\r\n"},
        {"{}, 1", " = 1\r\n"},
        {"nil, '\\t\"\\200'", "\"\\t\\\"\\xc8\"\r\n"},
        {"nil, '\\a\\b\\n\\v\\f\\r\\\\\\0~'", "\"\\a\\b\\n\\v\\f\\r\\\\\\x00~\"\r\n"},
        {"nil, wstring.char(0x263A)", "L\"\\x263a\"\r\n"},
        {"nil, wstring.char(9, 34, 0xE9, 65)", "L\"\\t\\\"\\x00e9A\"\r\n"},
        {"'n', nil", "nil"},
    };
    for (const DUMP_CASE& c : cases) EXPECT_EQ(Dump(c.arguments), c.expected) << c.arguments;
    EXPECT_EQ(Run("return LuaDumpFile(':string', 'n', 5)"), "n = 5\r\n") << "the same function";
    EXPECT_EQ(Run("return LuaDumpObject(':string', 'n', 5, true, '1')"), "\tn = 5") << "a numeric text depth";
}

TEST_F(LuaValueDump, TableLayout) {
    const DUMP_CASE cases[] = {
        {"'t', {1, 2, x = 3}", "t = \r\n{\r\n\t1,\r\n\t2, \r\n\tx = 3,\r\n}\r\n\r\n\r\n"},
        {"'t', {1, 2}", "t = \r\n{\r\n\t1,\r\n\t2,\r\n}\r\n\r\n\r\n"},
        {"'t', {[1] = 5}", "t = \r\n{\r\n\t[1] = 5,\r\n}\r\n\r\n\r\n"},
        {"'t', {}", "t = \r\n{\r\n}\r\n\r\n\r\n"},
        // Nested tables open on a new line indented like their key.
        {"'t', {a = {b = 1}}", "t = \r\n{\r\n\ta = \r\n\t{\r\n\t\tb = 1,\r\n\t},\r\n}\r\n\r\n\r\n"},
        // A maximum depth of 1: no line breaks inside the table.
        {"'t', {a = {1, 2}}, true, 0, 1", "t = { a = { 1, 2,\t},}\r\n"},
        {"'t', {x = 1}, true, 0, 0", " t = { x = 1,}"},
        // Sorted: numbers, then strings, each in order.
        {"'t', {b = 1, [10] = 2, a = 3, [2] = 4}",
         "t = \r\n{\r\n\t[2] = 4,\r\n\t[10] = 2,\r\n\ta = 3,\r\n\tb = 1,\r\n}\r\n\r\n\r\n"},
        // Functions without the flag leave no entry.
        {"'t', {f = print, x = 1}", "t = \r\n{\r\n\tx = 1,\r\n}\r\n\r\n\r\n"},
    };
    for (const DUMP_CASE& c : cases) EXPECT_EQ(Dump(c.arguments), c.expected) << c.arguments;
    EXPECT_EQ(Run("local s = {7, 8} return LuaDumpObject(':string', nil, {a = s, b = s}, true, 0, 1)"),
              "{ a = { 7, 8,\t}, b = { 7, 8,\t},}\r\n")
        << "a table met twice without a cycle is written in full each time";
    EXPECT_EQ(Run("local ok, e = pcall(LuaDumpObject, ':string', 't', {[{}] = 1, [{}] = 2}) return tostring(ok)"),
              "false")
        << "keys without an order make the sorted dump fail";
    EXPECT_NE(Dump("'t', {[{}] = 1, [{}] = 2}, false"), "failed") << "unsorted they are written";
    EXPECT_EQ(Run("local n = 0 local mt = {__lt = function() n = n + 1 return n % 2 == 0 end}\n"
                  "local t = {} for i = 1, 40 do t[setmetatable({}, mt)] = i end\n"
                  "local sum = 0 for v in string.gmatch(LuaDumpObject(':string', 't', t), '= (%d+)') do sum = sum + v end\n"
                  "return tostring(sum)"),
              "820")
        << "a '<' that contradicts itself still writes every entry once, and nothing else";
}

TEST_F(LuaValueDump, MarkerLinesWithTheFunctionsFlag) {
    Run("f = function() end\nq = QWORD(1)");
    const DUMP_CASE cases[] = {
        {"'f', f, true, 0, -1, true", "-- f = '!!!FUNCTION!!! =t 1'\r\n"},
        {"'print', print, true, 0, -1, true", "-- print = '!!!CFUNCTION!!!'\r\n"},
        {"'q', q, true, 0, -1, true", "-- q = '!!!USERDATA!!!'\r\n"},
        {"nil, print, true, 0, -1, true", "nil"},
        {"'f', f", "nil"},
        {"'print', print", "nil"},
        {"'t', {p = print}, true, 0, -1, true", "t = \r\n{\r\n-- p = '!!!CFUNCTION!!!'\r\n,\r\n}\r\n\r\n\r\n"},
    };
    for (const DUMP_CASE& c : cases) EXPECT_EQ(Dump(c.arguments), c.expected) << c.arguments;
    // A source name longer than one formatted piece is written whole.
    const std::string longName = "=" + std::string(1000, 's');
    Run("g = function() end", longName.c_str());
    EXPECT_EQ(Dump("'g', g, true, 0, -1, true"), "-- g = '!!!FUNCTION!!! " + longName + " 1'\r\n");
}

TEST_F(LuaValueDump, FilesOfTheDebugRoot) {
    Run("LuaDumpObject('n.txt', 'n', 5)");
    EXPECT_EQ(DebugFile("n.txt"), "n = 5\n");
    Run("LuaDumpObject('+n.txt', 'n', 6) LuaDumpObject('+n.txt', nil, 7)");
    EXPECT_EQ(DebugFile("n.txt"), "n = 5\nn = 6\n7\r\n") << "'+' appends";
    Run("LuaDumpObject('dumps/n.txt', 'n', 5)");
    EXPECT_EQ(DebugFile("dumps/n.txt"), "n = 5\n") << "in a folder";
    Run("LuaDumpObject('dumps\\\\n.txt', 't', {1, 2})");
    EXPECT_EQ(DebugFile("dumps/n.txt"), "t = \r\n{\r\n\t1,\r\n\t2,\r\n}\r\n\r\n\r\n\n") << "a plain name replaces";
    Run("LuaDumpObject(12, 'n', 5)");
    EXPECT_EQ(DebugFile("12"), "n = 5\n") << "a number names a file";

    Run("x = 1 LuaDumpGlobals('g.txt')");
    EXPECT_NE(DebugFile("g.txt").find("x = 1\r\n"), std::string::npos);
    const size_t size = DebugFile("g.txt").size();
    Run("LuaDumpGlobals('+g.txt')");
    EXPECT_EQ(DebugFile("g.txt").size(), 2 * size) << "'+' appends";
    Run("LuaDumpGlobals('g.txt')");
    EXPECT_EQ(DebugFile("g.txt").size(), size);

    // Names that would leave the root, and the null target, write nothing.
    for (const char* name : {"../x.txt", "/x.txt", "\\x.txt", "+../x.txt", "dumps/../../x.txt", "C:x.txt", ""}) {
        const std::string target = std::string("'") + name + "'";
        EXPECT_EQ(Run("return tostring(select('#', LuaDumpObject(" + target + ", 'n', 5))) .. " +
                      "tostring(select('#', LuaDumpObject(" + target + ", nil, 5))) .. " +
                      "tostring(select('#', LuaDumpGlobals(" + target + ")))"),
                  "000")
            << name;
    }
    Run("LuaDumpObject('@', 'n', 5) LuaDumpObject('@', nil, {1, 2})");
    for (const char* path : {"/x.txt", "/app/x.txt", "/debug/@", "/debug/x.txt", "/debug/C:x.txt", "/debug/dumps/x.txt"}) {
        EXPECT_FALSE(device_.Exists(path)) << path;
    }
}

TEST_F(LuaValueDump, CyclesAndDepthEnd) {
    EXPECT_EQ(Run("local t = {} t.self = t return LuaDumpObject(':string', 't', t)"),
              "t = \r\n{\r\n\tself = '!!!CYCLE!!!',\r\n}\r\n\r\n\r\n");
    EXPECT_EQ(Run("local a, b = {}, {} a.b = b b.a = a return LuaDumpObject(':string', nil, a, true, 0, 1)"),
              "{ b = { a = '!!!CYCLE!!!',\t},}\r\n");

    const std::string chain =
        Run("local t = {} local c = t for i = 1, 300 do c.n = {} c = c.n end return LuaDumpObject(':string', 't', t)");
    EXPECT_NE(chain.find("n = '!!!TOO DEEP!!!'"), std::string::npos);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), '{'), 200) << "200 tables are written, then the marker";

    Run("y = 2 LuaDumpGlobals('g.txt')");
    const std::string globals = DebugFile("g.txt");
    EXPECT_NE(globals.find("y = 2\r\n"), std::string::npos);
    EXPECT_NE(globals.find("_G = '!!!CYCLE!!!'"), std::string::npos) << "package.loaded._G is the globals table";
    EXPECT_NE(globals.find("package = '!!!CYCLE!!!'"), std::string::npos) << "package.loaded.package";
    EXPECT_EQ(globals.find("\r\n_G = "), std::string::npos) << "the global _G itself is skipped";

    // A handler that starts a dump of its own: that dump's tables count on
    // from the handler's table, so dumps nested through handlers end too.
    EXPECT_EQ(Run("local mt = {}\n"
                  "local function chain(n) local t = {} local c = t for i = 1, n do c.n = {} c = c.n end\n"
                  "  setmetatable(c, mt) return t end\n"
                  "texts = {}\n"
                  "mt.FormattedWrite = function() texts[#texts + 1] = LuaDumpObject(':string', nil, chain(150)) end\n"
                  "LuaDumpObject('@', nil, chain(150))\n"
                  "return #texts .. ' ' .. select(2, string.gsub(texts[1], '{', '')) .. ' ' ..\n"
                  "  select(2, string.gsub(texts[1], 'TOO DEEP', ''))"),
              "1 49 1");
}

TEST_F(LuaValueDump, ForeignWritersWriteNothing) {
    for (const char* call : {"LuaDumpObject(QWORD(1), 'k', 5)", "LuaDumpGlobals(QWORD(1))", "LuaDumpObject({}, 'k', 5)",
                             "LuaDumpObject(nil, 'k', 5)", "LuaDumpGlobals(true)"}) {
        EXPECT_EQ(Run(std::string("return tostring(select('#', ") + call + "))"), "0") << call;
    }
    // The helpers come with the first table that writes itself.
    EXPECT_EQ(Run("return type(LuaFilePrint)"), "nil");
    Run("LuaDumpObject('@', nil, setmetatable({}, {FormattedWrite = function(w) kept = w end}))");
    EXPECT_EQ(Run("return type(LuaFilePrint) .. type(LuaFileIndent) .. type(kept)"),
              "functionfunctionuserdata");
    // A writer is taken only while its dump runs: neither a value of another
    // kind nor the kept writer of a finished dump reaches a file or a crash.
    EXPECT_EQ(Run("LuaFilePrint(QWORD(1), 'x') LuaFileIndent(QWORD(1), 2) LuaFilePrint(kept, '%d', 1) "
                  "LuaFileIndent(kept, 3) LuaDumpObject(kept, 'k', 5) LuaDumpGlobals(kept) return 'ran'"),
              "ran");
}

TEST_F(LuaValueDump, TablesThatWriteThemselves) {
    Run("mt = {FormattedWrite = function(w, v, sorted, d, m, f, a)\n"
        "  seen = tostring(sorted) .. d .. m .. tostring(f) .. tostring(a)\n"
        "  LuaFilePrint(w, '%d;', 5) LuaFileIndent(w, 2)\n"
        "end}");
    EXPECT_EQ(Run("return LuaDumpObject(':string', 't', setmetatable({}, mt))"), "t = 5;\t\t\r\n");
    EXPECT_EQ(Run("return seen"), "true0-1falsefalse");
    EXPECT_EQ(Run("return LuaDumpObject(':string', 'x', {a = setmetatable({}, mt)}, false, 0, 5, true)"),
              "x = \r\n{\r\n\ta = 5;\t\t,\r\n}\r\n\r\n\r\n");
    EXPECT_EQ(Run("return seen"), "false15truefalse");

    EXPECT_EQ(Run("return LuaDumpObject(':string', nil, setmetatable({}, {FormattedWrite = function(w)\n"
                  "  LuaFilePrint(w, '%s', string.rep('x', 2000)) LuaFilePrint(w, '') end}))"),
              std::string(2000, 'x') + "\r\n")
        << "a long text is written whole, an empty one not at all";
    Run("LuaDumpObject('self.txt', nil, setmetatable({}, mt))");
    EXPECT_EQ(DebugFile("self.txt"), "5;\t\t\r\n") << "to a file";

    // A handler that fails leaves what it wrote and the dump goes on; one
    // that dumps into its writer continues the same path.
    Run("bad = {FormattedWrite = function(w) LuaFilePrint(w, 'a') error('x') end}\n"
        "inner = {FormattedWrite = function(w, v, s, d) LuaDumpObject(w, 'me', v, s, d) LuaDumpObject(w, 'n', 1, s, d) end}");
    EXPECT_EQ(Run("return LuaDumpObject(':string', 't', {setmetatable({}, bad), 2})"),
              "t = \r\n{\r\n\ta,\r\n\t2,\r\n}\r\n\r\n\r\n");
    EXPECT_EQ(Run("return LuaDumpObject(':string', nil, setmetatable({}, inner))"),
              "me = '!!!CYCLE!!!'\r\nn = 1\r\n\r\n");
}

TEST_F(LuaValueDump, LongTextsGrowTheStringTarget) {
    EXPECT_EQ(Run("return tostring(#LuaDumpObject(':string', nil, string.rep('a', 25000)))"), "25004");
    const std::string items = Run("local t = {} for i = 1, 3000 do t[i] = i end return LuaDumpObject(':string', 't', t)");
    EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 3000 + 5);
    EXPECT_NE(items.find("\t3000,\r\n}"), std::string::npos);
}

}  // namespace

namespace {

TEST(LuaDumpStringWriter, GrowsInStepsAndFailsWithoutLosingItsText) {
    LUA_DUMP_STRING_WRITER writer;
    const std::string piece(9999, 'p');
    writer.Write(piece.data(), piece.size());
    writer.Write("ab", 2);
    writer.Printf("%d;%s", 12, "x");
    EXPECT_EQ(std::string(writer.GetText()), piece + "ab12;x") << "zero-terminated across a step";
    EXPECT_EQ(writer.GetLength(), piece.size() + 6);
    EXPECT_FALSE(writer.HasFailed());
    // A buffer that cannot grow that far, more than a buffer can hold, and a
    // length that overflows the size.
    const size_t most = std::vector<char>().max_size();
    for (const size_t huge : {most - 10, most + 1, std::numeric_limits<size_t>::max() - 4}) {
        LUA_DUMP_STRING_WRITER failing;
        failing.Write("ab", 2);
        failing.Write("y", huge);
        EXPECT_TRUE(failing.HasFailed()) << huge;
        failing.Write("z", 1);
        EXPECT_EQ(std::string(failing.GetText()), "ab") << "a failed writer keeps its text and takes no more";
    }
}

}  // namespace
