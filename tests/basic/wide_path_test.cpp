/*
 * Checks the path functions for wide strings, and a few narrow counterparts, in two ways: tables
 * of hand-written cases, and exhaustive runs over short texts from a small alphabet. For the
 * exhaustive runs AllTexts produces the inputs and CleanedPlainly is a slow, simple model of
 * normalization whose result the real code must match. W, C and S convert between literals, the
 * string classes and standard strings, so comparisons are made on standard strings.
 */
#include "basic/wide_path.h"
#include "basic/string_list.h"
#include "basic/wide_runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <string>

namespace wide_path_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
// Copies by the stored length instead of stopping at a terminator, so a wrong length makes the
// comparison fail too.
std::u16string S(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }
std::string S(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(WidePath, AppendJoinsWithOneSeparator) {
    struct Case {
        const char16_t* path;
        const char16_t* part;
        const char16_t* expected;
    };
    // A path that is only a separator gives way to a part with a drive: "\" and "C:\x" give
    // "C:\x". After "ab\" the same part is simply appended. A separator already present is kept as
    // it is, so "a/" and "b" give "a/b"; a new one is '\'.
    const Case cases[] = {
        {u"a", u"b", u"a\\b"},       {u"a\\", u"b", u"a\\b"},       {u"a", u"\\b", u"a\\b"},
        {u"a\\", u"\\b", u"a\\b"},   {u"a/", u"b", u"a/b"},         {u"", u"b", u"b"},
        {u"a", u"", u"a"},           {u"\\", u"C:\\x", u"C:\\x"},   {u"\\", u"x", u"\\x"},
        {u"/", u"C:\\x", u"C:\\x"},  {u"a/", u"/b", u"a/b"},        {u"ab\\", u"C:\\x", u"ab\\C:\\x"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        WSTRING path = W(c.path);
        PathAppend(path, W(c.part));
        EXPECT_EQ(S(path), c.expected) << "path " << S(W(c.path)).size() << " part of " << S(W(c.part)).size();
        EXPECT_EQ(S(PathCombine(W(c.path), W(c.part))), c.expected);
    }
    // A null part counts as an empty one: the path comes back unchanged, with no separator added.
    EXPECT_EQ(S(PathCombineText(W(u"a"), nullptr)), u"a");
    EXPECT_EQ(S(PathCombineText(W(u"a"), u"b")), u"a\\b");
    // The two UTF-8 bytes C3 A4 must arrive as the single unit U+00E4, not as two widened bytes.
    EXPECT_EQ(S(PathCombineUtf8(W(u"a"), C("\xC3\xA4.txt"))), u"a\\\u00E4.txt");
}

TEST(WidePath, NormalizeCollapsesSeparatorsAndTrailingDots) {
    struct Case {
        const char16_t* path;
        const char16_t* expected;
    };
    // Only trailing "." segments are removed: "a\.\b" keeps its inner one, and ".." is not
    // resolved against the component before it. A trailing "\." leaves its separator behind, so
    // "a\b\." gives "a\b\" while "a\b\" alone would lose it.
    const Case cases[] = {
        {u"a//b/", u"a\\b"},
        {u"/a", u"\\a"},
        {u"\\\\\\\\srv\\x", u"\\\\srv\\x"},
        {u"//srv/x", u"\\\\srv\\x"},
        {u"\\", u"\\"},
        {u"a\\b\\.", u"a\\b\\"},
        {u"a\\.\\.", u"a\\"},
        {u"a\\b\\.\\", u"a\\b\\"},
        {u"a\\.\\b", u"a\\.\\b"},
        {u"a\\..\\b/", u"a\\..\\b"},
        {u"C:/Data/", u"C:\\Data"},
        {u".", u"."},
        {u"", u""},
    };
    for (const Case& c : cases) {
        WSTRING path = W(c.path);
        path.NormalizePath();
        EXPECT_EQ(S(path), c.expected);
        // The copying form has to agree with the one that works in place.
        EXPECT_EQ(S(PathNormalizedCopy(W(c.path))), c.expected);
    }
}

TEST(WidePath, NormalizeWithTheFlagEndsWithOneSeparator) {
    struct Case {
        const char16_t* path;
        const char16_t* expected;
    };
    // The flag does not double a separator that is already there, and an empty path stays empty
    // instead of turning into a root.
    const Case cases[] = {
        {u"a//b/", u"a\\b\\"}, {u"a", u"a\\"}, {u"\\", u"\\"}, {u"a\\b\\.", u"a\\b\\"}, {u"", u""},
    };
    for (const Case& c : cases) {
        WSTRING path = W(c.path);
        path.NormalizePath(true);
        EXPECT_EQ(S(path), c.expected);
    }
}

// The cleaning rules written out plainly: runs of separators become one
// '\', but two after a leading one; no separator at the end but the root's;
// trailing "\." and ".\" segments go; with the flag one '\' ends the path.
std::u16string CleanedPlainly(const std::u16string& text, bool appendSeparator) {
    // Beyond this point text[0] exists and out ends up with at least one character, which
    // out.back() below relies on.
    if (text.empty()) return text;
    auto separator = [](char16_t ch) { return ch == u'\\' || ch == u'/'; };
    std::u16string out;
    size_t i = 0, rootEnd = 0;
    // The leading separator is written here and skipped, so any further ones form a run of their
    // own in the loop. That is how "//srv" and "\\\\srv" both come out with exactly two in front.
    if (separator(text[0])) out = u"\\", rootEnd = 1, i = 1;
    while (i < text.size()) {
        if (!separator(text[i])) {
            out += text[i++];
            continue;
        }
        while (i < text.size() && separator(text[i])) ++i;
        // A run at the end of the text is dropped unless out still holds nothing but the root. So
        // "a//" gives "a", while "//" gives two separators.
        if (i < text.size() || out.size() == rootEnd) out += u'\\';
    }
    // Removing one segment can expose another, hence the loop. "a\.\." loses its last dot and
    // becomes "a\.\", then loses two more characters and becomes "a\", where neither test matches.
    // Each round shortens out, so it ends.
    for (;;) {
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, u"\\.") == 0) {
            out.pop_back();
        } else if (out.size() >= 3 && out.compare(out.size() - 3, 3, u"\\.\\") == 0) {
            out.resize(out.size() - 2);
        } else {
            break;
        }
    }
    if (appendSeparator && out.back() != u'\\') out += u'\\';
    return out;
}

