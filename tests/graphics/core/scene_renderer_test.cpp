/*
 * Drives SCENE_RENDERER through its layer tree and checks which layers get Update and Draw, in
 * what order and with which rectangles, and how key events reach it. Probe layers and a test
 * renderer write into one shared log, so the order of hooks, updates and draws can be compared as
 * a list of strings. Most cases run on a recording surface of 320 x 240, where a frame is a render
 * followed by clearing the dirty grid. Two cases use a real SURFACE_GX and read the screen's
 * pixels back. The renderer has to go before the surface and the event server it works with.
 */
#include "graphics/core/scene_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/dirty_grid.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_list.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "graphics/core/surface_gx.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/shell_events.h"
#include "platform/screen_memory.h"
#include "tests/graphics/core/recording_surface.h"
#include "graphics/core/sprite_holder.h"
#include "graphics/core/kvbitmap_cache.h"
#include "tests/graphics/core/screen_fixture.h"
#include "tests/support/test_config.h"

namespace {

using graphics_test::RECORDING_SURFACE;
using platform::RECT;

// A layer that records its Update and Draw calls (with the draw and clip
// rectangles it saw) in a shared log.
class PROBE_LAYER : public KVLAYER {
public:
    // The log is borrowed and may be shared by several probes and the renderer; that sharing is
    // what lets one list show the order between them.
    PROBE_LAYER(std::vector<std::string>* log, const std::string& name) : log_(log), name_(name) {}

    void Update() override { log_->push_back(name_ + ".update"); }
    void Draw(RENDER_CONTEXT* context) override {
        log_->push_back(name_ + ".draw");
        // The rectangles are copied while the call runs, so a test can look at them after the
        // context has changed or gone.
        draws.push_back(context->draw);
        clips.push_back(context->clip);
        offScreen.push_back(context->offScreen);
        // Runs after the call is recorded, so a hook that invalidates or renders again already
        // finds this draw in the lists.
        if (onDraw) onDraw();
    }

    std::vector<RECT> draws;
    std::vector<RECT> clips;
    std::vector<int32_t> offScreen;
    // Empty unless a test sets it. It runs in the middle of a frame, which is how a test acts
    // while the renderer is still drawing.
    std::function<void()> onDraw;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// A renderer that records its hooks and answers keys as told.
class TEST_RENDERER : public SCENE_RENDERER {
public:
    explicit TEST_RENDERER(std::vector<std::string>* log) : SCENE_RENDERER("test"), log_(log) {}

    // Given back for each key. With 0 the event stays open for others; with 1 the renderer marks
    // the event record as handled.
    int32_t keyAnswer = 0;
    std::vector<std::string> keys;

    void OnBeforeRender() override { log_->push_back("before"); }
    void OnAfterRender() override { log_->push_back("after"); }
    // Writes a key as "kind logicalKey keyCode". The key tests show that the record's keyCode
    // arrives as logicalKey and its virtualKey as keyCode: key code 3 with virtual key 0x25
    // pressed down gives "1 3 37", and released "2 3 37".
    int32_t HandleKey(int32_t kind, uint32_t logicalKey, uint32_t keyCode) override {
        keys.push_back(std::to_string(kind) + " " + std::to_string(logicalKey) + " " + std::to_string(keyCode));
        return keyAnswer;
    }

private:
    std::vector<std::string>* log_;
};

// A layer that fills what it may draw with one colour.
class PAINT_LAYER : public KVLAYER {
public:
    // Unlike the probes this layer changes pixels, so a test can see where drawing lands and not
    // just that it was asked for.
    explicit PAINT_LAYER(uint16_t colour) : colour_(colour) {}
    void Update() override {}
    void Draw(RENDER_CONTEXT* context) override {
        for (int32_t y = context->draw.top; y < context->draw.bottom; ++y) {
            for (int32_t x = context->draw.left; x < context->draw.right; ++x) {
                // Both pitches count bytes, because pixels is a byte pointer. The offset starts at
                // the view's origin and not at the layer's corner, so x and y are used as they
                // come from the draw rectangle.
                uint8_t* at = context->view.pixels + x * context->view.xPitch + y * context->view.yPitch;
                *reinterpret_cast<uint16_t*>(at) = colour_;
            }
        }
    }

private:
    uint16_t colour_;
};

// Holds what a renderer needs around it: an event server, a configuration, a surface and the log.
// They are members, so they outlive a renderer or layer made in a test body.
class SceneRendererTest : public ::testing::Test {
protected:
    // Set before the test body makes its renderer, since the renderer gets its key events from the
    // global server.
    void SetUp() override { EVENT_SERVER::SetGlobal(&events_); }
    void TearDown() override {
        // surface_ is destroyed after this, so the global pointer is cleared while the surface
        // still exists.
        SetCurrentDisplaySurface(nullptr);
        EVENT_SERVER::SetGlobal(nullptr);
        // Off-screen sprites gave their bitmaps back through the
        // process-wide bitmap cache, made on first use.
        DestroyBitmapCacheType();
    }

