// The canvas's ink: the round pen, the stamps along a line, overlapping
// stamps, and the run-length coded undo data that restores a plane byte
// for byte, also with long uniform rows and broken data.
#include "ui/elements/canvas/canvas_ink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace canvas_ink_test {
namespace {

using STAMPS = std::vector<std::pair<int32_t, int32_t>>;

TEST(CanvasInkTest, TheDefaultPenIsARoundFourByFourBrush) {
    const CANVAS_PEN pen = BuildPenMask(4);
    ASSERT_EQ(pen.size, 4);
    // The size is asserted, not just expected, because the lambda below indexes the cells row by
    // row without a check: row 3, column 3 is cell 15.
    ASSERT_EQ(pen.pixels.size(), 16u);
    const auto at = [&pen](int32_t row, int32_t column) { return pen.pixels[size_t(row * 4 + column)]; };
    for (int32_t row : {1, 2}) {
        for (int32_t column : {1, 2}) EXPECT_EQ(at(row, column), 32) << row << "," << column;
    }
    for (const auto& corner : STAMPS{{0, 0}, {0, 3}, {3, 0}, {3, 3}}) {
        EXPECT_LT(at(corner.first, corner.second), 32);
        EXPECT_LT(at(corner.first, corner.second), at(1, 1));
    }
    // Each sample inside the disc adds 2 to a cell, so three samples give 6 and a fully covered
    // cell has 16 * 2 = 32. That is also why the levels below must be even.
    EXPECT_EQ(at(0, 0), 6) << "three of the corner's sixteen samples lie in the disc";
    for (uint8_t level : pen.pixels) EXPECT_EQ(level % 2, 0);
}

TEST(CanvasInkTest, AOnePixelPenHasOneEmptyCell) {
    // The radius is 1 / 2 = 0: no sample lies inside it.
    const CANVAS_PEN pen = BuildPenMask(1);
    ASSERT_EQ(pen.size, 1);
    EXPECT_EQ(pen.pixels, std::vector<uint8_t>{0});
}

TEST(CanvasInkTest, ALineIsStampedFromItsEndBackToItsStart) {
    // Steps of 3 back from 10 reach 10, 7, 4 and 1; the start is then added, although the last gap
    // is only 1. In the next line the steps land on the start exactly, and it appears once.
    EXPECT_EQ(LineStamps(0, 0, 10, 0, 3), (STAMPS{{10, 0}, {7, 0}, {4, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(LineStamps(0, 0, 0, -4, 2), (STAMPS{{0, -4}, {0, -2}, {0, 0}}));
    // The longer axis sets the steps: x goes back by 1 and y by a half, so 3.5 and 2.5 come out as
    // 3 and 2.
    EXPECT_EQ(LineStamps(2, 2, 6, 4, 1), (STAMPS{{6, 4}, {5, 3}, {4, 3}, {3, 2}, {2, 2}}));
    EXPECT_TRUE(LineStamps(5, 5, 5, 5, 1).empty());
}

TEST(CanvasInkTest, OverlappingStampsKeepTheLargerValue) {
    std::vector<uint8_t> bytes(8 * 8, 0);
    const INK_PLANE plane{bytes.data(), 8, 8};
    const CANVAS_PEN pen = BuildPenMask(4);
    DrawPenDot(plane, pen, 3, 3);
    const std::vector<uint8_t> once = bytes;
    DrawPenDot(plane, pen, 3, 3);
    EXPECT_EQ(bytes, once) << "a second stamp does not darken";
    // The 4 by 4 pen reaches from two cells before the point to one cell after it. At x 3 its full
    // cells are columns 2 and 3, at x 4 they are columns 3 and 4.
    DrawPenDot(plane, pen, 4, 3);
    EXPECT_EQ(bytes[size_t(2 * 8 + 2)], 32) << "kept from the first stamp";
    EXPECT_EQ(bytes[size_t(2 * 8 + 4)], 32) << "raised by the second";
    DrawPenDot(plane, pen, 0, 7);   // cut at the plane's edges
    EXPECT_EQ(bytes[size_t(7 * 8 + 0)], 32);
}

TEST(CanvasInkTest, UndoDataRestoresThePlaneExactly) {
    const struct {
        const char* what;
        int32_t width;
        int32_t height;
        INK_BOX box;
        uint8_t fill;
    } cases[] = {
        {"mixed ink", 12, 9, INK_BOX{1, 2, 11, 9}, 0},
        {"a uniform row longer than 255 bytes", 600, 2, INK_BOX{0, 0, 600, 2}, 17},
        {"a box beyond the plane", 10, 10, INK_BOX{-5, -5, 30, 30}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(size_t(c.width * c.height));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 7 == 0 ? 0 : i % 33);
        const std::vector<uint8_t> before = bytes;
        const INK_PLANE plane{bytes.data(), c.width, c.height};
        const INK_BOX inside = ClampBox(c.box, c.width, c.height);
        for (int32_t y = inside.y0; y < inside.y1; ++y) {
            for (int32_t x = inside.x0; x < inside.x1; ++x) {
                // Only the clamped box is written, with x1 and y1 exclusive, while the coder below
                // gets the box as given and has to cut it itself.
                uint8_t& byte = bytes[size_t(y * c.width + x)];
                // The XOR makes each byte of the row differ from its old value by the same 17,
                // though the bytes themselves vary. That gives 600 equal differences in a row.
                byte = c.fill != 0 ? uint8_t(before[size_t(y * c.width + x)] ^ c.fill) : uint8_t((x * y) % 32);
            }
        }
        // The coder needs both states of the plane, so it runs after the stroke is written and
        // before the plane is restored.
        const std::vector<uint8_t> data = EncodeStrokeUndo(before.data(), plane, c.box);
        ApplyStrokeUndo(data, plane, c.box);
        EXPECT_EQ(bytes, before);
    }
}

TEST(CanvasInkTest, RecordsHoldOneTo255BytesAndBrokenDataStopsTheReader) {
    RLE_WRITER writer;
    for (int32_t i = 0; i < 300; ++i) writer.Put(9);
    for (uint8_t byte : {1, 2, 3}) writer.Put(byte);
    const std::vector<uint8_t> data = writer.Take();
    // A record starting with 0 is a run: a count and one value. A record starting with 1 is a
    // count and that many separate bytes. The 300 nines exceed the one-byte count and are split
    // into 255 and 45.
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 255, 9, 0, 45, 9, 1, 3, 1, 2, 3}));

    std::vector<uint8_t> read;
    RLE_READER reader(data);
    uint8_t byte = 0;
    while (reader.Next(byte)) read.push_back(byte);
    EXPECT_EQ(read.size(), 303u);

    // In order: five bytes promised but two present, a run of length zero, an unknown record kind,
    // and a run without its value.
    for (const auto& broken : std::vector<std::vector<uint8_t>>{{1, 5, 1, 2}, {0, 0, 3}, {7, 1, 1}, {0, 4}}) {
        RLE_READER cut(broken);
        // The count also bounds the loop, so a reader that never ends fails the test instead of
        // hanging it.
        int32_t count = 0;
        while (cut.Next(byte) && count < 1000) ++count;
        EXPECT_LE(count, 2) << "never past the data";
    }
}

}  // namespace
}  // namespace canvas_ink_test
