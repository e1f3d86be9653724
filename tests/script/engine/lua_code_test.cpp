// The code generator, seen through the listings of compiled sources.
#include "script/engine/core/lua_instruction.h"
#include "tests/script/engine/compiler_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::ConstantTexts;
using script_test::CountOpcode;
using script_test::Listing;
using Lines = std::vector<std::string>;

class LuaCode : public script_test::CompilerTest {};

// "a, b, c" style lists of numbers from..to.
std::string NumberList(int from, int to) {
    // The comma goes before each number but the first: 3 to 5 gives \"3,4,5\", and a range with
    // from above to gives an empty text.
    std::string text;
    for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
    return text;
}

// Folding has to give what the virtual machine would compute with 32-bit integers, or a literal
// expression would differ from the same one on variables.
TEST_F(LuaCode, FoldsArithmeticOnLiteralsAsTheMachineComputesIt) {
    struct Case {
        const char* expression;
        const char* folded;
    };
    // Division drops the fraction, and a remainder takes the sign of the left side: -7 / 2 is -3
    // and -7 % 2 is -1. Sums and products wrap, so 65536 * 65536 = 2^32 gives 0. Powers stop at
    // the ends of the range instead: 2 ^ 31 gives 2147483647, and 2 ^ -1 = 0.5 is cut to 0.
    const Case cases[] = {
        {"2 + 3 * 4", "14"},
        {"7 / 2", "3"},
        {"-7 / 2", "-3"},
        {"-7 % 2", "-1"},
        {"7 % -2", "1"},
        {"2 ^ 10", "1024"},
        {"2 ^ -1", "0"},
        {"2 ^ 31", "2147483647"},
        {"(-2) ^ 31", "-2147483648"},
        {"(-2) ^ 33", "-2147483648"},
        {"0 ^ -1", "2147483647"},
        {"(-2147483647 - 1) % -1", "0"},
        {"2147483647 + 1", "-2147483648"},
        {"-(-2147483647 - 1)", "-2147483648"},
        {"65536 * 65536", "0"},
        {"2 * 3 - 10 / 3", "3"},
    };
    for (const Case& c : cases) {
        const script_test::Compiled compiled = Compile(std::string("local x = ") + c.expression);
        ASSERT_EQ(compiled.status, 0) << c.expression << ": " << compiled.message;
        EXPECT_EQ(Listing(compiled.proto), (Lines{"LOADK 0 0", "RETURN 0 1 0"})) << c.expression;
        // The table holds just the result, which shows that the operands were folded before they
        // became constants.
        EXPECT_EQ(ConstantTexts(compiled.proto), (Lines{c.folded})) << c.expression;
    }
}

// Operands from 256 on name constants, index plus 256. In DIV 0 257 256 the left side is constant
// 1 and the right side constant 0.
TEST_F(LuaCode, LeavesDivisionByZeroOverflowAndBitOperatorsToRunTime) {
    struct Case {
        const char* expression;
        Lines code;
        Lines constants;
    };
    // For arithmetic the right operand enters the constant table first, so 1 / 0 lists \"0\"
    // before \"1\". Bit operators enter the left one first. The inner parts still fold:
    // (-2147483647 - 1) is one constant and just its division by -1 is left. LEN works on a
    // register, so its string is loaded first.
    const Case cases[] = {
        {"1 / 0", {"DIV 0 257 256", "RETURN 0 1 0"}, {"0", "1"}},
        {"1 % 0", {"MOD 0 257 256", "RETURN 0 1 0"}, {"0", "1"}},
        {"(-2147483647 - 1) / -1", {"DIV 0 257 256", "RETURN 0 1 0"}, {"-1", "-2147483648"}},
        {"1 << 4", {"BSHL 0 256 257", "RETURN 0 1 0"}, {"1", "4"}},
        {"6 & 3", {"BAND 0 256 257", "RETURN 0 1 0"}, {"6", "3"}},
        {"6 | 3", {"BOR 0 256 257", "RETURN 0 1 0"}, {"6", "3"}},
        {"6 ^^ 3", {"BXOR 0 256 257", "RETURN 0 1 0"}, {"6", "3"}},
        {"6 >> 1", {"BSHR 0 256 257", "RETURN 0 1 0"}, {"6", "1"}},
        {"#\"ab\"", {"LOADK 0 0", "LEN 0 0 0", "RETURN 0 1 0"}, {"\"ab\""}},
    };
    for (const Case& c : cases) {
        const script_test::Compiled compiled = Compile(std::string("local x = ") + c.expression);
        ASSERT_EQ(compiled.status, 0) << c.expression << ": " << compiled.message;
        EXPECT_EQ(Listing(compiled.proto), c.code) << c.expression;
        EXPECT_EQ(ConstantTexts(compiled.proto), c.constants) << c.expression;
    }
}