    // Positions are screen coordinates for children too, not offsets from the parent; the clip
    // test below depends on this.
    void Place(KVLAYER* layer, int32_t x, int32_t y, int32_t width, int32_t height) {
        layer->SetPosition(x, y);
        layer->SetSize(width, height);
    }
    // Renders a frame as the application's frame step does, then clears the
    // grid as the GUI service does after presenting.
    void Frame(TEST_RENDERER* renderer) {
        renderer->Render(RENDER_REQUEST{0, 0, 320, 240});
        // Without this the cells of one frame would still be marked in the next, and a layer that
        // has not changed would draw again.
        surface_.GetDirtyGrid()->Clear();
    }
    int Count(const std::string& entry) const {
        int n = 0;
        // Counts whole entries, so "layer" does not match "layer.draw".
        for (const std::string& e : log_) n += e == entry ? 1 : 0;
        return n;
    }

    EVENT_SERVER events_;
    test_support::TEST_CONFIG config_;
    RECORDING_SURFACE surface_{320, 240};
    std::vector<std::string> log_;
};

// The inner block ends the renderer's life early, so the test can see both the installation by the
// constructor and the removal by the destructor.
TEST_F(SceneRendererTest, InstallsItselfAndSizesTheRootFromTheSurface) {
    {
        TEST_RENDERER renderer(&log_);
        EXPECT_EQ(GetSceneRenderer(), &renderer);
        EXPECT_EQ(renderer.GetRoot()->GetSize().width, 320);
        EXPECT_EQ(renderer.GetRoot()->GetSize().height, 240);
        EXPECT_STREQ(renderer.GetName().GetText(), "test");
        EXPECT_EQ(renderer.GetRenderer(), &renderer);
        // Owned layers go with the renderer.
        renderer.GetRoot()->AddChild(new SOLID_LAYER, 1);
    }
    EXPECT_EQ(GetSceneRenderer(), nullptr);
}

TEST_F(SceneRendererTest, DrawsOnlyWhenSomethingIsDirty) {
    TEST_RENDERER renderer(&log_);
    PROBE_LAYER layer(&log_, "layer");
    Place(&layer, 10, 10, 20, 20);
    // The second argument is 0 for a layer on the stack, which the tree must not delete; tests
    // that pass a layer made with new use 1.
    renderer.GetRoot()->AddChild(&layer, 0);
    layer.Invalidate();  // adding draws nothing by itself
    Frame(&renderer);
    EXPECT_EQ(Count("layer.draw"), 1);
    log_.clear();
    // Nothing is marked now, yet the hooks and Update still run: Update is where a layer could
    // find out that it has changed.
    Frame(&renderer);
    EXPECT_EQ(log_, (std::vector<std::string>{"before", "layer.update", "after"}));
    // The layer is declared after the renderer and so is destroyed first. Taking it out here keeps
    // the root from holding a pointer to a dead layer; the other tests with stack layers do the
    // same.
    renderer.GetRoot()->RemoveChild(&layer);
}

// The debug setting makes both frames draw though nothing is marked, and autotest switches that
// off again.
TEST_F(SceneRendererTest, ContinuousRenderingRedrawsTheWholeScreenUnlessAutotest) {
    struct CASE {
        const char* continuous;
        const char* autotest;
        int draws;
    };
    // The last number counts the draws over two frames: 2 when each frame redraws, 0 when the
    // cleared grid decides.
    const CASE cases[] = {{"1", "0", 2}, {"1", "1", 0}, {"0", "0", 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.continuous) + c.autotest);
        // Both settings are written before the renderer is made, so they are in place whether they
        // are read at construction or per frame.
        config_.Set("debug", "continous_rendering", c.continuous);
        config_.Set("debug", "autotest", c.autotest);
        TEST_RENDERER renderer(&log_);
        PROBE_LAYER layer(&log_, "layer");
        renderer.GetRoot()->AddChild(&layer, 0);
        Place(&layer, 0, 0, 320, 240);
        // Drops what adding and placing the layer marked. A draw after this can come from the
        // setting alone.
        surface_.GetDirtyGrid()->Clear();
        Frame(&renderer);
        Frame(&renderer);
        EXPECT_EQ(static_cast<int>(layer.draws.size()), c.draws);
        for (const RECT& draw : layer.draws) EXPECT_EQ(draw, (RECT{0, 0, 320, 240}));
        renderer.GetRoot()->RemoveChild(&layer);
    }
}

// Checks two separate walks: the updates of the whole tree are finished before the first draw.
// Both go by z order and not by the order of adding, as below is added after above but comes
// first. A child with negative z draws before its parent but is still updated after it.
TEST_F(SceneRendererTest, NegativeZChildrenDrawBeforeTheParentAndTheRestAfter) {
    TEST_RENDERER renderer(&log_);
    PROBE_LAYER parent(&log_, "parent");
    PROBE_LAYER below(&log_, "below");
    PROBE_LAYER above(&log_, "above");
    PROBE_LAYER hidden(&log_, "hidden");
    PROBE_LAYER hiddenChild(&log_, "hiddenChild");
    Place(&parent, 0, 0, 100, 100);
    Place(&below, 0, 0, 50, 50);
    Place(&above, 0, 0, 50, 50);
    Place(&hidden, 0, 0, 50, 50);
    Place(&hiddenChild, 0, 0, 50, 50);
    below.SetZOrder(-1);
    hidden.SetZOrder(1);
    // An invisible layer cuts its whole subtree out of drawing, but the update walk still goes
    // through it to its children. The expected log therefore holds hiddenChild.update, without an
    // entry for hidden itself.
    hidden.SetVisibleBit(false);
    hidden.AddChild(&hiddenChild, 0);
    parent.AddChild(&above, 0);
    parent.AddChild(&below, 0);
    parent.AddChild(&hidden, 0);
    renderer.GetRoot()->AddChild(&parent, 0);
    parent.Invalidate();
    // Drops whatever the set-up may have logged, so the comparison below covers exactly one frame.
    log_.clear();
    Frame(&renderer);
    EXPECT_EQ(log_, (std::vector<std::string>{"before", "parent.update", "below.update", "above.update",
                                              "hiddenChild.update", "below.draw", "parent.draw", "above.draw",
                                              "after"}))
        << "the hidden layer and its child are skipped, their Update still runs";
    parent.RemoveChild(&above);
    parent.RemoveChild(&below);
    parent.RemoveChild(&hidden);
    // hidden keeps its child after leaving parent, so this link has to be undone separately.
    hidden.RemoveChild(&hiddenChild);
    renderer.GetRoot()->RemoveChild(&parent);
}

// The clip is the layer's rectangle cut to its parent's clip; the draw rectangle is that clip cut
// once more to the dirty rectangle.
TEST_F(SceneRendererTest, EachDrawSeesTheClipCutToTheDirtyRectangle) {
    TEST_RENDERER renderer(&log_);
    PROBE_LAYER outer(&log_, "outer");
    PROBE_LAYER inner(&log_, "inner");
    Place(&outer, 20, 20, 100, 100);
    // Covers (100, 0) to (160, 60) on the screen. Cut to outer, which spans (20, 20) to (120,
    // 120), this leaves (100, 20) to (120, 60), the clip expected below.
    Place(&inner, 100, 0, 60, 60);  // sticks out of outer
    outer.AddChild(&inner, 0);
    renderer.GetRoot()->AddChild(&outer, 0);
    surface_.GetDirtyGrid()->Clear();
    // One grid cell of 10 x 8 pixels at (100, 40).
    const RECT cell{100, 40, 110, 48};
    // The rectangle lies exactly on cell borders, column 10 and row 5, so the grid does not widen
    // it and the draw rectangle can be compared directly.
    surface_.InvalidateRect(&cell);
    Frame(&renderer);
    ASSERT_EQ(outer.draws.size(), 1u);
    EXPECT_EQ(outer.clips[0], (RECT{20, 20, 120, 120}));
    EXPECT_EQ(outer.draws[0], cell);
    ASSERT_EQ(inner.draws.size(), 1u);
    EXPECT_EQ(inner.clips[0], (RECT{100, 20, 120, 60}));
    EXPECT_EQ(inner.draws[0], (RECT{100, 40, 110, 48}));
    // Drawing to the surface passes 0; RenderLayers passes 1, as its own test shows.
    EXPECT_EQ(inner.offScreen[0], 0);

    // A rectangle outside a layer skips it and its children.
    outer.draws.clear();
    inner.draws.clear();
    // Also on cell borders, column 30 and row 25, and clear of both layers.
    const RECT away{300, 200, 310, 208};
    surface_.InvalidateRect(&away);
    Frame(&renderer);
    EXPECT_TRUE(outer.draws.empty());
    EXPECT_TRUE(inner.draws.empty());
    outer.RemoveChild(&inner);
    renderer.GetRoot()->RemoveChild(&outer);
}

// Covers two things a layer may do from inside Draw: mark itself again, and call Render on the
// renderer that is drawing it.
TEST_F(SceneRendererTest, InvalidationsDuringDrawAreDiscardedAndRenderDoesNotReenter) {
    TEST_RENDERER renderer(&log_);
    PROBE_LAYER layer(&log_, "layer");
    Place(&layer, 0, 0, 40, 40);
    renderer.GetRoot()->AddChild(&layer, 0);
    RENDER_CONTEXT inner;
    layer.onDraw = [&]() {
        // Would mark the grid while it is being worked through. If the mark stayed, the layer
        // would ask for a new frame each time it was drawn.
        layer.Invalidate();
        renderer.Render(&inner);
    };
    surface_.GetDirtyGrid()->Clear();
    layer.Invalidate();
    // A copy, because the live grid is what the draw hook tries to change.
    const DIRTY_GRID before = *surface_.GetDirtyGrid();
    // Render is called directly instead of through Frame, which would clear the grid before it
    // could be compared with the copy.
    renderer.Render(RENDER_REQUEST{});
    EXPECT_EQ(layer.draws.size(), 1u) << "the inner Render returned at once";
    EXPECT_EQ(std::memcmp(surface_.GetDirtyGrid()->maskA, before.maskA, sizeof(before.maskA)), 0)
        << "the grid is as before drawing";
    surface_.GetDirtyGrid()->Clear();
    // Taken off so that the following renders measure the layer's state alone, without a new
    // invalidation from the hook.
    layer.onDraw = nullptr;
    layer.draws.clear();
    // With the grid cleared, a dirty mark left on the layer itself would show up here as a draw.
    renderer.Render(RENDER_REQUEST{});
    EXPECT_TRUE(layer.draws.empty()) << "the layer is not dirty afterwards";
    // The guard was released: a new change draws again.
    layer.Invalidate();
    renderer.Render(RENDER_REQUEST{});
    EXPECT_EQ(layer.draws.size(), 1u);
    renderer.GetRoot()->RemoveChild(&layer);
}

// Follows one renderer through a run of presses and releases. The held mask carries over from step
// to step, so the order of the checks matters.
TEST_F(SceneRendererTest, KeysKeepTheHeldMaskAndReachHandleKey) {
    TEST_RENDERER renderer(&log_);
    auto down = [&](uint32_t code, uint8_t handled = 0) {
        KEYDOWN_EVENT_RECORD record;
        record.handled = handled;
        record.virtualKey = 0x25;
        record.keyCode = code;
        // The event carries a pointer to the record, not a copy. That is how the renderer's answer
        // in handled gets back to the lambda.
        KEYDOWN_EVENT_RECORD* payload = &record;
        OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(&events_), &payload);
        return record.handled;
    };
    auto up = [&](uint32_t code) {
        KEYUP_EVENT_RECORD record;
        record.virtualKey = 0x25;
        record.keyCode = code;
        KEYUP_EVENT_RECORD* payload = &record;
        OS_KEYBOARD_KEYUP_EVENT::Fire(OS_KEYBOARD_KEYUP_EVENT::GetSignal(&events_), &payload);
        return record.handled;
    };
    EXPECT_EQ(down(3), 0);
    EXPECT_EQ(renderer.GetHeldKeys(), 1u << 3);
    EXPECT_EQ(down(19), 0);
    // 19 is the highest code seen to set a bit here. Code 20 leaves the mask alone but is still
    // passed to HandleKey, as the list below shows.
    EXPECT_EQ(down(20), 0);
    EXPECT_EQ(renderer.GetHeldKeys(), (1u << 3) | (1u << 19)) << "key code 20 has no bit";
    EXPECT_EQ(up(3), 0);
    EXPECT_EQ(renderer.GetHeldKeys(), 1u << 19);
    EXPECT_EQ(renderer.keys, (std::vector<std::string>{"1 3 37", "1 19 37", "1 20 37", "2 3 37"}));

