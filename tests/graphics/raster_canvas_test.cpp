#include "graphics/raster_canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "graphics/core/color_effect_list.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawing.h"
#include "graphics/core/sprite_image.h"
#include "graphics/gui.h"

namespace raster_canvas_test {

namespace {

constexpr SHAPE_TRANSFORM kIdentity{65536, 0, 0, 65536};

// One polygon section of a vector definition: the rectangle {left, top,
// right, bottom} in pixels (the definition's y axis points up, so the
// points carry -top and -bottom), plus further keys.
std::string Rectangle(const std::string& name, int left, int top, int right, int bottom,
                      const std::string& keys = "", int z = 0) {
    std::string text = "[" + name + "]\n" + keys;
    const int corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (const auto& corner : corners) {
        text += "p=" + std::to_string(corner[0]) + ", " + std::to_string(-corner[1]) + ", " + std::to_string(z) + "\n";
    }
    return text;
}

// Reads the shape's polygons from the text of a vector definition (every
// section is a polygon) and gives it a transform.
void ReadShape(COLOR_EFFECT_LIST& shape, const std::string& text, const SHAPE_TRANSFORM& transform = kIdentity,
               int32_t angle = 0) {
    INI_STORE store;
    store.SetRepeatMode(true);
    ASSERT_TRUE(store.Parse(text.c_str()));
    shape.LoadEffects(store, "");
    shape.SetTransform(transform, angle);
}

// A canvas drawing into a bitmap of its own.
struct CANVAS_ON_BITMAP {
    CANVAS_ON_BITMAP(int16_t width, int16_t height, uint16_t colour = 0, uint8_t alpha = 0, bool evenOdd = false) {
        bitmap.CreateFilled(width, height, colour, alpha);
        canvas.SetTarget(&bitmap);
        canvas.Setup(evenOdd);
    }
    uint8_t Alpha(int x, int y) const { return bitmap.GetAlphaPlane()[y * bitmap.GetPitch() + x]; }
    uint16_t Colour(int x, int y) const { return bitmap.GetColorPlane()[y * bitmap.GetPitch() + x]; }
    std::vector<uint8_t> AlphaPlane() const {
        const uint8_t* plane = bitmap.GetAlphaPlane();
        return std::vector<uint8_t>(plane, plane + bitmap.GetPitch() * bitmap.GetHeight());
    }
    // Pixels whose alpha is not 0.
    int CountDrawn() const {
        int count = 0;
        for (uint8_t value : AlphaPlane()) count += value != 0 ? 1 : 0;
        return count;
    }

    KVBITMAP bitmap;
    RASTER_CANVAS canvas;
};

TEST(RasterCanvas, CoveredPixelsMoveTowardTheColourAndOpacityInOnePass) {
    struct CASE {
        const char* what;
        std::string polygon;
        uint8_t alphaBefore;
        uint8_t alphaAfter;
        uint16_t colourAfter;
    };
    const CASE cases[] = {
        // (255 x 255 x 32) >> 16 = 31; grey 128 reaches 127 of 128.
        {"opaque", Rectangle("p", -2, -2, 18, 18, "color=128, 128, 128\n"), 0, 31, 0x7BEF},
        // w = 128 x 33 / 256 = 16, leaving 15.
        {"half opaque", Rectangle("p", -2, -2, 18, 18, "color=128, 128, 128\nalpha=16\n"), 0, 15, 0x7BEF},
        {"half opaque over opaque", Rectangle("p", -2, -2, 18, 18, "alpha=16\n"), 32, 16, 0},
        {"transparent", Rectangle("p", -2, -2, 18, 18, "color=255, 255, 255\nalpha=0\n"), 0, 0, 0xFFFF},
        // Beyond the ranges: opacity 32 at most, channels 255 at most.
        {"out of range", Rectangle("p", -2, -2, 18, 18, "color=300, 65535, 256\nalpha=99\n"), 0, 31, 0xFFFF},
        {"far outside the bitmap", Rectangle("p", -8000000, -8000000, 8000000, 8000000, "color=255, 0, 0\n"), 0, 31,
         0xF800},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CANVAS_ON_BITMAP target(16, 16, 0, c.alphaBefore);
        COLOR_EFFECT_LIST shape;
        ReadShape(shape, c.polygon);
        target.canvas.DrawShape(shape, 0, 0);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(target.Alpha(x, y), c.alphaAfter) << x << "," << y;
                ASSERT_EQ(target.Colour(x, y), c.colourAfter) << x << "," << y;
            }
        }
    }
}

