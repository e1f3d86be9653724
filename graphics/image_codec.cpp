/*
 * Supplies the chain handling shared by the codecs, and the codec for run-length files. Sniff
 * checks the two magic bytes and puts the stream back at 0, so ReadSize and Decode, which both
 * start with it, go on from the first byte. ReadSize then takes the dimensions from the header,
 * while Decode leaves the reading to KVBITMAP::ReadCompressed.
 */
#include "graphics/image_codec.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "graphics/core/kvbitmap.h"

bool IMAGE_CODEC::Write(const KVBITMAP&, FILE_STREAM&) { return false; }

WSTRING IMAGE_CODEC::GetExtension() const { return WSTRING(); }

// Walks to the tail and hands over ownership there, so codecs appended earlier come first; a codec
// that already has followers brings them along.
void IMAGE_CODEC::Append(std::unique_ptr<IMAGE_CODEC> codec) {
    IMAGE_CODEC* last = this;
    while (last->next_) last = last->next_.get();
    last->next_ = std::move(codec);
}

// --- Run-length files ---------------------------------------------------------

namespace {

constexpr uint32_t RL_HEADER_BYTES = 12;

// The first two bytes as a little-endian word, the stream back at 0.
bool ReadMagic(FILE_STREAM& stream, uint16_t* word) {
    uint8_t bytes[2];
    const bool read = stream.Seek(0, 0) && ReadStreamExactly(stream, bytes, 2);
    stream.Seek(0, 0);
    *word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return read;
}

}  // namespace

bool RLE_CODEC::Sniff(FILE_STREAM& stream) {
    uint16_t magic = 0;
    return ReadMagic(stream, &magic) && magic == 0x4C52;
}

bool RLE_CODEC::ReadSize(IMAGE_SIZE& out, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    uint8_t header[RL_HEADER_BYTES];
    const bool read = ReadStreamExactly(stream, header, RL_HEADER_BYTES);
    stream.Seek(0, 0);
    if (!read) return false;
    // Both sizes are little-endian 16-bit values: bytes 0x40 0x01 give 0x140, a width of 320.
    out.width = header[4] | (header[5] << 8);
    out.height = header[6] | (header[7] << 8);
    return true;
}

bool RLE_CODEC::Decode(std::unique_ptr<KVBITMAP>& out, uint32_t flags, FILE_STREAM& stream) {
    if (!Sniff(stream)) return false;
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    if (!bitmap->ReadCompressed(stream, (flags & image_load::DOUBLED) != 0)) {
        LOG(main, 1, "Failed to load rle, size= %lld", static_cast<long long>(stream.GetSize()));
        stream.Seek(0, 0);
        return false;
    }
    // Only a complete bitmap reaches out; a failed read above leaves the caller's pointer as it
    // was.
    out = std::move(bitmap);
    return true;
}

WSTRING RLE_CODEC::GetExtension() const { return WSTRING::ConstructLiteral(u"rle"); }
