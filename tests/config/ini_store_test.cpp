/*
 * Checks the INI reader from single items up to files on disk. Parse splits text into sections,
 * keys and comma-separated items, and the start of an item decides whether it becomes a number, a
 * fixed-point value, a text or a set of named flags. Getters take the default first, then key,
 * section, repeat index and item index, while FindValue takes section, repeat index, key and item
 * index.
 */
#include "config/ini_store.h"

#include "tests/filesys/app_root_test_support.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sprite flags the sprite descriptions use.
INI_NAMED_CONSTANT g_spriteFlags[] = {
    {"ROTATE_90", 1048576, 0xFFFFFFFFu},
    {"ALPHA_PIXEL", 2, 0xFFFFFFFFu},
    {"ZOOM", 4, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

TEST(IniItems, EachFirstCharacterGivesItsItemType) {
    INI_STORE store;
    store.SetNamedConstants(g_spriteFlags);
    store.Parse(
        "[items]\n"
        "numbers=0x1F, #1F, -12, 'A', _2.25\n"
        "text=\"x\\ny\", \"a\\\\b\", \"c\\qd\"\n"
        "fixed=_5., _5, _.5, _1.1234567, _1.123456, _-1.5\n"
        "comment=1, ;rest, 2\n"
        "empty=\n"
        "flags=ALPHA_PIXEL|ROTATE_90, UNKNOWN | ZOOM, 7 trailing junk, ?\n");
    // 0x1F and #1F are both hexadecimal 31, and 'A' is its character code 65.
    // ALPHA_PIXEL|ROTATE_90 gives 2 + 1048576 = 1048578; UNKNOWN adds nothing, leaving ZOOM's 4.
    // An empty value and ? count as 0, so the default -99 does not appear.
    struct Case {
        const char* key;
        int32_t item;
        int32_t integer;
    } ints[] = {
        {"numbers", 0, 31}, {"numbers", 1, 31}, {"numbers", 2, -12}, {"numbers", 3, 65},
        {"comment", 0, 1},  {"empty", 0, 0},    {"flags", 0, 2 | 1048576}, {"flags", 1, 4},
        {"flags", 2, 7},    {"flags", 3, 0},
    };
    for (const Case& c : ints) {
        EXPECT_EQ(store.GetInt(-99, c.key, "items", 0, c.item), c.integer) << c.key << " " << c.item;
    }
    EXPECT_FALSE(store.HasValue("comment", "items", 0, 1)) << "';' ends the item list";
    ASSERT_NE(store.FindValue("items", 0, "numbers", 4), nullptr);
    EXPECT_DOUBLE_EQ(store.FindValue("items", 0, "numbers", 4)->number, 2.25);

    EXPECT_STREQ(store.GetStringPtr(nullptr, "text", "items", 0, 0), "x\ny");
    EXPECT_STREQ(store.GetStringPtr(nullptr, "text", "items", 0, 1), "a\\b");
    // \q is no known escape, so its backslash stays in the text.
    EXPECT_STREQ(store.GetStringPtr(nullptr, "text", "items", 0, 2), "c\\qd");

    // Item 3 has seven decimals and loses the last, so it equals item 4 exactly.
    const double fixed[] = {5.0, 5.0, 0.5, 1.123456, 1.123456, -1.5};
    for (int32_t i = 0; i < 6; ++i) {
        INI_VALUE* value = store.FindValue("items", 0, "fixed", i);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->type, INI_ITEM_DOUBLE);
        // 1/65536 is the step of a 16.16 value, so a result cut to that step still passes.
        EXPECT_NEAR(value->number, fixed[i], 1.0 / 65536) << i;
    }
    EXPECT_EQ(store.FindValue("items", 0, "fixed", 3)->number, store.FindValue("items", 0, "fixed", 4)->number);
    // A type mismatch answers the default.
    EXPECT_EQ(store.GetInt(-1, "text", "items"), -1);
    EXPECT_STREQ(store.GetStringPtr("dflt", "numbers", "items"), "dflt");
}

TEST(IniItems, ParseFixed16) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"1.5", 98304}, {"5", 327680}, {"5.", 327680}, {".5", 32768}, {"-2.25", -147456},
        {"1.1234567", ParseFixed16("1.123456")}, {"", 0},
    };
    // The result is the number times 65536: 1.5 gives 98304 and -2.25 gives -147456. Empty text
    // gives 0.
    for (const Case& c : cases) EXPECT_EQ(ParseFixed16(c.text), c.value) << c.text;
    EXPECT_EQ(ParseFixed16(u"1.5"), 98304);
}

