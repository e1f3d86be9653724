/*
 * Feeds each polygon of a shape as one and the same outline to two AGG rasterizers, one per plane
 * of the target bitmap, and renders their scanlines through row tables laid over those planes.
 * Rasterizers, row tables and renderers live together in PASSES, which is made on demand and may
 * be dropped between drawings. PASSES also remembers the planes it was bound to, and DrawShape
 * compares them with the target's present ones before it draws. SetTransform leaves the matrix and
 * the angle in the shape, where DrawShape reads them.
 */
#include "graphics/raster_canvas.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_p.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "basic/fixed_math.h"
#include "graphics/canvas_span_renderers.h"
#include "graphics/core/color_effect_list.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/gui.h"

namespace {

// The gamma table of every canvas: entry i = (pow (i / 255, 1.3) x 255),
// truncated; made on first use.
const std::array<uint8_t, 256>& SharedGammaTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> made{};
        for (int i = 0; i < 256; ++i) {
            // The ends stay at 0 and 255 while the middle is lowered: entry 128 is 0.502 to the
            // power 1.3, about 0.408, times 255, so 104.
            made[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<unsigned>(std::pow(i / 255.0, 1.3) * 255));
        }
        return made;
    }();
    return table;
}

// The rasterizer asks a gamma function for x = i / 255 and rounds the
// answer x 255: this one answers the shared table's entry i.
struct SHARED_GAMMA {
    double operator()(double x) const {
        // Rounding finds i again even when x came out slightly below i / 255, and the clamp keeps
        // the index inside the table.
        const int index = std::min(255, std::max(0, static_cast<int>(std::lround(x * 255.0))));
        return SharedGammaTable()[static_cast<size_t>(index)] / 255.0;
    }
};

// Far-away points are held inside a range whose differences the
// rasterizer's clipping still computes in int (1/256 pixel units).
constexpr int64_t kCoordinateLimit = int64_t{1} << 29;

int ToSubpixel(int64_t fixed) {
    // From 16.16 to 1/256 pixel: 1.5 pixels are 98304, and 98304 >> 8 is 384. Two held points
    // differ by at most 1 << 30, which still fits an int.
    return static_cast<int>(std::min(kCoordinateLimit, std::max(-kCoordinateLimit, fixed >> 8)));
}

// The planes of a bitmap that can be drawn into: none when there is no
// bitmap, it is compressed or empty. A row never reaches into the next.
struct CANVAS_PLANES {
    uint16_t* colour = nullptr;
    uint8_t* alpha = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;

    // Comparing the planes rather than the bitmap's address also notices when the same bitmap has
    // got new planes or another size.
    bool operator==(const CANVAS_PLANES& other) const {
        return colour == other.colour && alpha == other.alpha && width == other.width && height == other.height &&
               pitch == other.pitch;
    }
};

CANVAS_PLANES PlanesOf(const KVBITMAP* target) {
    CANVAS_PLANES planes;
    if (target == nullptr || target->IsCompressed()) return planes;
    planes.pitch = target->GetPitch();
    planes.width = std::min<int32_t>(target->GetWidth(), planes.pitch);
    planes.height = target->GetHeight();
    // For a bitmap without pixels the pointers stay null, which BindRows takes as no plane.
    if (planes.width > 0 && planes.height > 0) {
        planes.colour = target->GetColorPlane();
        planes.alpha = target->GetAlphaPlane();
    }
    return planes;
}

// Makes or re-attaches a row table over a plane, with its renderer; none
// for no plane.
template <class Renderer>
void BindRows(std::unique_ptr<CANVAS_ROWS>& rows, std::unique_ptr<Renderer>& renderer, uint8_t* plane, int32_t width,
              int32_t height, int32_t stride) {
    if (plane == nullptr) {
        // The renderer was made over the row table, so it goes first.
        renderer.reset();
        rows.reset();
        return;
    }
    if (rows) {
        // The table object itself stays the same, so the renderer made over it needs no
        // replacement.
        rows->attach(plane, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
    } else {
        rows.reset(new CANVAS_ROWS(plane, static_cast<unsigned>(width), static_cast<unsigned>(height), stride));
        renderer.reset(new Renderer(*rows));
    }
}

}  // namespace

struct RASTER_CANVAS::PASSES {
    typedef agg::rasterizer_scanline_aa<> RASTERIZER;

    void Configure(bool evenOdd) {
        for (RASTERIZER* rasterizer : {&colourRasterizer, &alphaRasterizer}) {
            rasterizer->gamma(SHARED_GAMMA());
            rasterizer->filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
        }
    }

