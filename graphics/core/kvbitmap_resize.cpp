// Rescaling a bitmap and cutting a wrapped window out of it.
#include <algorithm>
#include <cstring>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/rgb565.h"

namespace {

// One complete image passed between the two scaling steps and the bitmap. Rows are packed, so
// width is also the distance from one row to the next in both planes.
struct PLANES {
    int32_t width = 0;
    int32_t height = 0;
    PLANE_PTR<uint16_t> colours;
    PLANE_PTR<uint8_t> alphas;  // null: opaque everywhere
};

// Each pixel becomes an fx x fy block. Key-coloured pixels become
// invisible when the colour key applies; a missing alpha reads 32.
bool Replicate(const uint16_t* colours, const uint8_t* alphas, int32_t width, int32_t height, int32_t pitch,
               int32_t fx, int32_t fy, bool colourKey, PLANES* out) {
    out->width = width * fx;
    out->height = height * fy;
    const size_t area = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
    out->colours = AllocPlane<uint16_t>(area);
    if (!out->colours) return false;
    // A colour key needs an alpha plane even when the source has none, because the invisible
    // pixels are recorded there.
    if (alphas || colourKey) {
        out->alphas = AllocPlane<uint8_t>(area);
        if (!out->alphas) return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        // Source row y lands fy output rows further down each time: with width 3, fx 2 and fy 2
        // the output is 6 wide and row 1 starts at entry 1 * 2 * 6 = 12.
        uint16_t* rowColours = out->colours.get() + static_cast<size_t>(y) * fy * out->width;
        uint8_t* rowAlphas = out->alphas ? out->alphas.get() + static_cast<size_t>(y) * fy * out->width : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * pitch + x;
            const uint16_t c = colours[at];
            uint8_t a = alphas ? alphas[at] : rgb565::OPAQUE_ALPHA;
            if (colourKey && c == rgb565::TRANSPARENT_COLOR) a = 0;
            for (int32_t i = 0; i < fx; ++i) {
                rowColours[x * fx + i] = c;
                if (rowAlphas) rowAlphas[x * fx + i] = a;
            }
        }
        // Only the first row of a block is built pixel by pixel; the other fy - 1 rows are copies
        // of it.
        for (int32_t j = 1; j < fy; ++j) {
            std::memcpy(rowColours + static_cast<size_t>(j) * out->width, rowColours,
                        static_cast<size_t>(out->width) * 2);
            if (rowAlphas) std::memcpy(rowAlphas + static_cast<size_t>(j) * out->width, rowAlphas, out->width);
        }
    }
    return true;
}