// Every text of at most maxLength characters taken from the alphabet, the
// empty one first.
std::vector<std::u16string> AllTexts(const std::u16string& alphabet, size_t maxLength) {
    // Starts with one empty string, the only text of length zero. Each round extends the texts of
    // the previous length, which lie in [begin, end), by each character of the alphabet.
    std::vector<std::u16string> texts(1);
    for (size_t begin = 0, length = 0; length < maxLength; ++length) {
        // The end is fixed before the inner loop because push_back grows the vector. Otherwise the
        // loop would go on to extend the texts it has just added.
        const size_t end = texts.size();
        for (size_t t = begin; t < end; ++t) {
            for (char16_t ch : alphabet) texts.push_back(texts[t] + ch);
        }
        begin = end;
    }
    return texts;
}

// Every text of up to seven characters of a, '.', '\' and '/': cleaned as
// the rules say, whether it is already clean (kept as it is) or not; also
// behind a clean start and before a clean end, so that every position is
// met in longer paths too.
TEST(WidePath, NormalizeFollowsTheRulesForEveryShortPath) {
    // Four characters and lengths 0 to 7 give 1 + 4 + 16 + ... + 16384 = 21845 texts. With three
    // surroundings and both flag values that makes 131070 normalizations.
    const std::vector<std::u16string> texts = AllTexts(u"a.\\/", 7);
    for (const std::u16string& middle : texts) {
        for (const std::u16string& text : {middle, u"\\ab\\cd" + middle, u"ab\\c" + middle + u"\\defg\\hij"}) {
            for (bool appendSeparator : {false, true}) {
                WSTRING path = W(text.c_str());
                path.NormalizePath(appendSeparator);
                // Stops at the first mismatch rather than reporting thousands. Narrowing the text
                // for the message loses nothing, as it holds only ASCII characters.
                ASSERT_TRUE(S(path) == CleanedPlainly(text, appendSeparator))
                    << std::string(text.begin(), text.end()) << (appendSeparator ? " with the flag" : "");
            }
        }
    }
}

// Every text of up to seven characters of a, '.', '\' and '/', in both
// widths: a ".." component is found exactly where splitting at the
// separators shows one.
TEST(WidePath, ParentComponentsAreFoundInEveryShortPath) {
    for (const std::u16string& text : AllTexts(u"a.\\/", 7)) {
        bool expected = false;
        std::u16string component;
        // Runs one step past the last character, so the end of the text closes a component just as
        // a separator does. Without that step the ".." in "a\.." would never be compared.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\\' && text[i] != u'/') {
                component += text[i];
                continue;
            }
            // The result is sticky: once one component is ".." later ones cannot reset it.
            expected = expected || component == u"..";
            component.clear();
        }
        const std::string narrow(text.begin(), text.end());
        const int32_t length = static_cast<int32_t>(text.size());
        ASSERT_EQ(HasParentComponent(text.c_str(), length), expected) << narrow;
        ASSERT_EQ(HasParentComponent(narrow.c_str(), length), expected) << narrow;
    }
}

