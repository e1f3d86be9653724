/*
 * Checks the BMP and JPEG writers against an in-memory stream. Pictures of 16-bit pixels go
 * through WriteBmpFile or WriteJpegFile into a BYTES_SINK, and the collected bytes are read back,
 * at fixed offsets for BMP and with libjpeg for JPEG. A sink with a small limit plays the part of
 * a stream that fills up, and both writers must then return false. ConvertToRgb24 is tested on its
 * own for the order of rows and channels.
 */
#include "graphics/screenshot_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "filesys/stream_sink.h"
#include "tests/support/log_capture.h"

namespace {

// Collects what is written; refuses everything past `limit` bytes.
class BYTES_SINK : public STREAM_SINK {
public:
    explicit BYTES_SINK(size_t limit = SIZE_MAX) : limit_(limit) {}
    int32_t GetError() const override { return 0; }
    int32_t Write(const void* data, uint32_t length) override {
        // Comparing with the limit first keeps the unsigned subtraction from wrapping. With a
        // limit of 10, a first write of 54 bytes stores 10 and returns 10; GetError stays 0, so
        // the short count is the only sign of failure.
        const size_t room = limit_ > bytes.size() ? limit_ - bytes.size() : 0;
        const size_t taken = length < room ? length : room;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + taken);
        return static_cast<int32_t>(taken);
    }
    bool Flush() override { return true; }

    std::vector<uint8_t> bytes;

private:
    size_t limit_;
};

// Reads a little-endian 32-bit value. The top byte is cast first because shifting it by 24 as a
// plain int could reach the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ScreenshotWriterTest, BmpHeaderRowsAndColours) {
    for (int32_t width : {240, 241}) {
        SCOPED_TRACE(width);
        const int32_t height = 2;
        std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
        pixels[0] = 0xFFFF;          // top left
        pixels[width] = 0x8410;      // bottom left
        BYTES_SINK sink;
        ASSERT_TRUE(WriteBmpFile(width, height, pixels.data(), &sink, false));
        // Rows are padded to a multiple of four bytes: 240 * 3 = 720 needs nothing, 241 * 3 = 723
        // becomes 724.
        const int32_t row = width == 240 ? 720 : 724;
        EXPECT_EQ(BmpRowLength(width), row);
        ASSERT_EQ(sink.bytes.size(), 54u + row * height);
        EXPECT_EQ(sink.bytes[0], 'B');
        EXPECT_EQ(sink.bytes[1], 'M');
        EXPECT_EQ(Get32(sink.bytes, 2), 54u + row * height);
        EXPECT_EQ(Get32(sink.bytes, 10), 54u);
        EXPECT_EQ(Get32(sink.bytes, 14), 40u);
        EXPECT_EQ(Get32(sink.bytes, 18), static_cast<uint32_t>(width));
        EXPECT_EQ(Get32(sink.bytes, 22), 2u);
        EXPECT_EQ(sink.bytes[26], 1);
        EXPECT_EQ(sink.bytes[28], 24);
        EXPECT_EQ(Get32(sink.bytes, 34), static_cast<uint32_t>(row * height));
        EXPECT_EQ(Get32(sink.bytes, 38), 7874u);
        EXPECT_EQ(Get32(sink.bytes, 42), 7874u);
        // Bottom row first, B, G, R.
        const uint8_t* bottom = sink.bytes.data() + 54;
        // 0x8410 in 5-6-5 form is 16, 32, 16. Scaled to 255 and truncated, 16 * 255 / 31 gives 131
        // and 32 * 255 / 63 gives 129.
        EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{131, 129, 131}));
        const uint8_t* top = bottom + row;
        EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{255, 255, 255}));
    }
    BYTES_SINK sink;
    const uint16_t one = 0;
    EXPECT_FALSE(WriteBmpFile(1, 1, &one, nullptr, false));
    BYTES_SINK full(10);
    EXPECT_FALSE(WriteBmpFile(1, 1, &one, &full, false)) << "a short write is a failure";
}

TEST(ScreenshotWriterTest, RgbaPicturesComeBottomUp) {
    // Two rows of one pixel, bottom row first: blue below red.
    const uint8_t rgba[] = {0, 0, 255, 255, 255, 0, 0, 255};
    auto jpeg = ConvertToRgb24(rgba, 1, 2, true, true);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(std::vector<uint8_t>(jpeg.get(), jpeg.get() + 6), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}))
        << "JPEG rows top down, R G B";
    auto bmp = ConvertToRgb24(rgba, 1, 2, false, true);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp[0], 255) << "BMP rows bottom up, B first";
    // A row of one pixel takes 3 bytes padded to 4, so the second row starts at 4 and its red is
    // at 6.
    EXPECT_EQ(bmp[4 + 2], 255);
}

TEST(ScreenshotWriterTest, JpegReadsBackAtItsSizeAndAFailingStreamGivesFalse) {
    const int32_t width = 64, height = 40;
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 977);
    BYTES_SINK sink;
    ASSERT_TRUE(WriteJpegFile(width, height, pixels.data(), &sink, 80, false));
    ASSERT_GT(sink.bytes.size(), 100u);

    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, sink.bytes.data(), static_cast<unsigned long>(sink.bytes.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, static_cast<JDIMENSION>(width));
    EXPECT_EQ(info.image_height, static_cast<JDIMENSION>(height));
    EXPECT_EQ(info.num_components, 3);
    jpeg_destroy_decompress(&info);

    test_support::LOG_CAPTURE log("main");
    BYTES_SINK failing(1000);
    std::vector<uint16_t> noise(static_cast<size_t>(256) * 256);
    // Noise compresses badly, so the picture outgrows the 1000 bytes and the sink cuts a write
    // short.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    EXPECT_FALSE(WriteJpegFile(256, 256, noise.data(), &failing, 95, false));
    EXPECT_EQ(log.Count("main", 1, "Failed to save jpeg, error= 37, "), 1) << log.Dump();
}

}  // namespace
