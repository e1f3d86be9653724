// Compressed text bitmaps and text glows.
#include "services/textdraw/text_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"

namespace services_test {
namespace {

constexpr uint16_t COLOUR_1 = 0x1234;
constexpr uint16_t COLOUR_2 = 0xABCD;

// A sprite over a transparent bitmap of colour 1.
std::unique_ptr<LAYER_SPRITE> Blank(int16_t width, int16_t height) {
    KVBITMAP* bitmap = new KVBITMAP();
    bitmap->CreateFilled(width, height, COLOUR_1, 0);
    std::unique_ptr<LAYER_SPRITE> sprite(new LAYER_SPRITE(true));
    sprite->SetBitmap(bitmap, false, true);
    return sprite;
}

void Set(KVBITMAP& bitmap, int32_t x, int32_t y, uint16_t colour, uint8_t alpha) {
    // Both planes share one index. The pitch is counted in pixels and is used in place of the
    // width because rows may be longer than the visible part.
    const size_t at = static_cast<size_t>(y) * bitmap.GetPitch() + x;
    bitmap.GetColorPlane()[at] = colour;
    bitmap.GetAlphaPlane()[at] = alpha;
}

// Switches a setting of the whole process for one scope. The destructor resets it even when an
// ASSERT leaves the test early; otherwise later tests would find their bitmaps uncompressed.
struct DISPLAY_DRAWS_COMPRESSED {
    DISPLAY_DRAWS_COMPRESSED() { SetDisplayDrawsCompressedBitmaps(true); }
    ~DISPLAY_DRAWS_COMPRESSED() { SetDisplayDrawsCompressedBitmaps(false); }
};

TEST(CompressTextBitmapTest, SmallBitmapsAndDisplaysThatDrawCompressedOnesStayAsTheyAre) {
    // 20 x 19 stays as it is while the next test sees 20 x 20 compressed, so the size limit lies
    // between the two.
    std::unique_ptr<LAYER_SPRITE> small = Blank(20, 19);
    CompressTextBitmap(*small, COLOUR_1, COLOUR_2);
    EXPECT_FALSE(small->GetBitmap()->IsCompressed());
    EXPECT_NE(small->GetBitmap()->GetColorPlane(), nullptr);

    DISPLAY_DRAWS_COMPRESSED display;
    // This size would be compressed otherwise, so only the display setting can be what keeps it
    // plain.
    std::unique_ptr<LAYER_SPRITE> large = Blank(20, 20);
    CompressTextBitmap(*large, COLOUR_1, COLOUR_2);
    EXPECT_FALSE(large->GetBitmap()->IsCompressed());
}

TEST(CompressTextBitmapTest, RowsAreCodedAsRunsBehindTheTwoColourHeader) {
    std::unique_ptr<LAYER_SPRITE> sprite = Blank(20, 20);
    KVBITMAP* bitmap = sprite->GetBitmap();
    for (int32_t x = 0; x < 5; ++x) Set(*bitmap, x, 0, COLOUR_1, 32);
    for (int32_t x = 9; x < 11; ++x) Set(*bitmap, x, 0, COLOUR_2, 10);
    for (int32_t x = 11; x < 20; ++x) Set(*bitmap, x, 0, COLOUR_2, 32);
    Set(*bitmap, 3, 1, COLOUR_2, 7);
    Set(*bitmap, 19, 19, COLOUR_1, 1);
    // Compression changes the sprite's bitmap in place, so the copy for the later comparison has
    // to be taken first.
    std::unique_ptr<KVBITMAP> original = bitmap->Clone();

    CompressTextBitmap(*sprite, COLOUR_1, COLOUR_2);
    ASSERT_TRUE(bitmap->IsCompressed());
    EXPECT_EQ(bitmap->GetFlags(), 0x1000001u);
    EXPECT_EQ(bitmap->GetPaletteCount(), 66);
    EXPECT_EQ(bitmap->GetAlphaPlane(), nullptr);
    const uint8_t* block = bitmap->GetDataBlock();
    ASSERT_NE(block, nullptr);
    // The header holds two palettes of 33 entries, one for each alpha from 0 to 32. Bytes 0 to 65
    // repeat colour 1 with the low byte first, 66 to 131 repeat colour 2, and 132 to 197 hold the
    // alphas for both. A pixel's index is thus its alpha for colour 1 and 33 plus its alpha for
    // colour 2.
    for (int32_t i = 0; i < 33; ++i) {
        EXPECT_EQ(block[2 * i] | (block[2 * i + 1] << 8), COLOUR_1);
        EXPECT_EQ(block[66 + 2 * i] | (block[66 + 2 * i + 1] << 8), COLOUR_2);
        EXPECT_EQ(block[132 + i], i);
        EXPECT_EQ(block[165 + i], i);
    }
    const uint32_t* rows = bitmap->GetRowTable();
    ASSERT_NE(rows, nullptr);
    // Row entries are byte offsets from the start of the block, so the first row begins right
    // behind the 198 header bytes and a row ends where the next begins.
    EXPECT_EQ(rows[0], 198u);
    const std::vector<uint8_t> row0(block + rows[0], block + rows[1]);
    // 254 is followed by an index and a count, 255 by a count of transparent pixels, and other
    // bytes are single indices. So this reads 5 pixels of index 32, 4 transparent, two of 43 (33 +
    // 10) and 9 of 65 (33 + 32), which makes 20.
    EXPECT_EQ(row0, (std::vector<uint8_t>{254, 32, 5, 255, 4, 43, 43, 254, 65, 9}));
    const std::vector<uint8_t> row1(block + rows[1], block + rows[2]);
    // Three transparent pixels are written out as zeros, while the four in the row above became a
    // run. Then come 40 (33 + 7) and a run of 16, again 20 pixels in all.
    EXPECT_EQ(row1, (std::vector<uint8_t>{0, 0, 0, 40, 255, 16}));

    bitmap->Decompress();
    for (size_t i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(bitmap->GetAlphaPlane()[i], original->GetAlphaPlane()[i]);
        // The colour of a transparent pixel is not part of the coding, so only visible pixels are
        // compared.
        if (original->GetAlphaPlane()[i] > 0) {
            ASSERT_EQ(bitmap->GetColorPlane()[i], original->GetColorPlane()[i]);
        }
    }
}

// The glow's alpha at (x, y) around a text pixel of alpha 32 at (1, 1) of
// a 3 x 3 text bitmap.
class GlowTest : public ::testing::Test {
protected:
    std::unique_ptr<LAYER_SPRITE> Glow(int32_t radius, int32_t type) {
        // The text sprite is gone when this returns, so the glow must not depend on it.
        std::unique_ptr<LAYER_SPRITE> text = Blank(3, 3);
        Set(*text->GetBitmap(), 1, 1, COLOUR_1, 32);
        return BuildTextGlow(*text, radius, type, 0x07E0);
    }
    static int32_t Alpha(const KVBITMAP& glow, int32_t x, int32_t y) {
        return glow.GetAlphaPlane()[static_cast<size_t>(y) * glow.GetPitch() + x];
    }
    // Counts the pixels with any alpha, which lets a test rule out stray pixels beside the few it
    // looks at.
    static int32_t Written(const KVBITMAP& glow) {
        int32_t count = 0;
        for (int32_t i = 0; i < glow.GetWidth() * glow.GetHeight(); ++i) count += glow.GetAlphaPlane()[i] > 0;
        return count;
    }
};

TEST_F(GlowTest, HaloWeightsFallWithTheCityBlockDistance) {
    std::unique_ptr<LAYER_SPRITE> sprite = Glow(2, 0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetFlags(), LAYER_SPRITE::FLAG_ALPHA_PLANE);
    const KVBITMAP* glow = sprite->GetBitmap();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetWidth(), 7);
    EXPECT_EQ(glow->GetHeight(), 7);
    EXPECT_TRUE(glow->GetFlags() & KVBITMAP::FLAG_ALPHA);
    EXPECT_EQ(glow->GetColorPlane()[0], 0x07E0);
    // The glow is wider than the text by the radius on each side, 3 + 2 * 2 = 7, which moves the
    // text pixel from (1, 1) to (3, 3).
    const int32_t c = 3;  // the text pixel's centre
    EXPECT_EQ(Alpha(*glow, c, c), 0);
    EXPECT_EQ(Alpha(*glow, c + 1, c), 32);
    EXPECT_EQ(Alpha(*glow, c, c - 1), 32);
    EXPECT_EQ(Alpha(*glow, c + 2, c), 16);
    EXPECT_EQ(Alpha(*glow, c + 1, c + 1), 16);
    EXPECT_EQ(Alpha(*glow, c + 2, c + 1), 0);
    // Four pixels at distance 1 carry the full 32 and eight at distance 2 carry half of it. The
    // text pixel itself stays empty.
    EXPECT_EQ(Written(*glow), 12);
}

TEST_F(GlowTest, ShadowsRoundOutlinesAndRefusals) {
    std::unique_ptr<LAYER_SPRITE> shadowSprite = Glow(1, 2);
    ASSERT_NE(shadowSprite, nullptr);
    const KVBITMAP* shadow = shadowSprite->GetBitmap();
    // Type 2 gives one displaced copy at full alpha and no spread: with radius 1 the pixel from
    // (1, 1) lands on (3, 3).
    EXPECT_EQ(Alpha(*shadow, 3, 3), 32);
    EXPECT_EQ(Written(*shadow), 1);

    std::unique_ptr<LAYER_SPRITE> roundSprite = Glow(2, 4);
    ASSERT_NE(roundSprite, nullptr);
    const KVBITMAP* round = roundSprite->GetBitmap();
    // The 5 x 5 square around the centre has 25 pixels; without its four corners and the centre 20
    // remain. Unlike the halo, the alpha does not fall off: (2, 1) has the full 32.
    EXPECT_EQ(Written(*round), 20);
    EXPECT_EQ(Alpha(*round, 1, 1), 0);
    EXPECT_EQ(Alpha(*round, 5, 5), 0);
    EXPECT_EQ(Alpha(*round, 2, 1), 32);
    EXPECT_EQ(Alpha(*round, 3, 3), 0);

    // A radius of 0 leaves nothing to draw and yields null, as does the bitmap below that was
    // created with colour alone.
    EXPECT_EQ(Glow(0, 0), nullptr);
    KVBITMAP* colourOnly = new KVBITMAP();
    colourOnly->CreateColor(3, 3, COLOUR_1);
    LAYER_SPRITE colourSprite(true);
    colourSprite.SetBitmap(colourOnly, false, true);
    EXPECT_EQ(BuildTextGlow(colourSprite, 2, 0, 0), nullptr);
}

}  // namespace
}  // namespace services_test