// Every pair of texts of up to four characters of a, B, '.', '\' and '/':
// compared as their plainly cleaned forms folded to lower case, whether
// they are compared in place (clean, or clean but for '/') or cleaned first.
TEST(WidePath, NoCaseComparisonFollowsTheCleanedTextsForEveryShortPair) {
    // Five characters and lengths 0 to 4 give 781 texts, so the loops below compare 609961 ordered
    // pairs, each text with itself included.
    const std::vector<std::u16string> texts = AllTexts(u"aB.\\/", 4);
    std::vector<std::u16string> folded;
    std::vector<WSTRING> paths;
    for (const std::u16string& text : texts) {
        std::u16string cleaned = CleanedPlainly(text, false);
        // Folding comes after cleaning, on single units. The model strings and the WSTRING objects
        // are prepared once here, so the pair loops do nothing but compare.
        for (char16_t& ch : cleaned) ch = towlower16(ch);
        folded.push_back(cleaned);
        paths.push_back(W(text.c_str()));
    }
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
            // Only the signs have to agree, since the size of a nonzero result may differ between
            // the two. Both orders of a pair are met, so a comparison that is not antisymmetric
            // fails as well.
            ASSERT_EQ(sign(ComparePathsNoCase(paths[i], paths[j])), sign(folded[i].compare(folded[j])))
                << std::string(texts[i].begin(), texts[i].end()) << " vs "
                << std::string(texts[j].begin(), texts[j].end());
        }
    }
}

TEST(WidePath, ParentComponentsAreWholeComponentsOnly) {
    struct Case {
        const char16_t* path;
        bool parent;
    };
    // Two dots count only as a complete component: "a..", "..a", "..x" and "..." contain them but
    // do not match, and "x.\.y" has its dots on either side of a separator.
    const Case cases[] = {
        {u"..", true},        {u"a\\..", true},    {u"../a", true},     {u"a/..\\b", true}, {u"\\..\\", true},
        {u"", false},         {u".", false},        {u"a..", false},     {u"..a", false},     {u"a\\...", false},
        {u"a\\b\\..x", false}, {u"x.\\.y", false},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.path);
        const std::string narrow(text.begin(), text.end());
        EXPECT_EQ(HasParentComponent(W(c.path)), c.parent) << narrow;
        EXPECT_EQ(HasParentComponent(narrow.c_str(), int32_t(narrow.size())), c.parent) << narrow;
    }
}

