/*
 * Checks the path rules that keep a relative path under a chosen root, for narrow and wide strings
 * alike. The first tables decide which relative paths are acceptable, the next ones how an
 * accepted path is joined to a root, and the later ones whether a finished path lies inside a
 * root. The closing tests repeat these questions with disguised parent components, which must be
 * judged by what the file system finally sees. A refused join must leave its output as it was.
 */
#include "basic/outside_path.h"

#include <gtest/gtest.h>

#include <string>

namespace outside_path_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
// Copies by length rather than up to the first zero, so text behind an embedded zero would show up
// in a comparison.
std::u16string S(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }
std::string S(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

// The same path in both widths (ASCII only, so the narrow form is exact).
struct RelativeCase {
    const char16_t* wide;
    const char* narrow;
    // The answer expected from both widths.
    bool safe;
};

// A ".." counts only as a whole component: "a/..\\b" is refused, while "a..b/..c/d.." and "...\\x"
// pass. Even "a\\..", which would end where it began, is refused. A colon is refused directly
// after a single first letter, so "a:b" fails and "ab:c" passes. The empty path is accepted.
const RelativeCase RELATIVE_CASES[] = {
    {u"..\\x", "..\\x", false},
    {u"../x", "../x", false},
    {u"a\\..\\..\\x", "a\\..\\..\\x", false},
    {u"a/../x", "a/../x", false},
    {u"a\\..", "a\\..", false},
    {u"..", "..", false},
    {u"a/..\\b", "a/..\\b", false},
    {u"/etc/x", "/etc/x", false},
    {u"\\x", "\\x", false},
    {u"//srv/x", "//srv/x", false},
    {u"C:x", "C:x", false},
    {u"c:\\x", "c:\\x", false},
    {u"%app%\\x", "%app%\\x", false},
    {u"a\\b", "a\\b", true},
    {u"a/b/c.txt", "a/b/c.txt", true},
    {u"...\\x", ".../x", true},
    {u"a..b/..c/d..", "a..b/..c/d..", true},
    {u".\\a", "./a", true},
    {u"100%.txt", "100%.txt", true},
    {u"a:b", "a:b", false},
    {u"ab:c", "ab:c", true},
    {u"", "", true},
};

TEST(OutsidePath, RejectsEveryWayOut) {
    for (const RelativeCase& c : RELATIVE_CASES) {
        EXPECT_EQ(IsSafeRelativePath(W(c.wide)), c.safe) << c.narrow;
        EXPECT_EQ(IsSafeRelativePath(C(c.narrow)), c.safe) << c.narrow;
    }
    // The rooted form of the file system, in both encodings of the sign.
    EXPECT_FALSE(IsSafeRelativePath(W(u"\u00A7app\u00A7\\x")));
    // The literal is split because a hex escape takes in all hex digits that follow, and the 'a'
    // of "app" is one.
    EXPECT_FALSE(IsSafeRelativePath(C("\xC2\xA7" "app\xC2\xA7/x")));
    // The same sign as the single byte 0xA7, which is not valid UTF-8 on its own.
    EXPECT_FALSE(IsSafeRelativePath(C("\xA7" "app\xA7/x")));
    // The sign is refused at the start of a path, not inside a name.
    EXPECT_TRUE(IsSafeRelativePath(W(u"a\u00A7b")));
    // A U+0000 inside the text would cut it differently later.
    const char16_t withNul[] = {u'a', 0, u'.', u'.', 0};
    // The explicit length 4 carries the zero and the two dots into the string; a copy up to the
    // first zero would hold just "a".
    EXPECT_FALSE(IsSafeRelativePath(WSTRING::ConstructFromChars(withNul, 4)));
    EXPECT_FALSE(IsSafeRelativePath(CSTRING::ConstructFromChars("a\0..", 4)));
}

TEST(OutsidePath, JoinStaysInsideTheRoot) {
    struct Case {
        const char16_t* root;
        const char16_t* relative;
        bool joined;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"/card/update", u"a\\b", true, u"\\card\\update\\a\\b"},
        {u"/card/update/", u"a//b/", true, u"\\card\\update\\a\\b"},
        {u"\\card\\update", u"", true, u"\\card\\update"},
        {u"\\", u"x", true, u"\\x"},
        {u"", u"a\\b", true, u"a\\b"},
        {u"/card/update", u"..\\x", false, nullptr},
        {u"/card/update", u"a\\..\\..\\x", false, nullptr},
        {u"/card/update", u"/etc/x", false, nullptr},
        {u"/card/update", u"C:x", false, nullptr},
        {u"/card/update", u"\u00A7app\u00A7\\x", false, nullptr},
    };
    for (const Case& c : cases) {
        // A known text beforehand shows whether a refused join touched the output.
        WSTRING out = W(u"unchanged");
        EXPECT_EQ(JoinOutsidePath(W(c.root), W(c.relative), out), c.joined);
        EXPECT_EQ(S(out), c.joined ? c.expected : u"unchanged");
    }

    struct NarrowCase {
        const char* root;
        const char* relative;
        bool joined;
        const char* expected;
    };
    // Narrow results use forward slashes, the reverse of the wide ones, with the same refusals.
    const NarrowCase narrow[] = {
        {"/card/update", "a\\b", true, "/card/update/a/b"},
        {"/card/update/", "a//b/", true, "/card/update/a/b"},
        {"/", "x", true, "/x"},
        {"/card/update", "a\\..\\..\\x", false, nullptr},
        {"/card/update", "../x", false, nullptr},
        {"/card/update", "/etc/x", false, nullptr},
        {"/card/update", "C:x", false, nullptr},
        {"/card/update", "\xC2\xA7" "app\xC2\xA7/x", false, nullptr},
    };
    for (const NarrowCase& c : narrow) {
        CSTRING out = C("unchanged");
        EXPECT_EQ(JoinOutsidePath(C(c.root), C(c.relative), out), c.joined) << c.relative;
        EXPECT_EQ(S(out), c.joined ? c.expected : "unchanged");
    }
}

