/*
 * Checks the behaviour a surface has whatever display it draws to: suspending and resuming,
 * becoming the current surface, making sprites and copying images, default answers, and dirty
 * areas. A MEMORY_SURFACE takes the place of a real display. Event handlers in the fixture and
 * hooks in the surface append to one shared log, so comparing that log checks the order in which
 * they ran. Surfaces, the event server and the drawer are reached through process-wide pointers,
 * so the fixture sets them up before a test and clears them afterwards.
 */
#include "graphics/core/surface_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/frame_view.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawer.h"
#include "graphics/core/sprite_holder.h"
#include "graphics/core/surface_events.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "tests/graphics/core/memory_surface.h"

namespace {

using graphics_test::MEMORY_SURFACE;

// Each test keeps its surfaces as locals, so they are destroyed before TearDown runs, while the
// event server is still the global one and log_ still exists.
class SurfaceBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server becomes global before a surface exists, so events fired by that surface reach
        // the two handlers connected below.
        EVENT_SERVER::SetGlobal(&events_);
        SURFACE_SUSPENDED::Connect(&events_, &holders_[0], NewCallback(this, &SurfaceBaseTest::OnSuspended), nullptr,
                                   100);
        SURFACE_RESUMED::Connect(&events_, &holders_[1], NewCallback(this, &SurfaceBaseTest::OnResumed), nullptr, 100);
    }
    void TearDown() override {
        // The callbacks point at this fixture, so their holders are reset before the global server
        // and the fixture go away.
        for (CALLBACK_HOLDER& holder : holders_) holder.Reset(0);
        SetCurrentDisplaySurface(nullptr);
        EVENT_SERVER::SetGlobal(nullptr);
        // Sprites gave their bitmaps back through the process-wide bitmap
        // cache, made on first use; later tests make their own.
        DestroyBitmapCacheType();
    }
    void OnSuspended(const EMPTY_EVENT_PAYLOAD* payload) {
        log_.push_back("SURFACE_SUSPENDED");
        payloads_.push_back(payload->zero);
    }
    void OnResumed(const EMPTY_EVENT_PAYLOAD* payload) {
        log_.push_back("SURFACE_RESUMED");
        payloads_.push_back(payload->zero);
    }

    // Declared ahead of holders_, so it is destroyed after them: members are destroyed in reverse
    // order.
    EVENT_SERVER events_;
    CALLBACK_HOLDER holders_[2];
    // Written by the handlers here and, when a test passes its address, by the surface's hooks as
    // well.
    std::vector<std::string> log_;
    std::vector<int> payloads_;
};

TEST_F(SurfaceBaseTest, SuspendFiresOnceBeforeOnSuspend) {
    MEMORY_SURFACE surface(320, 240, &log_);
    surface.Suspend();
    surface.Suspend();
    EXPECT_TRUE(surface.IsSuspended());
    // Two calls to Suspend leave one pair of entries: the second finds the surface suspended and
    // does nothing. The event comes first, so listeners run before the surface's own hook.
    EXPECT_EQ(log_, (std::vector<std::string>{"SURFACE_SUSPENDED", "OnSuspend"}));
    EXPECT_EQ(payloads_, std::vector<int>{0});
}

TEST_F(SurfaceBaseTest, ResumeFiresAfterOnResumeAndKeepsAFailedSurfaceSuspended) {
    MEMORY_SURFACE surface(320, 240, &log_);
    EXPECT_TRUE(surface.Resume());
    EXPECT_TRUE(log_.empty()) << "a running surface fires nothing";

    surface.Suspend();
    // Drops the entries made by Suspend, so the next comparison sees just what Resume adds.
    log_.clear();
    surface.resumeAnswer = false;
    EXPECT_FALSE(surface.Resume());
    EXPECT_TRUE(surface.IsSuspended());
    // The event fires even though the resume failed; a listener can't take SURFACE_RESUMED as
    // proof that the surface is running.
    EXPECT_EQ(log_, (std::vector<std::string>{"OnResume", "SURFACE_RESUMED"}));

    log_.clear();
    surface.resumeAnswer = true;
    EXPECT_TRUE(surface.Resume());
    EXPECT_FALSE(surface.IsSuspended());
    EXPECT_EQ(log_, (std::vector<std::string>{"OnResume", "SURFACE_RESUMED"}));
}

