// The map exclusion areas that scripts add, change and remove by id.
#include "ui/screen/map_exclusion_list.h"

#include "ui/elements/kvui_object.h"

#include <gtest/gtest.h>

namespace map_exclusion_list_test {
namespace {

// Covers a script area's whole life through the ids AddArea hands out. Calls with an unknown id
// must return false and leave both areas in place, and removing the first area must not disturb
// the second.
TEST(MapExclusionListTest, ScriptAreasAreKeptByTheirIds) {
    MAP_EXCLUSION_LIST list;
    const int32_t first = list.AddArea(10, 20, 30, 40, true);
    const int32_t second = list.AddArea(1, 2, 3, 4, false);
    EXPECT_GT(first, 0);
    // Ids here are positive and consecutive, so second + 1 below is an id that no area holds yet.
    EXPECT_EQ(second, first + 1);

    // An id no area has changes nothing.
    EXPECT_FALSE(list.UpdateArea(second + 1, 0, 0, 0, 0, true));
    EXPECT_FALSE(list.RemoveArea(second + 1));
    ASSERT_EQ(list.GetAreas().size(), 2u);

    EXPECT_TRUE(list.UpdateArea(second, 5, 6, 7, 8, true));
    EXPECT_TRUE(list.RemoveArea(first));
    ASSERT_EQ(list.GetAreas().size(), 1u);
    // With the first area gone, the second has moved from index 1 to 0 but is still known by its
    // id, so callers must not keep indexes.
    const MAP_EXCLUSION_AREA& left = list.GetAreas()[0];
    EXPECT_EQ(left.id, second);
    EXPECT_EQ(left.element, nullptr);
    EXPECT_EQ(left.top, 5);
    EXPECT_EQ(left.left, 6);
    EXPECT_EQ(left.width, 7);
    EXPECT_EQ(left.height, 8);
    EXPECT_TRUE(left.present);
}

// An element whose place on screen the test sets.
class PLACED_ELEMENT : public KVUI_OBJECT {
public:
    PLACED_ELEMENT() : KVUI_OBJECT(5) {}
    bool GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) override {
        // The outputs come as top, left, while the fields are named x, y: shown, with x 15 and y
        // 25, must later be listed with top 25 and left 15.
        top = y, left = x, width = w, height = h;
        return onScreen;
    }
    bool onScreen = true;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

TEST(MapExclusionListTest, ElementAreasFollowTheirElements) {
    MAP_EXCLUSION_LIST list;
    PLACED_ELEMENT shown;
    shown.x = 15, shown.y = 25, shown.w = 100, shown.h = 50;
    PLACED_ELEMENT flat;
    flat.w = 100;   // no height: not present
    PLACED_ELEMENT hidden;
    hidden.onScreen = false;
    hidden.w = hidden.h = 10;
    const int32_t id = list.AddArea(1, 2, 3, 4, true);
    // An element without a usable area still gets an entry, marked not present and with zeros for
    // its place.
    for (PLACED_ELEMENT* element : {&shown, &flat, &hidden}) list.UpdateElementArea(element);
    list.UpdateElementArea(&shown);   // found again, not appended
    // One script area and three elements make four; the repeated update for shown adds none.
    ASSERT_EQ(list.GetAreas().size(), 4u);
    const struct {
        const KVUI_OBJECT* element;
        bool present;
        int32_t top, left;
    } expected[] = {{nullptr, true, 1, 2}, {&shown, true, 25, 15}, {&flat, false, 0, 0}, {&hidden, false, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        const MAP_EXCLUSION_AREA& area = list.GetAreas()[i];
        EXPECT_EQ(area.element, expected[i].element) << i;
        // Entries of elements carry id 0, which AddArea did not give to a script area. That is why
        // RemoveArea(0) further down finds nothing.
        EXPECT_EQ(area.id, i == 0 ? id : 0) << i;
        EXPECT_EQ(area.present, expected[i].present) << i;
        EXPECT_EQ(area.top, expected[i].top) << i;
        EXPECT_EQ(area.left, expected[i].left) << i;
    }

    // Recomputing all takes the elements' new places; the script area stays.
    shown.onScreen = false;
    // The 10 by 10 size was set from the start, so being on screen is all this element lacked to
    // become present.
    hidden.onScreen = true;
    list.UpdateElementAreas();
    EXPECT_TRUE(list.GetAreas()[0].present);
    EXPECT_EQ(list.GetAreas()[0].top, 1);
    EXPECT_FALSE(list.GetAreas()[1].present);
    EXPECT_TRUE(list.GetAreas()[3].present);

    EXPECT_TRUE(list.RemoveElementArea(&flat));
    EXPECT_FALSE(list.RemoveElementArea(&flat));
    EXPECT_FALSE(list.RemoveArea(0)) << "an element's area has no script id";
    ASSERT_EQ(list.GetAreas().size(), 3u);
    // Removing flat from index 2 closes the gap, and hidden moves there from index 3.
    EXPECT_EQ(list.GetAreas()[2].element, &hidden);
}

}  // namespace
}  // namespace map_exclusion_list_test