TEST(RasterCanvas, EdgesAreAntiAliasedThroughTheGammaTable) {
    // Half the scale puts the right edge of 0..9 at 4.5 pixels: pixel 4 is
    // half covered, coverage 128, which the gamma table (exponent 1.3)
    // turns into 104: alpha (104 x 255 x 32) >> 16 = 12 (15 without it).
    CANVAS_ON_BITMAP target(8, 4);
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, Rectangle("p", 0, -4, 9, 8), SHAPE_TRANSFORM{32768, 0, 0, 65536});
    target.canvas.DrawShape(shape, 0, 0);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(target.Alpha(3, y), 31);
        EXPECT_EQ(target.Alpha(4, y), 12);
        EXPECT_EQ(target.Alpha(5, y), 0);
    }
}

TEST(RasterCanvas, EvenOddFillLeavesTheInsideOfAStarEmpty) {
    // A pentagram: its centre is wound twice.
    const std::string star =
        "[star]\n"
        "p=16, -2\np=24, -27\np=3, -12\np=29, -12\np=8, -27\n";
    struct CASE {
        bool evenOdd;
        uint8_t centre;
    };
    for (const CASE& c : {CASE{false, 31}, CASE{true, 0}}) {
        SCOPED_TRACE(c.evenOdd ? "even-odd" : "non-zero");
        CANVAS_ON_BITMAP target(32, 32, 0, 0, c.evenOdd);
        COLOR_EFFECT_LIST shape;
        ReadShape(shape, star);
        target.canvas.DrawShape(shape, 0, 0);
        EXPECT_EQ(target.Alpha(16, 17), c.centre);
        EXPECT_EQ(target.Alpha(16, 7), 31);  // the top point is wound once
        EXPECT_EQ(target.Alpha(1, 1), 0);
    }
    // The fill rule can be changed again on the same canvas.
    CANVAS_ON_BITMAP target(32, 32, 0, 0, true);
    target.canvas.Setup(false);
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, star);
    target.canvas.DrawShape(shape, 0, 0);
    EXPECT_EQ(target.Alpha(16, 17), 31);
}

TEST(RasterCanvas, TheDepthMovesPointsDownWhateverTheTransform) {
    const SHAPE_TRANSFORM transforms[] = {kIdentity, {0, -65536, 65536, 0}, {65536, 0, 0, 20000}, {40000, 9000, -7000, 30000}};
    for (const SHAPE_TRANSFORM& transform : transforms) {
        SCOPED_TRACE(transform.b);
        CANVAS_ON_BITMAP flat(24, 24);
        CANVAS_ON_BITMAP deep(24, 24);
        COLOR_EFFECT_LIST flatShape;
        COLOR_EFFECT_LIST deepShape;
        ReadShape(flatShape, Rectangle("p", -5, -4, 6, 5), transform);
        ReadShape(deepShape, Rectangle("p", -5, -4, 6, 5, "", 3), transform);  // z = 0x300
        flat.canvas.DrawShape(flatShape, 11, 9);
        deep.canvas.DrawShape(deepShape, 11, 9);
        ASSERT_GT(flat.CountDrawn(), 0);
        EXPECT_EQ(deep.CountDrawn(), flat.CountDrawn());
        for (int y = 3; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) ASSERT_EQ(deep.Alpha(x, y), flat.Alpha(x, y - 3)) << x << "," << y;
        }
    }
}

TEST(RasterCanvas, PolygonsDrawInOrderUntilOneWithoutPoints) {
    CANVAS_ON_BITMAP target(16, 16);
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, Rectangle("a", 0, 0, 8, 8, "color=255, 0, 0\n") + Rectangle("b", 4, 0, 8, 8, "color=0, 0, 255\n") +
                         "[c]\ncolor=0, 255, 0\n" + Rectangle("d", 8, 8, 16, 16, "color=0, 255, 0\n"));
    target.canvas.DrawShape(shape, 0, 0);
    EXPECT_EQ(target.Colour(1, 1), 0xF800);
    // b is drawn over a.
    EXPECT_EQ(target.Colour(5, 1), 0x001F);
    EXPECT_EQ(target.Alpha(5, 1), 31);
    // d comes after the polygon without points.
    EXPECT_EQ(target.Alpha(12, 12), 0);
    EXPECT_EQ(target.Colour(12, 12), 0);
}