TEST_F(SurfaceBaseTest, TheKernelReachesTheCurrentSurfaceThroughItsHook) {
    MEMORY_SURFACE surface(320, 240, &log_);
    EXPECT_EQ(GetTheSurface(), nullptr);
    // Configure also makes the surface current; until this call GetTheSurface answers null.
    surface.Configure(0, 480, 272, 480, 272, false, nullptr, 0);
    EXPECT_EQ(GetTheSurface(), &surface);
    IDISPLAY_SURFACE* hook = GetCurrentDisplaySurface();
    ASSERT_NE(hook, nullptr);
    hook->Suspend();
    EXPECT_TRUE(surface.IsSuspended());
    EXPECT_TRUE(hook->Resume());
    EXPECT_FALSE(surface.IsSuspended());
    const RENDER_REQUEST area = hook->GetRenderArea();
    EXPECT_EQ(area.width, 480);
    EXPECT_EQ(area.height, 272);
    // GetFrameImage hands out the address of the dirty grid under another type, so the cast is
    // needed to compare it with GetDirtyGrid.
    EXPECT_EQ(reinterpret_cast<DIRTY_GRID*>(hook->GetFrameImage()), surface.GetDirtyGrid());
}

TEST_F(SurfaceBaseTest, DestroyingTheCurrentSurfaceClearsTheSurfaceButAnotherLeavesIt) {
    std::unique_ptr<MEMORY_SURFACE> current(new MEMORY_SURFACE(10, 10));
    std::unique_ptr<MEMORY_SURFACE> other(new MEMORY_SURFACE(10, 10));
    current->MakeCurrent();
    // A surface that isn't current must leave the global pointer alone when it dies. Destroying
    // the current one, below, has to clear both the surface and the kernel's hook, or they would
    // dangle.
    other.reset();
    EXPECT_EQ(GetTheSurface(), current.get());
    current.reset();
    EXPECT_EQ(GetTheSurface(), nullptr);
    EXPECT_EQ(GetCurrentDisplaySurface(), nullptr);
}

TEST_F(SurfaceBaseTest, SurfacesLeaveTheProcessWideDrawerAlone) {
    class NULL_DRAWER : public ISPRITE_DRAWER {
    public:
        void ForgetBitmap(const KVBITMAP*) override {}
    } drawer;
    SetSpriteDrawer(&drawer);
    std::unique_ptr<MEMORY_SURFACE> first(new MEMORY_SURFACE(10, 10));
    std::unique_ptr<MEMORY_SURFACE> second(new MEMORY_SURFACE(10, 10));
    EXPECT_EQ(GetSpriteDrawer(), &drawer);
    second.reset();
    EXPECT_EQ(GetSpriteDrawer(), &drawer);
    first.reset();
    EXPECT_EQ(GetSpriteDrawer(), &drawer);
    // The drawer lives on this test's stack, so the global pointer has to be cleared before the
    // test returns.
    SetSpriteDrawer(nullptr);
}

TEST_F(SurfaceBaseTest, SpritesCaptureBuffersAndImageCopies) {
    MEMORY_SURFACE surface(320, 240);
    std::unique_ptr<SPRITE_HOLDER> holder;
    ASSERT_TRUE(surface.CreateSprite(6, 4, &holder));
    LAYER_SPRITE* sprite = holder->GetSprite();
    EXPECT_EQ(holder->GetWidth(), 6);
    EXPECT_EQ(holder->GetHeight(), 4);
    EXPECT_EQ(sprite->GetAlpha(), 32);
    EXPECT_EQ(sprite->GetBitmap()->GetAlphaPlane(), nullptr);
    // 6 x 4 gives 24 pixels, and a new sprite starts with them zeroed.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(sprite->GetBitmap()->GetColorPlane()[i], 0);
    EXPECT_FALSE(surface.CreateSprite(0, 4, &holder));

    // Starts out empty because CreateCaptureBuffer fills it in: two bytes per pixel make a row of
    // 5 pixels 10 bytes, and pixels points straight into the sprite's colour plane, not at a copy.
    FRAME_VIEW view{0, 0, 0, nullptr};
    std::unique_ptr<SPRITE_HOLDER> capture;
    ASSERT_TRUE(surface.CreateCaptureBuffer(&view, 5, 3, &capture));
    EXPECT_EQ(view.bitsPerPixel, surface.GetBitsPerPixel());
    EXPECT_EQ(view.xPitch, 2);
    EXPECT_EQ(view.yPitch, 10);
    EXPECT_EQ(view.pixels, reinterpret_cast<uint8_t*>(capture->GetSprite()->GetBitmap()->GetColorPlane()));

    // Copies: one block when the rows line up, row by row otherwise; no
    // sprite clears W x H x 2 bytes.
    for (int i = 0; i < 15; ++i) capture->GetSprite()->GetBitmap()->GetColorPlane()[i] = static_cast<uint16_t>(i + 1);
    // Room for three rows of 8 pixels. With a pitch of 10 bytes the 5 x 3 image takes the first 15
    // entries, so target[15] is the first one past it and must keep 0xFFFF.
    std::vector<uint16_t> target(8 * 3, 0xFFFF);
    RENDER_CONTEXT context;
    context.view = FRAME_VIEW{16, 2, 10, reinterpret_cast<uint8_t*>(target.data())};
    context.draw = platform::RECT{0, 0, 5, 3};
    surface.DrawImage(&context, capture->GetSprite());
    for (int i = 0; i < 15; ++i) EXPECT_EQ(target[i], i + 1) << i;
    EXPECT_EQ(target[15], 0xFFFF);
    // Without a sprite, 5 x 3 x 2 = 30 bytes are zeroed, which again ends just before target[15].
    surface.DrawImage(&context, nullptr);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(target[i], 0) << i;
    EXPECT_EQ(target[15], 0xFFFF);

    // Row y now starts at entry 8 * y, so the last pixel (4, 2) lands at 16 + 4. Entry 5 lies in
    // the gap after the first row and still holds the 0 from the clear above.
    context.view.yPitch = 16;  // rows of 8 pixels
    surface.DrawImage(&context, capture->GetSprite());
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[4], 5);
    EXPECT_EQ(target[5], 0);
    EXPECT_EQ(target[8], 6);
    EXPECT_EQ(target[16 + 4], 15);
}

