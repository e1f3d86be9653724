// The map exclusion areas that scripts add, change and remove by id.
#include "ui/screen/map_exclusion_list.h"

#include <gtest/gtest.h>

namespace map_exclusion_list_test {
namespace {

TEST(MapExclusionListTest, ScriptAreasAreKeptByTheirIds) {
    MAP_EXCLUSION_LIST list;
    const int32_t first = list.AddArea(10, 20, 30, 40, true);
    const int32_t second = list.AddArea(1, 2, 3, 4, false);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);

    // An id no area has changes nothing.
    EXPECT_FALSE(list.UpdateArea(second + 1, 0, 0, 0, 0, true));
    EXPECT_FALSE(list.RemoveArea(second + 1));
    ASSERT_EQ(list.GetAreas().size(), 2u);

    EXPECT_TRUE(list.UpdateArea(second, 5, 6, 7, 8, true));
    EXPECT_TRUE(list.RemoveArea(first));
    ASSERT_EQ(list.GetAreas().size(), 1u);
    const MAP_EXCLUSION_AREA& left = list.GetAreas()[0];
    EXPECT_EQ(left.id, second);
    EXPECT_EQ(left.element, nullptr);
    EXPECT_EQ(left.top, 5);
    EXPECT_EQ(left.left, 6);
    EXPECT_EQ(left.width, 7);
    EXPECT_EQ(left.height, 8);
    EXPECT_TRUE(left.present);
}

}  // namespace
}  // namespace map_exclusion_list_test
