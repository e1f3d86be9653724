// Expanding the run-length block of a compressed bitmap into planes.
#include <algorithm>
#include <cstring>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/rgb565.h"
#include "graphics/core/run_length_codes.h"

namespace {

using namespace run_length;

// Writes the output pixels of one row. Every access is checked against the
// block, the palette, the alpha table and the row's width.
class ROW_DECODER {
public:
    // Transparent codes write the alpha transparentAlpha.
    ROW_DECODER(const uint8_t* block, uint32_t blockSize, uint32_t entries, const uint8_t* alphaTable,
                int32_t width, int32_t scale, uint8_t transparentAlpha = 0)
        : block_(block), blockSize_(blockSize), entries_(entries), alphaTable_(alphaTable), width_(width),
          scale_(scale), transparentAlpha_(transparentAlpha) {}

    // Decodes the row starting at offset into colours and alphas (width
    // values each). Pixels the codes do not reach stay transparent.
    void Decode(uint32_t offset, uint16_t* colours, uint8_t* alphas) {
        colours_ = colours;
        alphas_ = alphas;
        // x_ counts output pixels, while the codes count source pixels; Emit converts between
        // them.
        x_ = 0;
        uint32_t pos = offset;
        // The base starts at 0 for every row, so a row can be decoded without reading the ones
        // before it.
        uint32_t base = 0;
        // Both limits are needed: the width stops rows with too many codes, the block size those
        // that run off the data. A run of length 0 writes nothing but still moves pos, so the loop
        // ends.
        while (x_ < width_ && pos < blockSize_) {
            const uint8_t code = block_[pos++];
            if (code == CODE_TRANSPARENT) {
                Transparent(1);
            } else if (code <= CODE_LAST_SINGLE) {
                // Leaving the loop here hands the rest of the row to the transparent fill below.
                if (!Entry(base + code, 1)) break;
            } else if (code == CODE_BASE) {
                // pos is at most blockSize_ here, so the unsigned subtraction cannot wrap.
                if (blockSize_ - pos < 2) break;
                // The bytes 253 44 1 set the base to 44 + 256 = 300, and a following code 5 then
                // means entry 305.
                base = block_[pos] + 256u * block_[pos + 1];
                pos += 2;
            } else if (code == CODE_RUN) {
                if (blockSize_ - pos < 2) break;
                // The entry equal to the base itself is reachable only through a run, because a
                // single code adds at least 1.
                const uint32_t entry = base + block_[pos];
                const uint32_t count = block_[pos + 1];
                pos += 2;
                if (!Entry(entry, count)) break;
            } else {  // CODE_TRANSPARENT_RUN
                if (blockSize_ - pos < 1) break;
                Transparent(block_[pos++]);
            }
        }
        // The remainder is already in output pixels, hence the scale of 1.
        if (x_ < width_) Emit(rgb565::TRANSPARENT_COLOR, transparentAlpha_, true, static_cast<uint32_t>(width_ - x_), 1);
    }

private:
    void Transparent(uint32_t count) { Emit(rgb565::TRANSPARENT_COLOR, transparentAlpha_, true, count, scale_); }

    // False for an entry beyond the palette.
    bool Entry(uint32_t entry, uint32_t count) {
        // entries_ is at most half the block size, so this test also keeps the two-byte colour
        // read below inside the block.
        if (entry >= entries_) return false;
        const uint16_t colour = static_cast<uint16_t>(block_[2 * entry] | (block_[2 * entry + 1] << 8));
        if (alphaTable_) {
            // A palette colour equal to the transparent colour gets alpha 0 whatever its table
            // entry says, and also when transparentAlpha is something else.
            const uint8_t alpha = colour == rgb565::TRANSPARENT_COLOR ? 0 : alphaTable_[entry];
            Emit(colour, alpha, true, count, scale_);
        } else {
            // Without a table the alpha is left unwritten; DecodeRow has filled the row with the
            // opaque value beforehand.
            Emit(colour, 0, false, count, scale_);
        }
        return true;
    }

    // count source pixels, each scale output pixels wide, cut at the width.
    void Emit(uint16_t colour, uint8_t alpha, bool writeAlpha, uint32_t count, int32_t scale) {
        const int64_t wanted = static_cast<int64_t>(count) * scale;
        // With width 7 and x_ at 4, a run of 3 at scale 2 wants 6 pixels and is cut to 3. This cut
        // is what keeps writes inside the caller's row.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(wanted, width_ - x_));
        for (int32_t i = 0; i < n; ++i) colours_[x_ + i] = colour;
        if (writeAlpha) std::memset(alphas_ + x_, alpha, static_cast<size_t>(n));
        x_ += n;
    }

    const uint8_t* block_;
    uint32_t blockSize_;
    uint32_t entries_;
    const uint8_t* alphaTable_;
    int32_t width_;
    int32_t scale_;
    uint8_t transparentAlpha_;
    uint16_t* colours_ = nullptr;
    uint8_t* alphas_ = nullptr;
    int32_t x_ = 0;
};

}  // namespace