    RASTERIZER colourRasterizer;
    RASTERIZER alphaRasterizer;
    // Row tables and renderers exist while a plane is bound.
    std::unique_ptr<CANVAS_ROWS> colourRows;
    std::unique_ptr<CANVAS_ROWS> alphaRows;
    std::unique_ptr<RGB565_SPAN_RENDERER> colourRenderer;
    std::unique_ptr<ALPHA_SPAN_RENDERER> alphaRenderer;
    agg::scanline_p8 scanline;
    // What the row tables were made over.
    CANVAS_PLANES bound;
};

RASTER_CANVAS::RASTER_CANVAS() { Setup(false); }

RASTER_CANVAS::~RASTER_CANVAS() = default;

RASTER_CANVAS::PASSES& RASTER_CANVAS::Passes() {
    // New passes take the remembered fill rule, so FreeBuffers loses no setting. Their bound
    // planes are empty, which makes EnsureAttached bind a drawable target again.
    if (!passes_) {
        passes_.reset(new PASSES());
        passes_->Configure(evenOdd_);
    }
    return *passes_;
}

void RASTER_CANVAS::Setup(bool evenOdd) {
    evenOdd_ = evenOdd;
    Passes().Configure(evenOdd_);
    AttachBuffers();
}

void RASTER_CANVAS::AttachBuffers() {
    PASSES& passes = Passes();
    const CANVAS_PLANES planes = PlanesOf(target_);
    // The pitch counts pixels while a row table wants bytes: with a pitch of 240 a colour row is
    // 480 bytes long and an alpha row 240.
    BindRows(passes.colourRows, passes.colourRenderer, reinterpret_cast<uint8_t*>(planes.colour), planes.width,
             planes.height, 2 * planes.pitch);
    BindRows(passes.alphaRows, passes.alphaRenderer, planes.alpha, planes.width, planes.height, planes.pitch);
    // Outlines are cut to the bitmap, so cells are kept only for it.
    passes.colourRasterizer.clip_box(0, 0, planes.colour ? planes.width : 0, planes.colour ? planes.height : 0);
    passes.alphaRasterizer.clip_box(0, 0, planes.alpha ? planes.width : 0, planes.alpha ? planes.height : 0);
    // EnsureAttached compares against this record, so it must match what the row tables were just
    // bound to.
    passes.bound = planes;
}

void RASTER_CANVAS::EnsureAttached() {
    if (!(PlanesOf(target_) == Passes().bound)) AttachBuffers();
}

void RASTER_CANVAS::FreeBuffers() { passes_.reset(); }

void RASTER_CANVAS::SetTransform(COLOR_EFFECT_LIST& shape, int32_t angle, int32_t scale) {
    // The mask wraps negative angles too: -1024 becomes 3072, three quarters of a turn.
    angle &= 0xFFF;
    // Only the shape grows at double size; the origin passed to DrawShape is in pixels of the
    // target and is not doubled here.
    const int64_t s = IsUiDoubleSize() ? int64_t{scale} * 2 : int64_t{scale};
    // The cosine is the sine a quarter turn further on, 1024 of 4096 steps. After the shift both
    // are 16.16 factors like the scale, so each product is brought back with >> 16.
    const int64_t cosine = FixedSin(angle + 1024) >> 14;
    const int64_t sine = FixedSin(angle) >> 14;
    const int64_t tilt = shape.GetTilt();
    SHAPE_TRANSFORM transform;
    transform.a = static_cast<int32_t>((s * cosine) >> 16);
    transform.b = static_cast<int32_t>((-(s * sine)) >> 16);
    transform.c = static_cast<int32_t>((((s * sine) >> 16) * tilt) >> 16);
    transform.d = static_cast<int32_t>((((s * cosine) >> 16) * tilt) >> 16);
    shape.SetTransform(transform, angle);
}

int32_t ShadeLevel(int32_t shadingAngle, int32_t rotation, int32_t base) {
    if (base == 255) return 255;
    // Shading angle 90, rotation 0 and base 100 give l = 270, which is 90 away from 180, so the
    // level is 190.
    int32_t l = shadingAngle - rotation + 180;
    if (l >= 0) {
        l %= 360;
    } else {
        // The remainder of a negative number would be negative in C++, so it is taken of the
        // positive value and mirrored: l = -90 gives 270.
        const int32_t rest = (-l) % 360;
        l = rest == 0 ? 0 : 360 - rest;
    }
    return std::min(255, base + std::abs(l - 180));
}

