/*
 * Tests the path functions of the narrow string class: joining, cleaning, splitting into parts,
 * turning backslashes into slashes, and telling absolute paths. Most tests run tables of inputs
 * and expected results. Cleaning is also compared with a second, plainly written version of its
 * rules over every short text of four characters, which reaches combinations a table would miss.
 */
#include "basic/kvstring.h"
#include "basic/wide_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace narrow_path_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }
// Built from the stored length rather than up to the first zero, so a wrong length shows up in the
// comparison.
std::string S(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(NarrowPath, AppendJoinsWithOneSlash) {
    struct Case {
        const char* path;
        const char* part;
        const char* expected;
    };
    const Case cases[] = {
        {"", "a\\b", "a/b"},   {"x", "a\\b", "x/a\\b"}, {"x/", "/y", "x/y"}, {"x", "/y", "x/y"},
        {"x/", "y", "x/y"},    {"x", "", "x"},          {"/", "C:\\x", "C:/x"}, {"/", "\\x", "/x"},
        {"/", "y", "/y"},      {"ab/", "C:\\x", "ab/C:\\x"},
    };
    // Backslashes in the part are turned only when it becomes the whole path or follows a bare
    // root. A drive path replaces the root, so "/" and "C:\x" give "C:/x", while behind "ab/" it
    // is appended as it stands.
    for (const Case& c : cases) {
        CSTRING path = C(c.path);
        path.AppendPath(C(c.part));
        EXPECT_EQ(S(path), c.expected) << c.path << " + " << c.part;
    }
    // With an empty first path the variants differ: CombinePath keeps the backslash,
    // CombinePathSlashed turns it. CombineWidePath turns backslashes behind a non-empty path as
    // well and gives UTF-8.
    EXPECT_EQ(S(CSTRING::CombinePath(C(""), C("a\\b"))), "a\\b");
    EXPECT_EQ(S(CSTRING::CombinePath(C("x"), C("a"))), "x/a");
    EXPECT_EQ(S(CSTRING::CombinePathSlashed(C(""), C("a\\b"))), "a/b");
    EXPECT_EQ(S(CSTRING::CombinePathSlashed(C("x"), C("a\\b"))), "x/a\\b");
    EXPECT_EQ(S(CSTRING::CombineWidePath(C(""), W(u"a\\\u00E4"))), "a/\xC3\xA4");
    EXPECT_EQ(S(CSTRING::CombineWidePath(C("x/"), W(u"\\a\\b"))), "x/a/b");
}

// The cleaning rules written out plainly: runs of '/' become one, but two
// after a leading one; no '/' at the end but the root's; trailing "/." and
// "./" segments go. '\\' is no separator here.
std::string CleanedPlainly(const std::string& text) {
    if (text.empty()) return text;
    std::string out;
    size_t i = 0, rootEnd = 0;
    // The first slash is taken out of the run that follows, so that run can add one more:
    // "////srv" becomes "//srv".
    if (text[0] == '/') out = "/", rootEnd = 1, i = 1;
    while (i < text.size()) {
        if (text[i] != '/') {
            out += text[i++];
            continue;
        }
        while (i < text.size() && text[i] == '/') ++i;
        // A run at the end is dropped, as in "a/". Right after the root slash it is kept, so "//"
        // stays "//".
        if (i < text.size() || out.size() == rootEnd) out += '/';
    }
    for (;;) {
        // Only the dot goes, so the slash before it stays and may complete a "/./" for the next
        // pass: "a/./." becomes "a/./", then "a/". Each pass shortens the text, so the loop ends.
        // A "./" in the middle is left alone.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "/.") == 0) {
            out.pop_back();
        } else if (out.size() >= 3 && out.compare(out.size() - 3, 3, "/./") == 0) {
            out.resize(out.size() - 2);
        } else {
            break;
        }
    }
    return out;
}

// Every text of up to seven characters of a, '.', '/' and '\': cleaned as
// the rules say, whether it is already clean (kept as it is) or not.
TEST(NarrowPath, NormalizeFollowsTheRulesForEveryShortPath) {
    // Starts with the empty text alone. Each round adds the four characters to every text of the
    // previous length, which gives 21845 texts in the end.
    std::vector<std::string> texts(1);
    for (size_t begin = 0, length = 0; length < 7; ++length) {
        // Fixed before the inner loop, because the vector grows while it runs; begin to end covers
        // just the texts of the previous length.
        const size_t end = texts.size();
        for (size_t t = begin; t < end; ++t) {
            for (char ch : std::string("a./\\")) texts.push_back(texts[t] + ch);
        }
        begin = end;
    }
    for (const std::string& text : texts) {
        CSTRING path = C(text.c_str());
        path.NormalizePath();
        ASSERT_EQ(S(path), CleanedPlainly(text)) << text;
    }
}

TEST(NarrowPath, NormalizeAndParts) {
    struct NormCase {
        const char* path;
        const char* expected;
    };
    const NormCase norms[] = {
        {"a//b/", "a/b"}, {"////srv/x", "//srv/x"}, {"/", "/"}, {"a/b/.", "a/b/"},
        {"a/./.", "a/"},  {"a\\b//c", "a\\b/c"},   {"", ""},
    };
    for (const NormCase& c : norms) {
        CSTRING path = C(c.path);
        path.NormalizePath();
        EXPECT_EQ(S(path), c.expected);
    }

    struct PartCase {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
        const char* title;
    };
    const PartCase parts[] = {
        {"a/b/c", "a/b", "c", "", "c"},         {"/x", "/", "x", "", "x"},
        {"a/b/", "a/b", "", "", ""},            {"x", "", "x", "", "x"},
        {"dir/", "dir", "", "", ""},            {"file", "", "file", "", "file"},
        {"a.b/c", "a.b", "c", "", "c"},         {"d/f.tar.gz", "d", "f.tar.gz", "gz", "f.tar"},
        {"a\\b.c", "", "a\\b.c", "c", "a\\b"},
    };
    // The extension starts after the last dot of the name, so "f.tar.gz" gives "gz" and the title
    // "f.tar". A dot in the directory does not count, and "/x" keeps its root slash as directory.
    for (const PartCase& c : parts) {
        EXPECT_EQ(S(C(c.path).DirectoryPart()), c.directory);
        EXPECT_EQ(S(C(c.path).FileNamePart()), c.name);
        EXPECT_EQ(S(C(c.path).FileExtensionPart()), c.extension);
        EXPECT_EQ(S(C(c.path).FileTitlePart()), c.title);
    }
}

TEST(NarrowPath, SlashedCopyAndAbsolutePaths) {
    EXPECT_EQ(S(C("a\\b\\c").SlashedCopy()), "a/b/c");
    const CSTRING plain = C("a/b");
    // Without a backslash to turn, the copy shares the original's buffer: the pointers are
    // compared here, not the texts.
    EXPECT_EQ(plain.SlashedCopy().GetText(), plain.GetText());

    struct Case {
        const char* path;
        bool absolute;
    };
    const Case cases[] = {
        {"\\x", true}, {"C:x", true}, {"c:/y", true}, {"/x", false}, {"C", false}, {"1:/x", false},
        {"\xC3:x", false}, {"", false},
    };
    // Absolute means a leading backslash or an ASCII letter followed by a colon. A leading '/'
    // does not count, nor does a digit or the byte C3 before the colon.
    for (const Case& c : cases) EXPECT_EQ(C(c.path).IsAbsolutePath(), c.absolute) << c.path;
}

}  // namespace

}  // namespace narrow_path_test
