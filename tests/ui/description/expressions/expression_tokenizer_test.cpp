/*
 * Checks how UI_PARSER cuts expression text into cells, in compiler mode through Tokens, Compile
 * and NextExpressionToken, and in value mode through ReadExpressionToken. The cases parse short
 * literals and compare the described cells, and many also compare Rest, which shows where the
 * cursor stopped. Value mode hands back one cell per read, so a group arrives as nested code or as
 * an object, and AppendValueList can then turn that cell into a list. Tokens already read stay in
 * the parser's expression state, which is what lets the last test step back over them.
 */
#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "tests/support/log_capture.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/expression_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace expression_tokenizer_test {
namespace {

using expression_test::Describe;
using expression_test::TEXT_PARSER;
using expression_test::Tokens;
using Cells = std::vector<std::string>;

TEST(ExpressionTokenizerTest, TokensOfTheCompilerMode) {
    struct CASE {
        const char* text;
        Cells tokens;
    };
    // An op number is hexadecimal, with the operator in the low byte and a modifier above it. So
    // a+=1 gives 60B, operator B modified by 6, the code of a plain +, while a + =1 gives 6 and B
    // apart. Colours are packed into 5, 6 and 5 bits: #C08040 is 24*2048 + 32*32 + 8 = 50184. Of
    // eight digits the first two are dropped, so #AB123456 equals #123456.
    const CASE cases[] = {
        {"a+=1", {"a", "op:60B", "1", "op:2A0D"}},
        {"a + =1", {"a", "op:6", "op:B", "1", "op:2A0D"}},
        {"x//=y", {"x", "op:170B", "y", "op:2A0D"}},
        {"x mod=3", {"x", "op:A0B", "3", "op:2A0D"}},
        {"@mod", {"op:A", "op:2A0D"}},
        {"~a !b", {"op:11", "a", "op:11", "b", "op:2A0D"}},
        {"a & b && c", {"a", "op:15", "b", "op:15", "c", "op:2A0D"}},
        {"a | b || c", {"a", "op:16", "b", "op:16", "c", "op:2A0D"}},
        {"a&&=b", {"a", "op:150B", "b", "op:2A0D"}},
        {"#00FF00", {"2016", "op:2A0D"}},
        {"#C08040", {"50184", "op:2A0D"}},
        {"#AB123456 #123456", {"4522", "4522", "op:2A0D"}},
        {"$0 $ $12", {"$0", "$0", "$12", "op:2A0D"}},
        {"$i", {"%*._index", "op:2A0D"}},
        {"!\"x\" L\"y\" \"z\"", {"L'x'", "L'y'", "'z'", "op:2A0D"}},
        {"qword(-12_345) qword(x)", {"-12345L", "qword", "op:C", "x", "op:D", "op:2A0D"}},
        {"true false undef undefined", {"1", "0", "nil", "nil", "op:2A0D"}},
        {"if while break", {"if", "while", "break", "op:2A0D"}},
        {"a->b[c]{d}", {"a", "op:10", "b", "op:10C", "c", "op:10D", "op:20C", "d", "op:20D", "op:2A0D"}},
        {"a==b!=c<=d>=e<f>g", {"a", "op:0", "b", "op:5", "c", "op:3", "d", "op:4", "e", "op:1", "f", "op:2", "g",
                               "op:2A0D"}},
        {"a?b:c;", {"a", "op:1A", "b", "op:1B", "c", "op:18", "op:2A0D"}},
        {"-1 1.5 _2 7L", {"op:7", "1", "1.5", "2", "7L", "op:2A0D"}},
        {"'snippet' x", {"nil", "x", "op:2A0D"}},
        {"", {"op:2A0D"}},
    };
    for (const CASE& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(ExpressionTokenizerTest, ACharacterThatStartsNoTokenOrAWordAfterAtEndsTheExpression) {
    for (const char* text : {"a ^ b", "@foo b", "%"}) {
        TEXT_PARSER parser(text);
        std::vector<std::string> tokens;
        // Four reads reach the end token in all three texts. Describe writes it as 13^2A where
        // Tokens writes op:2A0D: the operator 0x0D is 13 in decimal, and the modifier 2A stays
        // hexadecimal.
        for (int i = 0; i < 4; ++i) tokens.push_back(Describe(*parser->NextExpressionToken()));
        // The first token, then nil, then only the end token.
        EXPECT_EQ(tokens.back(), "13^2A") << text;
        EXPECT_FALSE(parser->GetMoreInput()) << text;
    }
}

// A registry of one model for typed look-ups.
TEST(ExpressionTokenizerTest, ModelReferences) {
    struct CASE {
        const char* text;
        Cells tokens;
    };
    // The 1F token swallows the opening bracket, so no op:C appears, while the closing bracket
    // still comes as op:D. A type prefix or exists: shows up only as the modifier above 1F.
    const CASE cases[] = {
        {"%foo.bar", {"%foo.bar", "op:2A0D"}},
        {"% foo", {"%foo", "op:2A0D"}},
        {"%\"text\"", {"'text'", "op:2A0D"}},
        {"%int:(x)", {"op:181F", "x", "op:D", "op:2A0D"}},
        {"%exists:(x)", {"op:41F", "x", "op:D", "op:2A0D"}},
        {"%(x)", {"op:1F", "x", "op:D", "op:2A0D"}},
    };
    for (const CASE& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(ExpressionTokenizerTest, ReportedErrorsAndReadingGoesOn) {
    struct CASE {
        const char* text;
        Cells cells;
        const char* line;
    };
    // Compiled cells are in postfix order with decimal operators, so x comes before 31^18, the
    // 181F of the token test. The dangling dot adds no cell, and + 1 still compiles to 1 and 6.
    const CASE cases[] = {
        {"a/>b", {"a", "8", "b", "2"}, "Parser error '8' reading 'Found />, probably some ) is missing'"},
        {"%int:(x). + 1", {"x", "31^18", "1", "6"}, "Parser error '8' reading 'empty model path expression after .'"},
        {"\"abc", {"'abc'"}, "Parser error '8' reading 'Unterminated string or script at'"},
    };
    for (const CASE& c : cases) {
        test_support::LOG_CAPTURE log("main");
        EXPECT_EQ(expression_test::Compile(c.text), c.cells) << c.text;
        // Each case has its own capture and needs exactly one matching line, so an error reported
        // twice fails as well.
        EXPECT_EQ(log.Count(c.line), 1) << c.text << "\n" << log.Dump();
    }
}

TEST(ExpressionTokenizerTest, ValueModeCompilesGroupsIntoOneCell) {
    {
        TEXT_PARSER parser("(1,2) x");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        ASSERT_EQ(cell.GetType(), VT_CODE);
        EXPECT_EQ(Describe(cell.GetList()), (Cells{"1", "2"}));
        EXPECT_EQ(parser.Rest(), " x");
        cell.Clear();
    }
    {
        TEXT_PARSER parser("1,2");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        EXPECT_EQ(Describe(cell), "1");
        VARIANT comma;
        parser->ReadExpressionToken(comma, nullptr);
        EXPECT_EQ(Describe(comma), "nil");
        EXPECT_FALSE(parser->GetMoreInput());
        // A comma outside brackets ends the value: the read gives nil, no more input is announced,
        // and the comma itself stays unread.
        EXPECT_EQ(parser.Rest(), ",2");
    }
    {
        TEXT_PARSER parser("{a; b + 1}");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        ASSERT_EQ(cell.GetType(), VT_OBJECT);
        const auto* object = static_cast<EXPRESSION_OBJECT*>(cell.GetObject());
        EXPECT_EQ(object->GetKind(), 6u);
        // 24 is op:18, the semicolon, in decimal. It follows the code of a directly, before the
        // code of b + 1 starts.
        EXPECT_EQ(Describe(object->GetCode()), (Cells{"a", "24", "b", "1", "6"}));
        cell.Clear();
    }
    {
        TEXT_PARSER parser("%int:(x).y");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        ASSERT_EQ(cell.GetType(), VT_CODE);
        EXPECT_EQ(Describe(cell.GetList()), (Cells{"x", "'y'", "31^19(1)"}));
        cell.Clear();
    }
    {
        TEXT_PARSER parser("%list[current].name");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        ASSERT_EQ(cell.GetType(), VT_CODE);
        EXPECT_EQ(Describe(cell.GetList()), (Cells{"%list", "31^2", "32", "'name'", "31^1(2)"}));
        cell.Clear();
    }
    {
        // Value mode folds the sign into the number, where compiler mode gives op:7 and then the
        // number as two tokens.
        TEXT_PARSER parser("-3");
        VARIANT cell;
        parser->ReadExpressionToken(cell, nullptr);
        EXPECT_EQ(Describe(cell), "-3");
    }
}

TEST(ExpressionTokenizerTest, ValueListsReadEveryValueWithTheTokenizer) {
    TEXT_PARSER parser("1, (2), \"x\"\nrest");
    VARIANT cell;
    parser->ReadExpressionToken(cell, nullptr);
    // The first value has to be read beforehand, because AppendValueList starts from the cell it
    // is given and replaces it with the list. The line end is consumed too, so the rest starts at
    // the next line.
    EXPECT_TRUE(parser->AppendValueList(cell));
    ASSERT_EQ(cell.GetType(), VT_LIST);
    EXPECT_EQ(Describe(cell.GetList()), (Cells{"1", "code", "'x'"}));
    EXPECT_EQ(parser.Rest(), "rest");
    cell.Clear();
}

TEST(ExpressionTokenizerTest, ValueListsCollectTheCommaSeparatedValuesIntoOneList) {
    struct CASE {
        const char* text;
        bool lineEnd;
        std::vector<int32_t> values;
        const char* rest;
    };
    const CASE cases[] = {
        {"1, 2, 3\nx", true, {1, 2, 3}, "x"},
        {"1 ,2,3 x", false, {1, 2, 3}, "x"},
        {"1 x", false, {1}, " x"},
    };
    for (const CASE& c : cases) {
        TEXT_PARSER parser(c.text);
        parser->GetValueList().PushInt(99);   // a value of an enclosing list stays
        VARIANT cell;
        parser->ReadNumber(cell, false);
        // In "1 ,2,3 x" a space separates the first number from its comma, and skipping it puts
        // the cursor on the comma. The text without a comma skips nothing, which is why its rest
        // keeps the leading space.
        if (std::strchr(c.text, ',') != nullptr) parser->SkipSpace();
        EXPECT_EQ(parser->AppendValueList(cell), c.lineEnd) << c.text;
        ASSERT_EQ(cell.GetType(), VT_LIST) << c.text;
        const VARIANT_LIST* list = cell.GetList();
        ASSERT_EQ(list->count, c.values.size()) << c.text;
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(list->GetItems()[i].AsInt(), c.values[i]) << c.text;
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
        // The collected values must not stay behind in the parser's own value list, nor may they
        // take the enclosing 99 with them.
        ASSERT_EQ(parser->GetValueList().GetCount(), 1) << c.text;
        EXPECT_EQ(parser->GetValueList()[0].AsInt(), 99) << c.text;
        cell.Clear();
    }
}

TEST(ExpressionTokenizerTest, ExpressionTokensArePushedBackAndReadAgain) {
    TEXT_PARSER parser("1 2 3 4");
    EXPECT_EQ(parser->GetExpressionState().parser, &*parser);
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 1);
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 2);
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 3);
    // Steps back over 2 and 3, which are still in the state's token buffer. The third read after
    // this takes 4 from the text again.
    parser->GetExpressionState().pushedBack = 2;
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 2);
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 3);
    EXPECT_EQ(parser->NextExpressionToken()->AsInt(), 4);
    // Six reads have happened but four tokens are stored, since reading a pushed back token does
    // not append it a second time.
    EXPECT_EQ(parser->GetExpressionState().tokens.GetCount(), 4);
    // Past the end of the text every read is the end token.
    EXPECT_EQ(parser->NextExpressionToken()->GetPayload(), 10765u);
    EXPECT_EQ(parser->NextExpressionToken()->GetPayload(), 10765u);
}

}  // namespace
}  // namespace expression_tokenizer_test
