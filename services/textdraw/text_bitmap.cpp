/*
 * Packs a finished text bitmap into run-length codes and builds the glow bitmap around a text.
 * Packing writes a palette header and the coded rows into a worst-case block, then copies the used
 * bytes into the bitmap in place of its planes. The glow reads the text's uncompressed alpha plane
 * and spreads it into a new, larger bitmap, so a glow has to be built before its text is
 * compressed.
 */
#include "services/textdraw/text_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"

namespace {

constexpr int32_t MIN_COMPRESSED_PIXELS = 400;
constexpr int32_t LEVELS = 33;
// 33 two-byte colours for each of two colours, then 66 alpha bytes: 132 + 66 = 198.
constexpr int32_t HEADER_BYTES = LEVELS * 2 * 2 + LEVELS * 2;
// Keeps a run's length within one byte: 600 equal pixels become runs of 250, 250 and 100.
constexpr int32_t MAX_RUN = 250;
// Pixel codes reach only 65 (alpha 32 + 33), so 254 and 255 can mark runs without being mistaken
// for pixels.
constexpr uint8_t CODE_RUN = 254;
constexpr uint8_t CODE_TRANSPARENT_RUN = 255;

// Low byte first, whatever the machine's byte order.
uint8_t* PutColour(uint8_t* out, uint16_t colour) {
    *out++ = static_cast<uint8_t>(colour & 0xFF);
    *out++ = static_cast<uint8_t>(colour >> 8);
    return out;
}

// One row of codes as runs: longer than 3 of a visible code as 254, code,
// length; longer than 3 of alpha 0 as 255, length; shorter ones as the
// code repeated. Writes at most `width` bytes at `out`; returns their end.
uint8_t* EncodeRow(const uint8_t* codes, size_t width, uint8_t* out) {
    size_t x = 0;
    while (x < width) {
        const uint8_t code = codes[x];
        size_t run = 1;
        while (x + run < width && codes[x + run] == code && run < MAX_RUN) ++run;
        // A run form takes up to three bytes, so it pays from four pixels on. This also keeps a
        // row within its width in bytes, on which the size of the caller's block relies.
        if (run > 3) {
            // Codes 0 and 33 are alpha 0 of colour 1 and colour 2. Neither shows, so the colour is
            // dropped.
            if (code == 0 || code == LEVELS) {
                *out++ = CODE_TRANSPARENT_RUN;
            } else {
                *out++ = CODE_RUN;
                *out++ = code;
            }
            *out++ = static_cast<uint8_t>(run);
        } else {
            std::memset(out, code, run);
            out += run;
        }
        x += run;
    }
    return out;
}

void CompressBitmap(KVBITMAP& bitmap, uint16_t colour1, uint16_t colour2) {
    if (DisplayDrawsCompressedBitmaps() || bitmap.IsCompressed()) return;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    if (width <= 0 || height <= 0 || width * height < MIN_COMPRESSED_PIXELS) return;
    const uint16_t* colours = bitmap.GetColorPlane();
    const uint8_t* alphas = bitmap.GetAlphaPlane();
    if (colours == nullptr || alphas == nullptr) return;
    // A pitch of 0 or less means that the rows follow each other without padding.
    const size_t pitch = static_cast<size_t>(bitmap.GetPitch() > 0 ? bitmap.GetPitch() : width);
    const size_t columns = static_cast<size_t>(width);

    // A row never codes to more bytes than it has pixels.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HEADER_BYTES + columns * static_cast<size_t>(height)]);
    PLANE_PTR<uint32_t> rows = AllocPlane<uint32_t>(static_cast<size_t>(height));
    if (!block || !rows) return;
    uint8_t* out = block.get();
    // The header is laid out so that a pixel code indexes both tables: code 40 finds colour 2
    // among the colours and 7 among the alphas.
    for (int32_t i = 0; i < LEVELS; ++i) out = PutColour(out, colour1);
    for (int32_t i = 0; i < LEVELS; ++i) out = PutColour(out, colour2);
    for (int32_t ramp = 0; ramp < 2; ++ramp) {
        for (int32_t level = 0; level < LEVELS; ++level) *out++ = static_cast<uint8_t>(level);
    }

    std::vector<uint8_t> codes(columns);
    for (int32_t y = 0; y < height; ++y) {
        // Row offsets count from the start of the block, header included, so row 0 starts at 198.
        rows.get()[y] = static_cast<uint32_t>(out - block.get());
        const uint16_t* colourRow = colours + static_cast<size_t>(y) * pitch;
        const uint8_t* alphaRow = alphas + static_cast<size_t>(y) * pitch;
        for (size_t x = 0; x < columns; ++x) {
            const uint8_t alpha = alphaRow[x] < 32 ? alphaRow[x] : uint8_t(32);
            // Only colour 1 is tested, so any other colour is coded as colour 2. Alpha above 32
            // has been cut to 32, which keeps the two code ranges apart.
            codes[x] = static_cast<uint8_t>(colourRow[x] == colour1 ? alpha : alpha + LEVELS);
        }
        out = EncodeRow(codes.data(), columns, out);
    }

    const size_t size = static_cast<size_t>(out - block.get());
    PLANE_PTR<void> data(AllocPlaneBytes(size));
    // The last allocation comes before the first change to the bitmap, so a failure up to here
    // leaves the bitmap as it was.
    if (!data) return;
    std::memcpy(data.get(), block.get(), size);
    bitmap.DetachAlphaData();
    bitmap.DetachColorData();
    bitmap.SetFlags(TEXT_BITMAP_FORMAT);
    bitmap.SetPaletteCount(TEXT_BITMAP_PALETTE);
    bitmap.SetPitch(static_cast<int16_t>(width));
    bitmap.SetDataSize(static_cast<uint32_t>(size));
    bitmap.SetColorData(std::move(data));
    bitmap.SetRowTable(std::move(rows));
}

// Visits the text's pixels one by one and lets each with alpha above 0 raise the cells around it.
// It does not write the cell under the pixel itself; that one gets alpha only from neighbouring
// pixels.
std::unique_ptr<KVBITMAP> GlowBitmap(const KVBITMAP& text, int32_t radius, int32_t type, uint16_t colour) {
    const uint8_t* source = text.GetAlphaPlane();
    if (source == nullptr || radius < 1 || text.IsCompressed()) return nullptr;
    const int32_t w = text.GetWidth();
    const int32_t h = text.GetHeight();
    if (w <= 0 || h <= 0) return nullptr;
    const int32_t pitch = text.GetPitch() > 0 ? text.GetPitch() : w;
    const int32_t r = radius;
    const int32_t gw = w + 2 * r;
    const int32_t gh = h + 2 * r;
    // The bitmap is created with 16-bit sizes, so a larger glow is refused.
    if (gw > INT16_MAX || gh > INT16_MAX) return nullptr;

    std::unique_ptr<KVBITMAP> glow(new KVBITMAP());
    glow->CreateFilled(static_cast<int16_t>(gw), static_cast<int16_t>(gh), colour, 0);
    if (glow->GetAlphaPlane() == nullptr) return nullptr;
    glow->SetFlags(glow->GetFlags() | KVBITMAP::FLAG_ALPHA);
    uint8_t* alpha = glow->GetAlphaPlane();

    // The weight is in 256ths and types 0 and 2 fade with distance: for radius 4 it is 256 at
    // distance 1 and 64 at distance 4. The other types keep the full 256.
    auto weight = [&](int32_t d) { return (type == 0 || type == 2) ? 256 * (r - d + 1) / r : 256; };
    auto put = [&](int32_t y, int32_t x, int32_t value) {
        uint8_t& cell = alpha[static_cast<size_t>(y) * gw + x];
        // The maximum, not the sum, so overlapping spreads cannot overflow the byte and the order
        // of the pixels does not matter.
        cell = static_cast<uint8_t>(std::max<int32_t>(cell, value));
    };
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t a = source[static_cast<size_t>(i) * pitch + j];
            if (a == 0) continue;
            // The margin of r on each side keeps every offset from -r to r inside the glow, so put
            // needs no bounds check.
            const int32_t cy = r + i;
            const int32_t cx = r + j;
            if (type == 2 || type == 3) {
                for (int32_t k = 1; k <= r; ++k) put(cy + k, cx + k, (a * weight(k)) >> 8);
            } else if (type == 4 && r == 2) {
                // The 5 x 5 square without its centre and four corners, 20 cells at full alpha.
                // Type 4 with another radius goes to the branches below.
                for (int32_t dy = -2; dy <= 2; ++dy) {
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        if ((dx == 0 && dy == 0) || (std::abs(dx) == 2 && std::abs(dy) == 2)) continue;
                        put(cy + dy, cx + dx, a);
                    }
                }
            } else if (r == 1) {
                // The same four cells and values as the general case gives for radius 1, where the
                // weight is 256.
                put(cy - 1, cx, a);
                put(cy + 1, cx, a);
                put(cy, cx - 1, a);
                put(cy, cx + 1, a);
            } else {
                for (int32_t dy = -r; dy <= r; ++dy) {
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        const int32_t d = std::abs(dx) + std::abs(dy);
                        // The distance is counted in steps along the axes, so the spread is a
                        // diamond. With type 0, radius 3 and alpha 32, distance 2 has weight 170
                        // and gives 21.
                        if (d >= 1 && d <= r) put(cy + dy, cx + dx, (a * weight(d)) >> 8);
                    }
                }
            }
        }
    }
    return glow;
}

}  // namespace

void CompressTextBitmap(LAYER_SPRITE& sprite, uint16_t colour1, uint16_t colour2) {
    if (KVBITMAP* bitmap = sprite.GetBitmap()) CompressBitmap(*bitmap, colour1, colour2);
}

std::unique_ptr<LAYER_SPRITE> BuildTextGlow(const LAYER_SPRITE& text, int32_t radius, int32_t type,
                                            uint16_t colour) {
    const KVBITMAP* bitmap = text.GetBitmap();
    if (bitmap == nullptr) return nullptr;
    std::unique_ptr<KVBITMAP> glow = GlowBitmap(*bitmap, radius, type, colour);
    if (!glow) return nullptr;
    std::unique_ptr<LAYER_SPRITE> sprite(new LAYER_SPRITE(true));
    sprite->SetBitmap(glow.release(), true, true);
    // Drops whatever flags the construction and SetBitmap left, so that the alpha plane flag is
    // the only one.
    sprite->ClearFlags(~0u);
    sprite->SetFlags(LAYER_SPRITE::FLAG_ALPHA_PLANE);
    return sprite;
}
