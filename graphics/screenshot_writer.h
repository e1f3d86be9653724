// Screenshot files: a picture of the screen as a 24-bit BMP or a JPEG,
// written into a stream. The picture comes from a surface as its 16-bit
// 5-6-5 drawing buffer (rows top down, width × 2 bytes each) or, when the
// surface has none, as 4-byte R, G, B, A pixels with rows bottom up.
#pragma once

#include <cstdint>
#include <memory>

class STREAM_SINK;

// The picture's rows as 24-bit pixels for a writer: for JPEG, rows top
// down in R, G, B, 3 × width bytes each; for BMP, rows bottom up in B, G,
// R, each padded to a multiple of 4 bytes. Null when memory runs out.
std::unique_ptr<uint8_t[]> ConvertToRgb24(const void* pixels, int32_t width, int32_t height, bool forJpeg,
                                          bool isRgba);
// The row length of the BMP form.
int32_t BmpRowLength(int32_t width);

// A 54-byte header ("BM", 40-byte info header, 24 bits, 7874 pixels a
// metre) and the rows. False without a stream, a picture or memory, or
// when the stream takes less than everything.
bool WriteBmpFile(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba);

// The picture compressed at the quality (0-100) through libjpeg. A library
// error is logged on "main" ("Failed to save jpeg, error= %d, ") and
// answers false; the stream is left to the caller.
bool WriteJpegFile(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                   bool isRgba);

// The I/O record a JPEG destination writes through: the stream as read and
// write handle, its read and write entries, a flush entry that does
// nothing and an error entry that reports none.
struct JPEG_IO {
    void* readHandle;
    void* writeHandle;
    int32_t (*read)(void* handle, void* data, uint32_t length);
    int32_t (*write)(void* handle, const void* data, uint32_t length);
    void (*flush)(void* handle);
    int32_t (*error)(void* handle);
};
void SetJpegIoCallbacks(JPEG_IO* record, STREAM_SINK* stream);