// Bilinear resampling in 8.8 fixed point to exactly width x height.
bool Resample(const uint16_t* colours, const uint8_t* alphas, int32_t sw, int32_t sh, int32_t pitch,
              int32_t width, int32_t height, PLANES* out) {
    out->width = width;
    out->height = height;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    out->colours = AllocPlane<uint16_t>(area);
    if (!out->colours) return false;
    if (alphas) {
        out->alphas = AllocPlane<uint8_t>(area);
        if (!out->alphas) return false;
    }
    // Steps are in 1/256 of a source pixel. Shrinking 4 columns to 3 gives 1024 / 3 = 341, so the
    // columns sample at 0, 341 and 682, which is source column 0, 1 + 85/256 and 2 + 170/256.
    // Rounding down keeps the last sample below sw << 8, so x0 stays inside the row.
    const int64_t stepX = (static_cast<int64_t>(sw) << 8) / width;
    const int64_t stepY = (static_cast<int64_t>(sh) << 8) / height;
    for (int32_t j = 0; j < height; ++j) {
        const int64_t sy = j * stepY;
        const int32_t y0 = static_cast<int32_t>(sy >> 8);
        const int32_t y1 = j == height - 1 ? y0 : std::min(y0 + 1, sh - 1);
        const uint32_t fy = static_cast<uint32_t>(sy & 0xFF);
        for (int32_t i = 0; i < width; ++i) {
            const int64_t sx = i * stepX;
            const int32_t x0 = static_cast<int32_t>(sx >> 8);
            // The right neighbour is held inside the row, and the last output column uses x0
            // twice, so both horizontal weights fall on the same pixel.
            const int32_t x1 = i == width - 1 ? x0 : std::min(x0 + 1, sw - 1);
            const uint32_t fx = static_cast<uint32_t>(sx & 0xFF);
            const size_t to = static_cast<size_t>(j) * width + i;
            const size_t p00 = static_cast<size_t>(y0) * pitch + x0;
            // An exact hit is copied without unpacking or reading neighbours. With equal sizes
            // both steps are 256 and every pixel goes this way.
            if (fx == 0 && fy == 0) {
                out->colours.get()[to] = colours[p00];
                if (alphas) out->alphas.get()[to] = alphas[p00];
                continue;
            }
            const size_t p10 = static_cast<size_t>(y0) * pitch + x1;
            const size_t p01 = static_cast<size_t>(y1) * pitch + x0;
            const size_t p11 = static_cast<size_t>(y1) * pitch + x1;
            // The four weights add up to 65536, hence the shift by 16 in blend. With fx 85 and fy
            // 0 they are 43776, 21760, 0 and 0, so a channel between 0 and 255 becomes 255 * 21760
            // >> 16 = 84.
            const uint32_t w00 = (256 - fx) * (256 - fy);
            const uint32_t w10 = fx * (256 - fy);
            const uint32_t w01 = (256 - fx) * fy;
            const uint32_t w11 = fx * fy;
            auto blend = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                return (a * w00 + b * w10 + c * w01 + d * w11) >> 16;
            };
            const uint16_t c00 = colours[p00], c10 = colours[p10], c01 = colours[p01], c11 = colours[p11];
            const uint32_t r = blend(rgb565::Red8(c00), rgb565::Red8(c10), rgb565::Red8(c01), rgb565::Red8(c11));
            const uint32_t g =
                blend(rgb565::Green8(c00), rgb565::Green8(c10), rgb565::Green8(c01), rgb565::Green8(c11));
            const uint32_t b =
                blend(rgb565::Blue8(c00), rgb565::Blue8(c10), rgb565::Blue8(c01), rgb565::Blue8(c11));
            out->colours.get()[to] = rgb565::Pack(r, g, b);
            if (alphas) {
                out->alphas.get()[to] =
                    static_cast<uint8_t>(blend(alphas[p00], alphas[p10], alphas[p01], alphas[p11]));
            }
        }
    }
    return true;
}

}  // namespace

void KVBITMAP::Resize(int32_t width, int32_t height, bool enlarge) {
    if (width <= 0 || height <= 0) return;
    if (width == width_ && height == height_) return;
    if (!enlarge) {
        width = std::min<int32_t>(width, width_);
        height = std::min<int32_t>(height, height_);
    }
    // Sizes are 16-bit.
    if (width > 0x7FFF || height > 0x7FFF) return;
    Decompress();
    const uint16_t* colours = GetColorPlane();
    // The size test also protects the divisions by width_ and height_ below.
    if (colours == nullptr || width_ <= 0 || height_ <= 0) return;

    int32_t sw = width_, sh = height_, pitch = pitch_;
    const uint8_t* alphas = alpha_.get();
    PLANES enlarged;
    if (enlarge && (width > width_ || height > height_)) {
        // The factors round up: 250 from 100 gives 249 / 100 + 1 = 3, while 200 gives exactly 2
        // and a side that does not grow gets 1. Resample therefore never has to enlarge.
        const int32_t fx = (width - 1) / width_ + 1;
        const int32_t fy = (height - 1) / height_ + 1;
        const bool colourKey = (flags_ & FLAG_COLOR_KEY) != 0;
        if (!Replicate(colours, alphas, width_, height_, pitch_, fx, fy, colourKey, &enlarged)) return;
        // From here on the alpha plane carries the invisibility. Blending mixes the key colour
        // with its neighbours, after which it would no longer compare equal to the key. If
        // Replicate fails, the flags stay as they were.
        if (colourKey) flags_ = (flags_ & ~FLAG_COLOR_KEY) | FLAG_ALPHA;
        colours = enlarged.colours.get();
        alphas = enlarged.alphas.get();
        sw = pitch = enlarged.width;
        sh = enlarged.height;
    }
    PLANES result;
    if (!Resample(colours, alphas, sw, sh, pitch, width, height, &result)) {
        // Keep the enlarged planes if only the resampling failed.
        if (!enlarged.colours) return;
        result = std::move(enlarged);
    }
    // This frees the old planes, so it must follow the resampling, which may still read from them.
    color_.reset(result.colours.release());
    alpha_ = std::move(result.alphas);
    width_ = pitch_ = static_cast<int16_t>(result.width);
    height_ = static_cast<int16_t>(result.height);
    UpdateAccounting();
}