// In a comparison used as a value, the jump leads to the LOADBOOL that stores true. The other one
// stores false and skips the next instruction. a > b has no opcode of its own and becomes LT with
// its operands swapped.
TEST_F(LuaCode, CompilesConditionsAndValuesUnderTheRuleThatZeroIsFalse) {
    struct Case {
        const char* source;
        Lines code;
    };
    // A literal 0 under not folds to true, but if 0 is still loaded and tested at run time. while
    // 1 needs no test, and its JMP -1 leads back to itself. Locals at the start of a function need
    // no LOADNIL since their registers begin as nil, while later ones do. The compiler adds a
    // final RETURN even after an explicit one.
    const Case cases[] = {
        {"local x = not 0", {"LOADBOOL 0 1 0", "RETURN 0 1 0"}},
        {"local x = not 1", {"LOADBOOL 0 0 0", "RETURN 0 1 0"}},
        {"local x = not nil", {"LOADBOOL 0 1 0", "RETURN 0 1 0"}},
        {"local x = not 'a'", {"LOADBOOL 0 0 0", "RETURN 0 1 0"}},
        {"while 1 do end", {"JMP 0 -1", "RETURN 0 1 0"}},
        {"local a, b; local c = a == b",
         {"EQ 1 0 1", "JMP 0 1", "LOADBOOL 2 0 1", "LOADBOOL 2 1 0", "RETURN 0 1 0"}},
        {"local a, b; local c = a > b", {"LT 1 1 0", "JMP 0 1", "LOADBOOL 2 0 1", "LOADBOOL 2 1 0", "RETURN 0 1 0"}},
        {"local a, b, c; local x = a and b or c",
         {"TEST 0 0 0", "JMP 0 2", "TESTSET 3 1 1", "JMP 0 1", "MOVE 3 2 0", "RETURN 0 1 0"}},
        {"local a; local x = not a", {"NOT 1 0 0", "RETURN 0 1 0"}},
        {"local a; if not a then a = 1 end", {"TEST 0 0 1", "JMP 0 1", "LOADK 0 0", "RETURN 0 1 0"}},
        {"if 0 then x = 1 end", {"LOADK 0 0", "TEST 0 0 0", "JMP 0 2", "LOADK 0 2", "SETGLOBAL 0 1", "RETURN 0 1 0"}},
        {"local a, b", {"RETURN 0 1 0"}},
        {"local a = 1; local b, c", {"LOADK 0 0", "LOADNIL 1 2 0", "RETURN 0 1 0"}},
        {"return", {"RETURN 0 1 0", "RETURN 0 1 0"}},
        {"return f()", {"GETGLOBAL 0 0", "TAILCALL 0 1 0", "RETURN 0 0 0", "RETURN 0 1 0"}},
        {"return ...", {"VARARG 0 0 0", "RETURN 0 0 0", "RETURN 0 1 0"}},
        {"local a, b, c; local x = a .. b .. c",
         {"MOVE 3 0 0", "MOVE 4 1 0", "MOVE 5 2 0", "CONCAT 3 3 5", "RETURN 0 1 0"}},
    };
    // Listings show fields of 0 in RETURN and TAILCALL where the number of values is open, as
    // after f() or the dots.
    for (const Case& c : cases) EXPECT_EQ(ListingOf(c.source), c.code) << c.source;
}