void RASTER_CANVAS::DrawShape(const COLOR_EFFECT_LIST& shape, int32_t x, int32_t y) {
    if (target_ == nullptr) return;
    EnsureAttached();
    PASSES& passes = Passes();
    const SHAPE_TRANSFORM& t = shape.GetTransform();
    const int64_t ox = int64_t{x} * 65536;
    const int64_t oy = int64_t{y} * 65536;
    // Steps of 1/4096 turn become degrees: 1024 x 180 / 2048 is 90.
    const int32_t rotation = static_cast<int32_t>(int64_t{shape.GetAngle()} * 180 / 2048);
    for (const COLOR_EFFECT& polygon : shape.GetEffects()) {
        if (polygon.points.empty()) break;
        const int32_t level = ShadeLevel(polygon.intensityAngleOffset, rotation, polygon.intensityBase);
        CANVAS_COLOUR colour;
        // Shading darkens the channel in proportion: 200 at level 190 becomes 38000 / 255, so 149.
        // The opacity has no part in it; it enters through the alpha plane alone.
        colour.r = std::min<int32_t>(255, polygon.colour[0]) * level / 255;
        colour.g = std::min<int32_t>(255, polygon.colour[1]) * level / 255;
        colour.b = std::min<int32_t>(255, polygon.colour[2]) * level / 255;
        const int32_t opacity = std::min<int32_t>(32, polygon.alpha);
        // Opacity runs from 0 to 32. Sixteen gives 128 and 31 gives 248, but 32 x 8 would be 256,
        // so full opacity is set to 255.
        const int32_t opacity8 = opacity == 32 ? 255 : opacity * 8;

        // Drops the cells of the polygon before, which would otherwise be swept again together
        // with this one.
        passes.colourRasterizer.reset();
        passes.alphaRasterizer.reset();
        bool first = true;
        for (const COLOR_EFFECT_POINT& point : polygon.points) {
            // The points are in 1/256 pixel; (p x 256) x m >> 16 is p x m >> 8.
            const int64_t px = point.x;
            // In the shape y grows upwards, in the bitmap rows run downwards.
            const int64_t py = -int64_t{point.y};
            const int64_t fx = ox + ((px * t.a) >> 8) + ((py * t.b) >> 8);
            // z moves the point down the screen, untouched by rotation, scale and tilt, and in
            // whole pixels: 640 (2.5 pixels) is cut to 512, and times 256 that is 2 pixels in
            // 16.16.
            const int64_t fy = oy + ((px * t.c) >> 8) + ((py * t.d) >> 8) +
                               int64_t{static_cast<int32_t>(static_cast<uint32_t>(point.z) & ~0xFFu)} * 256;
            const int sx = ToSubpixel(fx);
            const int sy = ToSubpixel(fy);
            for (PASSES::RASTERIZER* rasterizer : {&passes.colourRasterizer, &passes.alphaRasterizer}) {
                // The first point opens the outline and the others extend it. AGG closes it by
                // itself, so the points need not end where they began.
                if (first) {
                    rasterizer->move_to(sx, sy);
                } else {
                    rasterizer->line_to(sx, sy);
                }
            }
            first = false;
        }
        if (passes.colourRenderer) {
            passes.colourRenderer->SetColour(colour);
            agg::render_scanlines(passes.colourRasterizer, passes.scanline, *passes.colourRenderer);
        }
        if (passes.alphaRenderer) {
            CANVAS_COLOUR weight;
            // Brings the 8-bit opacity back to a weight from 0 to 32: 255 x 33 / 256 is 32, and
            // 128 x 33 / 256 is 16.
            weight.r = weight.g = weight.b = opacity8 * 33 / 256;
            passes.alphaRenderer->SetColour(weight);
            agg::render_scanlines(passes.alphaRasterizer, passes.scanline, *passes.alphaRenderer);
        }
    }
}

std::unique_ptr<LAYER_SPRITE> CreateCanvasSprite(RASTER_CANVAS& canvas, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return nullptr;
    std::unique_ptr<LAYER_SPRITE> sprite(new LAYER_SPRITE());
    sprite->CreateSolid(width, height, 0, false);
    KVBITMAP* bitmap = sprite->GetBitmap();
    if (sprite->GetImage() == nullptr || bitmap == nullptr || bitmap->GetColorPlane() == nullptr) return nullptr;
    sprite->GetImage()->defaultFlags = LAYER_SPRITE::FLAG_ALPHA_PLANE;
    // The canvas keeps a bare pointer to the sprite's bitmap. The bitmap has to stay alive until
    // the canvas gets another target or draws no more.
    canvas.SetTarget(bitmap);
    canvas.AttachBuffers();
    return sprite;
}