TEST(WidePath, PrefixMatchesWholeComponents) {
    struct Case {
        const char16_t* path;
        const char16_t* prefix;
        bool expected;
        const char16_t* rest;
    };
    // A prefix must end at a component boundary, so "a\b" matches "a\b\c" but not "a\bc", and a
    // separator at its end makes no difference. Letter case matters here. The empty prefix accepts
    // the relative "x\y" and returns it whole, but rejects "\x" and "C:x".
    const Case cases[] = {
        {u"a\\b\\c", u"a\\b", true, u"c"},
        {u"a\\bc", u"a\\b", false, nullptr},
        {u"a\\b", u"a\\b\\", true, u""},
        {u"a\\b\\", u"a\\b", true, u""},
        {u"A\\b", u"a", false, nullptr},
        {u"x\\y", u"", true, u"x\\y"},
        {u"\\x", u"", false, nullptr},
        {u"C:x", u"", false, nullptr},
        {u"a", u"a\\b", false, nullptr},
        {u"a/b/c", u"a/b", true, u"c"},
        {u"a\\b\\c\\d", u"a\\b", true, u"c\\d"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a failed match leaves the output alone. The null rest in
        // the failing rows is never read.
        WSTRING rest = W(u"unchanged");
        EXPECT_EQ(PathHasPrefix(W(c.path), W(c.prefix), &rest), c.expected);
        EXPECT_EQ(S(rest), c.expected ? c.rest : u"unchanged");
        // The output argument is optional and must not influence the answer.
        EXPECT_EQ(PathHasPrefix(W(c.path), W(c.prefix)), c.expected);
    }
}

TEST(WidePath, PartsOfAPath) {
    struct Case {
        const char16_t* path;
        const char16_t* directory;
        const char16_t* name;
        const char16_t* extension;
        const char16_t* title;
    };
    // The extension starts after the last dot of the name, so the dot in directory "a.b" is
    // ignored and "f.tar.gz" splits into "f.tar" and "gz". By the same rule ".profile" has an
    // empty title and the extension "profile". The directory of "\x" keeps the root separator.
    const Case cases[] = {
        {u"a\\b\\c", u"a\\b", u"c", u"", u"c"},
        {u"\\x", u"\\", u"x", u"", u"x"},
        {u"x", u"", u"x", u"", u"x"},
        {u"a.b\\c", u"a.b", u"c", u"", u"c"},
        {u"d/f.tar.gz", u"d", u"f.tar.gz", u"gz", u"f.tar"},
        {u"d\\", u"d", u"", u"", u""},
        {u"d\\.profile", u"d", u".profile", u"profile", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(PathGetDirectory(W(c.path))), c.directory);
        EXPECT_EQ(S(PathGetFileName(W(c.path))), c.name);
        EXPECT_EQ(S(PathGetExtension(W(c.path))), c.extension);
        EXPECT_EQ(S(PathGetFileTitle(W(c.path))), c.title);
    }
}

TEST(WidePath, AbsolutePathsAndNoCaseComparison) {
    struct Case {
        const char16_t* path;
        bool absolute;
    };
    // A path is absolute with a leading '\' or with an ASCII letter followed by a colon. "C:x"
    // therefore counts although no separator follows, while "/x", "1:\x" and a drive letter
    // outside ASCII do not.
    const Case cases[] = {
        {u"\\x", true}, {u"C:x", true}, {u"c:\\y", true}, {u"/x", false},
        {u"C", false},  {u"1:\\x", false}, {u"", false}, {u"\u00C4:\\x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(W(c.path).IsAbsolutePath(), c.absolute);

    EXPECT_EQ(ComparePathsNoCase(W(u"C:/Data/"), W(u"c:\\data")), 0);
    EXPECT_EQ(ComparePathsNoCase(W(u"\u00C4\\x"), W(u"\u00E4/x")), 0);
    EXPECT_LT(ComparePathsNoCase(W(u"a\\b"), W(u"a\\c")), 0);
    EXPECT_GT(ComparePathsNoCase(W(u"a\\b\\c"), W(u"A\\B")), 0);
    // Unsigned units: U+FF21 (full-width A) folds to U+FF41, above 'z'.
    EXPECT_EQ(ComparePathsNoCase(W(u"\uFF21"), W(u"a")), 0xFF41 - 'a');
}

// Keys stand for paths in hash sets: equal exactly when the paths compare
// equal, whatever the case or the separators.
TEST(WidePath, NoCaseKeysAreEqualExactlyWhenThePathsCompareEqual) {
    // Some entries look equal but are not. "//dev/a_temp" keeps two leading separators,
    // "dev\a_temp" has no root, and "\dev\a_temp\." is cleaned to a form that still ends in a
    // separator, unlike "\dev\a_temp\" itself.
    const char16_t* paths[] = {
        u"\\dev\\a_temp", u"/DEV/A_TEMP", u"\\dev//a_temp", u"//dev/a_temp", u"\\dev\\a_temp\\",
        u"\\dev\\a_temp\\.", u"dev\\a_temp", u"\\dev\\b_temp", u"\u00C4\\x", u"\u00E4/x",
        u"\uFF21", u"\uFF41", u"a", u"", u"/", u"\\\\server\\share",
    };
    for (const char16_t* a : paths) {
        for (const char16_t* b : paths) {
            SCOPED_TRACE(testing::Message() << S(WidePathToUtf8(W(a))) << " / " << S(WidePathToUtf8(W(b))));
            // Checks both directions at once: equal paths must share a key, and different paths
            // must not. The loops also pair each path with itself and visit both orders.
            EXPECT_EQ(PathNoCaseKey(W(a)).Equals(PathNoCaseKey(W(b))), ComparePathsNoCase(W(a), W(b)) == 0);
        }
    }
    // The key is itself a readable path: cleaned as by normalization, then folded to lower case.
    EXPECT_EQ(S(PathNoCaseKey(W(u"/DEV//A_Temp\\"))), u"\\dev\\a_temp");
    EXPECT_EQ(S(PathNoCaseKey(W(u"\u00C4/X"))), u"\u00E4\\x");
}

TEST(WidePath, RootedPathsAndUtf8) {
    // U+00A7 encloses the root's name on both sides, and a '\' joins it to the rest.
    EXPECT_EQ(S(MakeRootedPath(W(u"app"), W(u"config\\x.ini"))), u"\u00A7app\u00A7\\config\\x.ini");
    // The conversion also turns each '\' into '/', besides encoding U+00E4 as the bytes C3 A4.
    EXPECT_EQ(S(WidePathToUtf8(W(u"\\d\u00E4\\f.txt"))), "/d\xC3\xA4/f.txt");
    EXPECT_EQ(S(WidePathToUtf8(W(u""))), "");
}

// The main rules of both path shapes side by side; narrow results are
// widened byte by byte for the comparison.
TEST(WidePath, MainRulesInOneTable) {
    const auto appended = [](const char16_t* path, const char16_t* part) {
        WSTRING p = W(path);
        PathAppend(p, W(part));
        return S(p);
    };
    const auto normalized = [](const char16_t* path) { return S(PathNormalizedCopy(W(path))); };
    const auto prefix = [](const char16_t* path, const char16_t* pre) {
        WSTRING rest;
        // Folds the answer and the rest into one string, so "true:c" checks both in a single table
        // column.
        return PathHasPrefix(W(path), W(pre), &rest) ? u"true:" + S(rest) : std::u16string(u"false");
    };
    const auto directory = [](const char* path) {
        const std::string d = S(C(path).DirectoryPart());
        // Widening byte by byte is exact only for ASCII, so rows that use this helper must stay
        // within it.
        return std::u16string(d.begin(), d.end());
    };
    const auto flag = [](bool b) { return std::u16string(b ? u"true" : u"false"); };
    struct Row {
        const char* what;
        std::u16string actual;
        const char16_t* expected;
    };
    // The calls run while the table is being built; the loop afterwards only compares, naming the
    // failing row by its first column.
    const Row rows[] = {
        {"PathAppend \\ + C:\\x", appended(u"\\", u"C:\\x"), u"C:\\x"},
        {"PathAppend a/ + b", appended(u"a/", u"b"), u"a/b"},
        {"NormalizePath a//b/", normalized(u"a//b/"), u"a\\b"},
        {"NormalizePath \\\\\\\\srv\\x", normalized(u"\\\\\\\\srv\\x"), u"\\\\srv\\x"},
        {"NormalizePath a\\b\\.", normalized(u"a\\b\\."), u"a\\b\\"},
        {"PathHasPrefix a\\b\\c, a\\b", prefix(u"a\\b\\c", u"a\\b"), u"true:c"},
        {"PathHasPrefix a\\bc, a\\b", prefix(u"a\\bc", u"a\\b"), u"false"},
        {"PathHasPrefix \\x, empty", prefix(u"\\x", u""), u"false"},
        {"ComparePathsNoCase C:/Data/, c:\\data", flag(ComparePathsNoCase(W(u"C:/Data/"), W(u"c:\\data")) == 0), u"true"},
        {"DirectoryPart /x", directory("/x"), u"/"},
        {"DirectoryPart a/b/", directory("a/b/"), u"a/b"},
        {"IsAbsolutePath /x", flag(W(u"/x").IsAbsolutePath()), u"false"},
        {"IsAbsolutePath c:\\y", flag(W(u"c:\\y").IsAbsolutePath()), u"true"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected) << row.what;
}

TEST(WidePath, AppendToItself) {
    WSTRING wide = WSTRING::ConstructFromChars(u"ab", 2);
    // Source and destination are the same object. An append that resized or overwrote the buffer
    // before reading the part would lose the text it still has to copy. The wide form joins with
    // '\', the narrow one with '/'.
    PathAppend(wide, wide);
    EXPECT_EQ(S(wide), u"ab\\ab");
    CSTRING narrow = CSTRING::ConstructFromChars("ab", 2);
    narrow.AppendPath(narrow);
    EXPECT_EQ(S(narrow), "ab/ab");
}

}  // namespace

TEST(WidePath, SplitKeepsEmptyPiecesAtBothEnds) {
    struct Case {
        const char16_t* path;
        std::vector<std::u16string> pieces;
    };
    // Both separators split, and nothing is collapsed: n separators give n + 1 pieces. "\a/b\" has
    // three, hence four pieces with an empty one at each end, and a doubled separator yields an
    // empty piece between its neighbours.
    const Case cases[] = {
        {u"\\a/b\\", {u"", u"a", u"b", u""}},
        {u"a\\\\b", {u"a", u"", u"b"}},
        {u"name", {u"name"}},
    };
    for (const Case& c : cases) {
        WSTRINGLIST pieces;
        PathSplit(WSTRING::ConstructCopy(c.path), pieces);
        std::vector<std::u16string> got;
        for (int32_t i = 0; i < pieces.GetCount(); ++i) got.emplace_back(pieces.GetAt(i).GetText());
        EXPECT_EQ(got, c.pieces);
    }
}

}  // namespace wide_path_test
