// The BMP codec: the 54-byte headers, an optional palette right after them
// and uncompressed rows stored bottom-up. Every size, offset, row and
// palette index is checked against the file before it is used.
#include <cstring>
#include <vector>

#include "basic/debug_logger.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/pixel_filter.h"
#include "graphics/core/rgb565.h"
#include "graphics/image_codec.h"

namespace {

constexpr uint32_t HEADER_BYTES = 54;
// The largest int16_t, the type in which DecodePixels hands the dimensions to CreatePlanes.
constexpr int32_t MAX_SIZE = 32767;

// Builds the value from single bytes, low byte first, so neither alignment nor the byte order of
// the machine matters: 36 00 00 00 (hex) gives 54. The casts come before the shifts so that a high
// top byte is not shifted into the sign of an int.
uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

struct BMP_HEADER {
    uint32_t dataOffset;
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t coloursUsed;
};

// The stream must stand at byte 0, since the field offsets count from there. It is left at byte
// 54, where DecodePixels reads the palette without seeking. The values are not checked here, and
// on false the header stays unset.
bool ReadHeader(FILE_STREAM& stream, BMP_HEADER* header) {
    uint8_t bytes[HEADER_BYTES];
    if (!ReadStreamExactly(stream, bytes, HEADER_BYTES)) return false;
    header->dataOffset = Read32(bytes + 10);
    header->width = static_cast<int32_t>(Read32(bytes + 18));
    header->height = static_cast<int32_t>(Read32(bytes + 22));
    header->bitsPerPixel = Read16(bytes + 28);
    header->compression = Read32(bytes + 30);
    header->coloursUsed = Read32(bytes + 46);
    return true;
}

bool IsDecodedDepth(uint16_t bits) { return bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The filters of the load flags, in the order they run.
class FILTER_LIST {
public:
    // The order of these lines affects the result: the grey filter, for example, works on channels
    // that the zero filters have already changed.
    explicit FILTER_LIST(uint32_t flags) {
        if (flags & image_load::ZERO_RED) filters_.push_back(&ZERO_RED_FILTER);
        if (flags & image_load::ZERO_GREEN) filters_.push_back(&ZERO_GREEN_FILTER);
        if (flags & image_load::ZERO_BLUE) filters_.push_back(&ZERO_BLUE_FILTER);
        if (flags & image_load::GREY) filters_.push_back(&grey_);
        if (flags & image_load::INVERT) filters_.push_back(&INVERT_FILTER);
    }

    // The filters work on full 8-bit channels; packing comes last because it drops low bits.
    uint16_t Pack(uint8_t red, uint8_t green, uint8_t blue) const {
        for (const PIXEL_FILTER* filter : filters_) filter->function(red, green, blue, *filter);
        return rgb565::Pack(red, green, blue);
    }

private:
    // The list may hold this member's address, so a copy of a FILTER_LIST would point into the
    // object it was copied from. DecodePixels builds one and uses it in place.
    GRAY_FILTER grey_;
    std::vector<const PIXEL_FILTER*> filters_;
};

// Writes one decoded pixel (as a 2 x 2 block when doubled).
struct PIXEL_SINK {
    KVBITMAP& bitmap;
    int32_t scale;

    void Put(int32_t x, int32_t row, uint16_t colour, uint8_t alpha) {
        const int32_t pitch = bitmap.GetPitch();
        uint16_t* colours = bitmap.GetColorPlane();
        uint8_t* alphas = bitmap.GetAlphaPlane();
        for (int32_t dy = 0; dy < scale; ++dy) {
            // Counts in pixels, and one index serves both planes. With scale 2, pitch 8, x 3 and
            // row 1 the block starts at 22 and continues at 30, two pixels each.
            const size_t at = static_cast<size_t>(row * scale + dy) * pitch + static_cast<size_t>(x * scale);
            for (int32_t dx = 0; dx < scale; ++dx) {
                colours[at + dx] = colour;
                if (alphas) alphas[at + dx] = alpha;
            }
        }
    }
};

// Decodes the header's pixels into a new bitmap; false on any damage.
bool DecodePixels(FILE_STREAM& stream, const BMP_HEADER& header, uint32_t flags, int64_t fileSize,
                  KVBITMAP& bitmap) {
    const int32_t scale = (flags & image_load::DOUBLED) ? 2 : 1;
    // Dividing the limit instead of multiplying the size keeps the scaled result in range: when
    // doubled, a width of 16383 passes and becomes 32766. Zero and negative sizes are refused,
    // which the later unsigned casts rely on.
    if (header.width < 1 || header.height < 1 || header.width > MAX_SIZE / scale ||
        header.height > MAX_SIZE / scale || !IsDecodedDepth(header.bitsPerPixel)) {
        return false;
    }
    const uint32_t bits = header.bitsPerPixel;
    std::vector<uint8_t> palette;
    uint32_t entries = 0;
    if (bits <= 8) {
        const uint32_t limit = 1u << bits;
        // A count of 0 stands for the full palette, 16 entries at 4 bits or 256 at 8. The count is
        // checked before the resize, so a damaged one cannot cause a large allocation.
        entries = header.coloursUsed != 0 ? header.coloursUsed : limit;
        if (entries > limit || HEADER_BYTES + 4 * static_cast<int64_t>(entries) > fileSize) return false;
        palette.resize(4 * entries);
        if (!ReadStreamExactly(stream, palette.data(), static_cast<uint32_t>(palette.size()))) return false;
    }
    if (header.compression != 0) return false;

    // Rows are padded to whole groups of 4 bytes. Three pixels of 24 bits are 72 bits; 72 + 31 =
    // 103, 103 / 32 = 3, and 3 * 4 gives 12 bytes for 9 bytes of colour.
    const uint32_t rowBytes = (static_cast<uint32_t>(header.width) * bits + 31) / 32 * 4;
    // Summed in 64 bits, because offset and rows together can pass 32. Standing before
    // CreatePlanes, it stops a short file that claims a huge picture from getting planes.
    if (static_cast<int64_t>(header.dataOffset) + static_cast<int64_t>(rowBytes) * header.height > fileSize) {
        return false;
    }
    bitmap.CreatePlanes(static_cast<int16_t>(header.width * scale), static_cast<int16_t>(header.height * scale),
                        bits == 32);
    if (bitmap.GetColorPlane() == nullptr || (bits == 32 && bitmap.GetAlphaPlane() == nullptr)) return false;
    const FILTER_LIST filters(flags);
    PIXEL_SINK sink{bitmap, scale};
    std::vector<uint8_t> row(rowBytes);
    // The pixels start where the header says, which need not be right behind the palette.
    if (!stream.Seek(header.dataOffset, 0)) return false;
    for (int32_t k = 0; k < header.height; ++k) {
        if (!ReadStreamExactly(stream, row.data(), rowBytes)) return false;
        // The first row in the file is the lowest of the picture: with height 3, row 0 goes to row
        // 2.
        const int32_t target = header.height - 1 - k;
        for (int32_t x = 0; x < header.width; ++x) {
            uint8_t red = 0, green = 0, blue = 0, alpha = 0;
            if (bits <= 8) {
                // At 4 bits the high half of a byte is the left pixel: 0x5A gives index 5 for even
                // x and 10 for odd x.
                const uint32_t index = bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF : row[x];
                // A palette can be shorter than its depth allows. With 10 entries at 4 bits, index
                // 10 would read past the vector.
                if (index >= entries) return false;
                blue = palette[4 * index];
                green = palette[4 * index + 1];
                red = palette[4 * index + 2];
            } else if (bits == 16) {
                const uint16_t word = Read16(&row[2 * x]);
                // Five bits per channel, moved to the top of a byte: 0x7C00 gives red 248 and the
                // other two 0. The highest bit of the word is masked away.
                red = static_cast<uint8_t>((word >> 7) & 0xF8);
                green = static_cast<uint8_t>((word >> 2) & 0xF8);
                blue = static_cast<uint8_t>((word << 3) & 0xF8);
            } else {
                const uint8_t* at = &row[static_cast<size_t>(x) * (bits / 8)];
                blue = at[0];
                green = at[1];
                red = at[2];
                // Maps 0..255 to the alpha plane's 0..32. The shift alone ends at 31, so 251 and
                // above are raised to 32, while 250 gives 31 and 128 gives 16.
                if (bits == 32) alpha = at[3] >= 251 ? 32 : static_cast<uint8_t>(at[3] >> 3);
            }
            sink.Put(x, target, filters.Pack(red, green, blue), alpha);
        }
    }
    return true;
}

}  // namespace

// Rewinds before and after, whatever the outcome, so ReadSize and Decode can read the header from
// byte 0 straight afterwards.
bool BMP_CODEC::Sniff(FILE_STREAM& stream) {
    uint8_t bytes[2] = {0, 0};
    const bool read = stream.Seek(0, 0) && ReadStreamExactly(stream, bytes, 2);
    stream.Seek(0, 0);
    return read && bytes[0] == 'B' && bytes[1] == 'M';
}

// Reads the header only. The limits on size and depth are applied in DecodePixels, so a size
// answered here does not promise that Decode accepts the file.
bool BMP_CODEC::ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    BMP_HEADER header;
    const bool read = ReadHeader(stream, &header);
    stream.Seek(0, 0);
    if (!read) return false;
    out.width = header.width;
    out.height = header.height;
    return true;
}

bool BMP_CODEC::Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    const int64_t fileSize = stream.GetSize();
    BMP_HEADER header;
    bool decoded = false;
    if (ReadHeader(stream, &header)) {
        // Set before the pixels are decoded, so after a failure it can hold an unfinished bitmap;
        // callers must go by the returned value.
        out.reset(new KVBITMAP());
        decoded = DecodePixels(stream, header, flags & ~image_load::CACHE_MARK, fileSize, *out);
        if (!decoded) {
            LOG(main, 1, "Failed to load bmp, width= %d, height= %d, bits= %u, compression= %u, size= %lld",
                header.width, header.height, static_cast<unsigned>(header.bitsPerPixel), header.compression,
                static_cast<long long>(fileSize));
        }
    } else {
        LOG(main, 1, "Failed to load bmp, header cut, size= %lld", static_cast<long long>(fileSize));
    }
    // Rewound after success and failure alike, so that the next codec of a chain starts at the
    // beginning.
    stream.Seek(0, 0);
    return decoded;
}

WSTRING BMP_CODEC::GetExtension() const { return WSTRING::ConstructLiteral(u"bmp"); }