TEST(RasterCanvas, ShadingDependsOnTheFacingAngleAndTheBase) {
    struct CASE {
        int32_t shadingAngle;
        int32_t rotation;
        int32_t base;
        int32_t level;
    };
    const CASE cases[] = {
        {0, 0, 255, 255},    // no shading
        {0, 0, 0, 0},        // facing the rotation: l = 180
        {90, 90, 0, 0},      // the rotation counts against the angle
        {180, 0, 75, 255},   // l = 0
        {180, 0, 74, 254},
        {179, 0, 76, 255},   // l = 359
        {179, 0, 75, 254},
        {0, 270, 10, 100},   // l = -90 is 270
        {0, 540, 0, 180},    // l = -360 is 0
        {400, 0, 0, 40},     // l = 580 is 220
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(ShadeLevel(c.shadingAngle, c.rotation, c.base), c.level)
            << c.shadingAngle << " " << c.rotation << " " << c.base;
    }

    // Drawn: the shape's angle is the rotation, in whole degrees.
    struct DRAWN {
        const char* keys;
        int32_t angle;
        uint16_t colour;
    };
    const DRAWN drawn[] = {
        {"intensity_base=255\n", 0, 0xF800},
        {"intensity_base=0\n", 0, 0},
        {"intensity_base=0\nintensity_angle_offset=90\n", 1024, 0},
        {"intensity_base=75\nintensity_angle_offset=180\n", 0, 0xF800},
        // l = 270: brightness 90, red 90 reaching 89.
        {"intensity_base=0\nintensity_angle_offset=90\n", 0, 11 << 11},
    };
    for (const DRAWN& d : drawn) {
        SCOPED_TRACE(d.keys);
        CANVAS_ON_BITMAP target(8, 8);
        COLOR_EFFECT_LIST shape;
        ReadShape(shape, Rectangle("p", -1, -1, 9, 9, std::string("color=255, 0, 0\n") + d.keys), kIdentity, d.angle);
        target.canvas.DrawShape(shape, 0, 0);
        EXPECT_EQ(target.Colour(4, 4), d.colour);
        EXPECT_EQ(target.Alpha(4, 4), 31);
    }
}

TEST(RasterCanvas, TheTransformFollowsAngleScaleTiltAndDoubleSize) {
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, "tilt=50\n");
    RASTER_CANVAS::SetTransform(shape, 0, 0x10000);
    const SHAPE_TRANSFORM upright = shape.GetTransform();
    EXPECT_EQ(shape.GetAngle(), 0);
    EXPECT_EQ(upright.a, 65535);
    EXPECT_EQ(upright.b, 0);
    EXPECT_EQ(upright.c, 0);
    EXPECT_EQ(upright.d, 32767);  // the tilt of 50 halves the vertical axis

    // Only the low 12 bits of the angle count: 5120 is a quarter turn.
    RASTER_CANVAS::SetTransform(shape, 5120, 0x10000);
    EXPECT_EQ(shape.GetAngle(), 1024);
    const SHAPE_TRANSFORM quarter = shape.GetTransform();
    EXPECT_EQ(quarter.a, 0);
    EXPECT_EQ(quarter.b, -65535);
    EXPECT_EQ(quarter.c, 32767);
    EXPECT_EQ(quarter.d, 0);

    SetUiDoubleSize(true);
    RASTER_CANVAS::SetTransform(shape, 0, 0x10000);
    SetUiDoubleSize(false);
    EXPECT_EQ(shape.GetTransform().a, 131070);
    EXPECT_EQ(shape.GetTransform().d, 65535);
}

TEST(RasterCanvas, AQuarterTurnStandsABarUp) {
    // The bar runs along the definition's x axis, 2 wide toward its y
    // axis (which points up); turned by 1024 it runs down the screen from
    // the origin, 2 wide to the right.
    CANVAS_ON_BITMAP target(16, 16);
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, "[bar]\np=0, 0\np=10, 0\np=10, 2\np=0, 2\n");
    RASTER_CANVAS::SetTransform(shape, 1024, 0x10000);
    target.canvas.DrawShape(shape, 8, 2);
    for (int y = 3; y < 11; ++y) {
        EXPECT_EQ(target.Alpha(8, y), 31) << y;
        EXPECT_GT(target.Alpha(9, y), 28) << y;
        EXPECT_EQ(target.Alpha(7, y), 0) << y;
        EXPECT_EQ(target.Alpha(10, y), 0) << y;
    }
    EXPECT_EQ(target.Alpha(8, 1), 0);
    EXPECT_EQ(target.Alpha(8, 12), 0);
}

