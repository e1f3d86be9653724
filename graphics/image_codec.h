// IMAGE_CODEC: turns the bytes of an image file into a KVBITMAP. The bitmap
// provider keeps one chain of codecs per file extension and asks them in
// turn. Every operation that answers true leaves the stream at 0; a codec
// whose Sniff refuses the stream answers false at once. Files are outside
// input: damaged ones are refused without reading or writing outside any
// buffer. Codecs keep no state per call.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"

class FILE_STREAM;
class KVBITMAP;

// The load flags handed to Decode.
namespace image_load {
constexpr uint32_t HUE_MASK = 0xFF;  // applied by the provider after decoding
constexpr uint32_t GREY = 0x10000;
constexpr uint32_t INVERT = 0x20000;
constexpr uint32_t ZERO_RED = 0x40000;
constexpr uint32_t ZERO_GREEN = 0x80000;
constexpr uint32_t ZERO_BLUE = 0x100000;
constexpr uint32_t CACHE_MARK = 0x200000;   // tells cache entries apart only
constexpr uint32_t DOUBLED = 0x2000000;     // each source pixel becomes 2 x 2
constexpr uint32_t OPTION_MARK = 0x4000000;  // tells cache entries apart only
}  // namespace image_load

struct IMAGE_SIZE {
    int32_t width;
    int32_t height;
};

class IMAGE_CODEC {
public:
    IMAGE_CODEC() = default;
    // Deletes the rest of the chain with it.
    virtual ~IMAGE_CODEC() = default;
    IMAGE_CODEC(const IMAGE_CODEC&) = delete;
    IMAGE_CODEC& operator=(const IMAGE_CODEC&) = delete;

    // A new bitmap in out and true; false otherwise (the caller destroys
    // whatever out holds then).
    virtual bool Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) = 0;
    // Writing is not supported by any codec.
    virtual bool Write(const KVBITMAP& bitmap, FILE_STREAM& stream);
    // True when the stream starts like a file of this codec.
    virtual bool Sniff(FILE_STREAM& stream) = 0;
    // The size the file's header states.
    virtual bool ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) = 0;
    virtual WSTRING GetExtension() const;

    IMAGE_CODEC* GetNext() const { return next_.get(); }
    // Appends the codec at the end of this chain.
    void Append(std::unique_ptr<IMAGE_CODEC> codec);

private:
    std::unique_ptr<IMAGE_CODEC> next_;
};

// Windows BMP: uncompressed 4, 8, 16, 24 and 32 bits per pixel, bottom-up.
// A file that starts as one but cannot be decoded logs "Failed to load bmp,
// ..." with its header's fields on "main".
class BMP_CODEC : public IMAGE_CODEC {
public:
    bool Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) override;
    bool Sniff(FILE_STREAM& stream) override;
    bool ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) override;
    WSTRING GetExtension() const override;
};

// The system's run-length files ("RL"); the bitmap stays compressed. One
// that cannot be read logs "Failed to load rle, size= N" on "main".
class RLE_CODEC : public IMAGE_CODEC {
public:
    bool Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) override;
    bool Sniff(FILE_STREAM& stream) override;
    bool ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) override;
    WSTRING GetExtension() const override;
};

// JPEG through libjpeg; needs a stream whose whole content is in memory.
// Library errors log "Failed to load jpeg, error= %d, " on "main".
class JPEG_CODEC : public IMAGE_CODEC {
public:
    bool Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) override;
    bool Sniff(FILE_STREAM& stream) override;
    bool ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) override;
    WSTRING GetExtension() const override;
};