// Bit operators bind tighter than * and looser than unary minus and ^. So a & b * c means (a & b)
// * c, while a & b ^ c computes the power first. Among themselves they group from the left, as a &
// b | c shows.
TEST_F(LuaCode, BitOperatorsShareOneLevelBetweenMultiplicationAndPower) {
    struct Case {
        const char* expression;
        Lines code;
    };
    // a, b, c are registers 0, 1, 2; x is register 3.
    const Case cases[] = {
        {"a + b & c", {"BAND 3 1 2", "ADD 3 0 3"}},
        {"a & b + c", {"BAND 3 0 1", "ADD 3 3 2"}},
        {"a & b * c", {"BAND 3 0 1", "MUL 3 3 2"}},
        {"a & b == c", {"BAND 3 0 1", "EQ 1 3 2", "JMP 0 1", "LOADBOOL 3 0 1", "LOADBOOL 3 1 0"}},
        {"a & b | c", {"BAND 3 0 1", "BOR 3 3 2"}},
        {"a << b << c", {"BSHL 3 0 1", "BSHL 3 3 2"}},
        {"-a & b", {"UNM 3 0 0", "BAND 3 3 1"}},
        {"a ^ b & c", {"POW 3 0 1", "BAND 3 3 2"}},
        {"a & b ^ c", {"POW 3 1 2", "BAND 3 0 3"}},
    };
    for (const Case& c : cases) {
        Lines expected = c.code;
        // The final RETURN ends each listing, so the cases leave it out.
        expected.push_back("RETURN 0 1 0");
        EXPECT_EQ(ListingOf(std::string("local a, b, c; local x = ") + c.expression), expected) << c.expression;
    }
}

// Items collect in registers above the table and SETLIST stores up to fifty at once. Its operands
// are the table, the number of items and the block number, which starts at 1.
TEST_F(LuaCode, ConstructorsStoreListItemsEveryFiftyAndOpenResultsAtTheEnd) {
    const script_test::Compiled fiftyOne = Compile("local t = {" + NumberList(1, 51) + "}");
    ASSERT_EQ(fiftyOne.status, 0) << fiftyOne.message;
    const Lines code = Listing(fiftyOne.proto);
    // The expected number of array items is stored in a packed form, so the test encodes 51 the
    // same way. Fifty LOADKs follow, which puts the first SETLIST at index 51.
    EXPECT_EQ(code[0], "NEWTABLE 0 " + std::to_string(LuaIntToFloatByte(51)) + " 0");
    EXPECT_EQ(code[51], "SETLIST 0 50 1");
    // Register 1 is used again once the first block is stored; constant 50 is the number 51.
    EXPECT_EQ(code[52], "LOADK 1 50");
    EXPECT_EQ(code[53], "SETLIST 0 1 2");
    EXPECT_EQ(CountOpcode(fiftyOne.proto, "SETLIST"), 2);

    // Past 511 flushes the block number moves into a data word after SETLIST.
    std::string items;
    // 25601 items make 512 full blocks and one block with a single item. The equal items share
    // constant 0, so the table of constants stays small.
    for (int i = 0; i < 512 * 50 + 1; ++i) items += "1,";
    const script_test::Compiled large = Compile("local t = {" + items + "}");
    ASSERT_EQ(large.status, 0) << large.message;
    const LuaProto* p = large.proto;
    // Read from the end: RETURN, data word 513, SETLIST for one item, its LOADK, data word 512 and
    // the SETLIST of the last full block. A block field of 0 means the number is in the next word.
    ASSERT_GE(p->codeCount, 4);
    EXPECT_EQ(script_test::InstructionText(p->code[p->codeCount - 4]), "LOADK 1 0");
    EXPECT_EQ(script_test::InstructionText(p->code[p->codeCount - 3]), "SETLIST 0 1 0");
    EXPECT_EQ(p->code[p->codeCount - 2], 513u);
    EXPECT_EQ(p->code[p->codeCount - 5], 512u);
    EXPECT_EQ(script_test::InstructionText(p->code[p->codeCount - 6]), "SETLIST 0 50 0");
    EXPECT_EQ(script_test::CountOpcode(p, "SETLIST"), 513);
    // The verifier skips the data word when the chunk is read back.
    EXPECT_EQ(Compile(Dump(p, false, '>'), "=big", true).status, 0);

    // The call has an open number of results, so CALL ends in 0 and SETLIST takes 0 items, meaning
    // up to the stack top. The size hint counts none of them.
    EXPECT_EQ(ListingOf("local t = {f()}"),
              (Lines{"NEWTABLE 0 0 0", "GETGLOBAL 1 0", "CALL 1 1 0", "SETLIST 0 0 1", "RETURN 0 1 0"}));
    // The hint is one array item and two keyed ones: [2] counts as keyed even though its key is an
    // integer.
    EXPECT_EQ(ListingOf("local t = {x = 1, [2] = 3, 4}"),
              (Lines{"NEWTABLE 0 1 2", "SETTABLE 0 256 257", "SETTABLE 0 258 259", "LOADK 1 4", "SETLIST 0 1 1",
                     "RETURN 0 1 0"}));
}

