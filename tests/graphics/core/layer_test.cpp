/*
 * Tests KVLAYER and SOLID_LAYER in two ways. One group hangs layers under a root node and compares
 * the rectangles that reach a recording surface when position, size, alpha, visibility, clipping
 * or order change. The drawing tests call Draw directly on a guarded 16-bit buffer and compare it
 * pixel by pixel. A layer without a parent reports nothing, so it is added first, and the
 * surface's list is then cleared to keep the setup out of the result. The layers are locals while
 * the root belongs to the fixture, so they are removed before the test body ends.
 */
#include "graphics/core/kvlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/core/dirty_grid.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/render_context.h"
#include "tests/graphics/core/recording_surface.h"

namespace {

using graphics_test::RECORDING_SURFACE;
using platform::RECT;

// A layer that counts content invalidations.
class COUNTING_LAYER : public KVLAYER {
public:
    int contentInvalidations = 0;
    // Passes the call on to the base class, so counting does not change what the layer does.
    void InvalidateContent() override {
        ++contentInvalidations;
        KVLAYER::InvalidateContent();
    }
    using KVLAYER::SetFlags;
};

class LayerTest : public ::testing::Test {
protected:
    // Clears the global surface pointer while surface_ still exists; a pointer to it would dangle
    // once the fixture is destroyed.
    void TearDown() override { SetCurrentDisplaySurface(nullptr); }

    RECORDING_SURFACE surface_{320, 240};
    KVNODE_WITH_CHILDREN root_;
};

TEST_F(LayerTest, ConstructionValues) {
    KVLAYER layer;
    SOLID_LAYER solid;
    EXPECT_EQ(layer.GetKindCode(), 0);
    EXPECT_EQ(layer.GetFlags(), 0u);
    EXPECT_EQ(layer.GetDirty(), 1);
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_EQ(layer.GetScale(), 1024);
    EXPECT_EQ(layer.GetAlpha(), 32);
    EXPECT_EQ(layer.GetZOrder(), 0);
    EXPECT_EQ(layer.GetClipParent(), nullptr);
    EXPECT_EQ(solid.GetKindCode(), 14);
    EXPECT_EQ(solid.GetFlags(), 0x78u);
    EXPECT_EQ(solid.GetColor(), 0);
}

TEST_F(LayerTest, AlphaIsClampedAndCombinedWithTheClipParent) {
    KVLAYER layer;
    layer.SetAlpha(40);
    // Alpha runs from 0 to 32, and values outside are pulled to the nearer end.
    EXPECT_EQ(layer.GetAlpha(), 32);
    layer.SetAlpha(-5);
    EXPECT_EQ(layer.GetAlpha(), 0);

    KVLAYER parent;
    parent.SetAlpha(16);
    COUNTING_LAYER child;
    child.SetFlags(KVLAYER::FLAG_PARENT_ALPHA);
    child.SetClipParent(&parent);
    EXPECT_EQ(child.GetEffectiveAlpha(), 16);
    child.SetAlpha(1);
    // A product of 1 * 16 / 32 would truncate to 0. The expected 1 means that a faint child does
    // not vanish under a half-transparent parent.
    EXPECT_EQ(child.GetEffectiveAlpha(), 1);
    // Without the flag the parent does not count.
    child.SetFlags(0);
    child.SetAlpha(32);
    EXPECT_EQ(child.GetEffectiveAlpha(), 32);

    // A parent of effective alpha 0: no change shows, nothing is invalidated.
    parent.SetAlpha(0);
    child.SetFlags(KVLAYER::FLAG_PARENT_ALPHA);
    root_.AddChild(&child, 0);
    // Reset after AddChild, so that whatever adding the child causes is not counted.
    child.contentInvalidations = 0;
    surface_.invalidated.clear();
    child.SetAlpha(10);
    // The value is stored even though nothing shows, so it is in place when the parent becomes
    // visible.
    EXPECT_EQ(child.GetAlpha(), 10);
    EXPECT_EQ(child.contentInvalidations, 0);
    EXPECT_TRUE(surface_.invalidated.empty());
    // A visible change invalidates the content once.
    parent.SetAlpha(32);
    child.SetAlpha(20);
    EXPECT_EQ(child.contentInvalidations, 1);
    root_.RemoveChild(&child);
}

TEST_F(LayerTest, DirtyRegionFollowsVisibleChanges) {
    KVLAYER layer;
    layer.SetPosition(10, 20);
    layer.SetSize(30, 40);
    EXPECT_TRUE(surface_.invalidated.empty());  // unparented: nothing

    root_.AddChild(&layer, 0);
    layer.SetPosition(10, 20);
    EXPECT_TRUE(surface_.invalidated.empty());
    layer.SetPosition(15, 25);
    // The old rectangle is reported before the new one, so the place the layer leaves is redrawn
    // as well. The old right and bottom edges are 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{10, 20, 40, 60}, {15, 25, 45, 65}}));
    surface_.invalidated.clear();
    layer.SetSize(5, 6);
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{15, 25, 45, 65}, {15, 25, 20, 31}}));
    surface_.invalidated.clear();
    layer.SetOffset(3, 4);
    // KVLAYER stores the offset but reports no change. SOLID_LAYER below does report one, and its
    // rectangle is not moved by the offset.
    EXPECT_TRUE(surface_.invalidated.empty());
    EXPECT_EQ(layer.GetOffsetX(), 3);

    SOLID_LAYER solid;
    root_.AddChild(&solid, 0);
    solid.SetPosition(1, 2);
    solid.SetSize(8, 9);
    surface_.invalidated.clear();
    solid.SetOffset(1, 1);
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{1, 2, 9, 11}}));

    surface_.invalidated.clear();
    // While the layer is hidden, neither a move nor an explicit Invalidate reaches the surface.
    layer.SetVisibleBit(false);
    layer.SetPosition(0, 0);
    layer.Invalidate();
    EXPECT_TRUE(surface_.invalidated.empty());
    layer.SetVisibleBit(true);

    root_.RemoveChild(&layer);
    root_.RemoveChild(&solid);
}

