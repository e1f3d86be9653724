// Regular expressions as scripts see them, through the host's REGEXP
// global: find and its search range, gmatch, gsub, explode, replaceWord,
// patterns that do not compile, and arguments of the wrong kinds.
#include "script/bindings/lua_imp.h"
#include "tests/script/bindings/script_chunk_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own host and Lua
// state. Globals set by one test cannot reach another, but the cases inside one test share a state
// and run in order.
class LuaRegexp : public ::testing::Test {
protected:
    void SetUp() override {
        host_.reset(new LUA_IMP());
        L = host_->GetState();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so Run is not reached with
        // a null state.
        ASSERT_NE(L, nullptr);
    }

    // Runs the source; its results joined by ",", "error: ..." when it
    // raised. Wide strings show as L"text", tables as {key=value,...} in
    // key order.
    std::string Run(const std::string& source) { return script_bindings_test::RunChunk(L, source, &Show); }

    // Static, so that Run can pass its address as a plain function. It calls itself for the keys
    // and values of a table, so a script must not return a table that contains itself.
    static std::string Show(const LuaObject& value) {
        switch (value.GetType()) {
            case LUA_TAG_NIL: return "nil";
            case LUA_TAG_BOOLEAN: return value.GetValue().value.boolean ? "true" : "false";
            case LUA_TAG_NUMBER: return std::to_string(value.GetInteger());
            case LUA_TAG_STRING:
                // The length comes from the value, not from a terminator, so a zero byte inside a
                // string would show up in the result.
                return "\"" + std::string(static_cast<const char*>(value.GetStringData()), value.GetSize()) + "\"";
            case LUA_TAG_WSTRING: {
                const char16_t* units = static_cast<const char16_t*>(value.GetStringData());
                std::string narrow;
                for (size_t i = 0; i < value.GetSize(); ++i) {
                    // Units outside ASCII all become '?', so an expected text cannot tell one such
                    // character from another.
                    narrow += units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
                }
                return "L\"" + narrow + "\"";
            }
            case LUA_TAG_TABLE: {
                std::vector<std::pair<int32_t, std::string>> entries;
                for (LUA_TABLE_ITERATOR it(value); it.IsValid(); it.Next()) {
                    // Number keys sort by value, so 2 comes before 10, which sorting by text would
                    // reverse. Other keys share one large number that puts them after the small
                    // indexes used here, and are then ordered among themselves by their text.
                    const int32_t key = it.GetKey().IsNumber() ? it.GetKey().GetInteger() : 1000000;
                    entries.emplace_back(key, Show(it.GetKey()) + "=" + Show(it.GetValue()));
                }
                std::sort(entries.begin(), entries.end());
                std::string text = "{";
                // The text holds only the opening brace before the first entry, so a size above 1
                // means that a comma is due.
                for (const auto& entry : entries) text += (text.size() > 1 ? "," : "") + entry.second;
                return text + "}";
            }
            // Userdata and functions end up here and look alike, which is why the scripts return
            // type(...) for them.
            default: return "?";
        }
    }

    struct CASE {
        const char* source;
        const char* expected;
    };
    // The range is half open. A failed case does not stop the ones after it, and the source is
    // printed because all cases fail on this same line.
    void RunCases(const CASE* begin, const CASE* end) {
        for (const CASE* c = begin; c != end; ++c) EXPECT_EQ(Run(c->source), c->expected) << c->source;
    }

    std::unique_ptr<LUA_IMP> host_;
    // Borrowed from host_, so it dangles once host_ is reset.
    lua_State* L = nullptr;
};

