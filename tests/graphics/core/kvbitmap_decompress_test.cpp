/*
 * Decodes small hand-written run-length images and compares each pixel's colour and alpha with
 * lists. In a row, code 0 is one transparent pixel, 255 n is n of them, 254 e n is entry e
 * repeated n times, 253 takes a two-byte base for later entries, and another code is one pixel of
 * that entry. The first tests fix this format and the state left after decoding. The later ones
 * damage the rows, the row table or the palette count and expect transparent pixels wherever
 * decoding had to stop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "tests/graphics/core/run_length_block.h"

namespace {

using graphics_test::AlphaAt;
using graphics_test::ColourAt;
using graphics_test::MakeCompressed;
using graphics_test::RUN_LENGTH_IMAGE;

// Also the colour written for pixels that were never decoded, so the expected lists use it for
// both.
constexpr uint16_t T = 0xF81F;  // transparent
constexpr uint16_t RED = 0xF800;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t GREEN = 0x07E0;

// Entry 5 red, entry 1 blue; one row of width 7:
// 0 | 255 3 | 254 5 2 | 1.
RUN_LENGTH_IMAGE SampleRow() {
    RUN_LENGTH_IMAGE image;
    image.palette = {0x1111, BLUE, 0x2222, 0x3333, 0x4444, RED};
    // The pixels add up to the width: 1 + 3 + 2 + 1 = 7.
    image.rows = {{0, 255, 3, 254, 5, 2, 1}};
    image.width = 7;
    image.height = 1;
    return image;
}

std::vector<uint16_t> Colours(const KVBITMAP& b, int row) {
    std::vector<uint16_t> out;
    for (int x = 0; x < b.GetWidth(); ++x) out.push_back(ColourAt(b, x, row));
    return out;
}

std::vector<int> Alphas(const KVBITMAP& b, int row) {
    std::vector<int> out;
    for (int x = 0; x < b.GetWidth(); ++x) out.push_back(AlphaAt(b, x, row));
    return out;
}

TEST(KvBitmapDecompressTest, RowCodesGiveTransparentRunsAndPaletteRuns) {
    std::unique_ptr<KVBITMAP> plain = MakeCompressed(SampleRow());
    plain->Decompress();
    EXPECT_EQ(Colours(*plain, 0), (std::vector<uint16_t>{T, T, T, T, RED, RED, BLUE}));
    // Without an alpha table a drawn pixel gets 32, fully opaque, and a transparent one 0.
    EXPECT_EQ(Alphas(*plain, 0), (std::vector<int>{0, 0, 0, 0, 32, 32, 32}));

    RUN_LENGTH_IMAGE withTable = SampleRow();
    // Runs parallel to the palette: entry 5 gives the red pixels alpha 12, and entry 1 gives the
    // blue pixel 20.
    withTable.alphaTable = {1, 20, 3, 4, 5, 12};
    std::unique_ptr<KVBITMAP> alpha = MakeCompressed(withTable);
    alpha->Decompress();
    EXPECT_EQ(Colours(*alpha, 0), (std::vector<uint16_t>{T, T, T, T, RED, RED, BLUE}));
    EXPECT_EQ(Alphas(*alpha, 0), (std::vector<int>{0, 0, 0, 0, 12, 12, 20}));
}

TEST(KvBitmapDecompressTest, TheResultHasPlanesAndNoCompressedState) {
    std::unique_ptr<KVBITMAP> bitmap = MakeCompressed(SampleRow(), KVBITMAP::FLAG_FILE_BIT1);
    bitmap->Decompress();
    EXPECT_FALSE(bitmap->IsCompressed());
    // The flag from the file survives decoding, and the compressed state gives way to an alpha
    // plane.
    EXPECT_EQ(bitmap->GetFlags(), KVBITMAP::FLAG_ALPHA | KVBITMAP::FLAG_FILE_BIT1);
    EXPECT_EQ(bitmap->GetPaletteCount(), 0);
    EXPECT_EQ(bitmap->GetRowTable(), nullptr);
    EXPECT_EQ(bitmap->GetPitch(), 7);
    ASSERT_NE(bitmap->GetAlphaPlane(), nullptr);
    // A constant 120, then 7 two-byte colours and 7 alpha bytes: 141.
    EXPECT_EQ(bitmap->GetSize(), 120u + 14u + 7u);
}

TEST(KvBitmapDecompressTest, TheBaseCodeMovesToAnAbsoluteEntry) {
    RUN_LENGTH_IMAGE image;
    image.palette.assign(302, 0x0000);
    image.palette[300] = RED;
    image.palette[301] = GREEN;
    // The base is stored low byte first: 0x2C, 0x01 is 300. Code 1 then means entry 301, green.
    // The base entry itself needs the run 254 0 1, since a plain code 0 is a transparent pixel.
    image.rows = {{253, 0x2C, 0x01, 1, 254, 0, 1}};
    image.width = 2;
    image.height = 1;
    std::unique_ptr<KVBITMAP> bitmap = MakeCompressed(image);
    bitmap->Decompress();
    EXPECT_EQ(Colours(*bitmap, 0), (std::vector<uint16_t>{GREEN, RED}));
}

TEST(KvBitmapDecompressTest, AKeyColouredEntryIsInvisibleOnlyWithAnAlphaTable) {
    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, T};
    // Reaches the key-coloured entry once by a single code and once by a run, so both paths are
    // checked.
    image.rows = {{1, 254, 1, 1}};
    image.width = 2;
    image.height = 1;
    std::unique_ptr<KVBITMAP> plain = MakeCompressed(image);
    plain->Decompress();
    EXPECT_EQ(Colours(*plain, 0), (std::vector<uint16_t>{T, T}));
    EXPECT_EQ(Alphas(*plain, 0), (std::vector<int>{32, 32}));

    // The table asks for 32, yet the key colour wins and both pixels get alpha 0.
    image.alphaTable = {32, 32};
    std::unique_ptr<KVBITMAP> alpha = MakeCompressed(image);
    alpha->Decompress();
    EXPECT_EQ(Alphas(*alpha, 0), (std::vector<int>{0, 0}));
}

TEST(KvBitmapDecompressTest, ADoubledBitmapGivesTwoByTwoBlocks) {
    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000};
    image.alphaTable = {0, 4, 8, 12, 16};
    // Codes count source pixels: four per row and two rows fill 8 x 4 pixels.
    image.rows = {{1, 2, 3, 4}, {4, 3, 254, 1, 2}};
    image.width = 8;
    image.height = 4;
    image.doubled = true;
    std::unique_ptr<KVBITMAP> bitmap = MakeCompressed(image);
    bitmap->Decompress();
    const uint16_t source[2][4] = {{0x1000, 0x2000, 0x3000, 0x4000}, {0x4000, 0x3000, 0x1000, 0x1000}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(ColourAt(*bitmap, x, y), source[y / 2][x / 2]) << x << "," << y;
            // The colour's top four bits are its entry number, and entry n has alpha 4n: 0x3000 is
            // entry 3 with alpha 12.
            EXPECT_EQ(AlphaAt(*bitmap, x, y), (source[y / 2][x / 2] >> 12) * 4) << x << "," << y;
        }
    }
    // Compares whole pixel rows, 8 pixels of 2 bytes: row 0 with row 1, then row 2 with row 3.
    EXPECT_EQ(std::memcmp(bitmap->GetColorPlane(), bitmap->GetColorPlane() + 8, 16), 0);
    EXPECT_EQ(std::memcmp(bitmap->GetColorPlane() + 16, bitmap->GetColorPlane() + 24, 16), 0);
}

// Damaged data: every case decodes inside the buffers (the sanitizer build
// watches the accesses) and leaves the pixels it cannot decode transparent.
TEST(KvBitmapDecompressTest, DamagedRowsStayInsideTheBuffersAndEndTransparent) {
    struct CASE {
        std::string name;
        std::vector<uint8_t> row;
        bool doubled;
        bool alphaTable;
        uint16_t paletteCount;    // 0: the palette's real size
        uint32_t rowOffsetShift;  // added to the row table entry
        std::vector<uint16_t> colours;
        std::vector<int> alphas;
    };
    const uint16_t B = BLUE, R = RED;
    // Runs are clipped at the width: after one blue pixel, a transparent run of 250 covers just
    // the 3 that remain. An entry outside the palette ends the row instead of being skipped, so in
    // {1, 7, 1} the last code draws nothing. A code whose operands are cut off draws nothing
    // either. A palette count of 1000 does not fit the block, and then no pixel is decoded at all.
    const std::vector<CASE> cases = {
        {"run past the width", {254, 1, 200}, false, false, 0, 0, {B, B, B, B}, {32, 32, 32, 32}},
        {"doubled run past the width", {1, 254, 2, 200}, true, false, 0, 0, {B, B, R, R}, {32, 32, 32, 32}},
        {"transparent run past the width", {1, 255, 250}, false, false, 0, 0, {B, T, T, T}, {32, 0, 0, 0}},
        {"single codes past the width", {1, 2, 1, 2, 1, 2, 1}, false, true, 0, 0, {B, R, B, R}, {9, 7, 9, 7}},
        {"entry beyond the palette", {1, 7, 1}, false, false, 0, 0, {B, T, T, T}, {32, 0, 0, 0}},
        {"base beyond the palette", {253, 0, 1, 1, 2}, false, true, 0, 0, {T, T, T, T}, {0, 0, 0, 0}},
        {"run of an entry beyond the palette", {1, 254, 3, 2}, false, false, 0, 0, {B, T, T, T}, {32, 0, 0, 0}},
        {"row ends short", {2}, false, false, 0, 0, {R, T, T, T}, {32, 0, 0, 0}},
        {"base code cut by the block's end", {1, 253, 0}, false, false, 0, 0, {B, T, T, T}, {32, 0, 0, 0}},
        {"run code cut by the block's end", {2, 254, 1}, false, false, 0, 0, {R, T, T, T}, {32, 0, 0, 0}},
        {"transparent run cut by the block's end", {2, 255}, false, true, 0, 0, {R, T, T, T}, {7, 0, 0, 0}},
        {"row table past the block", {1, 1, 1, 1}, false, false, 0, 1000, {T, T, T, T}, {0, 0, 0, 0}},
        {"palette count beyond the block", {1, 200, 1}, false, true, 1000, 0, {T, T, T, T}, {0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RUN_LENGTH_IMAGE image;
        image.palette = {0x0000, B, R};
        if (c.alphaTable) image.alphaTable = {0, 9, 7};
        image.rows = {c.row};
        image.width = 4;
        // One row of codes gives two pixel rows when doubled, and both are compared with the same
        // lists below.
        image.height = c.doubled ? 2 : 1;
        image.doubled = c.doubled;
        std::unique_ptr<KVBITMAP> bitmap = MakeCompressed(image);
        // Set after the block is built, so the count disagrees with the data it describes.
        if (c.paletteCount) bitmap->SetPaletteCount(c.paletteCount);
        if (c.rowOffsetShift) {
            // The image has one row of codes, so a one-entry table replaces the old one; the
            // bitmap takes ownership of it.
            PLANE_PTR<uint32_t> table = AllocPlane<uint32_t>(1);
            table.get()[0] = bitmap->GetRowTable()[0] + c.rowOffsetShift;
            bitmap->SetRowTable(std::move(table));
        }
        bitmap->Decompress();
        ASSERT_FALSE(bitmap->IsCompressed());
        for (int y = 0; y < bitmap->GetHeight(); ++y) {
            EXPECT_EQ(Colours(*bitmap, y), c.colours);
            EXPECT_EQ(Alphas(*bitmap, y), c.alphas);
        }
    }
}

TEST(KvBitmapDecompressTest, AMissingRowTableOrAnOddDoubledHeightLeavesTransparentRows) {
    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, BLUE};
    image.rows = {{254, 1, 2}};
    image.width = 4;
    image.height = 3;
    image.doubled = true;
    std::unique_ptr<KVBITMAP> odd = MakeCompressed(image);
    // Height 3 holds one complete doubled row, pixel rows 0 and 1. Row 2 has no source row and
    // stays transparent.
    odd->Decompress();
    EXPECT_EQ(Colours(*odd, 1), (std::vector<uint16_t>{BLUE, BLUE, BLUE, BLUE}));
    EXPECT_EQ(Colours(*odd, 2), (std::vector<uint16_t>{T, T, T, T}));
    EXPECT_EQ(Alphas(*odd, 2), (std::vector<int>{0, 0, 0, 0}));

    image.doubled = false;
    image.height = 1;
    std::unique_ptr<KVBITMAP> noTable = MakeCompressed(image);
    // With no table the row's start is unknown, so even the two pixels its codes describe stay
    // transparent.
    noTable->SetRowTable(nullptr);
    noTable->Decompress();
    EXPECT_EQ(Colours(*noTable, 0), (std::vector<uint16_t>{T, T, T, T}));
}

}  // namespace
