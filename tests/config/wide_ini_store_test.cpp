/*
 * Checks an ini store for wide text, which turns bytes into groups, their keys and the items of
 * each key, and the replace functions that go with it. A test makes a store with two switches, for
 * case-sensitive names and for unique keys, fills it by Parse(), SetValue() or LoadFile(), and
 * looks items up by group name and number, then by key and item number. The helpers below keep
 * missing values and embedded zero bytes visible in the results.
 */
#include "config/wide_ini_store.h"

#include "tests/filesys/app_root_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const std::string& text) { return text; }

using testing_support::Utf16Le;

// The length is passed along, so zero bytes inside the string reach the parser instead of ending
// the input early.
void Parse(WIDE_INI_STORE& store, const std::string& bytes) {
    store.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::u16string Text(INI_VALUE* value) { return value ? value->wideText : u"<none>"; }

TEST(WideIniStore, RepeatedHeadersOpenGroupsAndUniqueKeysKeepTheLaterItems) {
    const std::string text =
        "[panel]\n"
        "label=\"a\", \"b\"\n"
        "label=\"c\"\n"
        "[Panel]\n"
        "\"layout\" = 0x10, #FF, -3, 'z', _0.5\n"
        "[panel]\n";
    WIDE_INI_STORE unique(false, true);
    Parse(unique, text);
    INI_GROUP* first = unique.FindGroup(u"PANEL", 0);
    ASSERT_NE(first, nullptr);
    // With unique keys, the second "label" line replaces the items it has and leaves the rest:
    // item 0 turns from "a" into "c", and item 1 stays "b".
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(first, u"label", 0)), u"c");
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(first, u"label", 1)), u"b");
    // Names ignore case in this store, so [Panel] is group 1 of the name "panel" and does not
    // continue group 0.
    INI_GROUP* second = unique.FindGroup(u"panel", 1);
    ASSERT_NE(second, nullptr);
    // The forms "0x10" and "#FF" are both hexadecimal, 16 and 255, and a quoted character gives
    // its code.
    const int32_t ints[] = {16, 255, -3, 'z'};
    for (int32_t i = 0; i < 4; ++i) {
        INI_VALUE* value = WIDE_INI_STORE::FindKey(second, u"layout", i);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->integer, ints[i]) << i;
    }
    EXPECT_DOUBLE_EQ(WIDE_INI_STORE::FindKey(second, u"LAYOUT", 4)->number, 0.5);
    // The last header has no keys but still opens a group.
    EXPECT_NE(unique.FindGroup(u"panel", 2), nullptr);

    WIDE_INI_STORE plain(false, false);
    Parse(plain, text);
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(plain.FindGroup(u"panel", 0), u"label", 0)), u"a")
        << "every key line is a key of its own; the first is found";
    EXPECT_EQ(plain.FindGroup(u"panel", 0)->keys.size(), 2u);

    WIDE_INI_STORE strict(true, true);
    Parse(strict, text);
    EXPECT_NE(strict.FindGroup(u"panel", 0), nullptr);
    EXPECT_NE(strict.FindGroup(u"Panel", 0), nullptr);
    // In a case-sensitive store "PANEL" matches neither "panel" nor "Panel".
    EXPECT_EQ(strict.FindGroup(u"PANEL", 0), nullptr);
}

TEST(WideIniStore, MarksDecideHowTheBytesAreRead) {
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        {"8-bit", Bytes("k=\"caf\xE9\"\n"), true},
        {"UTF-16LE with its mark", Utf16Le(u"k=\"caf\u00E9\"\n", true), true},
        {"UTF-16BE mark", std::string("\xFE\xFF\0k\0=\0\"\0c", 10), false},
        {"UTF-8 mark before [", Bytes("\xEF\xBB\xBF[s]\nk=\"x\"\n"), false},
    };
    for (const Case& c : cases) {
        WIDE_INI_STORE store(false, true);
        Parse(store, c.bytes);
        if (c.read) {
            // A null name finds the group of the keys that stand before the first header.
            EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(store.FindGroup(nullptr, 0), u"k", 0)), u"caf\u00E9") << c.what;
        } else {
            // Input with a mark the store does not read leaves it empty; Parse() returns nothing
            // here that would tell the caller.
            EXPECT_EQ(store.GetSectionCount(), 0) << c.what;
        }
    }
    // UTF-16 without a mark is 8-bit text that ends at its first zero byte.
    WIDE_INI_STORE noMark(false, true);
    // The second byte is zero, so the text ends after "k" and there is no key line.
    Parse(noMark, Utf16Le(u"k=1\n", false));
    EXPECT_EQ(noMark.GetSectionCount(), 0);
    WIDE_INI_STORE cut(false, true);
    // The length 12 counts the zero after "b=2" and the four bytes behind it. Key "b" is kept
    // without a line end, and "c" is lost.
    Parse(cut, std::string("a=1\nb=2\0c=3\n", 12));
    EXPECT_NE(WIDE_INI_STORE::FindKey(cut.FindGroup(nullptr, 0), u"b", 0), nullptr);
    EXPECT_EQ(WIDE_INI_STORE::FindKey(cut.FindGroup(nullptr, 0), u"c", 0), nullptr);
}

