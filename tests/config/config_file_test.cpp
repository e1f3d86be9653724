// CONFIG_FILE, CONFIG_TEXT_NODE lookups and changes, AUTOCONFIG_SECTION and
// the save filter's holder count.
#include "config/autoconfig_section.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "config/save_filter.h"
#include "tests/config/config_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace config_test;

namespace {

std::u16string Read(SETTINGS_STORE& store, const std::u16string& key) {
    WSTRING out = WSTRING::ConstructLiteral(u"<none>");
    store.GetString(W(key), out);
    return U16(out);
}

// Joins the names in the set's own order, so the expected strings below depend on that order, in
// which "Speed" comes before "speed".
std::u16string List(SETTINGS_STORE& store, bool sections = false) {
    WSTRING_SET names;
    if (sections) store.ListSubSectionNames(names);
    else store.ListValueNames(names);
    std::u16string all;
    for (const WSTRING& name : names) {
        if (!all.empty()) all += u',';
        all += U16(name);
    }
    return all;
}

TEST(ConfigFile, LaterLineOfAKeyWinsAndListsOnce) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "key=1\nother=x\nkey=2\n");
    EXPECT_EQ(List(file), u"key,other");
    EXPECT_EQ(Read(file, u"key"), u"2");
    // The lookups above have already cut the node itself down to one entry per key; before a first
    // read it still holds every line, repeats included.
    EXPECT_EQ(Keys(file.GetTextNode()), u"key,other");
}

TEST(ConfigFile, NumberDuplicateKeysBeforeTheFirstRead) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "item=a\nitem=b\nitem=c\n");
    // Numbering has to come before the first lookup, while all three lines exist. The first keeps
    // its name and the repeats become "item#1" and "item#2".
    file.NumberDuplicateKeys();
    EXPECT_EQ(Read(file, u"item"), u"a");
    EXPECT_EQ(Read(file, u"item#1"), u"b");
    EXPECT_EQ(Read(file, u"item#2"), u"c");
}

TEST(ConfigFile, NumberDuplicateKeysAfterAReadFindsNothing) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "item=a\nitem=b\nitem=c\n");
    // This read drops the two earlier lines and keeps c, so the numbering that follows finds a
    // single "item" and renames nothing.
    EXPECT_EQ(Read(file, u"item"), u"c");
    file.NumberDuplicateKeys();
    EXPECT_EQ(Keys(file.GetTextNode()), u"item");
    EXPECT_EQ(Read(file, u"item#1"), u"<none>");
}

TEST(ConfigFile, NumberingCountsOnceForTheNodeAndOnlyAdjacentRuns) {
    struct Case {
        const char* text;
        std::u16string keys;
    };
    // The counter runs on across keys of one node: in the first case a's repeat takes 1, so b's
    // repeat becomes "b#2", not "b#1". In the second case y separates the two x lines, so neither
    // is renamed. The keys are listed before any lookup, hence still in file order with the repeat
    // visible.
    const Case cases[] = {
        {"a=1\na=2\nb=3\nb=4\n", u"a,a#1,b,b#2"},
        {"x=1\ny=2\nx=3\n", u"x,y,x"},
        {"a=1\na=2\na=3\nb=1\n", u"a,a#1,a#2,b"},
        {"only=1\n", u"only"},
    };
    for (const Case& c : cases) {
        CONFIG_FILE file(false);
        LoadText(file.GetTextNode(), c.text);
        file.NumberDuplicateKeys();
        EXPECT_EQ(Keys(file.GetTextNode()), c.keys) << c.text;
    }
}

TEST(ConfigFile, NonAdjacentDuplicatesKeepTheLastValue) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "x=1\ny=2\nx=3\n");
    // The x lines are not neighbours, so numbering leaves both, and the first read then keeps only
    // the later one, 3.
    file.NumberDuplicateKeys();
    EXPECT_EQ(Read(file, u"x"), u"3");
    EXPECT_EQ(Read(file, u"y"), u"2");
}

TEST(ConfigFile, ReadsTakeKeysExactlyWritesLowerCaseThem) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "speed=5\n");
    // A lookup does not fold the case of its argument, so "Speed" misses the stored "speed". The
    // write below does fold it, and therefore replaces 5 with 7 instead of adding a second entry.
    EXPECT_EQ(Read(file, u"Speed"), u"<none>");
    file.SetString(W(u"Speed"), W(u"7"));
    EXPECT_EQ(Read(file, u"speed"), u"7");
    EXPECT_EQ(List(file), u"speed");
}

TEST(ConfigFile, CaseSensitiveFileKeepsKeyCase) {
    CONFIG_FILE file(true);
    LoadText(file.GetTextNode(), "Speed=5\n");
    EXPECT_EQ(Read(file, u"Speed"), u"5");
    EXPECT_EQ(Read(file, u"speed"), u"<none>");
    // With case kept, this is a new key beside "Speed", not a change of it.
    file.SetString(W(u"speed"), W(u"1"));
    EXPECT_EQ(List(file), u"Speed,speed");
}