bool KVBITMAP::DecodeRow(int32_t y, uint16_t* colours, uint8_t* alphas, uint8_t transparentAlpha) const {
    if (!IsCompressed() || y < 0 || y >= height_ || width_ <= 0) return false;
    const int32_t shift = (flags_ & FLAG_DOUBLED) ? 1 : 0;
    const bool hasAlphaTable = (flags_ & FLAG_ALPHA) != 0;
    const uint8_t* block = static_cast<const uint8_t*>(color_.get());
    const uint32_t blockSize = block ? dataSize_ : 0;
    // The count is lowered to what the block can really hold: 100 entries claimed in a 150-byte
    // block leave 75.
    uint32_t entries = std::min<uint32_t>(paletteCount_, blockSize / 2);
    const uint8_t* alphaTable = nullptr;
    if (hasAlphaTable) {
        const uint32_t tableStart = 2u * paletteCount_;
        // The alpha table starts after the full claimed palette. With 100 entries and 250 bytes it
        // starts at 200, so 50 entries have both a colour and an alpha. If the block ends before
        // the table, no entry is usable and the row comes out transparent.
        entries = blockSize > tableStart ? std::min<uint32_t>(entries, blockSize - tableStart) : 0;
        if (entries > 0) alphaTable = block + tableStart;
    }
    // Needed only without a table, since with one every pixel written carries its own alpha.
    if (!hasAlphaTable) std::memset(alphas, rgb565::OPAQUE_ALPHA, static_cast<size_t>(width_));
    ROW_DECODER decoder(block, blockSize, entries, alphaTable, width_, 1 << shift, transparentAlpha);
    const int32_t source = y >> shift;
    // A doubled height of 5 has 2 source rows, so output row 4 maps to source row 2 and has no
    // data.
    const bool hasRow = source < (height_ >> shift) && rowTable_;
    // Passing the block size as the offset makes the decoder skip its loop and fill the whole row
    // as transparent.
    decoder.Decode(hasRow ? rowTable_.get()[source] : blockSize, colours, alphas);
    return true;
}

void KVBITMAP::Decompress() {
    if (!IsCompressed()) return;
    const int32_t width = width_ > 0 ? width_ : 0;
    const int32_t height = height_ > 0 ? height_ : 0;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    PLANE_PTR<uint16_t> colours = AllocPlane<uint16_t>(area);
    PLANE_PTR<uint8_t> alphas = AllocPlane<uint8_t>(area);
    // Returning before any member is touched keeps the bitmap compressed and intact. An empty area
    // is let through, as there may be no planes to allocate.
    if (area > 0 && (!colours || !alphas)) return;

    const bool doubled = (flags_ & FLAG_DOUBLED) != 0;
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* rowColours = colours.get() + static_cast<size_t>(y) * width;
        uint8_t* rowAlphas = alphas.get() + static_cast<size_t>(y) * width;
        // The second row of a doubled pair repeats the first.
        if (doubled && (y & 1) && y < ((height >> 1) << 1)) {
            // Rows are produced from top to bottom, so the row above is finished and can be copied
            // instead of decoded again.
            std::memcpy(rowColours, rowColours - width, static_cast<size_t>(width) * 2);
            std::memcpy(rowAlphas, rowAlphas - width, static_cast<size_t>(width));
        } else {
            DecodeRow(y, rowColours, rowAlphas, 0);
        }
    }

    // The block is freed here and not earlier, because DecodeRow reads it for every row.
    color_.reset(colours.release());
    alpha_ = std::move(alphas);
    // The alpha flag is set even if the source had no alpha table, because a plane now exists,
    // opaque wherever a colour was decoded.
    flags_ = (flags_ & ~FLAG_COMPRESSED) | FLAG_ALPHA;
    paletteCount_ = 0;
    dataSize_ = 0;
    rowTable_.reset();
    pitch_ = static_cast<int16_t>(width);
    // Comes last, since the count depends on the planes, the row table and the flags as they now
    // stand.
    UpdateAccounting();
}

uint16_t KVBITMAP::ReadCompressedPixel(int32_t x, int32_t y) const {
    if (!IsCompressed() || x < 0 || y < 0 || x >= width_ || y >= height_ || !rowTable_ || !color_) {
        return rgb565::TRANSPARENT_COLOR;
    }
    const int32_t shift = (flags_ & FLAG_DOUBLED) ? 1 : 0;
    // The last row of an odd doubled height has no source row.
    if ((y >> shift) >= (height_ >> shift)) return rgb565::TRANSPARENT_COLOR;
    const uint8_t* block = static_cast<const uint8_t*>(color_.get());
    const uint32_t blockSize = dataSize_;
    const uint32_t entries = std::min<uint32_t>(paletteCount_, blockSize / 2);
    // Source pixels until the one that covers column x.
    const int64_t column = x >> shift;
    int64_t reached = 0;
    uint32_t pos = rowTable_.get()[y >> shift];
    uint32_t base = 0;
    // On entry to each pass reached is at most column. Example for column 3 with codes 5, 255 2,
    // 9: they cover pixel 0, pixels 1 to 2 and pixel 3, so the answer is entry 9.
    while (pos < blockSize) {
        const uint8_t code = block[pos++];
        uint32_t entry = 0;
        int64_t count = 1;
        bool transparent = false;
        if (code == CODE_TRANSPARENT) {
            transparent = true;
        } else if (code <= CODE_LAST_SINGLE) {
            entry = base + code;
        } else if (code == CODE_BASE) {
            if (blockSize - pos < 2) break;
            base = block[pos] + 256u * block[pos + 1];
            pos += 2;
            // A base code covers no pixel, so it must skip the coverage test, where the default
            // count of 1 would shift the row.
            continue;
        } else if (code == CODE_RUN) {
            if (blockSize - pos < 2) break;
            entry = base + block[pos];
            count = block[pos + 1];
            pos += 2;
        } else {
            if (blockSize - pos < 1) break;
            transparent = true;
            count = block[pos++];
        }
        // A run of length 0 never matches, because column is not below reached.
        if (column < reached + count) {
            if (transparent || entry >= entries) return rgb565::TRANSPARENT_COLOR;
            return static_cast<uint16_t>(block[2 * entry] | (block[2 * entry + 1] << 8));
        }
        reached += count;
    }
    return rgb565::TRANSPARENT_COLOR;
}