TEST(WideIniStore, EscapedQuotesNeedAQuoteLaterInTheLine) {
    WIDE_INI_STORE store(false, true);
    Parse(store, "a=\"say \\\"hi\\\" now\"\nb=\"end\\\"\n");
    INI_GROUP* group = store.FindGroup(nullptr, 0);
    // The quotes around "hi" are escaped because another quote follows later in the line. In "b"
    // the last quote has none after it, so it closes the text and the backslash stays.
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(group, u"a", 0)), u"say \"hi\" now");
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(group, u"b", 0)), u"end\\");
}

TEST(WideIniStore, SetValueMakesWhatIsMissingAndReplacesItems) {
    WIDE_INI_STORE store(false, true);
    INI_VALUE item;
    item.type = INI_ITEM_TEXT;
    item.wideText = u"first";
    store.SetValue(u"keys", 2, u"label", std::move(item));
    INI_VALUE again;
    again.type = INI_ITEM_TEXT;
    again.wideText = u"second";
    // Group and key differ from the first call in case alone, so this hits the same key and
    // replaces its item instead of adding another.
    store.SetValue(u"KEYS", 2, u"Label", std::move(again));
    INI_GROUP* group = store.FindGroup(u"keys", 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->keys.size(), 1u);
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(group, u"label", 0)), u"second");
    EXPECT_EQ(WIDE_INI_STORE::FindKey(group, u"label", 1), nullptr);
}

TEST(WideIniStore, LoadFileReadsFromTheRoot) {
    filesys_test::APP_ROOT folder;
    folder.Write("kbd/panel.txt", Utf16Le(u"[panel]\nlabel=\"\u20AC\"\n", true));
    WIDE_INI_STORE store(false, true);
    // With a null root the file is still found, through the app folder that is set up above.
    EXPECT_TRUE(store.LoadFile("kbd/panel.txt", nullptr));
    EXPECT_EQ(Text(WIDE_INI_STORE::FindKey(store.FindGroup(u"panel", 0), u"label", 0)), u"\u20AC");
    WIDE_INI_STORE other(false, true);
    EXPECT_TRUE(other.LoadFile("kbd/panel.txt", folder.App()));
    EXPECT_FALSE(other.LoadFile("kbd/missing.txt", folder.App()));
}

TEST(WideReplace, ReplacesLeftToRightWithoutRescanning) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        const char16_t* replacement;
        int32_t count;
        const char16_t* result;
    } cases[] = {
        {u"a  b   c", u"  ", u" ", 2, u"a b  c"},
        {u"aaa", u"a", u"aa", 3, u"aaaaaa"},
        {u"turn left", u"left", u"right onto the long road", 1, u"turn right onto the long road"},
        {u"none", u"x", u"y", 0, u"none"},
        {u"abc", u"", u"y", 0, u"abc"},
    };
    for (const Case& c : cases) {
        WSTRING text = WSTRING::ConstructCopy(c.text);
        // Replaced text is not searched again, so "aaa" with "a" to "aa" ends after three steps.
        // An empty pattern matches nowhere and changes nothing.
        EXPECT_EQ(WideReplaceAll(text, c.pattern, c.replacement), c.count);
        EXPECT_EQ(std::u16string(text.GetText()), std::u16string(c.result));
    }
    WSTRING runs = WSTRING::ConstructLiteral(u"a      b");
    // Each call shrinks the run of six blanks to three, then two, then one, and the fourth call
    // finds no pair and returns 0.
    int32_t calls = 1;
    while (WideReplaceAll(runs, u"  ", u" ") != 0) ++calls;
    EXPECT_EQ(std::u16string(runs.GetText()), u"a b");
    EXPECT_EQ(calls, 4);
    // A result far beyond 512 units.
    WSTRING longText = WSTRING::ConstructFilled(u'x', 600);
    EXPECT_EQ(WideReplaceAll(longText, u"x", u"yy"), 600);
    EXPECT_EQ(longText.GetLength(), 1200);

    std::u16string target;
    int32_t written = 0;
    const char16_t source[] = u"a-b";
    // The length 4 includes the closing zero, and so does the count written: "a--b" and its zero
    // make 5.
    EXPECT_EQ(WideReplaceCopy(source, 4, target, &written, u"-", u"--"), 1);
    EXPECT_EQ(written, 5);
}

}  // namespace
