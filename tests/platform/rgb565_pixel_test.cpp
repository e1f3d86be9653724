/*
 * Checks the conversion between 16-bit 5-6-5 pixels and 8-bit channels, once over all pixel values
 * and once against a table of chosen colours.
 */
#include "platform/rgb565_pixel.h"

#include <gtest/gtest.h>

namespace rgb565_pixel_test {

namespace {

using namespace platform::rgb565;

TEST(Rgb565Pixel, EveryPixelSurvivesUnpackAndPack) {
    // The counter has 32 bits because a 16-bit one would wrap from 0xFFFF to 0 and never end the
    // loop.
    for (uint32_t p = 0; p <= 0xFFFF; ++p) {
        const uint16_t pixel = static_cast<uint16_t>(p);
        ASSERT_EQ(Pack(Red8(pixel), Green8(pixel), Blue8(pixel)), pixel) << std::hex << p;
    }
}

TEST(Rgb565PixelTable, ChannelsWidenByShiftAndNarrowByTruncation) {
    struct Case {
        uint32_t r, g, b;
        uint16_t packed;
        uint8_t r8, g8, b8;  // the channels unpacked again
    };
    // Packing drops the low 3, 2 and 3 bits. For {8, 4, 8} each channel becomes 1, and 0x0800 +
    // 0x0020 + 0x0001 gives 0x0821.
    const Case cases[] = {
        {255, 255, 255, 0xFFFF, 0xF8, 0xFC, 0xF8},  // white widens to 0xF8, not 0xFF
        {0, 0, 0, 0x0000, 0, 0, 0},
        {7, 3, 7, 0x0000, 0, 0, 0},                  // below one step: truncated away
        {8, 4, 8, 0x0821, 8, 4, 8},
        {255, 0, 0, 0xF800, 0xF8, 0, 0},
        {0, 255, 0, 0x07E0, 0, 0xFC, 0},
        {0, 0, 255, 0x001F, 0, 0, 0xF8},
    };
    for (const Case& c : cases) {
        const uint16_t packed = Pack(c.r, c.g, c.b);
        EXPECT_EQ(packed, c.packed) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(Red8(packed), c.r8);
        EXPECT_EQ(Green8(packed), c.g8);
        EXPECT_EQ(Blue8(packed), c.b8);
    }
}

}  // namespace

}  // namespace rgb565_pixel_test
