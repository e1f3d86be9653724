/*
 * Tests a map from 32-bit ids to variants that is kept as one sorted array. Each lookup yields a
 * position, which is either the entry or the place where it would go. Stored values are owned
 * copies, so the share count of one text shows when the map copies, replaces, moves out or frees a
 * value.
 */
#include "basic/variant_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace variant_map_test {

namespace {

VARIANT Int(int32_t v) {
    VARIANT x;
    x.SetInt(v);
    return x;
}

std::vector<uint32_t> Ids(const VARIANT_MAP& map) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < map.GetCount(); ++i) ids.push_back(map.GetEntry(i).id);
    return ids;
}

// Ids compare as unsigned: as signed numbers, 0x80000001 and 0xFFFFFFFF would come before 0.
TEST(VariantMap, KeepsIdsSortedAsUnsignedNumbers) {
    VARIANT_MAP map;
    map.Set(0x80000001u, Int(1));
    map.Set(5, Int(2));
    map.Set(0x60000000u, Int(3));
    map.Set(0xFFFFFFFFu, Int(4));
    map.Set(0, Int(5));
    EXPECT_EQ(Ids(map), (std::vector<uint32_t>{0, 5, 0x60000000u, 0x80000001u, 0xFFFFFFFFu}));
    EXPECT_EQ(map.GetCapacity(), 5);   // 0, 2, 5

    const VARIANT_MAP::POSITION found = map.Find(0x80000001u);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.index, 3);
    const VARIANT_MAP::POSITION missing = map.Lookup(6);
    EXPECT_FALSE(missing.found);
    // A miss returns the insertion point: 6 belongs after 0 and 5, at index 2.
    EXPECT_EQ(missing.index, 2);
    EXPECT_EQ(map.GetValue(5)->GetInt(), 2);
    EXPECT_EQ(map.GetValue(6), nullptr);
}

TEST(VariantMap, SetAssignsInPlaceAndCopiesAreOwned) {
    VARIANT_MAP map;
    VARIANT text;
    text.InitString("value");
    map.Set(7, text);
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 2u);
    VARIANT* stored = map.GetValue(7);
    map.Set(7, Int(3));
    // Replacing keeps the entry in place, so the pointer stays valid, and the old text loses its
    // share.
    EXPECT_EQ(map.GetValue(7), stored);
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    map.Set(7, text);

    VARIANT out;
    EXPECT_TRUE(map.GetCopy(7, out));
    EXPECT_EQ(out.GetText(), text.GetText());
    VARIANT untouched;
    untouched.SetInt(99);
    EXPECT_FALSE(map.GetCopy(8, untouched));
    // A miss must leave the caller's variant alone.
    EXPECT_EQ(untouched.GetInt(), 99);
    out.Clear();

    // Inserting a copy of a stored value while the storage grows.
    for (uint32_t id = 100; id < 120; ++id) map.Set(id, *map.GetValue(7));
    // The shares are text itself, entry 7 and the 20 new entries.
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 22u);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetCapacity(), 0);
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    text.Clear();
}

// Take removes the entry and closes the gap. With a null target the value is dropped instead of
// handed out.
TEST(VariantMap, TakeMovesTheValueOut) {
    VARIANT_MAP map;
    VARIANT text;
    text.InitString("taken");
    map.Set(1, Int(1));
    map.Set(2, text);
    map.Set(3, Int(3));

    VARIANT out;
    out.SetInt(5);
    EXPECT_TRUE(map.Take(2, &out));
    EXPECT_EQ(out.GetText(), text.GetText());
    EXPECT_TRUE(out.IsOwned());
    // The share of the map entry passes to out, so the total stays at two.
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 2u);   // moved, not copied
    EXPECT_EQ(Ids(map), (std::vector<uint32_t>{1, 3}));
    EXPECT_FALSE(map.Take(2, &out));
    EXPECT_TRUE(map.Take(3, nullptr));
    EXPECT_EQ(Ids(map), (std::vector<uint32_t>{1}));
    out.Clear();
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    text.Clear();
}

}  // namespace

}  // namespace variant_map_test
