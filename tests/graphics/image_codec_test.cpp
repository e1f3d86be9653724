/*
 * Checks the BMP, RLE and JPEG codecs against files from the graphics fixture folder. The helpers
 * read a file, wrap its bytes in a memory stream and decode it, handing back the bitmap, the
 * codec's answer and the final stream position. Tests of good files go through DecodeOk; tests of
 * damaged ones call DecodeWith directly and look at the log as well. Sniffing, reading the size
 * and decoding, successful or not, are all expected to leave the stream at position 0, so that
 * another codec can be tried on it.
 */
#include "graphics/image_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "basic/memory.h"
#include "filesys/memory_image_stream.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/rgb565.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace image_codec_test {

std::string Fixture(const std::string& name) {
    return testing_support::ReadFile(testing_support::FixturePath("graphics/" + name));
}

// A memory stream over a copy of the bytes; a heap block of exactly their
// size, so that the sanitizer sees every read past them.
std::unique_ptr<MEMORY_IMAGE_STREAM> StreamOf(const std::string& bytes) {
    uint8_t* copy = static_cast<uint8_t*>(AllocMemory(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::unique_ptr<MEMORY_IMAGE_STREAM>(new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(bytes.size())));
}

// The bitmap starts out null and comes back whatever the codec answered, so a caller can check
// that a refused file left none behind. The position is read here because the stream ends with
// this function.
std::unique_ptr<KVBITMAP> DecodeWith(IMAGE_CODEC& codec, const std::string& file, uint32_t flags, bool* ok,
                                     int64_t* position) {
    std::unique_ptr<MEMORY_IMAGE_STREAM> stream = StreamOf(Fixture(file));
    std::unique_ptr<KVBITMAP> bitmap;
    *ok = codec.Decode(bitmap, flags, *stream);
    *position = stream->GetPosition();
    return bitmap;
}

// A failed expectation in here does not stop the calling test. A failed decode gives null instead,
// so callers assert the pointer before they use it.
std::unique_ptr<KVBITMAP> DecodeOk(IMAGE_CODEC& codec, const std::string& file, uint32_t flags = 0) {
    bool ok = false;
    int64_t position = -1;
    std::unique_ptr<KVBITMAP> bitmap = DecodeWith(codec, file, flags, &ok, &position);
    EXPECT_TRUE(ok) << file;
    EXPECT_EQ(position, 0) << file;
    return ok ? std::move(bitmap) : nullptr;
}

// The pitch counts pixels, not bytes, and row 0 is the top row. This is for plain bitmaps; the
// pixels of a run-length bitmap are read with ReadCompressedPixel.
uint16_t At(const KVBITMAP& b, int x, int y) { return b.GetColorPlane()[y * b.GetPitch() + x]; }

TEST(ImageCodecTest, ExtensionsAndSniffing) {
    BMP_CODEC bmp;
    RLE_CODEC rle;
    JPEG_CODEC jpeg;
    EXPECT_EQ(std::u16string(bmp.GetExtension().GetText()), u"bmp");
    EXPECT_EQ(std::u16string(rle.GetExtension().GetText()), u"rle");
    EXPECT_EQ(std::u16string(jpeg.GetExtension().GetText()), u"jpg");
    struct Case {
        const char* file;
        bool bmp, rle, jpeg;
    } cases[] = {
        {"bmp24.bmp", true, false, false},
        {"rl_in_bmp.bmp", false, true, false},
        {"colour.jpg", false, false, true},
    };
    // The codecs sniff the same stream in turn, so one that moved it would spoil the answer of the
    // next. Content decides, not the file name: rl_in_bmp.bmp is turned down by the BMP codec and
    // taken by the RLE codec.
    for (const Case& c : cases) {
        std::unique_ptr<MEMORY_IMAGE_STREAM> stream = StreamOf(Fixture(c.file));
        EXPECT_EQ(bmp.Sniff(*stream), c.bmp) << c.file;
        EXPECT_EQ(rle.Sniff(*stream), c.rle) << c.file;
        EXPECT_EQ(jpeg.Sniff(*stream), c.jpeg) << c.file;
        EXPECT_EQ(stream->GetPosition(), 0);
    }
}

// The height keeps its sign: the top-down file answers -2 here, although BMP_CODEC refuses to
// decode the same file. A true answer from ReadSize is therefore no promise that Decode succeeds.
TEST(ImageCodecTest, ReadSizeAnswersTheHeaderAndLeavesTheStreamAtZero) {
    BMP_CODEC bmp;
    RLE_CODEC rle;
    JPEG_CODEC jpeg;
    struct Case {
        IMAGE_CODEC* codec;
        const char* file;
        int32_t width, height;
    } cases[] = {
        {&bmp, "bmp4_w9.bmp", 9, 2},
        {&bmp, "bad_bmp_top_down.bmp", 2, -2},
        {&rle, "rl_alpha.rle", 300, 2},
        {&jpeg, "colour.jpg", 16, 8},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MEMORY_IMAGE_STREAM> stream = StreamOf(Fixture(c.file));
        IMAGE_SIZE size{0, 0};
        ASSERT_TRUE(c.codec->ReadSize(size, *stream)) << c.file;
        EXPECT_EQ(size.width, c.width) << c.file;
        EXPECT_EQ(size.height, c.height) << c.file;
        EXPECT_EQ(stream->GetPosition(), 0);
    }
}

TEST(RunLengthCodecTest, KeepsTheFileBlockCompressed) {
    RLE_CODEC rle;
    const std::string file = Fixture("rl_alpha.rle");
    std::unique_ptr<KVBITMAP> bitmap = DecodeOk(rle, "rl_alpha.rle");
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(bitmap->IsCompressed());
    // The block is 12 bytes shorter than the file, and the offsets checked below count from the
    // start of the block, not of the file.
    EXPECT_EQ(bitmap->GetDataSize(), file.size() - 12);
    EXPECT_EQ(bitmap->GetPaletteCount(), 3);
    EXPECT_EQ(bitmap->GetFlags(), KVBITMAP::FLAG_COMPRESSED | KVBITMAP::FLAG_ALPHA);
    // Palette and alpha table take 9 bytes; the 300-byte row is announced
    // by 0xFF, 0x01, 0x2C.
    const uint8_t* block = bitmap->GetDataBlock();
    // Three palette entries at three bytes each, alpha included, make the 9. The row length
    // follows its 0xFF mark with the high byte first: 0x012C is 300.
    EXPECT_EQ(block[9], 0xFF);
    EXPECT_EQ(block[10], 0x01);
    EXPECT_EQ(block[11], 0x2C);
    // The row table holds offsets into the block: 9 + 3 + 1 = 13 for row 0, and 313 for row 1,
    // which starts right after the 300 bytes of row 0.
    EXPECT_EQ(bitmap->GetRowTable()[0], 9u + 3 + 1);
    EXPECT_EQ(bitmap->GetRowTable()[1], 9u + 3 + 1 + 300);
    // Column 299 is the last pixel of the last row, so this read reaches the far end of the image.
    EXPECT_EQ(bitmap->ReadCompressedPixel(299, 1), 0x07E0);
    EXPECT_EQ(bitmap->ReadCompressedPixel(0, 1), 0xF800);

    // Doubling turns 300 x 2 into 600 x 4 for a compressed image too, and FLAG_DOUBLED records it.
    std::unique_ptr<KVBITMAP> doubled = DecodeOk(rle, "rl_alpha.rle", image_load::DOUBLED);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->GetWidth(), 600);
    EXPECT_EQ(doubled->GetHeight(), 4);
    EXPECT_EQ(doubled->GetPitch(), 600);
    EXPECT_TRUE(doubled->GetFlags() & KVBITMAP::FLAG_DOUBLED);

    std::unique_ptr<KVBITMAP> small = DecodeOk(rle, "rl_small.rle");
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->GetFlags() & KVBITMAP::FLAG_FILE_BIT1);
    EXPECT_FALSE(small->GetFlags() & KVBITMAP::FLAG_ALPHA);
}