TEST(IniItems, ATextBlockJoinsItsQuotedLinesAndTheListGoesOnAfterIt) {
    INI_STORE store;
    store.Parse(
        "[panel]\n"
        "layout={\n"
        "\"abc\"\n"
        "skipped line\n"
        "\"def\" tail\n"
        "}, 5\n"
        "next=1\n"
        "cut={\n"
        "\"never stored\"\n");
    // Inside the braces just the quoted part of a line counts, and the pieces join without a
    // separator. The block is item 0, so the 5 after the closing brace is item 1.
    EXPECT_STREQ(store.GetStringPtr(nullptr, "layout", "panel", 0, 0), "abcdef");
    EXPECT_EQ(store.GetInt(-1, "layout", "panel", 0, 1), 5);
    EXPECT_EQ(store.GetInt(-1, "next", "panel"), 1);
    EXPECT_FALSE(store.HasValue("cut", "panel")) << "a block cut by the end of the text stores nothing";
}

TEST(IniItems, LongLinesAndNamesAreReadWhole) {
    const std::string longText(20000, 'q');
    const std::string longSection(300, 's');
    std::string text = "[" + longSection + "]\nkey=\"" + longText + "\", 42\n";
    INI_STORE store;
    store.Parse(text.c_str());
    const char* found = store.GetStringPtr(nullptr, "key", longSection.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), longText);
    // Finding the 42 behind the long text proves that the line was read to its end.
    EXPECT_EQ(store.GetInt(-1, "key", longSection.c_str(), 0, 1), 42);
}

TEST(IniStore, RepeatedKeysWithAndWithoutRepeatMode) {
    const char* text =
        "[s]\n"
        "item=1\n"
        "item=2, 3\n";
    // Both lines share one entry: 2 belongs at index 0, which already holds 1, and is dropped,
    // while 3 fills the free index 1.
    INI_STORE plain;
    plain.Parse(text);
    EXPECT_EQ(plain.GetInt(-1, "item", "s", 0, 0), 1) << "the first line's item stays";
    EXPECT_EQ(plain.GetInt(-1, "item", "s", 0, 1), 3) << "new indexes are added";
    EXPECT_FALSE(plain.HasValue("item", "s", 1, 0));

    INI_STORE repeat;
    // In repeat mode the second line opens repeat index 1 and counts its items from 0 again, so
    // neither 2 nor 3 is lost.
    repeat.SetRepeatMode(true);
    repeat.Parse(text);
    EXPECT_EQ(repeat.GetInt(-1, "item", "s", 0, 0), 1);
    EXPECT_FALSE(repeat.HasValue("item", "s", 0, 1));
    EXPECT_EQ(repeat.GetInt(-1, "item", "s", 1, 0), 2);
    EXPECT_EQ(repeat.GetInt(-1, "item", "s", 1, 1), 3);
}

TEST(IniStore, NamesIgnoreAsciiCaseAndAreInternedOnce) {
    INI_STORE store;
    store.Parse(
        "top=7\n"
        "[Sprite]\n"
        "DefAlpha  \t= 128\n"
        "; a comment=1\n"
        "no equals sign\n"
        "[sprite]\n"
        "DefZoom=3\n"
        "[]\n"
        "after=9\n");
    // The blanks and tab before the equals sign are not part of the key.
    EXPECT_EQ(store.GetInt(-1, "defalpha", "sprite"), 128);
    EXPECT_EQ(store.GetInt(-1, "DEFZOOM", "SPRITE"), 3);
    EXPECT_EQ(store.GetInt(-1, "top", nullptr), 7);
    EXPECT_EQ(store.GetInt(-1, "after", nullptr), 9) << "an empty header returns to no section";
    EXPECT_FALSE(store.HasValue("; a comment", "sprite"));
    // The two are sprite and the nameless section, which top and after share and a null section
    // name reaches.
    EXPECT_EQ(store.GetSectionCount(), 2);
    // The pool compares exactly: "Sprite", "sprite", "DefAlpha", "DefZoom",
    // "top", "after"; both headers still reach one section.
    EXPECT_EQ(store.GetNamePool().GetCount(), 6u);
}

