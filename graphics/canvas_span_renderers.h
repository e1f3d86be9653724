// The raster canvas's span renderers. The anti-aliasing rasterizer sweeps a
// polygon into scanlines of coverage values (0..255, after its gamma
// table); these blend one colour into a bitmap plane by that coverage:
// the RGB565 colour plane, or the 0..32 alpha plane. Spans are cut to the
// row's width and rows outside the buffer are skipped; only covered pixels
// are written.
#pragma once

#include <agg_rendering_buffer.h>

#include "graphics/core/pixel_blend.h"

#include <cstdint>

// The colour of a pass: channels 0..255 and the weight of the colour.
struct CANVAS_COLOUR {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t alpha8 = 255;
};

typedef agg::row_ptr_cache<uint8_t> CANVAS_ROWS;

// Calls blend (row, x, coverage) for every pixel a scanline covers inside
// the buffer. A packed scanline's negative length is a solid span of one
// coverage value.
template <class Scanline, class Blend>
void ForEachCoveredPixel(CANVAS_ROWS& rows, const Scanline& line, Blend blend) {
    const int y = line.y();
    if (y < 0 || y >= static_cast<int>(rows.height())) return;
    uint8_t* row = rows.row_ptr(y);
    const int width = static_cast<int>(rows.width());
    typename Scanline::const_iterator span = line.begin();
    for (unsigned count = line.num_spans(); count > 0; --count, ++span) {
        const bool solid = span->len < 0;
        const int length = solid ? -span->len : span->len;
        const int first = span->x < 0 ? -span->x : 0;
        for (int i = first; i < length && span->x + i < width; ++i) {
            blend(row, span->x + i, solid ? span->covers[0] : span->covers[i]);
        }
    }
}

// Moves each RGB565 pixel toward the colour by coverage x alpha8 / 65536,
// channel by channel on 8-bit values (red and blue << 3, green << 2),
// packing back by truncation.
class RGB565_SPAN_RENDERER {
public:
    explicit RGB565_SPAN_RENDERER(CANVAS_ROWS& rows) : rows_(rows) {}
    void SetColour(const CANVAS_COLOUR& colour) { colour_ = colour; }

    // The rasterizer's renderer interface.
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& line) {
        ForEachCoveredPixel(rows_, line, [this](uint8_t* row, int x, unsigned coverage) {
            uint16_t* pixel = reinterpret_cast<uint16_t*>(row) + x;
            const int32_t k = static_cast<int32_t>(coverage) * colour_.alpha8;
            *pixel = pixel_blend::Toward65536(*pixel, pixel_blend::RGB8{colour_.r, colour_.g, colour_.b}, k);
        });
    }

private:
    CANVAS_ROWS& rows_;
    CANVAS_COLOUR colour_;
};

// Moves each alpha value toward the colour's grey level (77 r + 150 g +
// 29 b) >> 8 by coverage x alpha8 / 65536.
class ALPHA_SPAN_RENDERER {
public:
    explicit ALPHA_SPAN_RENDERER(CANVAS_ROWS& rows) : rows_(rows) {}
    void SetColour(const CANVAS_COLOUR& colour) {
        level_ = (77 * colour.r + 150 * colour.g + 29 * colour.b) >> 8;
        alpha8_ = colour.alpha8;
    }

    void prepare() {}
    template <class Scanline>
    void render(const Scanline& line) {
        ForEachCoveredPixel(rows_, line, [this](uint8_t* row, int x, unsigned coverage) {
            const int32_t k = static_cast<int32_t>(coverage) * alpha8_;
            const int32_t a = row[x];
            row[x] = static_cast<uint8_t>((k * (level_ - a) + (a << 16)) >> 16);
        });
    }

private:
    CANVAS_ROWS& rows_;
    int32_t level_ = 0;
    int32_t alpha8_ = 255;
};
