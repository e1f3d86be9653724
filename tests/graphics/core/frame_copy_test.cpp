/*
 * Checks copying and scaling of rectangles between pixel buffers whose logical picture may be
 * turned or mirrored in memory. A view holds a pointer to logical pixel (0, 0) and signed byte
 * steps for x and y, so one address formula serves every layout. The tests fill a source through
 * its view, run the copy, and compare the destination with the result of addressing single pixels.
 * Rectangles are given in logical coordinates, not in buffer rows and columns.
 */
#include "graphics/core/frame_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/rotated_copies.h"

namespace frame_copy_test {

namespace {

using platform::RECT;

// A buffer of 16- or 32-bit pixels with a view on it.
struct PICTURE {
    // Owns the pixels that view points into. Moving a PICTURE keeps that pointer good, since a
    // moved vector hands over its storage; a copy's view would still point into the original's
    // bytes.
    std::vector<uint8_t> bytes;
    FRAME_VIEW view;

    // rows x columns pixels of the given size; the view's pixel (0, 0)
    // lies at byte origin.
    PICTURE(int32_t columns, int32_t rows, int32_t bits, int32_t xPitch, int32_t yPitch, intptr_t origin)
        : bytes(static_cast<size_t>(columns) * rows * bits / 8, 0xEE) {
        // The origin is needed because a negative pitch walks backwards: logical (0, 0) must then
        // lie far enough inside the buffer. The 0xEE fill set above makes bytes that a copy should
        // not touch recognisable.
        view = FRAME_VIEW{bits, xPitch, yPitch, bytes.data() + origin};
    }
    uint16_t Get(int32_t x, int32_t y) const {
        uint16_t p;
        // The products are formed in intptr_t because pitches can be negative, and memcpy reads
        // the pixel without any demand on alignment.
        std::memcpy(&p, view.pixels + static_cast<intptr_t>(x) * view.xPitch + static_cast<intptr_t>(y) * view.yPitch, 2);
        return p;
    }
    uint32_t Get32(int32_t x, int32_t y) const {
        uint32_t p;
        std::memcpy(&p, view.pixels + static_cast<intptr_t>(x) * view.xPitch + static_cast<intptr_t>(y) * view.yPitch, 4);
        return p;
    }
    // Writes two bytes whatever the view's pixel size, so it suits 16-bit views; a 32-bit pixel
    // has to be written separately.
    void Set(int32_t x, int32_t y, uint16_t p) {
        std::memcpy(view.pixels + static_cast<intptr_t>(x) * view.xPitch + static_cast<intptr_t>(y) * view.yPitch, &p, 2);
    }
};

// The layouts of a W x H logical picture.
PICTURE Straight(int32_t w, int32_t h, int32_t bits = 16) {
    return PICTURE(w, h, bits, bits / 8, w * bits / 8, 0);
}
// The buffer has h columns and w rows. One step in x goes down a buffer row and one step in y goes
// a pixel to the left, so the origin is the last pixel of the first row. For 240 x 320 that is x
// pitch 640, y pitch -2 and origin byte 638.
PICTURE Rotated(int32_t w, int32_t h) { return PICTURE(h, w, 16, 2 * h, -2, 2 * h - 2); }
// Both steps run backwards from the last pixel, which is the picture turned by 180 degrees. For 70
// x 50 the origin is byte 6998.
PICTURE Mirrored(int32_t w, int32_t h) { return PICTURE(w, h, 16, -2, -2 * w, static_cast<intptr_t>(w) * h * 2 - 2); }
// The opposite quarter turn: x goes up a buffer row and y goes right, starting from the first
// pixel of the last row.
PICTURE RotatedBack(int32_t w, int32_t h) {  // x pitch -2H, y pitch 2
    return PICTURE(h, w, 16, -2 * h, 2, static_cast<intptr_t>(w - 1) * h * 2);
}

// The product wraps in 32-bit unsigned arithmetic and its upper 16 bits are stored. The same seed
// repeats the same picture, and varied values make a misplaced pixel likely to show.
void FillPattern(PICTURE* p, int32_t w, int32_t h, uint32_t seed) {
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) p->Set(x, y, static_cast<uint16_t>((x * 31 + y * 977 + seed) * 2654435761u >> 16));
    }
}

