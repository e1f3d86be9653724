/*
 * Takes REGEX through compiling, matching, finding, replacing and splitting, mostly with tables of
 * cases. The subjects mix characters of one to four UTF-8 bytes, because positions and lengths
 * must come back in UTF-16 units of the text without its U+109F markers. Compile comes first and
 * replaces what the object held; after a failed one the object acts like a pattern that never
 * matches. Find returns a record to release with FreeMemory and FindAll a list to delete, and both
 * return null when nothing matches.
 */
#include "basic/regex.h"

#include "basic/memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace regex_test {

namespace {

WSTRING W(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}
// Copies the text as stored, so markers still in it show up in a comparison.
std::u16string U(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// {start, length} of every match of FindAll; frees the list.
std::vector<std::pair<int32_t, int32_t>> AllMatches(const REGEX& re, const std::u16string& text, int32_t start = 0,
                                                    int32_t end = -1) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    REGEX_MATCH_LIST* list = re.FindAll(W(text), start, end);
    // No match gives a null list, never an empty one, which is why a list that does come back is
    // checked for content.
    if (!list) return spans;
    EXPECT_FALSE(list->IsEmpty());
    for (int32_t i = 0; i < list->GetCount(); ++i) spans.emplace_back(list->GetAt(i)->start, list->GetAt(i)->length);
    delete list;
    return spans;
}

// The record comes from the allocator in basic/memory.h, so a unique_ptr must release it with
// FreeMemory; its default delete would not fit.
struct MATCH_FREE {
    void operator()(REGEX_MATCH* m) const { FreeMemory(m); }
};

TEST(Regex, AFailedCompileAnswersNoMatchEverywhere) {
    REGEX re;
    ASSERT_TRUE(re.Compile(u"a", 0));  // a pattern compiled before is dropped
    EXPECT_FALSE(re.Compile(u"a(b", 0));
    EXPECT_FALSE(re.IsValid());
    EXPECT_FALSE(re.GetErrorText().IsEmpty());
    // The 0x800 bit is reported although the caller passed 0; likewise the later compile with 1
    // reads back as 0x801.
    EXPECT_EQ(re.GetOptions(), 0x800u);

    // The subject contains an "a", so the pattern compiled first would match here if it had
    // survived the failed compile.
    EXPECT_FALSE(re.Matches(u"a(b"));
    EXPECT_EQ(re.Find(u"a(b"), nullptr);
    EXPECT_EQ(re.FindAll(u"a(b"), nullptr);
    WSTRING text = W(u"ab\u109F");
    // -1 sets a failure apart from 0 replacements. It also leaves the text alone, whereas a
    // working pattern without a match still strips the markers.
    EXPECT_EQ(re.Replace(text, u"x"), -1);
    EXPECT_EQ(U(text), u"ab\u109F");  // unchanged, marker included
    std::vector<WSTRING> parts;
    // The return value counts the pieces added: with no separator found, the whole text is the one
    // piece.
    EXPECT_EQ(re.SplitWithMatches(u"a(b", parts), 1);  // a pattern that never matches
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(U(parts[0]), u"a(b");

    ASSERT_TRUE(re.Compile(u"b", 1));  // and it can be compiled again
    EXPECT_TRUE(re.GetErrorText().IsEmpty());
    EXPECT_EQ(re.GetOptions(), 0x801u);
    EXPECT_TRUE(re.Matches(u"aB"));
}

TEST(Regex, FindReportsCharacterPositionsAndTenGroups) {
    struct Case {
        std::u16string text;
        int32_t offset;  // characters before "12-345"
    };
    // In the second case 2 + 3 + 3 + 1 = 9 UTF-8 bytes come before the match, but the expected
    // offset is 4. A byte offset handed back unconverted would pass the first case and fail here.
    const Case cases[] = {
        {u"x 12-345", 2},
        {u"\u00e9\u0800\u4e2d 12-345", 4},    // two- and three-byte characters in UTF-8
        {u"\U0001F600 12-345", 3},             // a surrogate pair counts two units
        {u"\u109Fx\u109F 12-345", 2},          // markers are not counted
    };
    REGEX re;
    ASSERT_TRUE(re.Compile(u"(\\d+)-(\\d+)", 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(re.Find(W(c.text)));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->start, c.offset);
        EXPECT_EQ(m->length, 6);
        // Group 0, the whole match, is counted too, so two pairs of parentheses give 3.
        EXPECT_EQ(m->groupCount, 3);
        EXPECT_EQ(m->groupStart[0], c.offset);
        EXPECT_EQ(m->groupLength[0], 6);
        EXPECT_EQ(m->groupStart[1], c.offset);
        EXPECT_EQ(m->groupLength[1], 2);
        EXPECT_EQ(m->groupStart[2], c.offset + 3);
        EXPECT_EQ(m->groupLength[2], 3);
        // The record has ten fixed slots, and those without a group must read as start -1 and
        // length 0, not as leftover memory.
        for (int g = 3; g < 10; ++g) {
            EXPECT_EQ(m->groupStart[g], -1) << g;
            EXPECT_EQ(m->groupLength[g], 0) << g;
        }
    }
}

TEST(Regex, GroupsThatDidNotTakePartAndTwelveGroups) {
    REGEX re;
    ASSERT_TRUE(re.Compile(u"(a)|(b)(c)?", 0));
    std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(re.Find(u"xb"));
    ASSERT_NE(m, nullptr);
    // Group 2 is the highest that matched, giving 3, although group 1 below it is unset. A caller
    // must therefore test groupStart for -1 even below groupCount.
    EXPECT_EQ(m->groupCount, 3);  // 1 + the highest group that took part
    EXPECT_EQ(m->groupStart[1], -1);
    EXPECT_EQ(m->groupLength[1], 0);
    EXPECT_EQ(m->groupStart[2], 1);
    EXPECT_EQ(m->groupStart[3], -1);

    ASSERT_TRUE(re.Compile(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", 0));
    m.reset(re.Find(u"-abcdefghijkl"));
    ASSERT_NE(m, nullptr);
    // The pattern has twelve groups, but the record keeps only 0 to 9. The count stops at 10 while
    // the total length still covers all twelve letters.
    EXPECT_EQ(m->groupCount, 10);
    EXPECT_EQ(m->start, 1);
    EXPECT_EQ(m->length, 12);
    // The leading "-" shifts the letters by one, so group g starts at index g.
    for (int g = 1; g < 10; ++g) {
        EXPECT_EQ(m->groupStart[g], g) << g;
        EXPECT_EQ(m->groupLength[g], 1) << g;
    }
}

TEST(Regex, CompileAndMatchOptions) {
    struct Case {
        const char16_t* pattern;
        uint32_t compileOptions;
        const char16_t* text;
        uint32_t matchOptions;
        bool matches;
    };
    // Most options come as a pair of cases, without and with the bit, so that the bit alone
    // explains the change. 0x10 ties the match to the start of the subject and works at compile
    // time or at match time. 0x80 and 0x100 stop "^" and "$" from matching at the subject's own
    // start and end. 0x400 refuses empty matches, the only kind "x*" can find in "abc".
    const Case cases[] = {
        {u"abc", 0, u"ABC", 0, false},
        {u"abc", 0x1, u"ABC", 0, true},
        {u"\u00e9", 0x1, u"\u00c9", 0, true},  // caseless beyond ASCII
        {u"^b", 0, u"a\nb", 0, false},
        {u"^b", 0x2, u"a\nb", 0, true},
        {u"a.b", 0, u"a\nb", 0, false},
        {u"a.b", 0x4, u"a\nb", 0, true},
        {u"a b # comment", 0, u"ab", 0, false},
        {u"a b # comment", 0x8, u"ab", 0, true},
        {u"b", 0, u"ab", 0, true},
        {u"b", 0x10, u"ab", 0, false},
        {u"b", 0, u"ab", 0x10, false},
        {u"a$", 0, u"a\n", 0, true},
        {u"a$", 0x20, u"a\n", 0, false},
        {u"^a", 0, u"a", 0x80, false},
        {u"a$", 0, u"a", 0x100, false},
        {u"x*", 0, u"abc", 0, true},
        {u"x*", 0, u"abc", 0x400, false},
        {u"\u4e2d.\u6587", 0, u"\u4e2d\U0001F600\u6587", 0, true},  // a pair is one character
        {u"abc", 0, u"\xD800" u"abc", 0, false},                    // unpaired surrogate: no match
        {u"abc", 0, u"abc\xDC00", 0, false},
        {u"a\u109Fbc", 0, u"ab\u109Fc", 0, true},  // markers gone from both sides
    };
    for (const Case& c : cases) {
        REGEX re;
        ASSERT_TRUE(re.Compile(c.pattern, c.compileOptions));
        EXPECT_EQ(re.Matches(c.text, c.matchOptions), c.matches)
            << "pattern " << std::u16string(c.pattern).size() << " chars, options " << c.compileOptions << "/"
            << c.matchOptions;
    }
    REGEX ungreedy;
    ASSERT_TRUE(ungreedy.Compile(u"a+", 0x200));
    std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(ungreedy.Find(u"aaa"));
    ASSERT_NE(m, nullptr);
    // The 0x200 bit makes "+" take as little as it can: one "a" instead of all three.
    EXPECT_EQ(m->length, 1);

    REGEX unpaired;
    // A lone surrogate has no valid UTF-8 form, so as a pattern it fails to compile, while in a
    // subject it only means no match.
    EXPECT_FALSE(unpaired.Compile(u"a\xD800", 0));
}

TEST(Regex, FindHonoursStartAndEnd) {
    struct Case {
        int32_t start;
        int32_t end;
        int32_t found;  // -1: none
    };
    // The letter "a" stands at 0, 3 and 4. The end is exclusive, so 1..3 finds nothing and 1..4
    // finds index 3. An end of -1 means the end of the text, an end of 100 is cut to the length,
    // and a negative start counts as 0. A start past the text or past the end finds nothing.
    const Case cases[] = {
        {0, -1, 0}, {1, -1, 3}, {4, -1, 4}, {6, -1, -1}, {7, -1, -1}, {1, 3, -1},
        {1, 4, 3},  {-3, -1, 0}, {0, 0, -1}, {3, 2, -1}, {0, 100, 0},
    };
    REGEX re;
    ASSERT_TRUE(re.Compile(u"a", 0));
    for (const Case& c : cases) {
        std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(re.Find(u"abcaaz", c.start, c.end));
        if (c.found < 0) {
            EXPECT_EQ(m, nullptr) << c.start << ".." << c.end;
        } else {
            ASSERT_NE(m, nullptr) << c.start << ".." << c.end;
            EXPECT_EQ(m->start, c.found);
        }
    }
    // The cut end is the end of the subject for "$".
    ASSERT_TRUE(re.Compile(u"c$", 0));
    std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(re.Find(u"abcd", 0, 3));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->start, 2);
    // A start inside a surrogate pair finds nothing rather than half a character.
    ASSERT_TRUE(re.Compile(u".", 0));
    EXPECT_EQ(re.Find(u"\U0001F600", 1), nullptr);
}

TEST(Regex, LongSubjectsMatchAtTheirEnd) {
    // Each of these characters takes three UTF-8 bytes, so "x" sits at byte 60000 but must be
    // reported at 20000.
    std::u16string text(20000, u'\u0800');
    text += u"xyz";
    REGEX re;
    ASSERT_TRUE(re.Compile(u"x(y)z$", 0));
    std::unique_ptr<REGEX_MATCH, MATCH_FREE> m(re.Find(W(text)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->start, 20000);
    EXPECT_EQ(m->groupStart[1], 20001);
    EXPECT_TRUE(re.Matches(W(text)));

    // Deep backtracking state: too much for the JIT's own stack, so the
    // interpreter takes over rather than the match failing.
    std::u16string pairs;
    for (int i = 0; i < 10000; ++i) pairs += u"ab";
    ASSERT_TRUE(re.Compile(u"(a|b)*$", 0));
    m.reset(re.Find(W(pairs)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->start, 0);
    EXPECT_EQ(m->length, 20000);
    // A repeated group keeps its last round, here the final "b" at index 19999.
    EXPECT_EQ(m->groupStart[1], 19999);

    WSTRING replaced = W(text);
    ASSERT_TRUE(re.Compile(u"\u0800", 0));
    EXPECT_EQ(re.Replace(replaced, u"ab"), 20000);
    // Each of the 20000 matches turns one character into two, which with "xyz" makes 40000 + 3.
    EXPECT_EQ(replaced.GetLength(), 40003);
    EXPECT_EQ(U(replaced).substr(39998), u"abxyz");
}

TEST(Regex, ReplaceWithGroupReferences) {
    struct Case {
        const char16_t* pattern;
        std::u16string text;
        const char16_t* replacement;
        std::u16string expected;
        int32_t count;
    };
    // A backslash and a digit insert that group, or nothing if it is unset or does not exist;
    // before any other character the backslash stays. For "ab" the first replacement gives "b",
    // "a", nothing and "\x". After an empty match the same place is tried again for a non-empty
    // one, and only if that fails is one character copied and passed. So "a*" on "baaa" matches
    // empty at 0, "aaa" at 1 and empty at 4, giving "-b--".
    const Case cases[] = {
        {u"(a)(b)", u"abab", u"\\2\\1\\9\\x", u"ba\\xba\\x", 2},
        {u"(a)(b)", u"xaby", u"[\\0]\\", u"x[ab]\\y", 1},     // group 0; a closing lone backslash stays
        {u"(a)|(b)", u"ab", u"<\\2>", u"<><b>", 2},          // unset group gives nothing
        {u"q", u"a\u109Fb", u"x", u"ab", 0},                  // no match still drops markers
        {u"b", u"a\u109Fbc", u"\u109F[\\0]", u"a[b]c", 1},    // markers gone from subject and replacement
        {u"x*", u"abc", u"-", u"-a-b-c-", 4},
        {u"a*", u"baaa", u"-", u"-b--", 3},
        {u"x*", u"\U0001F600", u"-", u"-\U0001F600-", 2},   // a pair is stepped over whole
        {u"(?=b)|b", u"abc", u"-", u"a--c", 2},              // empty, then non-empty at the same place
        {u"\\d", u"", u"x", u"", 0},
        {u"$", u"", u"x", u"x", 1},
        {u"b", u"\xD800" u"ab", u"x", u"\xD800" u"ab", 0},    // unpaired surrogate: no match
    };
    for (const Case& c : cases) {
        REGEX re;
        ASSERT_TRUE(re.Compile(c.pattern, 0));
        WSTRING text = W(c.text);
        // Replace edits the text in place and returns the number of replacements. The message
        // shows the pattern's length because streams do not print char16_t text.
        EXPECT_EQ(re.Replace(text, c.replacement), c.count) << std::u16string(c.pattern).size();
        EXPECT_EQ(U(text), c.expected);
    }
}

TEST(Regex, FindAllStepsPastEmptyMatches) {
    using SPANS = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char16_t* pattern;
        std::u16string text;
        int32_t start;
        int32_t end;
        SPANS spans;
    };
    // In the fourth case the range 1..6 skips the "1" and cuts "333" after its first digit, hence
    // {5, 1}. With the surrogate pair the empty matches go from 0 to 2, since 1 would lie inside
    // the pair.
    const Case cases[] = {
        {u"x*", u"abc", 0, -1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {u"a*", u"baaa", 0, -1, {{0, 0}, {1, 3}, {4, 0}}},
        {u"\\d+", u"1 22 333", 0, -1, {{0, 1}, {2, 2}, {5, 3}}},
        {u"\\d+", u"1 22 333", 1, 6, {{2, 2}, {5, 1}}},
        {u"\\b", u"ab cd", 0, -1, {{0, 0}, {2, 0}, {3, 0}, {5, 0}}},
        {u"x*", u"\U0001F600a", 0, -1, {{0, 0}, {2, 0}, {3, 0}}},
        {u"q", u"abc", 0, -1, {}},
        {u"a", u"abc", 4, -1, {}},
    };
    for (const Case& c : cases) {
        REGEX re;
        ASSERT_TRUE(re.Compile(c.pattern, 0));
        EXPECT_EQ(AllMatches(re, c.text, c.start, c.end), c.spans) << std::u16string(c.pattern).size();
    }

    REGEX re;
    ASSERT_TRUE(re.Compile(u"(\\w)(\\d)?", 0));
    REGEX_MATCH_LIST* list = re.FindAll(u"a1 b");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetAt(0)->groupCount, 3);
    // For "b" the optional digit group is unset, so the count falls to 2: each record has its own.
    EXPECT_EQ(list->GetAt(1)->groupCount, 2);
    // TakeFirst passes the record to the caller, who must free it, and the later records move down
    // one index.
    REGEX_MATCH* first = list->TakeFirst();
    EXPECT_EQ(first->groupStart[2], 1);
    FreeMemory(first);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetAt(0)->start, 3);
    delete list;  // frees the record still held
}

TEST(Regex, SplitKeepsTheSeparators) {
    using TEXTS = std::vector<std::u16string>;
    struct Case {
        const char16_t* pattern;
        std::u16string text;
        int32_t start;
        int32_t end;
        TEXTS parts;
    };
    // Text and separators alternate, so n matches give 2n + 1 pieces, empty ones included. "x*"
    // matches "ab" at 0, 1 and 2 without taking a character, which gives seven pieces, of which
    // only "a" and "b" hold text.
    const Case cases[] = {
        {u",", u"a,b", 0, -1, {u"a", u",", u"b"}},
        {u",", u"a,b,", 0, -1, {u"a", u",", u"b", u",", u""}},
        {u"\\s*;\\s*", u"x ; y;z", 0, -1, {u"x", u" ; ", u"y", u";", u"z"}},
        {u",", u"a,b,c", 2, -1, {u"a,b", u",", u"c"}},  // the first piece starts at the text's start
        {u",", u"a,b,c", 0, 3, {u"a", u",", u"b,c"}},   // the rest runs to the end of the text
        {u"q", u"abc", 0, -1, {u"abc"}},
        {u"x*", u"ab", 0, -1, {u"", u"", u"a", u"", u"b", u"", u""}},
        {u",", u"a\u109F,b", 0, -1, {u"a", u",", u"b"}},
    };
    for (const Case& c : cases) {
        REGEX re;
        ASSERT_TRUE(re.Compile(c.pattern, 0));
        std::vector<WSTRING> parts;
        // Pieces are added behind what the vector already holds, and the returned count leaves
        // this first entry out.
        parts.push_back(W(u"kept"));
        EXPECT_EQ(re.SplitWithMatches(W(c.text), parts, c.start, c.end), static_cast<int32_t>(c.parts.size()));
        ASSERT_EQ(parts.size(), c.parts.size() + 1);
        EXPECT_EQ(U(parts[0]), u"kept");
        TEXTS got;
        for (size_t i = 1; i < parts.size(); ++i) got.push_back(U(parts[i]));
        EXPECT_EQ(got, c.parts);
    }
}

TEST(Regex, WildcardsBecomeAnchoredPatterns) {
    struct Case {
        const char16_t* wildcard;
        const char16_t* pattern;
    };
    // "*" becomes ".*", "?" becomes "." and characters special to a regex are escaped. The opening
    // group lets a name begin at the start of the path or after either kind of slash, and "$" ties
    // it to the end.
    const Case cases[] = {
        {u"*.txt", u"(?:^|[\\\\/]).*\\.txt$"},
        {u"a?(1)", u"(?:^|[\\\\/])a.\\(1\\)$"},
        {u"[]\\^$.|+{}x", u"(?:^|[\\\\/])\\[\\]\\\\\\^\\$\\.\\|\\+\\{\\}x$"},
        {u"", u"(?:^|[\\\\/])$"},
    };
    for (const Case& c : cases) EXPECT_EQ(U(WildcardToRegex(c.wildcard)), c.pattern);

    struct Path {
        const char16_t* wildcard;
        const char16_t* path;
        bool matches;
    };
    // "ab.txt" fails for "b.txt" because the name must begin after a slash or at the start.
    // "dbverXpinfo" fails because the dot is literal, and "a(1)" because "?" needs exactly one
    // character.
    const Path paths[] = {
        {u"dbver.pinfo", u"\\data\\dbver.pinfo", true},
        {u"dbver.pinfo", u"dbver.pinfo", true},
        {u"dbver.pinfo", u"/data/dbver.pinfo", true},
        {u"dbver.pinfo", u"olddbver.pinfo", false},
        {u"dbver.pinfo", u"\\data\\dbverXpinfo", false},
        {u"dbver.pinfo", u"\\data\\dbver.pinfo.bak", false},
        {u"b.txt", u"ab.txt", false},
        {u"*.txt", u"\\maps\\europe\\a.txt", true},
        {u"*.txt", u"a.txt.old", false},
        {u"a?(1)", u"\\x\\ab(1)", true},
        {u"a?(1)", u"\\x\\a(1)", false},
    };
    for (const Path& p : paths) {
        REGEX re;
        ASSERT_TRUE(re.Compile(WildcardToRegex(p.wildcard), 0));
        REGEX_MATCH* m = re.Find(p.path);
        EXPECT_EQ(m != nullptr, p.matches) << std::u16string(p.path).size();
        FreeMemory(m);
    }
}

}  // namespace

}  // namespace regex_test
