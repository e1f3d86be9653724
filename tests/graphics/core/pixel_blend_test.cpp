#include "graphics/core/pixel_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace pixel_blend_test {

namespace {

// Pixels with every channel at its ends, in the middle and in between.
const std::vector<uint16_t> PIXELS = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x7BEF,
                                      0x1234, 0xABCD, 0x0821, 0xF7DE, 0x5555, 0xAAAA, 0xF81F};

// floor((t x (32 - w) + s x w) / 32) of one channel of the given bits at the shift.
uint32_t WeighedChannel(uint16_t t, uint16_t s, uint32_t w, int shift, uint32_t mask) {
    const uint32_t tc = (t >> shift) & mask;
    const uint32_t sc = (s >> shift) & mask;
    return ((tc * (32 - w) + sc * w) / 32) << shift;
}

TEST(PixelBlend, BlendIsTheWeighedSumOfEachChannel) {
    // The spread-form blend is the one rule for every 0..32 weighing of two
    // pixels, also where the source channel is below the target's.
    for (uint16_t t : PIXELS) {
        for (uint16_t s : PIXELS) {
            for (uint32_t w = 0; w <= 32; ++w) {
                const uint32_t expected = WeighedChannel(t, s, w, 11, 0x1F) | WeighedChannel(t, s, w, 5, 0x3F) |
                                          WeighedChannel(t, s, w, 0, 0x1F);
                ASSERT_EQ(pixel_blend::Blend(t, s, w), expected) << std::hex << t << " " << s << " " << std::dec << w;
            }
        }
    }
}

TEST(PixelBlend, EightBitBlendsKeepTheirEnds) {
    for (uint16_t x : PIXELS) {
        for (uint16_t y : PIXELS) {
            EXPECT_EQ(pixel_blend::Mix256(x, y, 256), x);
            EXPECT_EQ(pixel_blend::Mix256(x, y, 0), y);
            EXPECT_EQ(pixel_blend::Toward65536(x, pixel_blend::Widen(y), 0), x);
            EXPECT_EQ(pixel_blend::Toward65536(x, pixel_blend::Widen(x), 65025), x);
        }
    }
    // Half way between black and white per 8-bit channel: (248 x 128) >> 8 = 124.
    EXPECT_EQ(pixel_blend::Mix256(0xFFFF, 0x0000, 128), platform::rgb565::Pack(124, 126, 124));
    // Nearly all the way from black to white: (65025 x 248) >> 16 = 246.
    EXPECT_EQ(pixel_blend::Toward65536(0x0000, pixel_blend::RGB8{248, 252, 248}, 65025),
              platform::rgb565::Pack(246, 250, 246));
}

}  // namespace

}  // namespace pixel_blend_test
