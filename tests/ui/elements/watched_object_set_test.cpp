// The watched object set: an added object is contained until it dies.
#include "ui/elements/watched_object_set.h"

#include "basic/property_object.h"

#include <gtest/gtest.h>

#include <memory>

namespace watched_object_set_test {
namespace {

TEST(WatchedObjectSet, AnAddedObjectIsContainedUntilItDies) {
    WATCHED_OBJECT_SET set;
    auto* kept = new PROPERTY_OBJECT();
    auto* dying = new PROPERTY_OBJECT();
    auto* never = new PROPERTY_OBJECT();
    set.Add(kept);
    set.Add(dying);
    set.Add(nullptr);
    EXPECT_TRUE(set.Contains(kept));
    EXPECT_TRUE(set.Contains(dying));
    EXPECT_FALSE(set.Contains(never));
    EXPECT_EQ(set.GetCount(), 2);

    const void* dyingAddress = dying;
    dying->Release();
    EXPECT_FALSE(set.Contains(dyingAddress));
    EXPECT_TRUE(set.Contains(kept));
    {
        // A second set that goes first leaves the first one hearing deaths.
        WATCHED_OBJECT_SET other;
        other.Add(kept);
    }
    const void* keptAddress = kept;
    kept->Release();
    EXPECT_FALSE(set.Contains(keptAddress));
    EXPECT_EQ(set.GetCount(), 0);
    never->Release();
}

}  // namespace
}  // namespace watched_object_set_test