TEST(IniStore, GetTextWidensEachByte) {
    INI_STORE store;
    store.Parse("[t]\nname=\"caf\xE9\"\n");
    // 0xE9 must widen as an unsigned byte to U+00E9; sign extension would give U+FFE9.
    const char16_t* text = store.GetText(u"dflt", "name", "t");
    EXPECT_EQ(std::u16string(text), std::u16string(u"caf\u00E9"));
    EXPECT_EQ(std::u16string(store.GetText(u"dflt", "name", "t")), std::u16string(u"caf\u00E9"));
    EXPECT_EQ(std::u16string(store.GetText(u"dflt", "missing", "t")), u"dflt");
}

TEST(IniStore, NamedConstantsMatchByHashAndFurtherConstantsComeAfterTheTable) {
    INI_NAMED_CONSTANT table[] = {{"A", 1, 0xFFFFFFFFu}, {nullptr, 0, 0}};
    INI_STORE store;
    store.SetNamedConstants(table);
    // SetNamedConstants writes the hash into the caller's own table, over the initial 0xFFFFFFFF.
    // A one-letter name hashes to its character code, here 65.
    EXPECT_EQ(table[0].hash, uint32_t('A'));
    store.AddNamedConstant("B", 16);
    store.AddNamedConstant("A", 64);
    store.Parse("f=A|B\n");
    // A is found in the table as 1 before the added 64, and B is 16, which makes 17; the later A
    // would have given 80.
    EXPECT_EQ(store.GetInt(-1, "f", nullptr), 17);
}

TEST(IniHash, BucketCountsFollowThePrimeList) {
    INI_HASH pool(100);
    EXPECT_EQ(pool.GetBucketCount(), 193u);
    const char* first = pool.Intern("name", 4);
    EXPECT_EQ(pool.Intern("name", 4), first);
    EXPECT_NE(pool.Intern("Name", 4), first) << "texts compare exactly";
    for (int i = 0; i < 200; ++i) {
        const std::string text = "k" + std::to_string(i);
        pool.Intern(text.c_str(), text.size());
    }
    // The 200 new names join "name" and "Name". The table has grown from 193 buckets to 389, yet
    // pointers handed out earlier stay valid, so a holder may keep them.
    EXPECT_EQ(pool.GetCount(), 202u);
    EXPECT_EQ(pool.GetBucketCount(), 389u);
    EXPECT_EQ(pool.Find("name", 4), first) << "rebuilding keeps the pooled copies";
    // The running hash is multiplied by 65599 before the next byte is added. Bytes count as
    // signed, so 0xE9 adds -23.
    EXPECT_EQ(INI_HASH::Hash("ab", 2), uint32_t('a') * 65599u + uint32_t('b'));
    EXPECT_EQ(INI_HASH::Hash("\xE9", 1), uint32_t(-23));
}

TEST(IniStoreFiles, LoadFileAndLoadFromPath) {
    filesys_test::APP_ROOT folder;
    folder.Write("ui/arrow.spr", "[sprite]\nDefAlpha=200\n");
    INI_STORE store;
    WSTRING name;
    // One file is reached three ways: through the %app% root, with a backslash and no root, and by
    // the plain path of LoadFromPath.
    EXPECT_TRUE(store.LoadFile(WSTRING::ConstructLiteral(u"%app%/ui/arrow.spr"), &name));
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.GetInt(-1, "defalpha", "sprite"), 200);
    EXPECT_FALSE(name.IsEmpty());

    INI_STORE plain;
    EXPECT_TRUE(plain.LoadFile(WSTRING::ConstructLiteral(u"ui\\arrow.spr"), nullptr)) << "no root: \"app\"";
    EXPECT_EQ(plain.GetInt(-1, "DefAlpha", "sprite"), 200);

    INI_STORE byPath;
    EXPECT_TRUE(byPath.LoadFromPath(u"ui/arrow.spr"));
    EXPECT_EQ(byPath.GetInt(-1, "DefAlpha", "sprite"), 200);
    EXPECT_FALSE(byPath.LoadFromPath(u"ui/missing.spr"));

    test_support::LOG_CAPTURE log("main");
    INI_STORE missing;
    EXPECT_FALSE(missing.LoadFile(WSTRING::ConstructLiteral(u"%app%/ui/missing.spr"), nullptr));
    EXPECT_FALSE(missing.IsLoaded());
    // The message carries the path as it was passed, with %app% not expanded.
    EXPECT_EQ(log.Count("main", 1, "Failed to open \"%app%/ui/missing.spr\""), 1) << log.Dump();
}

}  // namespace