TEST(RotatedCopiesTest, APictureSurvivesTheRotatedLayoutAndBack) {
    PICTURE straight = Straight(240, 320);
    for (int32_t v = 0; v < 320; ++v) {
        // The values pass 65535 and wrap, so equal ones lie 65536 pixels apart; neighbours always
        // differ. The last pixel, 76799, is stored as 11263.
        for (int32_t u = 0; u < 240; ++u) straight.Set(u, v, static_cast<uint16_t>(u + 240 * v));
    }
    PICTURE rotated = Rotated(240, 320);
    // The destination pointer is the logical origin, byte 638 of the buffer, and not the start of
    // the storage; the two pitches lead from there.
    CopyStraightToRotated240x320(straight.view.pixels, rotated.view.pixels, 640, -2);
    // Logical (0, 0) is the last pixel of buffer row 0, (0, 319) the first.
    uint16_t first, last;
    std::memcpy(&last, rotated.bytes.data() + 638, 2);
    std::memcpy(&first, rotated.bytes.data(), 2);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(first, static_cast<uint16_t>(240 * 319));
    // A sample is enough here, because the way back below is compared byte for byte.
    for (int32_t v = 0; v < 320; v += 7) {
        for (int32_t u = 0; u < 240; u += 3) ASSERT_EQ(rotated.Get(u, v), static_cast<uint16_t>(u + 240 * v));
    }
    PICTURE back = Straight(240, 320);
    CopyRotatedToStraight240x320(rotated.view.pixels, back.view.pixels);
    EXPECT_EQ(back.bytes, straight.bytes);
}

TEST(RotatedCopiesTest, TheLargeRotatedLayoutCopiesBackThroughCopyFrameRect) {
    PICTURE rotated = Rotated(480, 640);
    for (int32_t v = 0; v < 640; ++v) {
        for (int32_t u = 0; u < 480; ++u) rotated.Set(u, v, static_cast<uint16_t>(u + 480 * v));
    }
    PICTURE straight = Straight(480, 640);
    // Here the rotated source has x pitch 1280 and y pitch -2, and the rectangle covers the whole
    // picture.
    CopyFrameRect(rotated.view, straight.view, RECT{0, 0, 480, 640}, true);
    for (int32_t v = 0; v < 640; ++v) {
        for (int32_t u = 0; u < 480; ++u) ASSERT_EQ(straight.Get(u, v), static_cast<uint16_t>(u + 480 * v)) << u << "," << v;
    }
}

TEST(CopyFrameRectTest, SixteenBitPixelsWidenToThirtyTwo) {
    struct CASE {
        uint16_t in;
        uint32_t out;
    };
    // A full channel must reach 0xFF and the top byte stays 0. 0x0841 holds red 1, green 2 and
    // blue 1, and each widens to 8 although green has one bit more.
    const std::vector<CASE> cases = {{0xF800, 0x00FF0000}, {0x07E0, 0x0000FF00}, {0x001F, 0x000000FF},
                                     {0x0841, 0x00080808}, {0x0000, 0}, {0xFFFF, 0x00FFFFFF}};
    for (const CASE& c : cases) EXPECT_EQ(ExpandPixel565(c.in), c.out) << c.in;

    PICTURE source = Straight(5, 1);
    for (int32_t x = 0; x < 5; ++x) source.Set(x, 0, cases[x].in);
    PICTURE destination = Straight(5, 1, 32);
    CopyFrameRect(source.view, destination.view, RECT{0, 0, 5, 1}, false);
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(destination.Get32(x, 0), cases[x].out);
}

TEST(CopyFrameRectTest, ARotatedViewLandsOnAPlainScreen) {
    // A 240 x 320 buffer seen at 90 degrees: origin at its pixel (239, 0),
    // x pitch 480, y pitch -2.
    PICTURE buffer = Straight(240, 320);
    FillPattern(&buffer, 240, 320, 1);
    // A second view on the same bytes, so buffer must outlive it. Its logical picture is 320 x
    // 240, the buffer's sides swapped: x runs down a column and y runs to the left.
    FRAME_VIEW turned{16, 480, -2, buffer.view.pixels + 239 * 2};
    PICTURE screen = Straight(320, 240);
    CopyFrameRect(turned, screen.view, RECT{0, 0, 320, 240}, false);
    EXPECT_EQ(screen.Get(0, 0), buffer.Get(239, 0));
    EXPECT_EQ(screen.Get(1, 0), buffer.Get(239, 1));
    EXPECT_EQ(screen.Get(0, 1), buffer.Get(238, 0));
}

