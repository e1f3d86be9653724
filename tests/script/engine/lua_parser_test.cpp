// The parser: syntax messages, limits and scopes.
#include "tests/script/engine/compiler_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::Listing;
using Lines = std::vector<std::string>;

class LuaParser : public script_test::CompilerTest {};

// Joins count numbered names, so Names("a", 3) gives "a1,a2,a3". The separator goes before each
// name but the first, and a count of 0 gives an empty string.
std::string Names(const std::string& prefix, int count, const std::string& separator = ",") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? separator : "") + prefix + std::to_string(i);
    return text;
}

TEST_F(LuaParser, ReportsSyntaxErrorsWithChunkLineAndToken) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"a.continue = 1", "t:1: '<name>' expected near 'continue'"},
        {"f L\"x\"", "t:1: function arguments expected near '<wstring>'"},
        {"a:m", "t:1: function arguments expected near '<eof>'"},
        {"f\n(g)", "t:2: ambiguous syntax (function call x new statement) near '('"},
        {"while true do continue x = 1 end", "t:1: 'end' expected near 'x'"},
        {"while true do break x = 1 end", "t:1: 'end' expected near 'x'"},
        {"continue", "t:1: no loop to continue near '<eof>'"},
        {"break", "t:1: no loop to break near '<eof>'"},
        {"while x do f(function() continue end) end", "t:1: no loop to continue near 'end'"},
        {"for i do end", "t:1: '=' or 'in' expected near 'do'"},
        {"function f(a,) end", "t:1: <name> or '...' expected near ')'"},
        {"x = = 1", "t:1: unexpected symbol near '='"},
        {"function f() return ... end", "t:1: cannot use '...' outside a vararg function near '...'"},
        {"(x) = 1", "t:1: syntax error near '='"},
        {"x", "t:1: '=' expected near '<eof>'"},
        {"if x then\n\nx = 1", "t:3: 'end' expected (to close 'if' at line 1) near '<eof>'"},
        {"x = (1", "t:1: ')' expected near '<eof>'"},
        {"return return", "t:1: unexpected symbol near 'return'"},
        {"return 1 x", "t:1: '<eof>' expected near 'x'"},
        {"local t = {1,\n2", "t:2: '}' expected (to close '{' at line 1) near '<eof>'"},
        {"repeat x = 1", "t:1: 'until' expected near '<eof>'"},
        {"local function 1", "t:1: '<name>' expected near '1'"},
        {"x = 1 +", "t:1: unexpected symbol near '<eof>'"},
        {"x = 'a' 'b'", "t:1: unexpected symbol near ''b''"},
    };
    for (const Case& c : cases) {
        const script_test::Compiled compiled = Compile(c.source);
        EXPECT_EQ(compiled.status, LUA_STATUS_SYNTAX) << c.source;
        EXPECT_EQ(compiled.message, c.message) << c.source;
        // The cases share one L, so a parser that left its nesting counter raised on the error
        // path would show here and would use up depth that the next case needs.
        EXPECT_EQ(L->hostCallDepth, 0) << c.source;
    }
}

TEST_F(LuaParser, EnforcesTheLimitsOfAFunction) {
    const std::string upvalues =
        "local " + Names("a", 61) + "\nfunction g() return " + Names("a", 61) + " end";
    EXPECT_EQ(Compile(upvalues).message, "t:2: function at line 2 has more than 60 upvalues");
    const std::string sixty = "local " + Names("a", 60) + "\nfunction g() return " + Names("a", 60) + " end";
    EXPECT_EQ(Compile(sixty).status, 0);

    EXPECT_EQ(Compile("local " + Names("a", 201)).message, "t:1: main function has more than 200 local variables");
    EXPECT_EQ(Compile("local " + Names("a", 200)).status, 0);
    // Parameters draw on the same 200 locals, and the error names the function by its line instead
    // of as the main function.
    EXPECT_EQ(Compile("function f(" + Names("a", 201) + ") end").message,
              "t:1: function at line 1 has more than 200 local variables");

    // The callee takes register 0 and the 248 arguments take registers 1 to 248, which makes a
    // stack size of 249. One more argument no longer fits.
    std::string arguments248;
    for (int i = 1; i <= 248; ++i) arguments248 += (i > 1 ? "," : "") + std::to_string(i);
    const script_test::Compiled fits = Compile("f(" + arguments248 + ")");
    ASSERT_EQ(fits.status, 0) << fits.message;
    EXPECT_EQ(fits.proto->maxStackSize, 249);
    const script_test::Compiled tooMany = Compile("f(" + arguments248 + ",249)");
    EXPECT_EQ(tooMany.status, LUA_STATUS_SYNTAX);
    // Only the start of the message is compared, which leaves the token after 'near' open; a find
    // result of 0 means the message begins with this text.
    EXPECT_EQ(tooMany.message.find("t:1: function or expression too complex near "), 0u) << tooMany.message;
}

