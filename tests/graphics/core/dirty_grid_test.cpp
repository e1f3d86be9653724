/*
 * Checks a grid of dirty cells kept as one 32-bit mask per row, and the growing list that receives
 * the rectangles built from it. Rectangles go in through AddRect, which sets the bits of the
 * touched cells; BuildRects joins the marked cells of both masks into rectangles and cuts them to
 * a clip. A grid needs a size before it can mark cells, so most tests start from a resized one.
 */
#include "graphics/core/dirty_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::RECT;

// Flattens the built rectangles into plain number lists, which gtest can compare and print. The
// default clip is larger than the grids used here, so it cuts nothing.
std::vector<std::vector<int32_t>> Rects(const DIRTY_GRID& grid, const RECT& clip = {0, 0, 10000, 10000}) {
    DIRTY_RECT_LIST list;
    EXPECT_TRUE(grid.BuildRects(clip, &list));
    std::vector<std::vector<int32_t>> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back({list[i].left, list[i].top, list[i].right, list[i].bottom});
    return out;
}

DIRTY_GRID Sized(int32_t width, int32_t height) {
    DIRTY_GRID grid;
    grid.Resize(width, height);
    return grid;
}

TEST(DirtyGridTest, TheFirstRectangleOnANewGridOnlySizesIt) {
    DIRTY_GRID grid;
    EXPECT_EQ(grid.cellWidth, 1);
    EXPECT_EQ(grid.cellHeight, 1);
    // This call supplies the size and leaves no cell marked. 480 / 16 gives 30 columns and 272 /
    // 10 gives 27.2, so 28 rows, both within 32.
    grid.AddRect(RECT{0, 0, 480, 272});
    EXPECT_EQ(grid.width, 480);
    EXPECT_EQ(grid.height, 272);
    EXPECT_EQ(grid.cellWidth, 16);
    EXPECT_EQ(grid.cellHeight, 10);
    EXPECT_EQ(grid.DirtyArea(), 0);
    EXPECT_TRUE(Rects(grid).empty());
}

TEST(DirtyGridTest, MarkedCellsBecomeMergedRectangles) {
    DIRTY_GRID grid = Sized(240, 320);
    ASSERT_EQ(grid.cellWidth, 8);
    ASSERT_EQ(grid.cellHeight, 10);
    grid.AddRect(RECT{0, 0, 1, 1});
    EXPECT_EQ(grid.maskA[0], 1u);
    EXPECT_EQ(Rects(grid), (std::vector<std::vector<int32_t>>{{0, 0, 8, 10}}));

    grid.Clear();
    grid.maskA[0] = grid.maskA[1] = 0x238;  // bits 3-5 and 9
    grid.maskB[2] = 0x1;                     // the previous frame's cells count too
    // Bits 3 to 5 join into x 24 to 48 and bit 9 gives 72 to 80. Rows 0 and 1 have equal masks, so
    // they merge down to y 20.
    EXPECT_EQ(Rects(grid), (std::vector<std::vector<int32_t>>{{24, 0, 48, 20}, {72, 0, 80, 20}, {0, 20, 8, 30}}));
    // Four cells in each of two rows and one from mask B make nine, each 8 x 10 pixels.
    EXPECT_EQ(grid.DirtyArea(), 9 * 8 * 10);
    // Each rectangle is cut to the clip; an empty cut stays as an empty one.
    EXPECT_EQ(Rects(grid, RECT{30, 5, 75, 15}),
              (std::vector<std::vector<int32_t>>{{30, 5, 48, 15}, {72, 5, 75, 15}, {0, 0, 0, 0}}));
}

TEST(DirtyGridTest, RectanglesMarkTheCellsTheyTouch) {
    struct CASE {
        RECT rect;
        std::vector<uint32_t> rows;  // mask A of rows 0..3
    };
    // Right and bottom edges are exclusive: a rectangle ending at x 16 leaves column 2 alone,
    // while 7 to 9 touches columns 0 and 1, hence 0x3.
    const std::vector<CASE> cases = {
        {{260, 0, 270, 10}, {0, 0, 0, 0}},            // right of 32 cells
        {{8, 10, 16, 20}, {0, 0x2, 0, 0}},            // exactly one cell
        {{7, 9, 9, 11}, {0x3, 0x3, 0, 0}},            // four cells around a corner
        {{-50, -50, 1, 1}, {0x1, 0, 0, 0}},           // cut at the origin
        {{0, 25, 1000, 31}, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}},  // cut at the width
        {{5, 5, 5, 8}, {0, 0, 0, 0}},                 // empty
    };
    for (const CASE& c : cases) {
        DIRTY_GRID grid = Sized(240, 320);
        grid.AddRect(c.rect);
        for (size_t row = 0; row < c.rows.size(); ++row) {
            EXPECT_EQ(grid.maskA[row], c.rows[row]) << c.rect.left << "," << c.rect.top << " row " << row;
        }
    }
}

TEST(DirtyRectListTest, GrowsByAQuarterPlusTwo) {
    DIRTY_RECT_LIST list;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(list.Append(RECT{i, 0, i + 1, 1}));
        if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
    }
    // The new capacity is c + c / 4 + 2 in whole numbers: 4 + 1 + 2 = 7, then 7 + 1 + 2 = 10. The
    // last growth, to 19, happens on the 15th append.
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 4, 7, 10, 14, 19}));
    EXPECT_EQ(list.GetCount(), 16);
    EXPECT_EQ(list[15].left, 15);
    EXPECT_EQ(list[0].right, 1);
}

}  // namespace