    renderer.keys.clear();
    // Code 132 is dropped entirely: no bit changes and HandleKey is not called, on press or
    // release.
    EXPECT_EQ(down(132), 0);
    EXPECT_EQ(up(19 + 113), 0);  // 132 on key-up as well
    EXPECT_EQ(renderer.GetHeldKeys(), 1u << 19);
    EXPECT_TRUE(renderer.keys.empty());

    // The record arrives with handled already 1, so the renderer neither changes the mask nor
    // calls HandleKey.
    EXPECT_EQ(down(5, 1), 1);
    EXPECT_EQ(renderer.GetHeldKeys(), 1u << 19) << "a consumed event is ignored";
    EXPECT_TRUE(renderer.keys.empty());

    renderer.keyAnswer = 1;
    EXPECT_EQ(down(6), 1) << "answering 1 consumes the event";
    EXPECT_EQ(up(19), 1);
    // Consuming an event does not stop the mask from following it: bit 6 was set by the press and
    // bit 19 cleared by the release.
    EXPECT_EQ(renderer.GetHeldKeys(), 1u << 6);
    EXPECT_EQ(renderer.keys, (std::vector<std::string>{"1 6 37", "2 19 37"}));
}

// RenderLayers takes its layers from a list instead of the root. The first three calls each lack
// one condition and must leave the log empty, hooks included; the fourth has them all.
TEST_F(SceneRendererTest, RenderLayersDrawsOffScreenBetweenTheHooks) {
    TEST_RENDERER renderer(&log_);
    PROBE_LAYER layer(&log_, "layer");
    PROBE_LAYER child(&log_, "child");
    Place(&layer, 0, 0, 50, 50);
    Place(&child, 10, 10, 10, 10);
    layer.AddChild(&child, 0);
    LAYER_LIST list;
    list.layers.push_back(&layer);
    const RECT area{0, 0, 30, 30};
    RENDER_CONTEXT context;

    // The surface is asked once and refuses, so no hook, update or draw follows.
    surface_.beginRenderAnswer = false;
    renderer.RenderLayers(&context, area, &list);
    EXPECT_EQ(surface_.beginRenderCalls, 1);
    surface_.beginRenderAnswer = true;
    // Suspension is checked before the surface is asked, which is why the call count stays at 1.
    surface_.Suspend();
    renderer.RenderLayers(&context, area, &list);
    EXPECT_EQ(surface_.beginRenderCalls, 1) << "a suspended surface is not asked";
    surface_.Resume();
    renderer.RenderLayers(&context, area, nullptr);
    // One check for the three refused calls together, as nothing clears the log between them.
    EXPECT_TRUE(log_.empty());

    renderer.RenderLayers(&context, area, &list);
    EXPECT_EQ(log_, (std::vector<std::string>{"before", "layer.update", "child.update", "layer.draw", "child.draw",
                                              "after"}));
    ASSERT_EQ(layer.offScreen.size(), 1u);
    EXPECT_EQ(layer.offScreen[0], 1);
    // The layer's 50 x 50 pixels are cut to the requested 30 x 30. The child lies wholly inside
    // and keeps its full rectangle.
    EXPECT_EQ(layer.draws[0], (RECT{0, 0, 30, 30}));
    EXPECT_EQ(child.draws[0], (RECT{10, 10, 20, 20}));
    layer.RemoveChild(&child);
}