TEST_F(SurfaceBaseTest, TheConstantAnswersOfTheBase) {
    MEMORY_SURFACE surface(320, 240);
    CSTRING name;
    surface.GetRendererName(name);
    EXPECT_STREQ(name.GetText(), "RENDER_TULK");
    CSTRING info;
    info.AssignLiteral("unchanged");
    surface.GetDebugInfo(info);
    EXPECT_STREQ(info.GetText(), "unchanged");

    SCALE_TRANSFORM transform;
    surface.MakeScaleTransform(SURFACE_SIZE{320, 240}, 12345, SURFACE_SIZE{640, 480}, &transform);
    // Factors are 16.16 fixed point: 640 / 320 and 480 / 240 are both 2.0, or 0x20000. The 12345
    // passed above leaves no trace in the result.
    const int32_t expected[8] = {0x20000, 0, 0, 0, 0, 0x20000, 0x20000, 0x20000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(transform.words[i], expected[i]) << i;
    surface.MakeScaleTransform(SURFACE_SIZE{0, 240}, 0, SURFACE_SIZE{640, 120}, &transform);
    EXPECT_EQ(transform.words[0], 0) << "an empty source size scales by 0";
    // 120 / 240 is 0.5, or 0x8000; the empty width doesn't disturb the vertical factor.
    EXPECT_EQ(transform.words[5], 0x8000);

    EXPECT_EQ(surface.Spare10(), 0);
    EXPECT_EQ(surface.Spare31(), 0);
    EXPECT_EQ(surface.Spare34(), 0);
    EXPECT_EQ(surface.Spare61(), 0);
    EXPECT_EQ(surface.Spare18()->width, 0);
    EXPECT_EQ(surface.Spare19()->height, 0);
    // The two answers are separate objects, not one shared empty size.
    EXPECT_NE(surface.Spare18(), surface.Spare19());
    EXPECT_FALSE(surface.IsFullRedrawForced());
    EXPECT_FALSE(surface.RedrawsPreviousDirty());
    EXPECT_FALSE(surface.IsOverlay());
    EXPECT_FALSE(surface.GetRGBABuffer(nullptr));
    EXPECT_TRUE(surface.BeginRender(nullptr, nullptr, nullptr));
    EXPECT_EQ(surface.GetDirtyGrid()->width, 0);
}

TEST_F(SurfaceBaseTest, InvalidationGoesToTheGridAndComesBackAsRectangles) {
    MEMORY_SURFACE surface(240, 320);
    surface.ResetDirtyGrid(240, 320);
    DIRTY_GRID* grid = surface.GetDirtyGrid();
    // Resetting the grid marks its whole area dirty, so the first frame after it is drawn in full.
    EXPECT_EQ(grid->DirtyArea(), 240 * 320) << "exactly the whole area";
    const DIRTY_RECT_LIST* all = surface.GetDirtyRects(platform::RECT{0, 0, 240, 320});
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->GetCount(), 1);
    EXPECT_EQ((*all)[0].right, 240);
    EXPECT_EQ((*all)[0].bottom, 320);

    grid->Clear();
    const platform::RECT corner{0, 0, 1, 1};
    surface.InvalidateRect(&corner);
    const DIRTY_RECT_LIST* one = surface.GetDirtyRects(platform::RECT{0, 0, 240, 320});
    ASSERT_EQ(one->GetCount(), 1);
    // Dirt is kept per cell, not per pixel: the 1 x 1 corner comes back as the 8 x 10 cell that
    // holds it.
    EXPECT_EQ((*one)[0].right, 8);
    EXPECT_EQ((*one)[0].bottom, 10);

    // Cleared again so that the full area counted below can come from InvalidateAll alone.
    grid->Clear();
    surface.InvalidateAll();
    EXPECT_EQ(grid->DirtyArea(), 240 * 320);
}

}  // namespace
