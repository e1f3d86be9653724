// fuzz-libs: graphics
// The image codecs: the input sniffed, sized and decoded by the BMP, the
// run-length and the JPEG codec, plain and with the doubled and filter
// flags; what decodes is expanded (run-length) and read pixel by pixel.
#include <cstdlib>
#include <memory>

#include "graphics/core/kvbitmap.h"
#include "graphics/image_codec.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Pictures larger than this are not decoded here: the codecs accept them,
// but the planes would only test the machine's memory.
constexpr int64_t MAX_AREA = 1 << 22;

void Exercise(IMAGE_CODEC& codec, const uint8_t* data, size_t size, uint32_t flags) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    codec.Sniff(*stream);
    IMAGE_SIZE header{0, 0};
    // Each side is below 2^31, so their product fits.
    if (codec.ReadSize(header, *stream) &&
        std::llabs(static_cast<int64_t>(header.width)) * std::llabs(static_cast<int64_t>(header.height)) >
            MAX_AREA / 4) {
        return;
    }
    std::unique_ptr<KVBITMAP> bitmap;
    if (!codec.Decode(bitmap, flags, *stream) || !bitmap) return;
    if (bitmap->IsCompressed()) {
        const int32_t width = bitmap->GetWidth();
        const int32_t height = bitmap->GetHeight();
        for (int32_t y = 0; y < height; y += 1 + height / 8) {
            for (int32_t x = 0; x < width; x += 1 + width / 8) bitmap->ReadCompressedPixel(x, y);
        }
        bitmap->Decompress();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BMP_CODEC bmp;
    RLE_CODEC rle;
    JPEG_CODEC jpeg;
    for (uint32_t flags : {0u, image_load::DOUBLED | image_load::GREY | image_load::INVERT | image_load::ZERO_RED}) {
        Exercise(bmp, data, size, flags);
        Exercise(rle, data, size, flags);
        Exercise(jpeg, data, size, flags);
    }
    return 0;
}