TEST_F(LayerTest, ClipToParentCutsTheRectangleAndChildrenFollow) {
    KVLAYER clip;
    clip.SetPosition(0, 0);
    clip.SetSize(50, 50);
    COUNTING_LAYER layer;
    layer.SetFlags(KVLAYER::FLAG_CLIP_TO_PARENT);
    layer.SetClipParent(&clip);
    layer.SetPosition(40, 30);
    layer.SetSize(20, 40);
    KVLAYER child;
    child.SetPosition(100, 100);
    child.SetSize(5, 5);
    layer.AddChild(&child, 0);
    root_.AddChild(&layer, 0);
    surface_.invalidated.clear();
    layer.Invalidate();
    // The layer spans {40, 30, 60, 70} and the clip parent ends at 50, 50, which leaves {40, 30,
    // 50, 50}. The child is reported after it, uncut and at its own position.
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{40, 30, 50, 50}, {100, 100, 105, 105}}));
    // Entirely outside the clip parent: nothing reaches the surface.
    surface_.invalidated.clear();
    layer.SetFlags(KVLAYER::FLAG_CLIP_TO_PARENT);
    clip.SetPosition(200, 200);
    // Set to 0 so that the 1 expected below must come from Invalidate, which marks the layer even
    // when its rectangle is cut away.
    layer.SetDirty(0);
    layer.Invalidate();
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{100, 100, 105, 105}}));
    EXPECT_EQ(layer.GetDirty(), 1);
    layer.RemoveChild(&child);
    root_.RemoveChild(&layer);
}

