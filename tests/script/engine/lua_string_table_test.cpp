/*
 * Checks how byte strings and wide strings are interned, compared, hashed and ordered. Strings
 * enter through the interning calls, so equal content of one kind yields the same object and raw
 * equality can be tested on pointers. The hash is checked against values built up by hand, and the
 * string table's growth through its count and size.
 */
#include "script/engine/core/lua_string_table.h"

#include "script/engine/core/lua_object.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using LuaStrings = script_test::StateTest;

TEST_F(LuaStrings, InterningGivesOneObjectPerContentAndKind) {
    LuaString* a = LuaInternString(L, "a", 1);
    EXPECT_EQ(LuaInternString(L, "a", 1), a);
    // The given length decides the content, not a terminator: these two bytes include the zero and
    // make another string than "a".
    LuaString* embedded = LuaInternString(L, "a\0", 2);
    EXPECT_NE(embedded, a);
    EXPECT_EQ(embedded->length, 2u);
    const char16_t wideA[] = {u'a'};
    LuaWideString* wide = LuaInternWideString(L, wideA, 1);
    EXPECT_EQ(LuaInternWideString(L, wideA, 1), wide);
    EXPECT_EQ(wide->tag, LUA_TAG_WSTRING);
    // One unit past the content there is a zero terminator, though the source array had none.
    EXPECT_EQ(wide->Units()[1], 0);
    EXPECT_EQ(wide->hash, a->hash);  // same unit values, same hash, still two objects
    // The two pointer types differ, so both are cast to the common header before comparing.
    EXPECT_NE(static_cast<LuaGcHeader*>(wide), static_cast<LuaGcHeader*>(a));
    EXPECT_EQ(LuaInternString(L, "", 0)->length, 0u);
}

TEST_F(LuaStrings, RawEqualityKeepsKindsApart) {
    LuaValue zero, falseValue, one, oneText, a, wideA, nil1, nil2;
    LuaSetNumber(&zero, 0);
    LuaSetBoolean(&falseValue, false);
    LuaSetNumber(&one, 1);
    LuaSetObject(&oneText, LuaInternText(L, "1"));
    LuaSetObject(&a, LuaInternText(L, "a"));
    const char16_t wideUnits[] = {u'a'};
    LuaSetObject(&wideA, LuaInternWideString(L, wideUnits, 1));
    LuaSetNil(&nil1);
    // Tag and word are set by hand here to give nil a word that a comparison has to ignore.
    nil2.tag = LUA_TAG_NIL;
    nil2.value.number = 99;  // the word of nil is meaningless
    EXPECT_FALSE(LuaRawEqualValues(&zero, &falseValue));
    EXPECT_FALSE(LuaRawEqualValues(&one, &oneText));
    EXPECT_FALSE(LuaRawEqualValues(&a, &wideA));
    EXPECT_TRUE(LuaRawEqualValues(&nil1, &nil2));
    LuaValue again;
    LuaSetObject(&again, LuaInternString(L, "a", 1));
    EXPECT_TRUE(LuaRawEqualValues(&a, &again));
    EXPECT_STREQ(LuaTypeNames[LUA_TAG_LIGHTUSERDATA], "userdata");
    EXPECT_STREQ(LuaTypeNames[LUA_TAG_USERDATA], "userdata");
    EXPECT_STREQ(LuaTypeNames[LUA_TAG_WSTRING], "wstring");
}

TEST_F(LuaStrings, TheTableDoublesWhenTheCountPassesTheBuckets) {
    // Reaching 64 after 24 new strings means 40 were interned before the loop. A change to what a
    // fresh state interns has to change this 24 too.
    for (int i = 0; i < 24; ++i) LuaInternText(L, ("fresh" + std::to_string(i)).c_str());
    EXPECT_EQ(L->global->strings.count, 64u);
    EXPECT_EQ(L->global->strings.size, 64);
    // The 65th string exceeds the 64 buckets, and the table goes to 128.
    LuaInternText(L, "fresh24");
    EXPECT_EQ(L->global->strings.count, 65u);
    EXPECT_EQ(L->global->strings.size, 128);
    // Every string is still found after the rehash.
    for (int i = 0; i < 25; ++i) {
        const std::string text = "fresh" + std::to_string(i);
        // Interning again must return the existing objects, so the count is still 65 after the
        // loop.
        LuaString* s = LuaInternText(L, text.c_str());
        EXPECT_EQ(std::string(s->Bytes()), text);
    }
    EXPECT_EQ(L->global->strings.count, 65u);
}

