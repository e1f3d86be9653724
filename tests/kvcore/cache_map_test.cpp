/*
 * Drives a CACHE_MAP with 4000 random insertions and removals and mirrors each one in a std::set
 * of signed 64-bit ids. The set predicts whether an insertion is new and supplies the ids to
 * remove. The map's own structural check runs at intervals, and at the end a First/Next walk must
 * give exactly the set's order. The fixed seed makes a failing round repeatable.
 */
#include "kvcore/implementation/cache_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

class PLAIN_OBJECT : public CACHEOBJ {};

// Random insertions and removals keep the tree balanced, ordered and equal
// to a reference set, including ids that differ only in their sign.
TEST(CacheMap, StaysOrderedAndBalancedThroughRandomChanges) {
    std::mt19937 random(14);
    // Owns the objects, including refused duplicates. Declared before the map, so the objects
    // outlive it.
    std::vector<std::unique_ptr<PLAIN_OBJECT>> objects;
    std::set<int64_t> reference;
    CACHE_MAP map;
    for (int round = 0; round < 4000; ++round) {
        const bool insert = reference.empty() || random() % 3 != 0;
        if (insert) {
            // Eight high words times 64 low words give only 512 ids, so duplicates come up often.
            const uint32_t high = (random() % 2 ? 0x80000000u : 0u) | (random() % 4);
            const uint32_t low = random() % 64;
            objects.emplace_back(new PLAIN_OBJECT);
            objects.back()->SetId(low, high);
            CACHEOBJ* present = map.Insert(objects.back().get());
            const bool fresh = reference.insert(objects.back()->GetId()).second;
            // Insert answers null for a new id; for a duplicate it returns the object already
            // there.
            EXPECT_EQ(present == nullptr, fresh);
            if (present) {
                EXPECT_EQ(present->GetId(), objects.back()->GetId());
            }
        } else {
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            CACHEOBJ* object = map.Find(*it);
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(map.Holds(object));
            map.Remove(object);
            EXPECT_FALSE(map.Holds(object));
            reference.erase(it);
        }
        if (round % 97 == 0) {
            ASSERT_TRUE(map.IsValid()) << "round " << round;
        }
    }
    ASSERT_TRUE(map.IsValid());
    std::vector<int64_t> walked;
    for (CACHEOBJ* object = map.First(); object; object = map.Next(object)) walked.push_back(object->GetId());
    EXPECT_EQ(walked, std::vector<int64_t>(reference.begin(), reference.end()));
    // Negative ids (high bit set) sort first.
    ASSERT_FALSE(walked.empty());
    EXPECT_LT(walked.front(), 0);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.First(), nullptr);
}

}  // namespace
