/*
 * Turns a picture of the screen into 24-bit rows and writes them to a STREAM_SINK as a BMP or a
 * JPEG. Both writers first call ConvertToRgb24, which settles row order and channel order. The BMP
 * then goes out in two writes, header and rows. For JPEG, libjpeg fills a buffer that the Dest
 * functions pass on through a JPEG_IO record, and a failed write leaves through the library's
 * error exit back to the setjmp in WriteJpegFile. After a failure the stream may already hold part
 * of the file.
 */
#include "graphics/screenshot_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "basic/debug_logger.h"
#include "filesys/file_stream.h"
#include "filesys/stream_sink.h"
#include "graphics/jpeg_error.h"

namespace {

constexpr uint32_t BMP_HEADER_BYTES = 54;
constexpr uint32_t JPEG_BUFFER_BYTES = 4096;

// Low byte first whatever the host's byte order, as BMP header fields require; the target needs no
// alignment.
void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The handle must be the STREAM_SINK pointer that SetJpegIoCallbacks stored. A sink without a
// stream reads as -1.
int32_t StreamRead(void* handle, void* data, uint32_t length) {
    FILE_STREAM* stream = static_cast<STREAM_SINK*>(handle)->GetStream();
    return stream ? stream->Read(data, length) : -1;
}

int32_t StreamWrite(void* handle, const void* data, uint32_t length) {
    return static_cast<STREAM_SINK*>(handle)->Write(data, length);
}

void NoFlush(void*) {}
int32_t NoError(void*) { return 0; }

// JpegLogError: the library's error exit. It must not return: after the
// log line it jumps back to the writer, which gives up.
void JpegLogError(j_common_ptr info) {
    LOG(main, 1, "Failed to save jpeg, error= %d, ", info->err->msg_code);
    LeaveJpeg(info);
}

// JpegStreamDest: the library's destination manager, writing through the
// I/O record in blocks of 4096 bytes.
struct JPEG_STREAM_DEST {
    // Must stay the first member: libjpeg knows only a jpeg_destination_mgr pointer, and the
    // callbacks cast it back to the whole structure.
    jpeg_destination_mgr manager;
    const JPEG_IO* io;
    JOCTET* buffer;
};

const JPEG_IO& RecordOf(const JPEG_STREAM_DEST* dest) { return *dest->io; }

void DestInit(j_compress_ptr info) {
    JPEG_STREAM_DEST* dest = reinterpret_cast<JPEG_STREAM_DEST*>(info->dest);
    // Taken from the image pool, so the library frees the buffer when the image is finished or
    // destroyed, also after an error jump.
    dest->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JPEG_BUFFER_BYTES));
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JPEG_BUFFER_BYTES;
}

// Does not return, because the error exit jumps away; callers therefore need no path after it. The
// code is set first so that the log line shows it.
void Fail(j_compress_ptr info) {
    info->err->msg_code = JERR_FILE_WRITE;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
}

boolean DestEmpty(j_compress_ptr info) {
    JPEG_STREAM_DEST* dest = reinterpret_cast<JPEG_STREAM_DEST*>(info->dest);
    const JPEG_IO& io = RecordOf(dest);
    // The whole block is written, whatever free_in_buffer says: libjpeg calls this when the buffer
    // is full and does not keep that count current here. A short or negative result counts as
    // failure.
    if (io.write(io.writeHandle, dest->buffer, JPEG_BUFFER_BYTES) != static_cast<int32_t>(JPEG_BUFFER_BYTES)) {
        Fail(info);
    }
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JPEG_BUFFER_BYTES;
    // TRUE tells the library that the buffer was emptied; FALSE would suspend compression.
    return TRUE;
}

// Writes the last, partly filled block: with 1096 bytes still free, 3000 are pending. Runs from
// jpeg_finish_compress only, so an abandoned picture does not get its tail written.
void DestTerm(j_compress_ptr info) {
    JPEG_STREAM_DEST* dest = reinterpret_cast<JPEG_STREAM_DEST*>(info->dest);
    const JPEG_IO& io = RecordOf(dest);
    const uint32_t pending = JPEG_BUFFER_BYTES - static_cast<uint32_t>(dest->manager.free_in_buffer);
    if (pending > 0 && io.write(io.writeHandle, dest->buffer, pending) != static_cast<int32_t>(pending)) Fail(info);
    io.flush(io.writeHandle);
    if (io.error(io.writeHandle) != 0) Fail(info);
}

void SetUpStreamDest(j_compress_ptr info, const JPEG_IO* io) {
    if (info->dest == nullptr) {
        // The permanent pool keeps the manager until jpeg_destroy_compress. Only the pointer to
        // the I/O record is stored, so the record must live as long as the compression.
        info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEG_STREAM_DEST)));
    }
    JPEG_STREAM_DEST* dest = reinterpret_cast<JPEG_STREAM_DEST*>(info->dest);
    dest->manager.init_destination = DestInit;
    dest->manager.empty_output_buffer = DestEmpty;
    dest->manager.term_destination = DestTerm;
    dest->io = io;
}