TEST(ConfigFile, InsertedKeysStaySortedWithoutSorting) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "m=1\nb=2\n");
    // The loaded lines are out of order (m, b). Each write puts its key at its sorted place, so
    // the node ends as a,b,c,m,z with no sort pending.
    file.SetString(W(u"z"), W(u"3"));
    file.SetString(W(u"A"), W(u"4"));
    file.SetString(W(u"c"), W(u"5"));
    CONFIG_TEXT_NODE& node = file.GetTextNode();
    EXPECT_FALSE(node.NeedsSorting());
    EXPECT_EQ(Keys(node), u"a,b,c,m,z");
    const CONFIG_ENTRY* entry = node.FindEntry(W(u"a"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(U16(entry->value.ToWString()), u"4");
    // The key was stored as "a" although "A" was passed; the entry holds its own text for it.
    EXPECT_EQ(entry->key.GetState(), TEXT_REF::OWNED);
}

TEST(ConfigFile, WritesReplaceSpansWithOwnedCopies) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "k=old\n");
    WSTRING text = WSTRING::ConstructCopy(u"new");
    file.SetString(W(u"k"), text);
    // Changing the caller's string after the write must not reach the stored value, which has to
    // stay "new".
    text.SetAt(0, u'X');
    EXPECT_EQ(Read(file, u"k"), u"new");
}

TEST(ConfigFile, SubSectionIsHandedOutOnlyOnceAskedWithCreate) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "[debug]\nlevel=2\n");
    // The section is in the loaded text, yet a request without create gets null until some request
    // with create has handed it out. From then on both forms return the same pointer, whatever the
    // case of the name.
    EXPECT_EQ(file.GetSubSection(W(u"Debug"), false), nullptr);
    SETTINGS_STORE* section = file.GetSubSection(W(u"Debug"), true);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(Read(*section, u"level"), u"2");
    EXPECT_EQ(file.GetSubSection(W(u"Debug"), false), section);
    EXPECT_EQ(file.GetSubSection(W(u"debug"), true), section);
    EXPECT_EQ(List(file, true), u"debug");
}

TEST(ConfigFile, CreatingAnAbsentSectionAddsItToTheText) {
    CONFIG_FILE file(false);
    SETTINGS_STORE* section = file.GetSubSection(W(u"New"), true);
    ASSERT_NE(section, nullptr);
    // A write through the handed-out section lands in the file's own text node, under the
    // lower-cased name "new".
    section->SetString(W(u"k"), W(u"v"));
    EXPECT_EQ(List(file, true), u"new");
    EXPECT_EQ(Value(file.GetTextNode(), u"new", u"k"), u"v");
}

TEST(ConfigFile, TypedReadsAndWritesGoThroughTheText) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "n=0x1F\nbad=12a\n");
    int32_t value = -1;
    EXPECT_TRUE(file.GetInt(W(u"n"), value));
    EXPECT_EQ(value, 31);
    // A failed conversion leaves the output alone, so value still holds the 31 read from 0x1F.
    EXPECT_FALSE(file.GetInt(W(u"bad"), value));
    EXPECT_EQ(value, 31);
    file.SetInt(W(u"Count"), 42);
    EXPECT_EQ(Read(file, u"count"), u"42");
}

TEST(ConfigFile, EmptyFileAnswersEveryReadWithFalse) {
    CONFIG_FILE file(false);
    WSTRING text;
    int32_t number = 0;
    bool flag = false;
    EXPECT_FALSE(file.GetString(W(u"k"), text));
    EXPECT_FALSE(file.GetInt(W(u"k"), number));
    EXPECT_FALSE(file.GetBool(W(u"k"), flag));
    EXPECT_EQ(List(file), u"");
    EXPECT_EQ(List(file, true), u"");
    EXPECT_EQ(file.GetSubSection(W(u"x"), false), nullptr);
}

TEST(ConfigFile, DeleteValueChangesNothing) {
    CONFIG_FILE file(false);
    LoadText(file.GetTextNode(), "k=1\n");
    file.DeleteValue(W(u"k"));
    EXPECT_EQ(Read(file, u"k"), u"1");
}

TEST(AutoconfigSection, IgnoresWritesAndHasNoSubSections) {
    AUTOCONFIG_SECTION section;
    // The values are filled in through the map itself, since SetString and SetInt on this section
    // have no effect.
    section.GetValues()[W(u"k")] = W(u"v");
    section.SetString(W(u"k"), W(u"changed"));
    section.SetInt(W(u"n"), 5);
    EXPECT_EQ(Read(section, u"k"), u"v");
    EXPECT_EQ(Read(section, u"n"), u"<none>");
    // Even a request with create gets null, so callers have to check the result.
    EXPECT_EQ(section.GetSubSection(W(u"k"), true), nullptr);
    EXPECT_EQ(List(section), u"k");
    EXPECT_EQ(List(section, true), u"");
}

TEST(SaveFilter, LivesWhileTextNodesHoldIt) {
    // Needs every text node made earlier in the process to be gone already, because the filter is
    // shared by all of them.
    ASSERT_EQ(SAVE_FILTER::Get(), nullptr);
    {
        CONFIG_FILE file(false);
        LoadText(file.GetTextNode(), "[a]\nk=1\n[b]\nk=2\n");
        ASSERT_NE(SAVE_FILTER::Get(), nullptr);
        // Three nodes hold the filter: the file's root and the sections [a] and [b]. When the file
        // leaves the block they all let go and the filter disappears.
        EXPECT_EQ(SAVE_FILTER::Get()->GetReferences(), 3);
    }
    EXPECT_EQ(SAVE_FILTER::Get(), nullptr);
}

TEST(SaveFilter, NodesMadeOnManyThreadsLeaveNoFilter) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Each node dies at the end of its own iteration, so the holder count can fall to zero
            // and rise again while other threads do the same, 2000 times in total.
            for (int i = 0; i < 500; ++i) CONFIG_TEXT_NODE node(WSTRING(), false);
        });
    }
    // The check below is only meaningful once all threads have ended, and destroying a std::thread
    // that was not joined would terminate the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(SAVE_FILTER::Get(), nullptr);
}

}  // namespace