TEST_F(LuaCode, ConstantsFrom256OnAreLoadedIntoRegisters) {
    // The numbers 0 to 255 take the constant indexes 0 to 255, the last that fit in an operand.
    // 9999 becomes index 256 and needs a register.
    const script_test::Compiled c = Compile("local t = {" + NumberList(0, 255) + "} local y = t + 9999");
    ASSERT_EQ(c.status, 0) << c.message;
    const Lines code = Listing(c.proto);
    ASSERT_GE(code.size(), 3u);
    // The end of the listing is enough, because the constructor before it has other tests.
    EXPECT_EQ(Lines(code.end() - 3, code.end()), (Lines{"LOADK 1 256", "ADD 1 0 1", "RETURN 0 1 0"}));
    EXPECT_EQ(ConstantTexts(c.proto)[256], "9999");
}

// A jump is relative to the instruction after it. In the while case the continue at index 6 has
// -7, and 6 + 1 - 7 = 0 is the start of the condition. In the numeric for it is 6 + 1 + 2 = 9, the
// FORLOOP.
TEST_F(LuaCode, LoopsSendContinueToTheirNextStep) {
    struct Case {
        const char* source;
        Lines code;
    };
    // A for loop keeps its state in registers 0 to 2, so i and k live in 3. The MOVE after CLOSURE
    // does not run as a move: it tells which local the closure captures. CLOSE must come before
    // both ways back to the loop start, or the next turn would share the captured local with the
    // closure.
    const Case cases[] = {
        // while: back to the condition
        {"while x do if y then continue end z() end",
         {"GETGLOBAL 0 0", "TEST 0 0 0", "JMP 0 7", "GETGLOBAL 0 1", "TEST 0 0 0", "JMP 0 1", "JMP 0 -7",
          "GETGLOBAL 0 2", "CALL 0 1 1", "JMP 0 -10", "RETURN 0 1 0"}},
        // numeric for: to the FORLOOP
        {"for i = 1, 3 do if i then continue end f() end",
         {"LOADK 0 0", "LOADK 1 1", "LOADK 2 0", "FORPREP 0 5", "TEST 3 0 0", "JMP 0 1", "JMP 0 2", "GETGLOBAL 4 2",
          "CALL 4 1 1", "FORLOOP 0 -6", "RETURN 0 1 0"}},
        // repeat: to the condition, which sees the body's local
        {"repeat local x = f() if x then continue end g() until x",
         {"GETGLOBAL 0 0", "CALL 0 1 2", "TEST 0 0 0", "JMP 0 1", "JMP 0 2", "GETGLOBAL 1 1", "CALL 1 1 1",
          "TEST 0 0 0", "JMP 0 -9", "RETURN 0 1 0"}},
        // a captured body local is closed before continue jumps
        {"while true do local x = 1 f = function() return x end if g then continue end end",
         {"LOADK 0 0", "CLOSURE 1 0", "MOVE 0 0 0", "SETGLOBAL 1 1", "GETGLOBAL 1 2", "TEST 1 0 0", "JMP 0 2",
          "CLOSE 0 0 0", "JMP 0 -9", "CLOSE 0 0 0", "JMP 0 -11", "RETURN 0 1 0"}},
        {"for k, v in pairs(t) do if v then break end end",
         {"GETGLOBAL 0 0", "GETGLOBAL 1 1", "CALL 0 2 4", "JMP 0 3", "TEST 4 0 0", "JMP 0 1", "JMP 0 2",
          "TFORLOOP 0 0 2", "JMP 0 -5", "RETURN 0 1 0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ListingOf(c.source), c.code) << c.source;
}

TEST_F(LuaCode, InstructionsCarryTheLinesOfTheirStatements) {
    const script_test::Compiled c = Compile("local a = 1\nf(\na)\nfunction g()\nend\nfor i = 1,\n2 do\nend");
    ASSERT_EQ(c.status, 0) << c.message;
    // Copied into a vector so that a mismatch prints the whole list.
    std::vector<int32_t> lines(c.proto->lineInfo, c.proto->lineInfo + c.proto->lineInfoCount);
    EXPECT_EQ(Listing(c.proto), (Lines{"LOADK 0 0", "GETGLOBAL 1 1", "MOVE 2 0 0", "CALL 1 2 1", "CLOSURE 1 0",
                                       "SETGLOBAL 1 2", "LOADK 1 0", "LOADK 2 3", "LOADK 3 0", "FORPREP 1 0",
                                       "FORLOOP 1 -1", "RETURN 0 1 0"}));
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 3, 2, 5, 4, 6, 7, 7, 7, 6, 8}));
}

}  // namespace
