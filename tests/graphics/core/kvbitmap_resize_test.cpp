/*
 * Checks Resize and CutWrapped on bitmaps whose pixels encode their own position, so a wrong
 * source column or row shows up as a wrong value. Paint fills the planes, the call under test
 * replaces them or makes a new bitmap, and the result is compared with the position formula or
 * with hand-worked numbers. Size, pitch, flags and the counted bytes are checked as well, because
 * they have to follow the new planes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "tests/graphics/core/run_length_block.h"

namespace {

using graphics_test::AlphaAt;
using graphics_test::ColourAt;
using graphics_test::MakeCompressed;
using graphics_test::RUN_LENGTH_IMAGE;

// A bitmap whose pixel (x, y) is colour(x, y), with alpha x + y when asked.
template <typename COLOUR>
void Paint(KVBITMAP* bitmap, int16_t width, int16_t height, bool alpha, COLOUR colour) {
    bitmap->CreatePlanes(width, height, alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Indexes by width, which relies on CreatePlanes giving a pitch equal to the width.
            bitmap->GetColorPlane()[y * width + x] = colour(x, y);
            if (alpha) bitmap->GetAlphaPlane()[y * width + x] = static_cast<uint8_t>(x + y);
        }
    }
}

// Unique for widths up to 100: pixel (2, 1) is 102.
uint16_t Index(int x, int y) { return static_cast<uint16_t>(y * 100 + x); }

TEST(KvBitmapResizeTest, TheSameSizeOrAZeroSizeChangesNothing) {
    KVBITMAP bitmap;
    Paint(&bitmap, 6, 4, true, Index);
    // The same pointer afterwards shows that the planes were not even reallocated.
    uint16_t* plane = bitmap.GetColorPlane();
    // One zero side is enough to refuse the request; the other side is not applied on its own.
    for (auto size : std::vector<std::pair<int, int>>{{6, 4}, {0, 3}, {3, 0}, {0, 0}}) {
        bitmap.Resize(size.first, size.second, true);
        EXPECT_EQ(bitmap.GetColorPlane(), plane);
        EXPECT_EQ(bitmap.GetWidth(), 6);
        EXPECT_EQ(bitmap.GetHeight(), 4);
    }
}

TEST(KvBitmapResizeTest, WithoutEnlargeALargerRequestKeepsSizeAndPixels) {
    KVBITMAP bitmap;
    Paint(&bitmap, 5, 3, true, Index);
    // Both sides are larger than the source, so the bitmap keeps 5 x 3 and its exact pixels.
    bitmap.Resize(20, 10, false);
    ASSERT_EQ(bitmap.GetWidth(), 5);
    ASSERT_EQ(bitmap.GetHeight(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(ColourAt(bitmap, x, y), Index(x, y));
            EXPECT_EQ(AlphaAt(bitmap, x, y), x + y);
        }
    }

    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, 0xF800};
    image.rows = {{1, 0}, {0, 1}};
    image.width = 2;
    image.height = 2;
    std::unique_ptr<KVBITMAP> compressed = MakeCompressed(image);
    // The size is kept here too, but the bitmap still comes out decompressed, so callers can't
    // count on an unchanged format.
    compressed->Resize(4, 4, false);
    EXPECT_FALSE(compressed->IsCompressed());
    EXPECT_EQ(compressed->GetWidth(), 2);
    EXPECT_EQ(ColourAt(*compressed, 0, 0), 0xF800);
    // Row code 0 is a transparent pixel, which decodes to the key colour and not to palette entry
    // 0.
    EXPECT_EQ(ColourAt(*compressed, 1, 0), 0xF81F);
}

TEST(KvBitmapResizeTest, ShrinkingByWholeStepsPicksSourcePixels) {
    KVBITMAP bitmap;
    Paint(&bitmap, 4, 4, true, Index);
    // The step is exactly 2, so output (1, 1) is source (2, 2), whose alpha is 2 + 2 = 4, and
    // nothing is mixed.
    bitmap.Resize(2, 2, false);
    ASSERT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetPitch(), 2);
    EXPECT_EQ(ColourAt(bitmap, 0, 0), Index(0, 0));
    EXPECT_EQ(ColourAt(bitmap, 1, 0), Index(2, 0));
    EXPECT_EQ(ColourAt(bitmap, 1, 1), Index(2, 2));
    EXPECT_EQ(AlphaAt(bitmap, 1, 1), 4);
    // 120 plus 4 two-byte colours and 4 alpha bytes makes 132.
    EXPECT_EQ(bitmap.GetSize(), 120u + 8u + 4u) << "the new planes are counted";
}

TEST(KvBitmapResizeTest, EnlargingReplicatesByAWholeFactorBeforeResampling) {
    // Column 0 black, the other columns red: a direct resample from 10
    // columns would mix them in output column 1; after replicating to 30
    // columns output column 1 still lies inside source column 0.
    KVBITMAP bitmap;
    Paint(&bitmap, 10, 10, false, [](int x, int) { return static_cast<uint16_t>(x == 0 ? 0x0000 : 0xF800); });
    bitmap.Resize(25, 25, true);
    ASSERT_EQ(bitmap.GetWidth(), 25);
    ASSERT_EQ(bitmap.GetHeight(), 25);
    EXPECT_EQ(bitmap.GetPitch(), 25);
    EXPECT_EQ(ColourAt(bitmap, 0, 0), 0x0000);
    EXPECT_EQ(ColourAt(bitmap, 1, 0), 0x0000);
    // Step (30 << 8) / 25 = 307: column 2 starts at 614 = 2 + 102/256, mixing
    // replicated columns 2 (black) and 3 (red): (248 * 102 * 256) >> 16 = 98.
    EXPECT_EQ(ColourAt(bitmap, 2, 0), 98 >> 3 << 11);
    // Column 24 starts at 24 * 307 = 7368, which is 28 + 200/256. Replicated columns 28 and 29
    // both come from source column 9, so the red stays full.
    EXPECT_EQ(ColourAt(bitmap, 24, 24), 0xF800);
    EXPECT_EQ(bitmap.GetAlphaPlane(), nullptr);
    EXPECT_EQ(bitmap.GetSize(), 120u + 25u * 25u * 2u);
}

TEST(KvBitmapResizeTest, EnlargingAColourKeyedBitmapMakesItsKeyAnAlphaPlane) {
    KVBITMAP bitmap;
    Paint(&bitmap, 2, 1, false, [](int x, int) { return static_cast<uint16_t>(x == 0 ? 0xF81F : 0x1234); });
    bitmap.SetFlags(KVBITMAP::FLAG_COLOR_KEY);
    // Doubling turns source column 0, the key, into output columns 0 and 1 with alpha 0. Columns 2
    // and 3 become opaque, and their colour takes on nothing of the key.
    bitmap.Resize(4, 2, true);
    ASSERT_NE(bitmap.GetAlphaPlane(), nullptr);
    EXPECT_EQ(bitmap.GetFlags(), KVBITMAP::FLAG_ALPHA);
    EXPECT_EQ(AlphaAt(bitmap, 0, 0), 0);
    EXPECT_EQ(AlphaAt(bitmap, 1, 1), 0);
    EXPECT_EQ(AlphaAt(bitmap, 2, 0), 32);
    EXPECT_EQ(ColourAt(bitmap, 3, 1), 0x1234);
}

TEST(KvBitmapCutWrappedTest, TheWindowWrapsAfterTheGap) {
    KVBITMAP bitmap;
    Paint(&bitmap, 10, 2, true, Index);
    // The arguments are the window's width, its start and the gap. Image and gap repeat every 10 +
    // 2 = 12 columns, so window column x shows position (6 + x) % 12, where 10 and 11 are the gap.
    std::unique_ptr<KVBITMAP> cut = bitmap.CutWrapped(8, 6, 2);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->GetWidth(), 8);
    ASSERT_EQ(cut->GetHeight(), 2);
    EXPECT_EQ(cut->GetPitch(), 8);
    const int sourceColumn[8] = {6, 7, 8, 9, -1, -1, 0, 1};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (sourceColumn[x] < 0) {
                EXPECT_EQ(AlphaAt(*cut, x, y), 0) << x;
                EXPECT_EQ(ColourAt(*cut, x, y), 0) << x;
            } else {
                EXPECT_EQ(ColourAt(*cut, x, y), Index(sourceColumn[x], y)) << x;
                EXPECT_EQ(AlphaAt(*cut, x, y), sourceColumn[x] + y) << x;
            }
        }
    }
    // A start may run from 0 to image width plus gap, both included: 12 is accepted, while -1 and
    // 13 give null.
    EXPECT_EQ(bitmap.CutWrapped(8, -1, 2), nullptr);
    EXPECT_EQ(bitmap.CutWrapped(8, 13, 2), nullptr);
    EXPECT_NE(bitmap.CutWrapped(8, 12, 2), nullptr);
}

TEST(KvBitmapCutWrappedTest, GapColumnsWithoutAlphaAreZeroAndAWideWindowStaysInside) {
    KVBITMAP bitmap;
    Paint(&bitmap, 4, 1, false, [](int x, int) { return static_cast<uint16_t>(0x100 + x); });
    // Start inside the gap: column 0 is the gap's second column.
    std::unique_ptr<KVBITMAP> inGap = bitmap.CutWrapped(3, 5, 2);
    ASSERT_NE(inGap, nullptr);
    // No alpha plane is added for the gap, so a zero colour is all that marks it.
    EXPECT_EQ(inGap->GetAlphaPlane(), nullptr);
    EXPECT_EQ(ColourAt(*inGap, 0, 0), 0);
    EXPECT_EQ(ColourAt(*inGap, 1, 0), 0x100);
    EXPECT_EQ(ColourAt(*inGap, 2, 0), 0x101);
    // Wider than image, gap and image again: the image is repeated once.
    std::unique_ptr<KVBITMAP> wide = bitmap.CutWrapped(12, 0, 2);
    ASSERT_NE(wide, nullptr);
    const uint16_t expected[12] = {0x100, 0x101, 0x102, 0x103, 0, 0, 0x100, 0x101, 0x102, 0x103, 0, 0};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(ColourAt(*wide, x, 0), expected[x]) << x;
}

}  // namespace