TEST_F(LuaStrings, LongStringsHashEveryStepthUnitFromTheEnd) {
    std::string first(32, 'q');
    std::string second = first;
    // Only byte 0 differs, and at length 32 the hash does not take it in.
    second[0] = 'z';
    EXPECT_EQ(LuaHashBytes(first.data(), 32), LuaHashBytes(second.data(), 32));
    LuaString* s1 = LuaInternString(L, first.data(), 32);
    LuaString* s2 = LuaInternString(L, second.data(), 32);
    // An equal hash must not merge two strings: interning has to compare the content as well.
    EXPECT_NE(s1, s2);
    // At 31 bytes every byte counts.
    EXPECT_NE(LuaHashBytes(first.data(), 31), LuaHashBytes(second.data(), 31));
    // Hash of "ab": h = 2; byte 'b', then 'a'.
    uint32_t h = 2;
    // With h = 2 this adds 64 + 0 + 98 = 162, and 2 ^ 162 gives 160. The next line adds 5120 + 40
    // + 97 = 5257, and 160 ^ 5257 gives 5161.
    h ^= (h << 5) + (h >> 2) + 'b';
    h ^= (h << 5) + (h >> 2) + 'a';
    EXPECT_EQ(LuaHashBytes("ab", 2), h);
    // Both units exceed one byte, so the hash must add whole 16-bit units to match.
    const char16_t units[] = {0x100, 0xFFFF};
    uint32_t w = 2;
    w ^= (w << 5) + (w >> 2) + 0xFFFF;
    w ^= (w << 5) + (w >> 2) + 0x100;
    EXPECT_EQ(LuaHashUnits(units, 2), w);
}

TEST_F(LuaStrings, OrderComparesPiecesByUnsignedUnits) {
    struct Case {
        std::string left;
        std::string right;
        int sign;
    };
    // Zeros inside a string separate pieces. When one string ends where the other goes on, the
    // shorter sorts first, as "a" before "a\0". Literals with zeros carry a length, since
    // std::string would otherwise stop at the first zero.
    const Case cases[] = {
        {"a", "a", 0},
        {"a", std::string("a\0", 2), -1},
        {std::string("a\0b", 3), std::string("a\0c", 3), -1},
        {std::string("a\0", 2), "a", 1},
        {"a", "b", -1},
        {"abc", "ab", 1},
        {"", "a", -1},
        {"\xE9", "z", 1},  // unsigned bytes, whatever the locale
        {std::string("x\0\0", 3), std::string("x\0", 2), 1},
    };
    // Only the sign of a comparison is checked, not its size.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        LuaString* l = LuaInternString(L, c.left.data(), c.left.size());
        LuaString* r = LuaInternString(L, c.right.data(), c.right.size());
        EXPECT_EQ(sign(LuaCompareStrings(l, r)), c.sign) << c.left << " vs " << c.right;
        std::u16string wl(c.left.begin(), c.left.end()), wr(c.right.begin(), c.right.end());
        // Where char is signed, byte 0xE9 widens to 0xFFE9. The mask brings it back to 0x00E9, so
        // the wide case has the same values as the byte case.
        for (char16_t& u : wl) u &= 0xFF;
        for (char16_t& u : wr) u &= 0xFF;
        EXPECT_EQ(sign(LuaCompareWideStrings(LuaInternWideString(L, wl.data(), wl.size()),
                                             LuaInternWideString(L, wr.data(), wr.size()))),
                  c.sign)
            << c.left << " vs " << c.right;
    }
    const char16_t eAcute[] = {0x00E9};
    const char16_t z[] = {0x007A};
    // Read as a signed 16-bit number this unit would be -1 and sort first; it has to sort last.
    const char16_t high[] = {0xFFFF};
    EXPECT_GT(LuaCompareWideStrings(LuaInternWideString(L, eAcute, 1), LuaInternWideString(L, z, 1)), 0);
    EXPECT_GT(LuaCompareWideStrings(LuaInternWideString(L, high, 1), LuaInternWideString(L, eAcute, 1)), 0);
}

}  // namespace
