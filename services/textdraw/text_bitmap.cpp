#include "services/textdraw/text_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"

namespace {

constexpr int32_t MIN_COMPRESSED_PIXELS = 400;
constexpr int32_t LEVELS = 33;
constexpr int32_t HEADER_BYTES = LEVELS * 2 * 2 + LEVELS * 2;
constexpr int32_t MAX_RUN = 250;
constexpr uint8_t CODE_RUN = 254;
constexpr uint8_t CODE_TRANSPARENT_RUN = 255;

void PutColour(std::vector<uint8_t>& out, uint16_t colour) {
    out.push_back(static_cast<uint8_t>(colour & 0xFF));
    out.push_back(static_cast<uint8_t>(colour >> 8));
}

// One row of codes as runs: longer than 3 of a visible code as 254, code,
// length; longer than 3 of alpha 0 as 255, length; shorter ones as the
// code repeated.
void EncodeRow(const std::vector<uint8_t>& codes, std::vector<uint8_t>& out) {
    size_t x = 0;
    while (x < codes.size()) {
        const uint8_t code = codes[x];
        size_t run = 1;
        while (x + run < codes.size() && codes[x + run] == code && run < MAX_RUN) ++run;
        const bool transparent = code == 0 || code == LEVELS;
        if (run > 3 && transparent) {
            out.push_back(CODE_TRANSPARENT_RUN);
            out.push_back(static_cast<uint8_t>(run));
        } else if (run > 3) {
            out.push_back(CODE_RUN);
            out.push_back(code);
            out.push_back(static_cast<uint8_t>(run));
        } else {
            out.insert(out.end(), run, code);
        }
        x += run;
    }
}

void CompressBitmap(KVBITMAP& bitmap, uint16_t colour1, uint16_t colour2) {
    if (DisplayDrawsCompressedBitmaps() || bitmap.IsCompressed()) return;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    if (width <= 0 || height <= 0 || width * height < MIN_COMPRESSED_PIXELS) return;
    const uint16_t* colours = bitmap.GetColorPlane();
    const uint8_t* alphas = bitmap.GetAlphaPlane();
    if (colours == nullptr || alphas == nullptr) return;
    const int32_t pitch = bitmap.GetPitch() > 0 ? bitmap.GetPitch() : width;

    std::vector<uint8_t> block;
    block.reserve(HEADER_BYTES + static_cast<size_t>(width) * height / 4);
    for (int32_t i = 0; i < LEVELS; ++i) PutColour(block, colour1);
    for (int32_t i = 0; i < LEVELS; ++i) PutColour(block, colour2);
    for (int32_t ramp = 0; ramp < 2; ++ramp) {
        for (int32_t level = 0; level < LEVELS; ++level) block.push_back(static_cast<uint8_t>(level));
    }

    PLANE_PTR<uint32_t> rows = AllocPlane<uint32_t>(static_cast<size_t>(height));
    if (!rows) return;
    std::vector<uint8_t> codes(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        rows.get()[y] = static_cast<uint32_t>(block.size());
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * pitch + x;
            const uint8_t alpha = std::min<uint8_t>(alphas[at], 32);
            codes[static_cast<size_t>(x)] = static_cast<uint8_t>(colours[at] == colour1 ? alpha : alpha + LEVELS);
        }
        EncodeRow(codes, block);
    }

    PLANE_PTR<void> data(AllocPlaneBytes(block.size()));
    if (!data) return;
    std::memcpy(data.get(), block.data(), block.size());
    bitmap.DetachAlphaData();
    bitmap.DetachColorData();
    bitmap.SetFlags(TEXT_BITMAP_FORMAT);
    bitmap.SetPaletteCount(TEXT_BITMAP_PALETTE);
    bitmap.SetPitch(static_cast<int16_t>(width));
    bitmap.SetDataSize(static_cast<uint32_t>(block.size()));
    bitmap.SetColorData(std::move(data));
    bitmap.SetRowTable(std::move(rows));
}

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
    if (gw > INT16_MAX || gh > INT16_MAX) return nullptr;

    std::unique_ptr<KVBITMAP> glow(new KVBITMAP());
    glow->CreateFilled(static_cast<int16_t>(gw), static_cast<int16_t>(gh), colour, 0);
    if (glow->GetAlphaPlane() == nullptr) return nullptr;
    glow->SetFlags(glow->GetFlags() | KVBITMAP::FLAG_ALPHA);
    uint8_t* alpha = glow->GetAlphaPlane();

    auto weight = [&](int32_t d) { return (type == 0 || type == 2) ? 256 * (r - d + 1) / r : 256; };
    auto put = [&](int32_t y, int32_t x, int32_t value) {
        uint8_t& cell = alpha[static_cast<size_t>(y) * gw + x];
        cell = static_cast<uint8_t>(std::max<int32_t>(cell, value));
    };
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t a = source[static_cast<size_t>(i) * pitch + j];
            if (a == 0) continue;
            const int32_t cy = r + i;
            const int32_t cx = r + j;
            if (type == 2 || type == 3) {
                for (int32_t k = 1; k <= r; ++k) put(cy + k, cx + k, (a * weight(k)) >> 8);
            } else if (type == 4 && r == 2) {
                for (int32_t dy = -2; dy <= 2; ++dy) {
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        if ((dx == 0 && dy == 0) || (std::abs(dx) == 2 && std::abs(dy) == 2)) continue;
                        put(cy + dy, cx + dx, a);
                    }
                }
            } else if (r == 1) {
                put(cy - 1, cx, a);
                put(cy + 1, cx, a);
                put(cy, cx - 1, a);
                put(cy, cx + 1, a);
            } else {
                for (int32_t dy = -r; dy <= r; ++dy) {
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        const int32_t d = std::abs(dx) + std::abs(dy);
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
    sprite->ClearFlags(~0u);
    sprite->SetFlags(LAYER_SPRITE::FLAG_ALPHA_PLANE);
    return sprite;
}