// Stretches 0..top to 0..255, rounding down: 16 of 31 gives 4080 / 31 = 131, and 31 of 31 gives
// 255.
uint8_t Scale(uint32_t value, uint32_t top) { return static_cast<uint8_t>(value * 255 / top); }

}  // namespace

// Rounds three bytes a pixel up to a multiple of 4: width 5 gives (15 + 3) & ~3 = 16, width 4
// stays at 12.
int32_t BmpRowLength(int32_t width) { return (3 * width + 3) & ~3; }

std::unique_ptr<uint8_t[]> ConvertToRgb24(const void* pixels, int32_t width, int32_t height, bool forJpeg,
                                          bool isRgba) {
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    const size_t rowLength = forJpeg ? 3 * static_cast<size_t>(width) : static_cast<size_t>(BmpRowLength(width));
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[rowLength * height]);
    if (!rows) return nullptr;
    // The loop fills only 3 × width bytes of a row, so this is what makes the BMP padding bytes
    // zero.
    std::memset(rows.get(), 0, rowLength * height);
    for (int32_t y = 0; y < height; ++y) {
        // RGBA rows come bottom up, 5-6-5 rows top down; JPEG rows go out
        // top down and BMP rows bottom up.
        const int32_t from = (isRgba == forJpeg) ? height - 1 - y : y;
        uint8_t* out = rows.get() + rowLength * y;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint8_t r, g, b;
            if (isRgba) {
                const uint8_t* in = static_cast<const uint8_t*>(pixels) + (static_cast<size_t>(from) * width + x) * 4;
                r = in[0], g = in[1], b = in[2];
            } else {
                uint16_t p;
                // Copied bytewise, so the pixel buffer needs no 16-bit alignment. The pixel 0x8410
                // splits into 16, 32 and 16 and becomes 131, 129, 131.
                std::memcpy(&p, static_cast<const uint8_t*>(pixels) + (static_cast<size_t>(from) * width + x) * 2, 2);
                r = Scale(p >> 11, 31), g = Scale((p >> 5) & 0x3F, 63), b = Scale(p & 0x1F, 31);
            }
            if (forJpeg) {
                out[0] = r, out[1] = g, out[2] = b;
            } else {
                out[0] = b, out[1] = g, out[2] = r;
            }
        }
    }
    return rows;
}

bool WriteBmpFile(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba) {
    if (stream == nullptr) return false;
    // Also rejects null pixels and sizes of zero or less, so the header below is built from
    // positive sizes only.
    std::unique_ptr<uint8_t[]> rows = ConvertToRgb24(pixels, width, height, false, isRgba);
    if (!rows) return false;
    const uint32_t imageSize = static_cast<uint32_t>(BmpRowLength(width)) * static_cast<uint32_t>(height);
    uint8_t header[BMP_HEADER_BYTES] = {};
    header[0] = 'B', header[1] = 'M';
    // File size, then the offset of the rows: a 2 × 2 picture has 8-byte rows, 16 bytes of image
    // and 70 in all. Fields not set here, such as the compression type, stay zero from the
    // initializer.
    Put32(header + 2, BMP_HEADER_BYTES + imageSize);
    Put32(header + 10, BMP_HEADER_BYTES);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<uint32_t>(width));
    // A positive height declares the rows bottom up, which is the order ConvertToRgb24 gives for
    // BMP.
    Put32(header + 22, static_cast<uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageSize);
    Put32(header + 38, 7874);
    Put32(header + 42, 7874);
    if (stream->Write(header, BMP_HEADER_BYTES) != static_cast<int32_t>(BMP_HEADER_BYTES)) return false;
    return stream->Write(rows.get(), imageSize) == static_cast<int32_t>(imageSize);
}

void SetJpegIoCallbacks(JPEG_IO* record, STREAM_SINK* stream) {
    record->readHandle = stream;
    record->writeHandle = stream;
    record->read = StreamRead;
    record->write = StreamWrite;
    record->flush = NoFlush;
    record->error = NoError;
}

bool WriteJpegFile(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                   bool isRgba) {
    if (stream == nullptr) return false;
    std::unique_ptr<uint8_t[]> rows = ConvertToRgb24(pixels, width, height, true, isRgba);
    if (!rows) return false;
    jpeg_compress_struct info;
    JPEG_ERROR error;
    info.err = InitJpegError(error, JpegLogError);
    JPEG_IO io;
    SetJpegIoCallbacks(&io, stream);
    // Nothing below owns anything the jump would skip: the rows are owned
    // outside, the library's memory goes with jpeg_destroy_compress.
    if (setjmp(error.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    SetUpStreamDest(&info, &io);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quality, so jpeg_set_quality has to
    // follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowLength = 3 * static_cast<size_t>(width);
    for (int32_t y = 0; y < height; ++y) {
        JSAMPROW row = rows.get() + rowLength * y;
        // The returned row count can be ignored: DestEmpty never suspends, so the row is either
        // taken or the error exit jumps.
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Calls DestTerm, so a failure to write the last block can still jump back and answer false.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