// A plain prefix comparison would take "/card/update2/x" for a path inside "/card/update"; the
// match has to end at a component boundary.
TEST(OutsidePath, InsideMeansWholeComponents) {
    struct Case {
        const char* path;
        const char* root;
        bool inside;
        bool below;  // inside, and not the root itself
    };
    // Either separator is understood and repeated ones count once, but letter case matters. The
    // root "/" holds rooted paths and the empty root holds relative ones, so "x" is not inside "/"
    // and "/x" is not inside "".
    const Case cases[] = {
        {"/card/update/x", "/card/update", true, true},
        {"/card/update", "/card/update", true, false},
        {"/card/update/", "/card/update", true, false},
        {"/card//update/", "/card/update/", true, false},
        {"/card/update2/x", "/card/update", false, false},
        {"/card/update2", "/card/update", false, false},
        {"/card", "/card/update", false, false},
        {"/Card/update/x", "/card/update", false, false},
        {"/card//update/x", "/card/update", true, true},
        {"\\card\\update\\x", "/card/update", true, true},
        {"/x", "/", true, true},
        {"/", "/", true, false},
        {"x", "/", false, false},
        {"x/y", "", true, true},
        {"", "", true, false},
        {"/x", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPathInside(C(c.path), C(c.root)), c.inside) << c.path << " in " << c.root;
        const WSTRING widePath = WSTRING::ConstructFromCSTRING(C(c.path));
        const WSTRING wideRoot = WSTRING::ConstructFromCSTRING(C(c.root));
        EXPECT_EQ(IsPathInside(widePath, wideRoot), c.inside) << c.path << " in " << c.root;
        // Below is the stricter question: "/card/update/" is inside "/card/update" but not below
        // it, since both name the same folder.
        EXPECT_EQ(IsPathBelow(widePath, wideRoot), c.below) << c.path << " below " << c.root;
    }
}

}  // namespace

// The file system sees wide text without its markers and narrow text
// decoded from UTF-8, overlong forms included: the check must see the same.
TEST(OutsidePath, EncodingsThatBecomeParentComponentsAreRejected) {
    // Without its U+109F markers this text reads "..\\..\\etc". A check on the raw text would see
    // components of three characters and miss the climb.
    EXPECT_FALSE(IsSafeRelativePath(W(u".\u109F.\\.\u109F.\\etc")));
    WSTRING out = W(u"unchanged");
    // The join has to apply the same decoding as the check, and again leave its output alone.
    EXPECT_FALSE(JoinOutsidePath(W(u"\\card\\update"), W(u".\u109F.\\.\u109F.\\etc"), out));
    EXPECT_EQ(S(out), u"unchanged");

    // An overlong form spends more bytes than the character needs: 0xC0 0xAE carries the bits of
    // 0x2E, a dot. A byte comparison would find neither dot nor slash here. The marker U+109F is
    // 0xE1 0x82 0x9F in UTF-8.
    const char* narrow[] = {
        "\xC0\xAE\xC0\xAE/\xC0\xAE\xC0\xAE/etc",  // overlong '.'
        ".\xE1\x82\x9F./etc",                     // marker between the dots
        "\xC0\xAF" "etc",                          // overlong '/' at the start
        "a\xC0\x80.txt",                           // overlong U+0000 cuts the name
        "a\xE0\x80\x80.txt",
        "\xE0\x80\xAE\xF0\x80\xAE/x",              // three-byte forms of '.'
    };
    for (const char* text : narrow) {
        EXPECT_FALSE(IsSafeRelativePath(C(text))) << text;
    }
    // Ordinary multi-byte names stay accepted.
    EXPECT_TRUE(IsSafeRelativePath(C("caf\xC3\xA9/\xE2\x82\xAC.txt")));
}

// Comparing leading components is not enough: these paths begin with the root's components and
// then leave through "..".
TEST(OutsidePath, AClimbingPathIsNotInside) {
    EXPECT_FALSE(IsPathInside(W(u"\\card\\update\\..\\..\\etc"), W(u"\\card\\update")));
    // With an empty root there is no component to match, so the climb itself has to cause the
    // refusal.
    EXPECT_FALSE(IsPathInside(W(u"..\\x"), W(u"")));
    EXPECT_FALSE(IsPathInside(W(u"\\..\\x"), W(u"\\")));
    EXPECT_FALSE(IsPathInside(C("/card/update/../../etc"), C("/card/update")));
    EXPECT_FALSE(IsPathInside(C("../x"), C("")));
    EXPECT_FALSE(IsPathInside(C("/../x"), C("/")));
    // The file system drops the markers: ".." with one inside still climbs.
    EXPECT_FALSE(IsPathInside(W(u"\\card\\update\\.\u109F.\\.\u109F.\\etc"), W(u"\\card\\update")));
    // A marker inside an ordinary name is harmless, as dropping it leaves "a" and not a parent
    // component.
    EXPECT_TRUE(IsPathInside(W(u"\\card\\update\\a\u109F\\c"), W(u"\\card\\update")));
    EXPECT_TRUE(IsPathInside(W(u"\\card\\update\\a..b\\c"), W(u"\\card\\update")));
    EXPECT_TRUE(IsPathInside(C("/card/update/a..b/c"), C("/card/update")));
}

}  // namespace outside_path_test