// Every path of the copy gives what copying pixel by pixel gives, and
// touches nothing outside the rectangle.
TEST(CopyFrameRectTest, EveryLayoutPairMatchesAPixelByPixelCopy) {
    // The makers are plain function pointers taking the logical width and height, so a case can
    // create fresh buffers for each rectangle.
    struct CASE {
        std::string name;
        PICTURE (*source)(int32_t, int32_t);
        PICTURE (*destination)(int32_t, int32_t);
        int32_t w, h;
        bool wholeFrame;
    };
    // Straight has a third parameter, and its default does not count in a function pointer's type.
    // Lambdas without captures convert to the two-parameter type the table needs.
    auto straight16 = [](int32_t w, int32_t h) { return Straight(w, h); };
    auto straight32 = [](int32_t w, int32_t h) { return Straight(w, h, 32); };
    // Three unused pixels end each row: for a width of 70 the row step is 146 bytes, of which 140
    // belong to the picture.
    auto padded = [](int32_t w, int32_t h) { return PICTURE(w + 3, h, 16, 2, 2 * (w + 3), 0); };
    // Pixels lie 4 bytes apart but are 2 bytes wide, so the copy must leave the bytes between them
    // alone.
    auto gapped = [](int32_t w, int32_t h) { return PICTURE(2 * w, h, 16, 4, 4 * w, 0); };
    const std::vector<CASE> cases = {
        {"same layout, whole frame", straight16, straight16, 70, 50, true},
        {"same layout", straight16, straight16, 70, 50, false},
        {"padded rows", padded, padded, 70, 50, true},
        {"straight onto padded", straight16, padded, 70, 50, false},
        {"portrait onto rotated 240 x 320", straight16, Rotated, 240, 320, true},
        {"rotated 240 x 320 onto straight", Rotated, straight16, 240, 320, true},
        {"rotated onto rotated", Rotated, Rotated, 240, 320, false},
        {"rotated 480 x 640 onto straight", Rotated, straight16, 480, 640, false},
        {"rotated back onto straight", RotatedBack, straight16, 480, 640, false},
        {"rotated onto mirrored", Rotated, Mirrored, 240, 320, false},
        {"rotated back onto straight 240", RotatedBack, straight16, 240, 320, false},
        {"mirrored onto straight, whole frame", Mirrored, Mirrored, 70, 50, true},
        {"straight onto spaced pixels", straight16, gapped, 70, 50, false},
        {"straight onto 32 bits", straight16, straight32, 70, 50, false},
        {"rotated onto 32 bits", Rotated, straight32, 240, 320, false},
        {"mirrored onto 32 bits", Mirrored, straight32, 70, 50, true},
    };
    for (const CASE& c : cases) {
        // The whole picture, an inset with odd edges, a single column at x 64, a single inner
        // pixel, and the bottom right pixel. The smallest picture is 70 x 50, so all of them fit.
        const std::vector<RECT> rects = {{0, 0, c.w, c.h}, {1, 3, c.w - 5, c.h - 1}, {64, 0, 65, c.h},
                                         {10, 17, 11, 18}, {c.w - 1, c.h - 1, c.w, c.h}};
        for (const RECT& rect : rects) {
            SCOPED_TRACE(c.name + " " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                         std::to_string(rect.right) + "," + std::to_string(rect.bottom));
            PICTURE source = c.source(c.w, c.h);
            FillPattern(&source, c.w, c.h, 7);
            PICTURE copied = c.destination(c.w, c.h);
            // Starts with the same fill as the copied picture, so the two can be compared in full,
            // padding and gaps included.
            PICTURE expected = c.destination(c.w, c.h);
            // The whole-frame flag may be passed only when the rectangle covers the picture. The
            // bottom edge needs no test, because the first rectangle is the only one in the list
            // that starts at (0, 0).
            const bool whole = c.wholeFrame && rect.left == 0 && rect.top == 0 && rect.right == c.w;
            CopyFrameRect(source.view, copied.view, rect, whole);
            for (int32_t y = rect.top; y < rect.bottom; ++y) {
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    const uint16_t p = source.Get(x, y);
                    if (expected.view.bitsPerPixel == 32) {
                        const uint32_t wide = ExpandPixel565(p);
                        // Set would write only half of a 32-bit pixel, so the widened value is
                        // stored directly with the same pitches.
                        std::memcpy(expected.view.pixels + x * expected.view.xPitch + y * expected.view.yPitch, &wide, 4);
                    } else {
                        expected.Set(x, y, p);
                    }
                }
            }
            // Comparing the storage instead of the logical pixels also catches writes outside the
            // rectangle.
            ASSERT_EQ(copied.bytes, expected.bytes);
        }
    }
}

