/*
 * Feeds sources to the lexer and compares the tokens, line numbers and error messages it gives.
 * The fixture's Lex wraps a source in a one-piece reader, runs the lexer in a protected call and
 * turns its tokens into plain values that outlive the lexer state. It also keeps the table where
 * the lexer anchors strings, so that a test can fill it beforehand or look into it afterwards. A
 * few tests drive the lexer state directly, where lookahead or a change of function state matters.
 */
#include "script/engine/compiler/lua_lexer.h"

#include "script/engine/core/lua_string_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_lexer_test {

namespace {

// A token as the tests compare it: its code and its number or text.
struct Token {
    int32_t code;
    LuaNumber number = 0;
    std::u16string text = {};  // names and strings widened, wide literals as they are

    // Fields a token kind does not use keep their defaults on both sides, so one comparison serves
    // names, numbers, strings and plain symbols.
    bool operator==(const Token& other) const {
        return code == other.code && number == other.number && text == other.text;
    }
};

std::u16string Widen(const std::string& bytes) {
    std::u16string wide;
    // The step through unsigned char keeps high bytes positive: "\xE9" becomes 0x00E9, where a
    // signed char would give 0xFFE9.
    for (char c : bytes) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

// Lets the test framework print tokens when a comparison fails; it has to be in the namespace of
// Token to be found.
std::ostream& operator<<(std::ostream& out, const Token& t) {
    out << "{" << t.code << ", " << t.number << ", \"";
    for (char16_t u : t.text) {
        if (u < 128) {
            out << static_cast<char>(u);
        } else {
            // Back to decimal at once, or the token codes printed later to the same stream would
            // come out in hex.
            out << "\\u" << std::hex << static_cast<int>(u) << std::dec;
        }
    }
    return out << "\"}";
}

Token Tok(int32_t code) { return Token{code}; }
Token Num(LuaNumber n) { return Token{LUA_TOKEN_NUMBER, n}; }
Token Name(const std::string& s) { return Token{LUA_TOKEN_NAME, 0, Widen(s)}; }
Token Str(const std::string& s) { return Token{LUA_TOKEN_STRING, 0, Widen(s)}; }
Token WStr(const std::u16string& s) { return Token{LUA_TOKEN_WSTRING, 0, s}; }

// A chunk reader that hands over the whole text at the first call and ends the input with a null
// pointer at the second. It has to outlive the lexing, because the stream reads from the bytes it
// owns.
struct WholeText {
    std::string bytes;
    bool done = false;
    static const char* Read(lua_State*, void* data, size_t* size) {
        WholeText* self = static_cast<WholeText*>(data);
        if (self->done) return nullptr;
        self->done = true;
        *size = self->bytes.size();
        return self->bytes.data();
    }
};

// The low byte of each unit comes first: U+263A becomes 3A 26.
std::string LittleEndianUnits(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

class LuaLexer : public script_test::StateTest {
protected:
    struct Result {
        int32_t status = 0;
        std::string error;
        std::vector<Token> tokens;  // without the final <eof>
    };

    // Lexes the source (8-bit bytes, or 16-bit units as little-endian
    // bytes) with the chunk name; the function state's constant index
    // table stays in constants_.
    Result Lex(const std::string& bytes, const std::string& chunkName, bool wide = false, int32_t firstLine = 1) {
        Result result;
        WholeText text{bytes};
        // A lexer error comes back as a status and a message. The result lives outside the call,
        // so tokens read before the error stay in it.
        result.status = Run(
            [&] {
                LuaChunkStream stream;
                LuaStreamInit(L, &stream, &WholeText::Read, &text);
                // The flag decides how bytes turn into characters, so it is set before the lexer
                // gets the stream.
                stream.wide = wide ? 1 : 0;
                LuaFuncState fs{};
                // Reuses a table that a test or an earlier call left in constants_, so entries
                // made beforehand are seen by the lexer.
                fs.constantIndex = constants_ != nullptr ? constants_ : LuaTableCreate(L, 0, 0);
                constants_ = fs.constantIndex;
                LuaLexState ls;
                LuaLexSetInput(L, &ls, &stream, LuaInternText(L, chunkName.c_str()), firstLine);
                // Has to be set before the first token is read, since names and strings are
                // anchored in the constant index of this function state.
                ls.funcState = &fs;
                for (LuaLexNext(&ls); ls.token.code != LUA_TOKEN_EOS; LuaLexNext(&ls)) {
                    Token t{ls.token.code};
                    // The token code tells which member of value is valid, so each is read only
                    // under its own code.
                    if (t.code == LUA_TOKEN_NUMBER) t.number = ls.token.value.number;
                    if (t.code == LUA_TOKEN_NAME || t.code == LUA_TOKEN_STRING) {
                        const LuaString* s = ls.token.value.string;
                        // The length is passed on so that zero bytes inside a string, as from
                        // "\0", are kept.
                        t.text = Widen(std::string(s->Bytes(), s->length));
                    }
                    if (t.code == LUA_TOKEN_WSTRING) {
                        const LuaWideString* s = ls.token.value.wideString;
                        t.text.assign(s->Units(), s->length);
                    }
                    result.tokens.push_back(t);
                    // One entry for each token: the line the lexer has reached after reading it.
                    // The list is not cleared between calls, so back() belongs to the latest token
                    // read.
                    lines_.push_back(ls.lineNumber);
                }
            },
            &result.error);
        return result;
    }
    Result Lex(const std::string& source) { return Lex(source, "=src"); }

    LuaTable* constants_ = nullptr;
    std::vector<int32_t> lines_;
};

TEST_F(LuaLexer, TokensOfTheDialect) {
    struct Case {
        std::string source;
        std::vector<Token> tokens;
    };
    // An L makes a wide string only directly before a quote and as a whole word: a space after it,
    // or a longer name such as fooL, leaves a name and a byte string. A reserved word stays one
    // after a dot. "--[=x" does not open a long bracket, so it is a comment to the end of the
    // line. The codes 259, 279 and 280 are written as numbers to pin them.
    const Case cases[] = {
        {"L\"abc\"", {WStr(u"abc")}},
        {"L'abc'", {WStr(u"abc")}},
        {"L \"abc\"", {Name("L"), Str("abc")}},
        {"fooL\"x\"", {Name("fooL"), Str("x")}},
        {"a<<b>>c^^d~=e",
         {Name("a"), Tok(LUA_TOKEN_SHL), Name("b"), Tok(LUA_TOKEN_SHR), Name("c"), Tok(LUA_TOKEN_BXOR),
          Name("d"), Tok(LUA_TOKEN_NE), Name("e")}},
        {"a&b|c~d", {Name("a"), Tok('&'), Name("b"), Tok('|'), Name("c"), Tok('~'), Name("d")}},
        {"<= >= == < > = ^", {Tok(LUA_TOKEN_LE), Tok(LUA_TOKEN_GE), Tok(LUA_TOKEN_EQ), Tok('<'), Tok('>'),
                              Tok('='), Tok('^')}},
        {"continue", {Tok(259)}},
        {"... .. .", {Tok(280), Tok(279), Tok('.')}},
        {"local L = 1", {Tok(LUA_TOKEN_LOCAL), Name("L"), Tok('='), Num(1)}},
        {"while While _x9", {Tok(LUA_TOKEN_WHILE), Name("While"), Name("_x9")}},
        {"a.continue", {Name("a"), Tok('.'), Tok(LUA_TOKEN_CONTINUE)}},
        {"x -- comment\ny", {Name("x"), Name("y")}},
        {"x --[==[ long\n]] ]==] y", {Name("x"), Name("y")}},
        {"x --[=x rest\ny", {Name("x"), Name("y")}},
        {"- -", {Tok('-'), Tok('-')}},
        {"[ [=[x]=]", {Tok('['), Str("x")}},
        {"\v\f\t x", {Name("x")}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const Result r = Lex(c.source);
        EXPECT_EQ(r.status, LUA_STATUS_OK) << c.source << ": " << r.error;
        EXPECT_EQ(r.tokens, c.tokens) << c.source;
    }
}

TEST_F(LuaLexer, StringEscapes) {
    struct Case {
        std::string source;
        Token token;
    };
    // After \x a byte string takes up to two hex digits and a wide string up to four, so \x263A is
    // the byte 0x26 followed by "3A" in one and the unit U+263A in the other. With no digit the
    // value is 0 and the next character stays: "\xg" is a zero byte and g. Decimal escapes ignore
    // leading zeros, and an unknown escape gives the character itself.
    const Case cases[] = {
        {R"("\x41")", Str("A")},
        {R"(L"\x263A")", WStr(u"\u263A")},
        {R"("\x263A")", Str("\x26" "3A")},
        {R"("\65\066")", Str("AB")},
        {R"("\a\b\f\n\r\t\v")", Str("\a\b\f\n\r\t\v")},
        {R"("\q\\\"\'")", Str("q\\\"'")},
        {R"('it''s')", Str("it")},
        {"\"a\\\nb\"", Str("a\nb")},
        {R"("\xg")", Str(std::string("\0g", 2))},
        {R"(L"\x41\65")", WStr(u"AA")},
        {R"("\0")", Str(std::string("\0", 1))},
    };
    for (const Case& c : cases) {
        const Result r = Lex(c.source);
        ASSERT_EQ(r.status, LUA_STATUS_OK) << c.source << ": " << r.error;
        // Doubling a quote does not escape it: the source is two strings side by side, it and s.
        if (c.source == "'it''s'") {
            ASSERT_EQ(r.tokens.size(), 2u);
        } else {
            ASSERT_EQ(r.tokens.size(), 1u) << c.source;
        }
        EXPECT_EQ(r.tokens[0], c.token) << c.source;
    }
    const Result counted = Lex("\"a\\\nb\" x");
    ASSERT_EQ(counted.tokens.size(), 2u);
    EXPECT_EQ(lines_.back(), 2);
}

TEST_F(LuaLexer, Numerals) {
    struct Case {
        std::string source;
        std::vector<Token> tokens;
    };
    // Hex numerals fill 32 bits and are read as signed, so 0xffffffff is -1. They take at most
    // eight digits: 0x123456789 gives 0x12345678 = 305419896, and the 9 starts a numeral of its
    // own. Decimal numerals stop at 2147483647 instead of wrapping, and a leading zero does not
    // mean octal.
    const Case cases[] = {
        {"0x7fffffff", {Num(2147483647)}},
        {"0x80000000", {Num(-2147483647 - 1)}},
        {"0xffffffff", {Num(-1)}},
        {"0X1F", {Num(31)}},
        {"012", {Num(12)}},
        {"0x123456789", {Num(305419896), Num(9)}},
        {"x = 0x;", {Name("x"), Tok('='), Num(0), Tok(';')}},
        {"0xg", {Num(0), Name("g")}},
        {"99999999999", {Num(2147483647)}},
    };
    for (const Case& c : cases) {
        const Result r = Lex(c.source);
        EXPECT_EQ(r.status, LUA_STATUS_OK) << c.source << ": " << r.error;
        EXPECT_EQ(r.tokens, c.tokens) << c.source;
    }
}

TEST_F(LuaLexer, LongBrackets) {
    // A closing bracket needs as many equals signs as the opening one, so ]=] is text here.
    const Result nested = Lex("[==[a]=]b]==]");
    ASSERT_EQ(nested.status, LUA_STATUS_OK) << nested.error;
    EXPECT_EQ(nested.tokens, std::vector<Token>{Str("a]=]b")});
    const Result lines = Lex("[[\nfirst\r\nsecond\n\rthird\rend]] x");
    ASSERT_EQ(lines.status, LUA_STATUS_OK) << lines.error;
    ASSERT_EQ(lines.tokens.size(), 2u);
    EXPECT_EQ(lines.tokens[0], Str("first\nsecond\nthird\nend"));
    EXPECT_EQ(lines_.back(), 5);
}

TEST_F(LuaLexer, ErrorMessages) {
    struct Case {
        std::string source;
        std::string chunkName;
        std::string message;
    };
    // A chunk name that starts with = is shown without it, others as [string "..."]. The text
    // after near is the raw token read so far, or <eof> when the input ended. Characters of wide
    // strings are shown as UTF-8: the byte E9 appears as C3 A9. Numerals are integers, so a point
    // or an exponent is malformed.
    const Case cases[] = {
        {"x = \"abc", "x = \"abc", "[string \"x = \"abc\"]:1: unfinished string near '<eof>'"},
        {"x = \"abc\ny\"", "=s", "s:1: unfinished string near '\"abc'"},
        {"x = L\"a\xE9\ny\"", "=s", "s:1: unfinished string near 'L\"a\xC3\xA9'"},
        {"\"\\256\"", "=s", "s:1: escape sequence too large near '\"'"},
        {"L\"a\\999\"", "=s", "s:1: escape sequence too large near 'L\"a'"},
        {"x = 1.5", "=s", "s:1: malformed number near '1.5'"},
        {"1e3", "=s", "s:1: malformed number near '1e3'"},
        {"3x", "=s", "s:1: malformed number near '3x'"},
        {".5", "=s", "s:1: malformed number near '.5'"},
        {"x=1\r\n1.5", "=s", "s:2: malformed number near '1.5'"},
        {"x=1\n\r\n1.5", "=s", "s:3: malformed number near '1.5'"},
        {"[= x", "=s", "s:1: invalid long string delimiter near '[='"},
        {"x = [==[abc", "=s", "s:1: unfinished long string near '<eof>'"},
        {"--[[abc\n", "=s", "s:2: unfinished long comment near '<eof>'"},
        {"\"abc", "=s", "s:1: unfinished string near '<eof>'"},
        {"L'abc", "=s", "s:1: unfinished string near '<eof>'"},
        {"\"abc\\", "=s", "s:1: unfinished string near '<eof>'"},
    };
    for (const Case& c : cases) {
        const Result r = Lex(c.source, c.chunkName);
        EXPECT_EQ(r.status, LUA_STATUS_SYNTAX) << c.source;
        EXPECT_EQ(r.error, c.message) << c.source;
    }
}

TEST_F(LuaLexer, TheLineCountStopsBeforeItsLimit) {
    // One line break takes the count to 2147483644, which is still accepted; the second break in
    // the next source reaches 2147483645 and fails.
    const Result last = Lex("x\ny", "=s", false, 2147483643);
    EXPECT_EQ(last.status, LUA_STATUS_OK) << last.error;
    const Result over = Lex("x\n\ny", "=s", false, 2147483643);
    EXPECT_EQ(over.status, LUA_STATUS_SYNTAX);
    // rfind with position 0 compares the start only, so the text after near is left open.
    EXPECT_EQ(over.error.rfind("s:2147483645: chunk has too many lines near '", 0), 0u) << over.error;
}

TEST_F(LuaLexer, TokenTextsForMessages) {
    WholeText text{"x"};
    ASSERT_EQ(Run([&] {
                  LuaChunkStream stream;
                  LuaStreamInit(L, &stream, &WholeText::Read, &text);
                  LuaLexState ls;
                  LuaLexSetInput(L, &ls, &stream, LuaInternText(L, "=t"), 1);
                  EXPECT_STREQ(LuaLexTokenText(&ls, LUA_TOKEN_CONTINUE), "continue");
                  EXPECT_STREQ(LuaLexTokenText(&ls, LUA_TOKEN_BXOR), "^^");
                  EXPECT_STREQ(LuaLexTokenText(&ls, LUA_TOKEN_WSTRING), "<wstring>");
                  EXPECT_STREQ(LuaLexTokenText(&ls, LUA_TOKEN_EOS), "<eof>");
                  EXPECT_STREQ(LuaLexTokenText(&ls, '+'), "+");
                  // Control characters are shown by their number, as they cannot be printed in a
                  // message.
                  EXPECT_STREQ(LuaLexTokenText(&ls, 7), "char(7)");
                  EXPECT_STREQ(LuaLexTokenText(&ls, 0), "char(0)");
              }),
              LUA_STATUS_OK);
}

TEST_F(LuaLexer, SixteenBitSources) {
    // Units above 255 are accepted in comments and strings. A byte string keeps the low byte, so
    // U+263A becomes 0x3A, while a wide string keeps the whole unit.
    const std::u16string accepted = u"-- \u263A\nx = \"\u263A\" .. L\"\u263A\"";
    const Result ok = Lex(LittleEndianUnits(accepted), "=w", true);
    ASSERT_EQ(ok.status, LUA_STATUS_OK) << ok.error;
    EXPECT_EQ(ok.tokens, (std::vector<Token>{Name("x"), Tok('='), Str("\x3A"), Tok(LUA_TOKEN_CONCAT),
                                              WStr(u"\u263A")}));
    // Outside comments and strings such a unit is an error, and its message has no near part.
    const Result bad = Lex(LittleEndianUnits(u"x = \u263A"), "=w", true);
    EXPECT_EQ(bad.status, LUA_STATUS_SYNTAX);
    EXPECT_EQ(bad.error, "w:1: invalid wide char");
    const Result unfinished = Lex(LittleEndianUnits(u"x = L\"ab\u263A\ny\""), "=w", true);
    EXPECT_EQ(unfinished.error, "w:1: unfinished string near 'L\"ab\xE2\x98\xBA'");
    // A unit above 255 ends a name; it then starts the next token.
    const Result name = Lex(LittleEndianUnits(u"ab\u0101"), "=w", true);
    EXPECT_EQ(name.error, "w:1: invalid wide char");
    // An odd byte at the end ends the input.
    const Result odd = Lex(std::string("x\0y", 3), "=w", true);
    EXPECT_EQ(odd.status, LUA_STATUS_OK);
    EXPECT_EQ(odd.tokens, std::vector<Token>{Name("x")});
}

TEST_F(LuaLexer, StringsAreAnchoredInTheConstantIndexTable) {
    ASSERT_EQ(Run([&] {
                  constants_ = LuaTableCreate(L, 0, 0);
                  // Gives "s" the number 0, as if it were a constant already; Lex then works on
                  // this table.
                  LuaSetNumber(LuaTableSetString(L, constants_, LuaInternText(L, "s")), 0);
              }),
              LUA_STATUS_OK);
    const Result r = Lex("a = \"s\" .. L\"w\"");
    ASSERT_EQ(r.status, LUA_STATUS_OK) << r.error;
    // A newly anchored string gets the value true. As a key of the table it stays reachable for
    // the collector while the compiler still needs it.
    const LuaValue* a = LuaTableGetString(constants_, LuaInternText(L, "a"));
    EXPECT_EQ(a->tag, LUA_TAG_BOOLEAN);
    EXPECT_EQ(a->value.boolean, 1);
    const LuaValue* s = LuaTableGetString(constants_, LuaInternText(L, "s"));
    EXPECT_EQ(s->tag, LUA_TAG_NUMBER);  // already a constant: keeps its index
    const char16_t w[] = {u'w'};
    const LuaValue* wide = LuaTableGetWideString(constants_, LuaInternWideString(L, w, 1));
    EXPECT_EQ(wide->tag, LUA_TAG_BOOLEAN);
    // Reserved words are not anchored.
    EXPECT_EQ(LuaTableGetString(constants_, LuaInternText(L, "local")), &LuaNilValue);
}

TEST_F(LuaLexer, AnchoringTheCurrentTokenUsesTheFunctionStateNamedNow) {
    WholeText text{"name 'str' 5"};
    ASSERT_EQ(Run([&] {
                  LuaChunkStream stream;
                  LuaStreamInit(L, &stream, &WholeText::Read, &text);
                  LuaFuncState inner{};
                  LuaFuncState outer{};
                  inner.constantIndex = LuaTableCreate(L, 0, 0);
                  outer.constantIndex = LuaTableCreate(L, 0, 0);
                  LuaLexState ls;
                  LuaLexSetInput(L, &ls, &stream, LuaInternText(L, "=t"), 1);
                  // The first token is read under inner and so anchored there. After the switch to
                  // outer, LuaLexAnchorToken has to enter the name in the table of outer as well.
                  ls.funcState = &inner;
                  LuaLexNext(&ls);
                  ls.funcState = &outer;
                  LuaLexAnchorToken(&ls);
                  EXPECT_NE(LuaTableGetString(outer.constantIndex, LuaInternText(L, "name")), &LuaNilValue);
                  ls.funcState = &inner;
                  // Reads 'str' ahead under inner without changing the current token.
                  // LuaLexTestNext then matches the name and makes the lookahead token the current
                  // one.
                  LuaLexLookahead(&ls);
                  EXPECT_EQ(ls.lookahead.code, LUA_TOKEN_STRING);
                  EXPECT_EQ(ls.token.code, LUA_TOKEN_NAME);
                  EXPECT_TRUE(LuaLexTestNext(&ls, LUA_TOKEN_NAME));
                  EXPECT_EQ(ls.token.code, LUA_TOKEN_STRING);
                  ls.funcState = &outer;
                  LuaLexAnchorToken(&ls);
                  EXPECT_NE(LuaTableGetString(outer.constantIndex, LuaInternText(L, "str")), &LuaNilValue);
                  // On a mismatch nothing is consumed: the string stays current, and the
                  // LuaLexNext below moves on to the number 5.
                  EXPECT_FALSE(LuaLexTestNext(&ls, LUA_TOKEN_NAME));
                  LuaLexNext(&ls);
                  EXPECT_EQ(ls.token.code, LUA_TOKEN_NUMBER);
                  LuaLexAnchorToken(&ls);  // numbers are left alone
              }),
              LUA_STATUS_OK);
}

}  // namespace

}  // namespace lua_lexer_test