TEST_F(LuaRegexp, TheTableIsTheObjectsMetatable) {
    // In the last case == keeps only the first value of each call, so it compares the two start
    // positions, 2 and 2.
    const CASE cases[] = {
        {"return type(REGEXP), REGEXP.__index == REGEXP, type(REGEXP.__gc)", "\"table\",true,\"function\""},
        {"local re = REGEXP.new(L'a') return type(re), getmetatable(re) == REGEXP", "\"userdata\",true"},
        {"local n = 0 for _, name in ipairs({'new', 'find', 'gmatch', 'gsub', 'explode', 'replaceWord'}) do "
         "if type(REGEXP[name]) == 'function' then n = n + 1 end end return n",
         "6"},
        {"local re = REGEXP.new(L'b') return REGEXP.find(re, L'abc') == re:find(L'abc')", "true"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, Find) {
    // A match gives its first and last position, counted from 1, and a table with the whole match
    // at key 0 and the groups after it. In "xab" the match "ab" gives 2,3. An empty match ends one
    // before its start, hence 1,0.
    const CASE cases[] = {
        {R"(return REGEXP.new(L"(a)(b)?"):find(L"xab"))", R"(2,3,{0=L"ab",1=L"a",2=L"b"})"},
        {R"(return REGEXP.new(L"a"):find(L"abc"))", R"(1,1,{0=L"a"})"},
        {R"(return REGEXP.new(L"b"):find(L"abc"))", R"(2,2,{0=L"b"})"},
        {R"(return REGEXP.new(L"x*"):find(L"abc"))", R"(1,0,{0=L""})"},
        // An optional group that did not take part before one that did is
        // empty; groups after the last that took part have no key.
        {R"~(return REGEXP.new(L"(x)?(b)"):find(L"b"))~", R"(1,1,{0=L"b",1=L"",2=L"b"})"},
        {R"(return REGEXP.new(L"(b)(x)?"):find(L"b"))", R"(1,1,{0=L"b",1=L"b"})"},
        // Without a match no values at all, not even nil.
        {R"(local re = REGEXP.new(L"z") local a, b, c = re:find(L"abc") return select('#', re:find(L"abc")), a, b, c)",
         "0,nil,nil,nil"},
        // Positions count in the text without markers.
        {R"(return REGEXP.new(L"c"):find(L"a\x109Fbc"))", R"(3,3,{0=L"c"})"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, FindWithinARange) {
    // Negative positions count from the end: -1 in "abc" is 3, and -10 is held at 1. The end is
    // inclusive and a match must fit before it, so "cd" is not found in 1 to 3 of "abcd", while
    // "b+" up to -2 in "abbb" shrinks to 2,3. Results count from the start of the text, not of the
    // range.
    const CASE cases[] = {
        {R"(return REGEXP.new(L"[abc]"):find(L"abc", -1))", R"(3,3,{0=L"c"})"},
        {R"(return select('#', REGEXP.new(L"b"):find(L"abc", -1)))", "0"},
        {R"(return REGEXP.new(L"a"):find(L"abca", 2))", R"(4,4,{0=L"a"})"},
        {R"(return REGEXP.new(L"b"):find(L"abc", -2))", R"(2,2,{0=L"b"})"},
        {R"(return REGEXP.new(L"a"):find(L"abc", -10))", R"(1,1,{0=L"a"})"},
        {R"(return REGEXP.new(L"a"):find(L"abc", 0))", R"(1,1,{0=L"a"})"},
        {R"(return select('#', REGEXP.new(L"a"):find(L"abc", 5)))", "0"},
        {R"(return REGEXP.new(L"c"):find(L"abc", 1, -1))", R"(3,3,{0=L"c"})"},
        {R"(return select('#', REGEXP.new(L"c"):find(L"abc", 1, 2)))", "0"},
        {R"(return select('#', REGEXP.new(L"cd"):find(L"abcd", 1, 3)))", "0"},
        {R"(return REGEXP.new(L"b+"):find(L"abbb", 1, -2))", R"(2,3,{0=L"bb"})"},
        {R"(return select('#', REGEXP.new(L"a"):find(L"abc", 1, -10)))", "0"},
        {R"(return REGEXP.new(L"b"):find(L"abc", nil, 2))", R"(2,2,{0=L"b"})"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, Gmatch) {
    // The iterator is a table called through its metatable. After __string is emptied the
    // positions stay 1,1 but the captured text is empty, so the text is cut at the call. In the
    // last case the wrong calls must not use up the match, as it() still gives three values.
    // Backslashes are doubled because Lua unescapes them before the pattern is compiled.
    const CASE cases[] = {
        // Empty matches step on one character and end after the last.
        {R"(local t = {} for s, e, g in REGEXP.new(L"x*"):gmatch(L"abc") do t[#t + 1] = s .. ':' .. e end
            return table.concat(t, ' '))",
         R"("1:0 2:1 3:2 4:3")"},
        {R"(local it = REGEXP.new(L"(\\w)(\\d)?"):gmatch(L"a1 b") local a, b, c = it() return a, b, c, it())",
         R"(1,2,{0=L"a1",1=L"a",2=L"1"},4,4,{0=L"b",1=L"b"})"},
        {R"(local it = REGEXP.new(L"a"):gmatch(L"aaaa", 2, 3) local a = it() local b = it() return a, b, select('#', it()))",
         "2,3,0"},
        {R"(local it = REGEXP.new(L"z"):gmatch(L"abc") return select('#', it()), type(it.__object), it.__string)",
         R"(0,"userdata",L"abc")"},
        // Found at once: the list does not follow later changes.
        {R"(local it = REGEXP.new(L"a"):gmatch(L"ab") it.__string = L"" return it())", R"(1,1,{0=L""})"},
        // Only an iterator table answers.
        {R"(local it = REGEXP.new(L"a"):gmatch(L"a")
            return select('#', it.__object()), select('#', getmetatable(it).__call({})),
                   select('#', getmetatable(it).__call()), select('#', it()))",
         "0,0,0,3"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, Gsub) {
    // The results are the new text and the number of replacements. A reference to a group the
    // pattern lacks inserts nothing, and a lone backslash at the end stays as it is. "x*" matches
    // before a, before b and at the end of "ab", giving three.
    const CASE cases[] = {
        {R"(return REGEXP.new(L"(a)b"):gsub(L"ab ab", L"<\\1>"))", R"(L"<a> <a>",2)"},
        {R"(return REGEXP.new(L"(a)b"):gsub(L"ab", L"[\\9]"))", R"(L"[]",1)"},
        {R"(return REGEXP.new(L"b"):gsub(L"abc", L"\\"))", R"(L"a\c",1)"},
        {R"(return REGEXP.new(L"z"):gsub(L"abc", L"y"))", R"(L"abc",0)"},
        {R"(return REGEXP.new(L"x*"):gsub(L"ab", L"-"))", R"(L"-a-b-",3)"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, Explode) {
    // Pieces and separators alternate in the list, and the second result is its length. Starting
    // at 3 in "a,b,c" skips the first comma, so "a,b" stays whole. Ending at 2 finds only that
    // comma and leaves "b,c" as the rest.
    const CASE cases[] = {
        {R"(return REGEXP.explode(REGEXP.new(L","), L"a,b"))", R"({1=L"a",2=L",",3=L"b"},3)"},
        {R"(return REGEXP.new(L";"):explode(L"a,b"))", R"({1=L"a,b"},1)"},
        // The first piece starts at the subject's start whatever the init.
        {R"(return REGEXP.new(L","):explode(L"a,b,c", 3))", R"({1=L"a,b",2=L",",3=L"c"},3)"},
        {R"(return REGEXP.new(L","):explode(L"a,b,c", 1, 2))", R"({1=L"a",2=L",",3=L"b,c"},3)"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, APatternThatDoesNotCompileNeverMatches) {
    // new still returns an object, so a script sees the failure only later: gsub gives -1 where a
    // valid pattern without a match gives 0. gmatch must still return something callable, or the
    // for loop would raise.
    const CASE cases[] = {
        {R"(return type(REGEXP.new(L"(")), select('#', REGEXP.new(L"("):find(L"(")))", R"("userdata",0)"},
        {R"(return REGEXP.new(L"("):gsub(L"a(", L"x"))", R"(L"a(",-1)"},
        {R"(return REGEXP.new(L"("):explode(L"a(b"))", R"({1=L"a(b"},1)"},
        {R"(local n = 0 for s in REGEXP.new(L"("):gmatch(L"((") do n = n + 1 end return n)", "0"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaRegexp, ReplaceWord) {
    // Case is ignored and only whole words count, so "concat" stays. Brackets, '!' and '?' bound a
    // word, but '-' and '_' do not. One '?' can close a word and open the next, which gives four
    // in the fourth case. The searched word ends at its first zero, so "x\0z" finds "x". The colon
    // call passes the table as the text and gives no values.
    const CASE cases[] = {
        {R"(return REGEXP.replaceWord(L"Cat, cat. concat", L"CAT", L"dog"))", R"(L"dog, dog. concat",2)"},
        // The search goes on after the inserted replacement.
        {R"(return REGEXP.replaceWord(L"a b", L"a", L"a a"))", R"(L"a a b",1)"},
        {R"(return REGEXP.replaceWord(L"a b", L"", L"x"))", R"(L"a b",0)"},
        {R"(return REGEXP.replaceWord(L"(x)[x]!x?x", L"x", L"yy"))", R"(L"(yy)[yy]!yy?yy",4)"},
        {R"(return REGEXP.replaceWord(L"x-x x_x", L"x", L"y"))", R"(L"x-x x_x",0)"},
        {R"(return REGEXP.replaceWord(L"x", L"x\0z", L"y"))", R"(L"y",1)"},
        {R"(return REGEXP:replaceWord(L"a", L"a"))", ""},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Arguments of the wrong kinds give no values and raise nothing.
TEST_F(LuaRegexp, WrongArgumentsGiveNothing) {
    // Text must be wide and positions must be numbers: "1" is not converted. A table carrying the
    // REGEXP metatable is still refused, and so is userdata of another kind.
    const char* const sources[] = {
        R"(return REGEXP.new(L"a"):find("narrow"))",
        R"(return REGEXP.find({}, L"a"))",
        R"(return REGEXP.find(setmetatable({}, REGEXP), L"a"))",
        R"(return REGEXP.find(QWORD(1), L"a"))",
        R"(return REGEXP.find())",
        R"(return REGEXP.new(L"a"):find(L"a", "1"))",
        R"(return REGEXP.new(L"a"):find(L"a", 1, L"2"))",
        R"(return REGEXP.new("a"))",
        R"(return REGEXP.new())",
        R"(return REGEXP.new(L"a"):gmatch(5))",
        R"(return REGEXP.new(L"a"):gsub(L"a", "b"))",
        R"(return REGEXP.gsub(L"a", L"a", L"b"))",
        R"(return REGEXP.explode(L",", L"a,b"))",
        R"(return REGEXP.replaceWord("a", L"a", L"b"))",
        R"(return REGEXP.replaceWord(L"a", L"a"))",
    };
    // The inner function passes on exactly what the call returned, so select tells no values, 0,
    // from a single nil, 1. A raised error would show as "error: ..." and fail too.
    for (const char* source : sources) EXPECT_EQ(Run(std::string("return select('#', (function() ") + source +
                                                     " end)())"),
                                                 "0")
        << source;
}

// A finalizer called by a script frees only its own kind of userdata, once.
TEST_F(LuaRegexp, FinalizersCalledByScripts) {
    // After __gc the object is still userdata, but gsub gives no values at all, unlike a pattern
    // that did not compile. Lua calls the finalizer again on collection, so a repeated call must
    // do nothing. The iterator's finalizer is tried on its own object twice, then on a REGEXP
    // object and on the iterator table.
    const CASE cases[] = {
        {R"(local re = REGEXP.new(L"a") re:__gc() re:__gc() return select('#', re:find(L"a")), select('#', re:gsub(L"a", L"b")))",
         "0,0"},
        {R"(local q = QWORD(5) REGEXP.__gc(q) REGEXP.__gc({}) REGEXP.__gc() return tostring(q))", R"("5")"},
        {R"(local it = REGEXP.new(L"a"):gmatch(L"aa") local free = getmetatable(it).__gc
            free(it.__object) free(it.__object) free(REGEXP.new(L"a")) free(it) return select('#', it()))",
         "0"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Objects and iterators still alive when the host goes, and those collected
// before, free what they hold (the sanitizer build sees a leak or a double
// free).
TEST_F(LuaRegexp, ObjectsCollectedAndAtTheHostsEnd) {
    // Each round takes one match and drops the iterator with matches left. The full collection
    // then runs the finalizers while the host is still alive.
    EXPECT_EQ(Run(R"~(for i = 1, 50 do REGEXP.new(L"(a)"):gmatch(L"aaa")() end collectgarbage() return 1)~"), "1");
    // Globals keep both reachable, so no collection can free them before the state closes.
    EXPECT_EQ(Run(R"(kept = REGEXP.new(L"a") keptIterator = kept:gmatch(L"aa") return 1)"), "1");
    // Ends the host inside the test body. L is dangling from here on, so no Run may follow.
    host_.reset();
}

}  // namespace