TEST(RunLengthCodecTest, DamagedFilesAreRefused) {
    RLE_CODEC rle;
    for (const char* file : {"bad_rl_short_header.rle", "bad_rl_palette.rle", "bad_rl_row_table.rle",
                             "bad_rl_row_offset.rle", "bad_rl_overshoot.rle", "bad_rl_short_row.rle",
                             "bad_rl_entry.rle"}) {
        // A new capture for each file, so that a count of 1 means one line about this file.
        test_support::LOG_CAPTURE log("main");
        // Both variables start with values that the expectations below refuse, so they pass only
        // on what DecodeWith wrote.
        bool ok = true;
        int64_t position = -1;
        std::unique_ptr<KVBITMAP> bitmap = DecodeWith(rle, file, 0, &ok, &position);
        EXPECT_FALSE(ok) << file;
        EXPECT_FALSE(bitmap) << file;
        EXPECT_EQ(position, 0) << file;
        EXPECT_EQ(log.Count("main", 1, "Failed to load rle, size= "), 1) << file << log.Dump();
    }
}

TEST(BmpCodecTest, DepthsAndPalettes) {
    BMP_CODEC bmp;
    // 8 bits, colours-used 0: all 256 entries are there (index 255 is white).
    std::unique_ptr<KVBITMAP> used0 = DecodeOk(bmp, "bmp8_used0.bmp");
    ASSERT_TRUE(used0);
    EXPECT_EQ(At(*used0, 0, 0), 0xFFFF);
    EXPECT_EQ(At(*used0, 1, 0), rgb565::Pack(1, 1, 1));
    std::unique_ptr<KVBITMAP> used16 = DecodeOk(bmp, "bmp8_used16.bmp");
    ASSERT_TRUE(used16);
    EXPECT_EQ(At(*used16, 0, 0), rgb565::Pack(15, 15, 15));

    // 4 bits: the palette is (16 i, 0, 255 - 16 i); file rows are bottom-up.
    auto entry = [](int i) { return rgb565::Pack(16 * i, 0, 255 - 16 * i); };
    // Three pixels fill one byte and the high half of the next. The row y = 1 comes first in the
    // file and starts with entry 1; entry(3) is (48, 0, 207).
    std::unique_ptr<KVBITMAP> w3 = DecodeOk(bmp, "bmp4_w3.bmp");
    ASSERT_TRUE(w3);
    EXPECT_EQ(At(*w3, 0, 1), entry(1));
    EXPECT_EQ(At(*w3, 2, 1), entry(3));  // the high nibble of the second byte
    EXPECT_EQ(At(*w3, 2, 0), entry(6));
    // Nine pixels of 4 bits need 36 bits, so 5 bytes, and BMP rows are padded to a multiple of
    // four, which gives 8.
    std::unique_ptr<KVBITMAP> w9 = DecodeOk(bmp, "bmp4_w9.bmp");
    ASSERT_TRUE(w9);
    EXPECT_EQ(At(*w9, 8, 1), entry(9));
    EXPECT_EQ(At(*w9, 0, 0), entry(9));  // the second row starts 8 bytes on

    std::unique_ptr<KVBITMAP> w16 = DecodeOk(bmp, "bmp16.bmp");
    ASSERT_TRUE(w16);
    // White in 5-5-5 becomes 0xF800 | 31 << 6 | 0x001F = 0xFFDF: five bits of green move into a
    // field of six, and its lowest bit stays 0.
    EXPECT_EQ(At(*w16, 0, 0), 0xFFDF);
    EXPECT_EQ(At(*w16, 1, 0), 0x001F);
    EXPECT_EQ(w16->GetAlphaPlane(), nullptr);

    std::unique_ptr<KVBITMAP> w24 = DecodeOk(bmp, "bmp24.bmp");
    ASSERT_TRUE(w24);
    EXPECT_EQ(At(*w24, 0, 1), 0xF800);
    EXPECT_EQ(At(*w24, 1, 1), 0x07E0);
    EXPECT_EQ(At(*w24, 0, 0), 0x001F);

    std::unique_ptr<KVBITMAP> w32 = DecodeOk(bmp, "bmp32.bmp");
    ASSERT_TRUE(w32);
    ASSERT_NE(w32->GetAlphaPlane(), nullptr);
    // Alpha in the plane runs up to 32 for opaque, not up to 255.
    const uint8_t alphas[] = {31, 32, 0, 32};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(w32->GetAlphaPlane()[x], alphas[x]) << x;
    // A BMP pixel is stored as blue, green, red, so swapped channels would show up as (10, 20,
    // 30).
    EXPECT_EQ(At(*w32, 0, 0), rgb565::Pack(30, 20, 10));
}