TEST_F(LuaParser, CountsSyntaxLevelsOnTheNestingCounter) {
    // 300 nested parentheses go past the limit while 190 stay within it. The counter must be back
    // at 0 after the failure, or the second compile would start with less room.
    const std::string deep = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    const script_test::Compiled tooDeep = Compile(deep);
    EXPECT_EQ(tooDeep.status, LUA_STATUS_SYNTAX);
    EXPECT_EQ(tooDeep.message, "t:1: chunk has too many syntax levels");
    EXPECT_EQ(L->hostCallDepth, 0);
    const std::string nested = "x = " + std::string(190, '(') + "1" + std::string(190, ')');
    EXPECT_EQ(Compile(nested).status, 0);

    // Assignment targets count against what is left of the nesting.
    EXPECT_EQ(Compile(Names("a", 200) + " = 1").status, 0);
    // 200 targets compile and 201 do not, yet the message quotes 199, so the quoted number is not
    // the largest count that passes.
    EXPECT_EQ(Compile(Names("a", 201) + " = 1").message,
              "t:1: main function has more than 199 variables in assignment");
}

TEST_F(LuaParser, ResolvesNamesToLocalsUpvaluesAndGlobals) {
    // A 'local function' is in scope inside its own body, so f becomes an upvalue. The MOVE after
    // CLOSURE is not a copy: it tells CLOSURE which register to capture. RETURN's second operand
    // is the number of values plus one, so 2 returns one value and 1 returns none.
    const script_test::Compiled self = Compile("local function f() return f end");
    ASSERT_EQ(self.status, 0) << self.message;
    EXPECT_EQ(Listing(self.proto), (Lines{"CLOSURE 0 0", "MOVE 0 0 0", "RETURN 0 1 0"}));
    const LuaProto* inner = self.proto->protos[0];
    EXPECT_EQ(Listing(inner), (Lines{"GETUPVAL 0 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}));
    ASSERT_EQ(inner->upvalueCount, 1);
    EXPECT_EQ(std::string(inner->upvalueNames[0]->Bytes()), "f");

    // Here the local starts only after its initialiser, so the g inside the function is a global
    // and no capture follows CLOSURE.
    const script_test::Compiled outer = Compile("local g = function() return g end");
    ASSERT_EQ(outer.status, 0) << outer.message;
    EXPECT_EQ(Listing(outer.proto), (Lines{"CLOSURE 0 0", "RETURN 0 1 0"}));
    EXPECT_EQ(Listing(outer.proto->protos[0]), (Lines{"GETGLOBAL 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}));
    EXPECT_EQ(outer.proto->protos[0]->upvalueCount, 0);

    // Operands from 256 up name constants: 257 is constant 1, "a", and 258 is constant 2, "m",
    // after "t" at 0. The colon adds a hidden first parameter, so m(x) has two and 'return self'
    // reads register 0.
    const script_test::Compiled method = Compile("function t.a:m(x) return self end");
    ASSERT_EQ(method.status, 0) << method.message;
    EXPECT_EQ(Listing(method.proto),
              (Lines{"GETGLOBAL 0 0", "GETTABLE 0 0 257", "CLOSURE 1 0", "SETTABLE 0 258 1", "RETURN 0 1 0"}));
    const LuaProto* body = method.proto->protos[0];
    EXPECT_EQ(body->parameterCount, 2);
    EXPECT_EQ(std::string(body->localVars[0].name->Bytes()), "self");
    EXPECT_EQ(Listing(body), (Lines{"RETURN 0 2 0", "RETURN 0 1 0"}));

    // The until condition sees the body's local.
    EXPECT_EQ(ListingOf("repeat local x = 1 until x"), (Lines{"LOADK 0 0", "TEST 0 0 0", "JMP 0 -3", "RETURN 0 1 0"}));

    // An upvalue of an upvalue, shared by two functions.
    const script_test::Compiled chain =
        Compile("local a, b\nfunction f()\nreturn function() return b, a, b end\nend");
    // Upvalues are numbered by first use, and the innermost function reads b before a. So b is
    // upvalue 0 in both functions, and the main chunk captures register 1 (b) before register 0
    // (a).
    ASSERT_EQ(chain.status, 0) << chain.message;
    EXPECT_EQ(Listing(chain.proto), (Lines{"CLOSURE 2 0", "MOVE 0 1 0", "MOVE 0 0 0", "SETGLOBAL 2 0",
                                           "RETURN 0 1 0"}));
    const LuaProto* f = chain.proto->protos[0];
    EXPECT_EQ(f->lineDefined, 2);
    EXPECT_EQ(f->lastLineDefined, 4);
    // The two GETUPVAL lines after CLOSURE are capture markers: the inner function takes its
    // upvalues from those of f, not from registers of f.
    EXPECT_EQ(Listing(f), (Lines{"CLOSURE 0 0", "GETUPVAL 0 0 0", "GETUPVAL 0 1 0", "RETURN 0 2 0",
                                 "RETURN 0 1 0"}));
    // The second b reuses upvalue 0 instead of adding a third one, and RETURN with 4 hands back
    // three values.
    EXPECT_EQ(Listing(f->protos[0]), (Lines{"GETUPVAL 0 0 0", "GETUPVAL 1 1 0", "GETUPVAL 2 0 0", "RETURN 0 4 0",
                                            "RETURN 0 1 0"}));
}

TEST_F(LuaParser, KeepsLocalRecordsAndAssignmentOrder) {
    const script_test::Compiled c = Compile("local a = 1\ndo local b = 2 end\nfor i = 1, 2 do end");
    ASSERT_EQ(c.status, 0) << c.message;
    struct Record {
        std::string name;
        int32_t start;
        int32_t end;
        bool operator==(const Record& o) const { return name == o.name && start == o.start && end == o.end; }
    };
    std::vector<Record> records;
    for (int32_t i = 0; i < c.proto->localVarCount; ++i) {
        const LuaLocalVarInfo& r = c.proto->localVars[i];
        records.push_back({r.name->Bytes(), r.startPc, r.endPc});
    }
    // A record runs from the first instruction where the local is live to the one just past the
    // last. Instruction 0 loads a, so a starts at 1 and ends at 8, the length of the code. The
    // empty bodies give b the range 2 to 2 and i the range 6 to 6.
    const std::vector<Record> expected = {{"a", 1, 8},           {"b", 2, 2},           {"(for index)", 5, 7},
                                          {"(for limit)", 5, 7}, {"(for step)", 5, 7}, {"i", 6, 6}};
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(records[i] == expected[i]) << i << ": " << records[i].name << " " << records[i].start << " "
                                               << records[i].end;
    }

    // a later local target that an earlier indexed target uses is copied first
    EXPECT_EQ(ListingOf("local a, b = {}, 1; a[b], b = 1, 2"),
              (Lines{"NEWTABLE 0 0 0", "LOADK 1 0", "MOVE 2 1 0", "LOADK 3 0", "LOADK 1 1", "SETTABLE 0 2 3",
                     "RETURN 0 1 0"}));
}

}  // namespace
