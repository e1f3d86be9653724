// The JPEG codec over libjpeg: a memory source over the stream's whole
// content, 5-6-5 output one scanline at a time into the bitmap. A
// library error logs and leaves the library through LeaveJpeg; the
// decompressor is destroyed and the decode fails.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "basic/debug_logger.h"
#include "filesys/file_stream.h"
#include "filesys/memory_image_stream.h"
#include "filesys/stream_codes.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/image_codec.h"
#include "graphics/jpeg_error.h"

namespace {

constexpr int32_t MAX_SIZE = 32767;

void JpegLoadError(j_common_ptr info) {
    LOG(main, 1, "Failed to load jpeg, error= %d, ", info->err->msg_code);
    LeaveJpeg(info);
}

// The library's source manager with the buffer it hands out.
struct JPEG_MEMORY_SOURCE {
    jpeg_source_mgr manager;
    const JOCTET* buffer;
    size_t size;
    bool handedOut;
};

void SourceNothing(j_decompress_ptr) {}

// The whole buffer, once; asking again means the data ran out, which is an
// error rather than a second pass over the same bytes.
boolean SourceFill(j_decompress_ptr info) {
    JPEG_MEMORY_SOURCE* source = reinterpret_cast<JPEG_MEMORY_SOURCE*>(info->src);
    if (source->handedOut) ERREXIT(info, JERR_INPUT_EOF);
    source->handedOut = true;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = source->size;
    return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& manager = *info->src;
    const size_t skip = static_cast<size_t>(count);
    if (skip > manager.bytes_in_buffer) {
        // Skipping past the end stops there; the next read fails.
        manager.next_input_byte += manager.bytes_in_buffer;
        manager.bytes_in_buffer = 0;
        return;
    }
    manager.next_input_byte += skip;
    manager.bytes_in_buffer -= skip;
}

void AttachSource(j_decompress_ptr info, const uint8_t* data, size_t size) {
    JPEG_MEMORY_SOURCE* source = static_cast<JPEG_MEMORY_SOURCE*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEG_MEMORY_SOURCE)));
    source->manager.init_source = SourceNothing;
    source->manager.fill_input_buffer = SourceFill;
    source->manager.skip_input_data = SourceSkip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = SourceNothing;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->buffer = data;
    source->size = size;
    source->handedOut = false;
    info->src = &source->manager;
}

// The in-memory content of the stream, or null.
const MEMORY_IMAGE_STREAM* MemoryOf(FILE_STREAM& stream) {
    if ((stream.GetStreamFlags() & STREAM_FLAG_MEMORY_IMAGE) == 0) return nullptr;
    return static_cast<const MEMORY_IMAGE_STREAM*>(&stream);
}

// Runs the decompressor over the content; with bitmap null only the header
// is read into size. Nothing here owns memory the error jump could skip:
// the bitmap belongs to the caller and the library's pools go with
// jpeg_destroy_decompress.
bool RunDecompressor(const uint8_t* data, size_t length, IMAGE_SIZE* size, KVBITMAP* bitmap) {
    jpeg_decompress_struct info;
    JPEG_ERROR error;
    info.err = InitJpegError(error, JpegLoadError);
    if (setjmp(error.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    AttachSource(&info, data, length);
    jpeg_read_header(&info, TRUE);
    if (bitmap == nullptr) {
        size->width = static_cast<int32_t>(info.image_width);
        size->height = static_cast<int32_t>(info.image_height);
        jpeg_destroy_decompress(&info);
        return true;
    }
    // libjpeg-turbo narrows its 8-bit RGB to 5-6-5 by truncation itself
    // (undithered), as rgb565::Pack would, straight into the bitmap's rows.
    info.out_color_space = JCS_RGB565;
    info.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&info);
    const int32_t width = static_cast<int32_t>(info.output_width);
    const int32_t height = static_cast<int32_t>(info.output_height);
    if (width > MAX_SIZE || height > MAX_SIZE || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    bitmap->CreatePlanes(static_cast<int16_t>(width), static_cast<int16_t>(height), false);
    uint16_t* colours = bitmap->GetColorPlane();
    if (colours == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row[1] = {reinterpret_cast<JSAMPROW>(colours + static_cast<size_t>(info.output_scanline) * width)};
        jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool JPEG_CODEC::Sniff(FILE_STREAM& stream) {
    const MEMORY_IMAGE_STREAM* memory = MemoryOf(stream);
    if (memory == nullptr || memory->GetData() == nullptr || stream.GetSize() < 2) return false;
    const uint8_t* data = memory->GetData();
    return data[0] == 0xFF && data[1] == 0xD8;
}

bool JPEG_CODEC::ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    const bool read = RunDecompressor(MemoryOf(stream)->GetData(), static_cast<size_t>(stream.GetSize()), &out,
                                      nullptr);
    stream.Seek(0, 0);
    return read;
}

bool JPEG_CODEC::Decode(std::unique_ptr<KVBITMAP>& out, uint32_t, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    out.reset(new KVBITMAP());
    IMAGE_SIZE unused{0, 0};
    const bool decoded = RunDecompressor(MemoryOf(stream)->GetData(), static_cast<size_t>(stream.GetSize()),
                                         &unused, out.get());
    stream.Seek(0, 0);
    return decoded;
}

WSTRING JPEG_CODEC::GetExtension() const { return WSTRING::ConstructLiteral(u"jpg"); }