TEST(RasterCanvas, PlanesThatAreMissingOrMovedAreHandled) {
    COLOR_EFFECT_LIST shape;
    ReadShape(shape, Rectangle("p", -2, -2, 40, 40, "color=255, 255, 255\n"));

    // No target: nothing happens.
    RASTER_CANVAS idle;
    idle.DrawShape(shape, 0, 0);

    // A bitmap without alpha plane gets its colour only.
    KVBITMAP opaque;
    opaque.CreateColor(4, 4, 0);
    RASTER_CANVAS canvas;
    canvas.SetTarget(&opaque);
    canvas.AttachBuffers();
    canvas.DrawShape(shape, 0, 0);
    EXPECT_EQ(opaque.GetColorPlane()[5], 0xFFFF);

    // Planes made anew after attaching are bound again before drawing.
    CANVAS_ON_BITMAP target(4, 4);
    target.bitmap.CreateFilled(32, 24, 0, 0);
    target.canvas.DrawShape(shape, 0, 0);
    EXPECT_EQ(target.Alpha(31, 23), 31);

    // After FreeBuffers the canvas makes what it needs again.
    target.canvas.FreeBuffers();
    target.bitmap.Fill(0, 0);
    target.canvas.DrawShape(shape, 0, 0);
    EXPECT_EQ(target.Alpha(31, 23), 31);
}

TEST(RasterCanvas, ACanvasSpriteIsATransparentBitmapTheCanvasDrawsInto) {
    RASTER_CANVAS canvas;
    std::unique_ptr<LAYER_SPRITE> sprite = CreateCanvasSprite(canvas, 12, 10);
    ASSERT_TRUE(sprite);
    KVBITMAP* bitmap = sprite->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(canvas.GetTarget(), bitmap);
    EXPECT_EQ(sprite->GetFlags(), LAYER_SPRITE::FLAG_ALPHA_PLANE);
    EXPECT_EQ(sprite->GetImage()->defaultFlags, LAYER_SPRITE::FLAG_ALPHA_PLANE);
    EXPECT_EQ(sprite->GetDrawnWidth(), 12);
    EXPECT_EQ(sprite->GetDrawnHeight(), 10);
    ASSERT_NE(bitmap->GetAlphaPlane(), nullptr);
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(bitmap->GetColorPlane()[i], 0);
        ASSERT_EQ(bitmap->GetAlphaPlane()[i], 0);
    }

    for (int32_t size : {0, -1, 40000}) {
        RASTER_CANVAS other;
        EXPECT_FALSE(CreateCanvasSprite(other, size, 10)) << size;
        EXPECT_FALSE(CreateCanvasSprite(other, 10, size)) << size;
        EXPECT_EQ(other.GetTarget(), nullptr);
    }
}

TEST(RasterCanvas, AVectorDefinitionDrawnIntoACanvasSpriteShowsOverTheScreen) {
    // The description's colour effects are the shape; the sprite is then
    // drawn with its alpha plane over a white frame.
    INI_STORE store;
    store.SetRepeatMode(true);
    ASSERT_TRUE(store.Parse(
        "tilt=100\n"
        "[arrow_body]\ncolor=255, 0, 0\np=-2, 4\np=2, 4\np=2, -4\np=-2, -4\n"
        "[other]\ncolor=0, 0, 255\np=-8, 8\np=8, 8\np=8, -8\np=-8, -8\n"));
    COLOR_EFFECT_LIST shape;
    shape.LoadEffects(store, "arrow");
    RASTER_CANVAS canvas;
    std::unique_ptr<LAYER_SPRITE> sprite = CreateCanvasSprite(canvas, 16, 16);
    ASSERT_TRUE(sprite);
    RASTER_CANVAS::SetTransform(shape, 0, 0x10000);
    canvas.DrawShape(shape, 8, 8);

    std::vector<uint16_t> frame(16 * 16, 0xFFFF);
    RENDER_CONTEXT context;
    context.view = FRAME_VIEW{16, 2, 32, reinterpret_cast<uint8_t*>(frame.data())};
    context.draw = platform::RECT{0, 0, 16, 16};
    context.clip = context.draw;
    SPRITE_DRAWER drawer;
    drawer.DrawSprite(&context, sprite.get(), nullptr);
    const uint16_t inside = frame[8 * 16 + 8];
    EXPECT_GE(inside >> 11, 30);           // red kept
    EXPECT_LE(inside & 0x1F, 1);           // blue almost gone
    EXPECT_EQ(frame[8 * 16 + 1], 0xFFFF);  // the other section is not part of the shape
    EXPECT_EQ(frame[1 * 16 + 8], 0xFFFF);
}

}  // namespace

}  // namespace raster_canvas_test