// Copies a window of width columns, beginning at start, out of a strip made of the image, a gap
// and the image once more. Returns null for a start outside 0 to w + gap or a width outside 1 to
// 32767.
std::unique_ptr<KVBITMAP> KVBITMAP::CutWrapped(int32_t width, int32_t start, int32_t gap) {
    const int32_t w = width_;
    if (start < 0 || start > w + gap || width <= 0 || width > 0x7FFF) return nullptr;
    Decompress();
    const uint16_t* colours = GetColorPlane();
    const int32_t h = height_ > 0 ? height_ : 0;
    std::unique_ptr<KVBITMAP> cut(new KVBITMAP(UNACCOUNTED{}));
    cut->flags_ = flags_ & (FLAG_ALPHA | FLAG_FILE_BIT1 | FLAG_COLOR_KEY);
    cut->width_ = cut->pitch_ = static_cast<int16_t>(width);
    cut->height_ = static_cast<int16_t>(h);
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(h);
    // Gap columns and columns past a second copy of the image are 0.
    cut->color_.reset(AllocPlaneBytes(area * 2));
    if (cut->color_) std::memset(cut->color_.get(), 0, area * 2);
    if (alpha_) {
        cut->alpha_ = AllocPlane<uint8_t>(area);
        if (cut->alpha_) std::memset(cut->alpha_.get(), 0, area);
    }
    // Without source colours or memory the caller still gets a bitmap of the asked size, either
    // zeroed or lacking its colour plane, and not null.
    if (colours == nullptr || !cut->color_) return cut;

    const int32_t first = std::min(width, std::max(w - start, 0));  // columns from start on
    // With w 100, gap 20, start 70 and width 80, first is 30, repeat is 80 + 70 - 100 - 20 = 30
    // and secondAt is 50, so columns 30 to 49 show the gap. A start of 110 lies in the gap: first
    // is 0 and 70 columns follow from column 10. As start is at most w + gap, repeat cannot exceed
    // width.
    const int32_t repeat = width + start - w - gap;                  // columns after the gap
    const int32_t second = repeat > 0 ? std::min({width, repeat, w}) : 0;
    const int32_t secondAt = std::max(0, width - repeat);
    uint16_t* outColours = static_cast<uint16_t*>(cut->color_.get());
    for (int32_t y = 0; y < h; ++y) {
        const size_t from = static_cast<size_t>(y) * pitch_;
        const size_t to = static_cast<size_t>(y) * width;
        if (first > 0) std::memcpy(outColours + to, colours + from + start, static_cast<size_t>(first) * 2);
        if (second > 0) std::memcpy(outColours + to + secondAt, colours + from, static_cast<size_t>(second) * 2);
        if (alpha_ && cut->alpha_) {
            if (first > 0) std::memcpy(cut->alpha_.get() + to, alpha_.get() + from + start, first);
            if (second > 0) std::memcpy(cut->alpha_.get() + to + secondAt, alpha_.get() + from, second);
        }
    }
    return cut;
}