TEST(CopyFrameRectTest, AnEmptyRectangleWritesNothing) {
    PICTURE source = Straight(8, 8);
    FillPattern(&source, 8, 8, 3);
    // Zero width, zero height, and a right edge left of the left edge. The whole-frame flag is on,
    // so that path has to cope with an empty rectangle too.
    for (const RECT& rect : std::vector<RECT>{{2, 2, 2, 5}, {2, 5, 6, 5}, {6, 2, 2, 5}}) {
        PICTURE destination = Straight(8, 8);
        const std::vector<uint8_t> before = destination.bytes;
        CopyFrameRect(source.view, destination.view, rect, true);
        EXPECT_EQ(destination.bytes, before);
    }
}

TEST(ScaleFrameRectTest, AStretchedPictureDoublesAndAShrunkOneSkips) {
    PICTURE small = Straight(320, 240);
    FillPattern(&small, 320, 240, 5);
    PICTURE large = Straight(640, 480);
    const std::vector<uint8_t> untouched = large.bytes;
    // The rectangle is in source pixels: 10 to 20 lands on 20 to 40 when both sides double. The
    // geometry gives the source size, the destination size and the angle.
    ScaleFrameRect(SCALE_GEOMETRY{320, 240, 640, 480, 0}, small.view, large.view, RECT{10, 10, 20, 20});
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            const bool inside = x >= 20 && x < 40 && y >= 20 && y < 40;
            if (inside) {
                // Each source pixel fills a 2 x 2 block: x 25 reads 10 + 5 / 2 = 12 in whole
                // numbers.
                ASSERT_EQ(large.Get(x, y), small.Get(10 + (x - 20) / 2, 10 + (y - 20) / 2)) << x << "," << y;
            } else {
                uint16_t before;
                // Outside the target the original fill must remain, so its bytes are read at the
                // plain offset of a 640-pixel row.
                std::memcpy(&before, untouched.data() + (y * 640 + x) * 2, 2);
                ASSERT_EQ(large.Get(x, y), before) << x << "," << y;
            }
        }
    }

    PICTURE big = Straight(640, 480);
    FillPattern(&big, 640, 480, 9);
    PICTURE shown = Straight(320, 240);
    // The rectangle covers all of the larger source. Every second pixel of every second row is
    // taken unchanged, with no averaging.
    ScaleFrameRect(SCALE_GEOMETRY{640, 480, 320, 240, 0}, big.view, shown.view, RECT{0, 0, 640, 480});
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(shown.Get(x, y), big.Get(2 * x, 2 * y));
    }
    // Rotated by 90 degrees the sizes swap: a 240 x 320 picture on a
    // 640 x 480 screen doubles too.
    PICTURE turned = Straight(640, 480);
    // The screen size is passed as 480 x 640 to match the turned picture, which gives a factor of
    // 2 both ways. Source pixels 0 to 3 then fill 0 to 7, so (7, 7) comes from (3, 3).
    ScaleFrameRect(SCALE_GEOMETRY{240, 320, 480, 640, 90}, small.view, turned.view, RECT{0, 0, 4, 4});
    EXPECT_EQ(turned.Get(7, 7), small.Get(3, 3));
}

}  // namespace

}  // namespace frame_copy_test
