// RASTER_CANVAS: draws vector shapes (a COLOR_EFFECT_LIST: filled polygons
// with a colour, an opacity and a directional shading, placed by the
// shape's transform) anti-aliased into a bitmap. Every polygon is swept
// twice by a scanline rasterizer: once blending its colour into the RGB565
// plane by coverage, once raising the alpha plane toward its opacity, so
// that the bitmap can later be drawn over anything. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class COLOR_EFFECT_LIST;
class KVBITMAP;
class LAYER_SPRITE;

class RASTER_CANVAS {
public:
    // Empty rasterizers, non-zero fill, no target yet.
    RASTER_CANVAS();
    ~RASTER_CANVAS();
    RASTER_CANVAS(const RASTER_CANVAS&) = delete;
    RASTER_CANVAS& operator=(const RASTER_CANVAS&) = delete;

    // Installs the shared gamma table (exponent 1.3) in both rasterizers,
    // sets their fill rule (even-odd when asked, else non-zero) and
    // attaches the buffers.
    void Setup(bool evenOdd);
    // The bitmap drawn into; not owned. AttachBuffers binds it.
    void SetTarget(KVBITMAP* target) { target_ = target; }
    KVBITMAP* GetTarget() const { return target_; }
    // (Re)binds the row tables to the target's colour and alpha planes;
    // a plane the target lacks gets no drawing.
    void AttachBuffers();
    // Frees the renderers, the row tables and the rasterizers' storage;
    // AttachBuffers or Setup makes them again.
    void FreeBuffers();

    // Sets the shape's transform for an angle (1/4096 turn, stored in the
    // shape as its low 12 bits) and a 16.16 scale (doubled when the UI is
    // drawn at double size); the shape's tilt flattens the vertical axis.
    static void SetTransform(COLOR_EFFECT_LIST& shape, int32_t angle, int32_t scale);
    // Draws the shape's polygons in order with the origin at (x, y), whole
    // pixels of the target; a polygon without points ends the drawing.
    void DrawShape(const COLOR_EFFECT_LIST& shape, int32_t x, int32_t y);

private:
    struct PASSES;
    PASSES& Passes();
    // Binds the row tables when the target's planes are not the bound ones.
    void EnsureAttached();

    KVBITMAP* target_ = nullptr;
    bool evenOdd_ = false;
    std::unique_ptr<PASSES> passes_;
};

// The brightness (0..255) of a polygon with that shading angle (degrees)
// and shading base drawn at rotation degrees: 255 for base 255 (no
// shading); else base plus the distance of the facing angle l = (angle -
// rotation + 180) mod 360 from 180, at most 255.
int32_t ShadeLevel(int32_t shadingAngle, int32_t rotation, int32_t base);

// A new sprite over a new width x height bitmap of colour 0 with a fully
// transparent alpha plane (its flags and its image's default flags exactly
// the alpha bit), with the canvas drawing into that bitmap. Null for a size
// outside 1..32767.
std::unique_ptr<LAYER_SPRITE> CreateCanvasSprite(RASTER_CANVAS& canvas, int32_t width, int32_t height);