TEST_F(LayerTest, SetZOrderReSortsAndInvalidates) {
    KVLAYER a;
    KVLAYER b;
    a.SetSize(4, 4);
    root_.AddChild(&a, 0);
    root_.AddChild(&b, 0);
    b.SetZOrder(-1);
    // Lower values come first in the child list, so -1 moves b ahead of a, and -2 then moves a
    // ahead of b.
    EXPECT_EQ(root_.GetChildren()[0], &b);
    surface_.invalidated.clear();
    a.SetZOrder(-2);
    EXPECT_EQ(root_.GetChildren()[0], &a);
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{{0, 0, 4, 4}}));
    surface_.invalidated.clear();
    a.SetZOrder(-2);
    EXPECT_TRUE(surface_.invalidated.empty());
    a.SetGrayscale(true);
    // Grayscale is bit 0x80; bit 0x1 stays set through both calls, and neither call reports a
    // rectangle.
    EXPECT_EQ(a.GetStateBits(), 0x81u);
    a.SetGrayscale(false);
    EXPECT_EQ(a.GetStateBits(), 0x1u);
    EXPECT_TRUE(surface_.invalidated.empty());
    root_.RemoveChild(&a);
    root_.RemoveChild(&b);
}

// A 16-bit buffer with guard margins around the drawing area.
class GUARDED_BUFFER {
public:
    // Two distinct values tell a stray write outside the picture from a missing write inside it.
    // The drawn colours must differ from both, or such an error would go unseen.
    static constexpr uint16_t GUARD = 0xA5A5;
    static constexpr uint16_t BACKGROUND = 0x1234;
    static constexpr int32_t MARGIN = 64;

    // Lays out 64 guard pixels, then height rows of pitchPixels each, then 64 more guard pixels.
    // Where the pitch exceeds the width, the extra columns keep GUARD: width 64 and pitch 80 leave
    // 16 per row.
    GUARDED_BUFFER(int32_t width, int32_t height, int32_t pitchPixels)
        : width_(width), height_(height), pitch_(pitchPixels),
          pixels_(static_cast<size_t>(pitchPixels) * height + 2 * MARGIN, GUARD) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < pitch_; ++x) At(x, y) = x < width ? BACKGROUND : GUARD;
        }
    }
    // There is no range check: y must be a row of the picture and x must lie below the pitch.
    uint16_t& At(int32_t x, int32_t y) { return pixels_[MARGIN + static_cast<size_t>(y) * pitch_ + x]; }
    // The pitch is passed in bytes, two per pixel. The context points into pixels_, so it may be
    // used only while this buffer lives.
    RENDER_CONTEXT Context(const RECT& draw) {
        RENDER_CONTEXT context;
        context.view = FRAME_VIEW{16, 2, pitch_ * 2, reinterpret_cast<uint8_t*>(&At(0, 0))};
        context.draw = draw;
        context.clip = draw;
        return context;
    }
    // The guards are untouched.
    bool GuardsIntact() const {
        for (int32_t i = 0; i < MARGIN; ++i) {
            if (pixels_[i] != GUARD || pixels_[pixels_.size() - 1 - i] != GUARD) return false;
        }
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = width_; x < pitch_; ++x) {
                if (pixels_[MARGIN + static_cast<size_t>(y) * pitch_ + x] != GUARD) return false;
            }
        }
        return true;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    int32_t width_;
    int32_t height_;
    int32_t pitch_;
    std::vector<uint16_t> pixels_;
};

bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST_F(LayerTest, SolidLayerDrawing) {
    constexpr uint16_t RED = 0xF800;
    KVBITMAP small;
    small.CreatePlanes(20, 10, false);
    for (int32_t y = 0; y < 10; ++y) {
        // Numbered pixels, here 100 to 299, so a copy shifted by a row or a column differs from
        // the expected picture.
        for (int32_t x = 0; x < 20; ++x) small.GetColorPlane()[y * small.GetPitch() + x] = static_cast<uint16_t>(100 + y * 20 + x);
    }
    KVBITMAP whole;
    whole.CreatePlanes(32, 8, false);
    for (int32_t i = 0; i < 32 * 8; ++i) whole.GetColorPlane()[i] = static_cast<uint16_t>(7000 + i);

    struct CASE {
        const char* name;
        int32_t width, height, pitch;
        uint16_t colour;
        KVBITMAP* bitmap;
        int32_t layerWidth;
        RECT draw;
        RECT expectChanged;  // pixels that change; the rest keep BACKGROUND
    };
    // The cases cross partial rows, whole rows and a pitch larger than the width, for colour and
    // bitmap alike. A background bitmap limits the change to its overlap with the draw rectangle:
    // {5, 2, 60, 30} over 20 x 10 leaves {5, 2, 20, 10}, and the rest is not filled with the
    // colour.
    const CASE cases[] = {
        {"fill", 64, 32, 64, RED, nullptr, 64, {5, 6, 30, 20}, {5, 6, 30, 20}},
        {"wide fill", 1280, 4, 1280, RED, nullptr, 1280, {0, 1, 1280, 3}, {0, 1, 1280, 3}},
        {"wide fill, pitch larger", 1300, 3, 1310, RED, nullptr, 1300, {10, 0, 1300, 3}, {10, 0, 1300, 3}},
        {"clear whole rows", 64, 16, 64, 0, nullptr, 64, {0, 3, 64, 9}, {0, 3, 64, 9}},
        {"clear part of rows", 64, 16, 64, 0, nullptr, 64, {2, 3, 40, 9}, {2, 3, 40, 9}},
        {"clear full width, pitch larger", 64, 16, 80, 0, nullptr, 64, {0, 3, 64, 9}, {0, 3, 64, 9}},
        {"small background", 64, 32, 64, 0, &small, 64, {5, 2, 60, 30}, {5, 2, 20, 10}},
        {"small background, pitch larger", 64, 32, 90, 0, &small, 64, {0, 0, 64, 32}, {0, 0, 20, 10}},
        {"whole background in one block", 32, 8, 32, 0, &whole, 32, {0, 0, 32, 8}, {0, 0, 32, 8}},
        {"whole background, pitch larger", 32, 8, 40, 0, &whole, 32, {0, 0, 32, 8}, {0, 0, 32, 8}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        GUARDED_BUFFER buffer(c.width, c.height, c.pitch);
        SOLID_LAYER layer;
        layer.SetSize(c.layerWidth, c.height);
        layer.SetColor(c.colour);
        layer.SetBackground(c.bitmap);
        RENDER_CONTEXT context = buffer.Context(c.draw);
        surface_.prepareCalls = 0;
        layer.Draw(&context);
        EXPECT_EQ(surface_.prepareCalls, 1);
        EXPECT_TRUE(buffer.GuardsIntact());
        int32_t wrong = 0;
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                uint16_t expected = GUARDED_BUFFER::BACKGROUND;
                if (Inside(c.expectChanged, x, y)) {
                    expected = c.bitmap ? c.bitmap->GetColorPlane()[y * c.bitmap->GetPitch() + x] : c.colour;
                }
                // Mismatches are counted and checked once, so a broken case gives one message
                // rather than one per pixel.
                wrong += buffer.At(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The bitmap belongs to the test and may be used by a later case; it is detached before
        // the layer is destroyed.
        layer.SetBackground(nullptr);
    }
}

TEST_F(LayerTest, SolidLayerOnAnOverlaySurfaceLeavesTheBufferAlone) {
    surface_.overlay = true;
    GUARDED_BUFFER buffer(16, 4, 16);
    SOLID_LAYER layer;
    layer.SetColor(0x07E0);
    RENDER_CONTEXT context = buffer.Context(RECT{0, 0, 16, 4});
    layer.Draw(&context);
    // On an overlay surface the colour is handed to the surface instead, and Draw does not ask for
    // the buffer to be prepared.
    EXPECT_EQ(surface_.overlayColours, (std::vector<uint32_t>{0x07E0}));
    EXPECT_EQ(surface_.prepareCalls, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(buffer.At(x, y), GUARDED_BUFFER::BACKGROUND);
    }
}

}  // namespace