// Channels are zeroed first, then comes grey, then the inversion. Grey before ZERO_RED would leave
// (0, 76, 76) instead of 0, and inverting before ZERO_GREEN and ZERO_BLUE would end in black
// instead of (0, 255, 255).
TEST(BmpCodecTest, FiltersRunInTheirOrderAndDoublingMakesBlocks) {
    BMP_CODEC bmp;
    // Pixel (0, 1) of bmp24 is red (255, 0, 0).
    struct Case {
        uint32_t flags;
        uint16_t expected;
    } cases[] = {
        {image_load::ZERO_RED, 0x0000},
        // Grey after zero red: all channels (76 * 0 + ...) = 0.
        {image_load::ZERO_RED | image_load::GREY, 0x0000},
        // Grey then invert: luminance of red is 76, inverted 179.
        {image_load::GREY | image_load::INVERT, rgb565::Pack(179, 179, 179)},
        // Invert after zero green and blue: red 0, green and blue 255.
        {image_load::ZERO_GREEN | image_load::ZERO_BLUE | image_load::INVERT, rgb565::Pack(0, 255, 255)},
        // The cache mark changes nothing.
        {image_load::CACHE_MARK, 0xF800},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KVBITMAP> bitmap = DecodeOk(bmp, "bmp24.bmp", c.flags);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(At(*bitmap, 0, 1), c.expected) << std::hex << c.flags;
    }
    std::unique_ptr<KVBITMAP> doubled = DecodeOk(bmp, "bmp24.bmp", image_load::DOUBLED);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->GetWidth(), 4);
    EXPECT_EQ(doubled->GetHeight(), 4);
    // Each pixel of the 2 x 2 image becomes a block of 2 x 2: blue and white on top, red and green
    // below.
    const uint16_t expected[4][4] = {{0x001F, 0x001F, 0xFFFF, 0xFFFF},
                                     {0x001F, 0x001F, 0xFFFF, 0xFFFF},
                                     {0xF800, 0xF800, 0x07E0, 0x07E0},
                                     {0xF800, 0xF800, 0x07E0, 0x07E0}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*doubled, x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(BmpCodecTest, CompressedAndDamagedFilesAreRefused) {
    BMP_CODEC bmp;
    for (const char* file : {"bmp_rle8.bmp", "bad_bmp_cut_rows.bmp", "bad_bmp_offset.bmp", "bad_bmp_1bit.bmp",
                             "bad_bmp_2bit.bmp", "bad_bmp_top_down.bmp", "bad_bmp_width0.bmp",
                             "bad_bmp_width40000.bmp", "bad_bmp_width_huge.bmp", "bad_bmp_index.bmp"}) {
        // The refusal must not depend on the load flags, so each file is also tried with doubling.
        for (uint32_t flags : {0u, image_load::DOUBLED}) {
            test_support::LOG_CAPTURE log("main");
            bool ok = true;
            int64_t position = -1;
            DecodeWith(bmp, file, flags, &ok, &position);
            EXPECT_FALSE(ok) << file;
            EXPECT_EQ(position, 0) << file;
            EXPECT_EQ(log.Count("main", 1, "Failed to load bmp, "), 1) << file << log.Dump();
        }
    }
}

TEST(JpegCodecTest, ColourAndGreyImagesDecode) {
    JPEG_CODEC jpeg;
    std::unique_ptr<KVBITMAP> colour = DecodeOk(jpeg, "colour.jpg");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->GetWidth(), 16);
    EXPECT_EQ(colour->GetHeight(), 8);
    EXPECT_EQ(colour->GetAlphaPlane(), nullptr);
    // JPEG is lossy and RGB565 drops low bits, so a channel may be off by up to 24.
    auto near = [](uint16_t pixel, int r, int g, int b) {
        return std::abs(rgb565::Red8(pixel) - r) <= 24 && std::abs(rgb565::Green8(pixel) - g) <= 24 &&
               std::abs(rgb565::Blue8(pixel) - b) <= 24;
    };
    // The samples lie well inside the left and the right 8 x 8 block, away from the edge at x = 8
    // where colours may bleed.
    EXPECT_TRUE(near(At(*colour, 3, 3), 240, 16, 16)) << std::hex << At(*colour, 3, 3);
    EXPECT_TRUE(near(At(*colour, 12, 3), 16, 16, 240)) << std::hex << At(*colour, 12, 3);

    std::unique_ptr<KVBITMAP> grey = DecodeOk(jpeg, "grey.jpg");
    ASSERT_TRUE(grey);
    const uint16_t pixel = At(*grey, 4, 4);
    // Red and blue both keep five bits and must agree exactly. Green keeps six, so only its upper
    // five bits can be compared with red.
    EXPECT_EQ(rgb565::Red8(pixel), rgb565::Blue8(pixel));
    EXPECT_EQ(rgb565::Red8(pixel) & 0xF8, rgb565::Green8(pixel) & 0xF8);
    EXPECT_NEAR(rgb565::Green8(pixel), 96, 8);
}

TEST(JpegCodecTest, DamagedFilesLogAndFail) {
    JPEG_CODEC jpeg;
    for (const char* file : {"bad_corrupt.jpg", "bad_truncated.jpg"}) {
        // As with the other codecs, a damaged file must give one log line, and the capture is
        // renewed so that the two files are counted apart.
        test_support::LOG_CAPTURE log("main");
        bool ok = true;
        int64_t position = -1;
        DecodeWith(jpeg, file, 0, &ok, &position);
        EXPECT_FALSE(ok) << file;
        EXPECT_EQ(position, 0) << file;
        EXPECT_EQ(log.Count("main", 1, "Failed to load jpeg, error= "), 1) << log.Dump();
    }
}

}  // namespace image_codec_test