// Runs the renderer on the headless screen of ScreenTest. That fixture brings no event server, so
// each test installs its own and removes it at the end.
class SceneOnDisplayTest : public graphics_test::ScreenTest {};

// Follows pixels the whole way: layers draw into the surface's buffer, and Present copies the
// marked cells to the screen.
TEST_F(SceneOnDisplayTest, ASolidLayerReachesTheDisplayAndLaterChangesCopyOnlyItsCells) {
    UseScreen(320, 240);
    EVENT_SERVER events;
    EVENT_SERVER::SetGlobal(&events);
    auto surface = std::make_unique<SURFACE_GX>();
    surface->Configure(0, 320, 240, 320, 240, false, window_, 0);
    ASSERT_EQ(GetTheSurface(), surface.get());
    {
        SCENE_RENDERER renderer("main");
        SOLID_LAYER* background = new SOLID_LAYER;
        background->SetColor(0x0001);
        SOLID_LAYER* red = new SOLID_LAYER;
        // Passed with 1, so the renderer deletes both layers and the test never takes them out.
        renderer.GetRoot()->AddChild(background, 1);
        renderer.GetRoot()->AddChild(red, 1);
        background->SetSize(320, 240);
        red->SetZOrder(1);
        red->SetPosition(10, 10);
        red->SetSize(50, 40);
        red->SetColor(0xF800);

        auto frame = [&]() {
            RENDER_REQUEST request = surface->GetRenderArea();
            GetSceneRenderer()->Render(request);
            // Present reads the grid to know which cells to copy, so the grid may be cleared only
            // afterwards.
            surface->Present(surface->GetDirtyGrid());
            surface->GetDirtyGrid()->Clear();
        };
        frame();
        // Mismatches are counted and checked once, as a failing check per pixel could report up to
        // 76,800 times.
        int32_t wrong = 0;
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < 320; ++x) {
                const bool inside = x >= 10 && x < 60 && y >= 10 && y < 50;
                wrong += platform::ReadScreenPixel565(x, y) != (inside ? 0xF800 : 0x0001) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);

        // Mark the display, change the colour: only the grid cells the layer
        // touches (cells of 10 x 8 pixels) are copied again.
        for (int32_t y = 0; y < 240; ++y) {
            // Writes past the surface straight to the screen, so a pixel still holding 0x1111
            // later was not copied by Present.
            for (int32_t x = 0; x < 320; ++x) platform::WriteScreenPixel565(x, y, 0x1111);
        }
        red->SetColor(0x07E0);
        frame();
        wrong = 0;
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < 320; ++x) {
                const bool layer = x >= 10 && x < 60 && y >= 10 && y < 50;
                // Columns 10 to 59 already end on cell borders, but rows 10 to 49 widen to 8 to
                // 55. Pixel (10, 8) is thus copied again and shows the background 0x0001, while
                // (5, 10) keeps 0x1111.
                const bool cells = x >= 10 && x < 60 && y >= 8 && y < 56;
                const uint16_t expected = layer ? 0x07E0 : cells ? 0x0001 : 0x1111;
                wrong += platform::ReadScreenPixel565(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The block above has already destroyed the renderer and its layers, so nothing still draws to
    // the surface when it goes.
    surface.reset();
    EVENT_SERVER::SetGlobal(nullptr);
}

TEST_F(SceneOnDisplayTest, ASpriteLayersSpritesReachTheDisplayThroughTheSurfacesDrawer) {
    UseScreen(320, 240);
    EVENT_SERVER events;
    EVENT_SERVER::SetGlobal(&events);
    auto surface = std::make_unique<SURFACE_GX>();
    surface->Configure(0, 320, 240, 320, 240, false, window_, 0);
    ASSERT_NE(GetSpriteDrawer(), nullptr) << "the surface brings the drawer";
    // Declared outside the block so that it outlives the sprite, which is given its address.
    KVBITMAP bitmap;
    bitmap.CreateColor(8, 6, 0xF800);
    {
        SCENE_RENDERER renderer("main");
        SOLID_LAYER* background = new SOLID_LAYER;
        background->SetColor(0x0001);
        background->SetSize(320, 240);
        SPRITE_LAYER* sprites = new SPRITE_LAYER;
        renderer.GetRoot()->AddChild(background, 1);
        renderer.GetRoot()->AddChild(sprites, 1);
        sprites->SetZOrder(1);
        sprites->SetPosition(0, 0);
        sprites->SetSize(320, 240);
        LAYER_SPRITE* sprite = new LAYER_SPRITE();
        sprite->SetBitmap(&bitmap, false, false);
        sprites->AddSprite(sprite, 20, 30, 0, 0, 0, 0);

        auto frame = [&]() {
            RENDER_REQUEST request = surface->GetRenderArea();
            GetSceneRenderer()->Render(request);
            surface->Present(surface->GetDirtyGrid());
            surface->GetDirtyGrid()->Clear();
        };
        // Checks the whole screen against a red 8 x 6 rectangle at the given corner, so a leftover
        // elsewhere counts as well.
        auto wrongPixels = [](int32_t left, int32_t top) {
            int32_t wrong = 0;
            for (int32_t y = 0; y < 240; ++y) {
                for (int32_t x = 0; x < 320; ++x) {
                    const bool inside = x >= left && x < left + 8 && y >= top && y < top + 6;
                    wrong += platform::ReadScreenPixel565(x, y) != (inside ? 0xF800 : 0x0001) ? 1 : 0;
                }
            }
            return wrong;
        };
        frame();
        EXPECT_EQ(wrongPixels(20, 30), 0);
        // Moved: the old place shows the background again.
        sprite->SetPosition(100, 50, 0);
        frame();
        // Nothing but SetPosition was called, so moving must mark both places. Had the old one not
        // been redrawn, its 48 red pixels would be counted.
        EXPECT_EQ(wrongPixels(100, 50), 0);
    }
    surface.reset();
    EVENT_SERVER::SetGlobal(nullptr);
}

TEST_F(SceneRendererTest, RenderingToABitmapDrawsTheSceneIntoANewSprite) {
    // SetUp does not make surface_ the current display surface, so this test does it; TearDown
    // clears it again.
    SetCurrentDisplaySurface(&surface_);
    TEST_RENDERER renderer(&log_);
    PAINT_LAYER* paint = new PAINT_LAYER(0x1234);
    Place(paint, 10, 20, 30, 40);
    renderer.GetRoot()->AddChild(paint, 1);
    std::unique_ptr<SPRITE_HOLDER> target = renderer.RenderToBitmap(nullptr);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetWidth(), 320);
    EXPECT_EQ(target->GetHeight(), 240);
    const uint16_t* pixels = target->GetSprite()->GetBitmap()->GetColorPlane();
    // The plane has 320 pixels to a row, so (x, y) is at y * 320 + x. The layer covers columns 10
    // to 39 and rows 20 to 59: the first two checks are its opposite corners, the next two the
    // pixels just above and just right of it, which stay 0.
    EXPECT_EQ(pixels[20 * 320 + 10], 0x1234);
    EXPECT_EQ(pixels[59 * 320 + 39], 0x1234);
    EXPECT_EQ(pixels[19 * 320 + 10], 0);
    EXPECT_EQ(pixels[20 * 320 + 40], 0);
}

}  // namespace
