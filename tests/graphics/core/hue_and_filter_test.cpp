/*
 * Checks hue shifts and colour filters on single 565 values first, then on whole bitmaps. The
 * bitmap tests take their expected pixels from the single-value functions, so those functions are
 * pinned with literal results here. Plain bitmaps are read back pixel by pixel, while run-length
 * ones are checked through their palette bytes or after Decompress.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/pixel_filter.h"
#include "tests/graphics/core/run_length_block.h"

namespace {

using graphics_test::ColourAt;
using graphics_test::MakeCompressed;
using graphics_test::RUN_LENGTH_IMAGE;

const std::vector<uint16_t> COLOURS = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF, 0x1234, 0xA5C3, 0x8001};

TEST(HueShiftTest, GreysAndAmountZeroKeepTheColour) {
    // Equal 8-bit channels: green6 = 2 x red5 = 2 x blue5.
    for (uint16_t grey : {0x0000, 0xF79E, 0x8410, 0x4208}) {
        // A grey has no hue to turn, so large, negative and odd amounts must all return it without
        // rounding drift.
        for (int32_t amount : {-150, -1, 1, 37, 100, 199}) EXPECT_EQ(ShiftHue565(grey, amount), grey) << grey;
    }
    for (uint16_t c : COLOURS) EXPECT_EQ(ShiftHue565(c, 0), c) << c;
}

TEST(HueShiftTest, HalfATurnGivesTheComplementAndNegativeAmountsWrapByATurn) {
    EXPECT_EQ(ShiftHue565(0xF800, 100), 0x07DF);  // red -> cyan, green 248 >> 2 = 62
    EXPECT_EQ(ShiftHue565(0x001F, 100), 0xFFC0);  // blue -> yellow
    for (uint16_t c : COLOURS) {
        // A full turn is 200 units: -200 is compared with 0, and -1 with 199.
        for (int32_t a = -200; a <= -1; ++a) ASSERT_EQ(ShiftHue565(c, a), ShiftHue565(c, a + 200)) << c << " " << a;
    }
}

TEST(HueShiftTest, NormalizeHueFoldsIntoPlusMinusHundred) {
    struct CASE {
        int32_t in, out;
    };
    // Both ends of the range name the same half turn, and the table fixes which one comes back:
    // 100 folds to -100, but -300 folds to 100.
    for (const CASE& c : std::vector<CASE>{{-101, 99}, {100, -100}, {299, 99}, {-300, 100}, {50, 50}, {-100, -100},
                                           {99, 99}}) {
        EXPECT_EQ(NormalizeHue(c.in), c.out) << c.in;
    }
}

TEST(HueShiftTest, SetHueShiftsOncePerNewValue) {
    const uint16_t start = 0xA5C3;
    KVBITMAP bitmap;
    bitmap.CreateColor(2, 2, start);
    bitmap.SetHue(10);
    const uint16_t once = ShiftHue565(start, 10);
    EXPECT_EQ(ColourAt(bitmap, 1, 1), once);
    bitmap.SetHue(10);
    EXPECT_EQ(ColourAt(bitmap, 1, 1), once) << "the same hue again changes nothing";
    // The second shift starts from the already shifted pixels, so they have turned by 10 + 20
    // while GetHue reports 20.
    bitmap.SetHue(20);
    EXPECT_EQ(ColourAt(bitmap, 0, 0), ShiftHue565(once, 20)) << "shifts add up";
    EXPECT_EQ(bitmap.GetHue(), 20);
}

TEST(HueShiftTest, OnACompressedBitmapOnlyThePaletteChanges) {
    RUN_LENGTH_IMAGE image;
    image.palette = {0xF800, 0x001F};
    image.rows = {{1, 0, 254, 0, 1}};
    image.width = 3;
    image.height = 1;
    std::unique_ptr<KVBITMAP> bitmap = MakeCompressed(image);
    // Copied before SetHue, because the block may be changed in place. Two palette entries of two
    // bytes, low byte first, fill bytes 0 to 3; the row codes after them must stay identical.
    const std::vector<uint8_t> before(bitmap->GetDataBlock(), bitmap->GetDataBlock() + bitmap->GetDataSize());
    bitmap->SetHue(100);
    const uint8_t* after = bitmap->GetDataBlock();
    EXPECT_EQ(after[0] | (after[1] << 8), 0x07DF);
    EXPECT_EQ(after[2] | (after[3] << 8), 0xFFC0);
    EXPECT_EQ(std::vector<uint8_t>(after + 4, after + bitmap->GetDataSize()),
              std::vector<uint8_t>(before.begin() + 4, before.end()));
}

TEST(PixelFilterTest, EachKindChangesTheChannelsAsDefined) {
    struct CASE {
        const char* name;
        // Held by reference, so the filters in the table must be named objects that outlive it; a
        // temporary would dangle.
        const PIXEL_FILTER& filter;
        uint16_t in, out;
    };
    const GRAY_FILTER grey;
    const TINT_FILTER paint(0x10, 0x80, 0xF8, 2);
    // White gives red 24 and green 24 in 565 units; black still gets 6 and 6, a quarter of that.
    const TINT_FILTER tint(200, 100, 0, 0);
    const std::vector<CASE> cases = {
        {"grey", grey, 0xF800, 0x4A49},  // (76 * 248) / 255 = 73 in each channel
        {"invert", INVERT_FILTER, 0xF800, 0x07FF},
        {"zero red", ZERO_RED_FILTER, 0xFFFF, 0x07FF},
        {"zero green", ZERO_GREEN_FILTER, 0xFFFF, 0xF81F},
        {"zero blue", ZERO_BLUE_FILTER, 0xFFFF, 0xFFE0},
        {"tint mode 2 paints the colour", paint, 0x1234, 0x141F},
        {"tint scales by the luminance", tint, 0xFFFF, 0xC300},
        {"tint lifts pixels darker than the colour", tint, 0x0000, 0x30C0},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.filter.Apply(c.in), c.out) << c.name;
}

TEST(PixelFilterTest, ABitmapFilterReachesEveryPixelOrEveryPaletteEntry) {
    KVBITMAP plain;
    plain.CreateColor(3, 2, 0xF800);
    plain.ApplyFilter(INVERT_FILTER);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(ColourAt(plain, x, y), 0x07FF);
    }

    RUN_LENGTH_IMAGE image;
    image.palette = {0xF800, 0x001F};
    image.rows = {{1, 1}};
    image.width = 2;
    image.height = 1;
    std::unique_ptr<KVBITMAP> compressed = MakeCompressed(image);
    // Applied while still compressed, so the filter has to work through the palette; both pixels
    // use entry 1, the blue one.
    compressed->ApplyFilter(GRAY_FILTER());
    compressed->Decompress();
    EXPECT_EQ(ColourAt(*compressed, 0, 0), GRAY_FILTER().Apply(0x001F));
}

}  // namespace
