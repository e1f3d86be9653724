/*
 * Exercises SURFACE_GDI, and SURFACE_GXOVERGDI, which pairs it with a GX surface, by filling a
 * buffer with a pattern, presenting it and reading the emulated screen back. When rotation or
 * stretching is needed the surface works through a second bitmap, and the tests state the mapping
 * from each screen pixel back to its source. Configuration keys are set before a surface is made.
 * The composite test also records the order in which the two displays are drawn, using a global
 * log because the drawing hook is a plain function.
 */
#include "graphics/core/surface_gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/surface_gx.h"
#include "graphics/core/surface_gx_over_gdi.h"
#include "kvcore/implementation/repository.h"
#include "platform/gapi.h"
#include "platform/window.h"
#include "tests/graphics/core/screen_fixture.h"

namespace {

using graphics_test::ScreenTest;

class SurfaceGdiTest : public ScreenTest {
protected:
    // A GDI surface configured and drawing into the main window.
    std::unique_ptr<SURFACE_GDI> Make(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                                      int32_t stretchHeight, bool doubleMode = false) {
        auto surface = std::make_unique<SURFACE_GDI>();
        // Size and rotation are settled before BeginFrame supplies the device context that later
        // presents draw into.
        surface->Configure(rotation, width, height, stretchWidth, stretchHeight, doubleMode, window_, 0);
        surface->BeginFrame(platform::GetDC(window_), 0);
        return surface;
    }
    static std::string DebugInfo(ISURFACE* surface) {
        CSTRING text;
        surface->GetDebugInfo(text);
        return text.GetText();
    }
    // The value after "name: " in the debug text.
    static std::string Field(const std::string& text, const std::string& name) {
        // Returns the text up to the end of the line, or an empty string if the name is missing.
        // The 2 skips the colon and the space. On a last line without a newline, find gives npos
        // and substr stops at the end of the text, so "BPP: 16" still yields "16".
        const size_t at = text.find(name + ": ");
        if (at == std::string::npos) return "";
        const size_t start = at + name.size() + 2;
        return text.substr(start, text.find('\n', start) - start);
    }
};

TEST_F(SurfaceGdiTest, OneBitmapWhenNeitherRotatedNorStretched) {
    auto surface = Make(0, 240, 320, 240, 320);
    EXPECT_FALSE(surface->HasWorkBitmap());
    EXPECT_EQ(surface->GetBuffer(), surface->GetRealBuffer());
    const std::string info = DebugInfo(surface.get());
    // Rules out a missing field first; two missing fields would both be empty and pass the
    // equality check below.
    EXPECT_NE(Field(info, "pBuffer"), "");
    EXPECT_EQ(Field(info, "pBuffer"), Field(info, "pRealBuffer")) << info;
    EXPECT_NE(info.find("SizeX:240   SizeY: 320\nPitchX:2   PitchY: 480\nDoublemode: 0\nBPP: 16"), std::string::npos)
        << info;
    EXPECT_EQ(GetTheSurface(), surface.get());
    FillPattern(surface.get(), 1);
    PresentAll(surface.get());
    EXPECT_EQ(MismatchesWithScreen(surface.get()), 0);
    EXPECT_TRUE(WindowShowsScreen());
}

TEST_F(SurfaceGdiTest, FifteenBitsWhenForced) {
    config_.Set("rawdisplay", "force_15_bpp", "1");
    auto surface = Make(0, 240, 320, 240, 320);
    EXPECT_EQ(surface->GetBitsPerPixel(), 15);
    uint16_t* buffer = surface->GetBuffer();
    for (int32_t i = 0; i < 240 * 320; ++i) buffer[i] = 0xFFFF;
    PresentAll(surface.get());
    // The buffer holds 0xFFFF, but a 15-bit pixel has no use for the top bit, so the raw screen
    // value is 0x7FFF.
    EXPECT_EQ(platform::ReadScreenPixel(0, 0), 0x7FFFu);
    EXPECT_EQ(platform::ReadScreenPixel(239, 319), 0x7FFFu);
}

TEST_F(SurfaceGdiTest, DoubleModeStretchesEveryPresent) {
    auto surface = Make(0, 120, 160, 240, 320, true);
    EXPECT_TRUE(surface->HasWorkBitmap());
    // The second pattern shows that the stretch is repeated for each present: a work bitmap left
    // over from the first would give mismatches.
    for (uint32_t seed : {3u, 4u}) {
        FillPattern(surface.get(), seed);
        PresentAll(surface.get());
        int32_t mismatches = 0;
        for (int32_t y = 0; y < 320; ++y) {
            for (int32_t x = 0; x < 240; ++x) {
                // Each picture pixel covers a 2 x 2 block, so screen (239, 319) shows picture
                // (119, 159).
                if (platform::ReadScreenPixel565(x, y) != BufferPixel(surface.get(), x / 2, y / 2)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << seed;
    }
}

TEST_F(SurfaceGdiTest, PartialUpdateOfAStretchedPictureBlitsTheScaledRectangle) {
    UseScreen(480, 640);
    auto surface = Make(0, 240, 320, 480, 640);
    FillPattern(surface.get(), 5);
    DIRTY_GRID* grid = surface->GetDirtyGrid();
    grid->Resize(240, 320);
    // The edges lie on 8 x 10 cell borders, so the marked area doesn't grow. Doubled, it covers x
    // from 32 to 63 and y from 40 to 59 on the screen.
    grid->AddRect(platform::RECT{16, 20, 32, 30});
    surface->Present(grid);
    // Both count errors: inside counts wrong pixels within the doubled rectangle, outside counts
    // pixels that are no longer the black the screen started with.
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 640; ++y) {
        for (int32_t x = 0; x < 480; ++x) {
            const uint16_t shown = platform::ReadScreenPixel565(x, y);
            if (x >= 32 && x < 64 && y >= 40 && y < 60) {
                if (shown != BufferPixel(surface.get(), x / 2, y / 2)) ++inside;
            } else if (shown != 0) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(inside, 0) << "{32, 40, 32, 20} holds the rectangle doubled";
    EXPECT_EQ(outside, 0) << "nothing else is blitted";
}

TEST_F(SurfaceGdiTest, RotatedPictureReachesTheWindowRotated) {
    UseScreen(320, 240);
    auto surface = Make(90, 240, 320, 240, 320);
    FillPattern(surface.get(), 7);
    PresentAll(surface.get());
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            // Turned by 90 degrees: screen (x, y) shows picture (239 - y, x).
            if (platform::ReadScreenPixel565(x, y) != BufferPixel(surface.get(), 239 - y, x)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(WindowShowsScreen());
}

TEST_F(SurfaceGdiTest, LoadBar) {
    config_.Set("debug", "show_performance_memory", "1");
    auto surface = Make(0, 240, 320, 240, 320);
    FillPattern(surface.get(), 9);
    PresentAll(surface.get());
    // The bar covers the top six rows of the screen. In the first three, green runs from the left
    // and red may follow; how far each reaches is left open, since it depends on the load.
    for (int32_t y = 0; y < 3; ++y) {
        bool red = false;
        for (int32_t x = 0; x < 240; ++x) {
            const uint16_t shown = platform::ReadScreenPixel565(x, y);
            ASSERT_TRUE(shown == 0x07E0 || shown == 0xF800) << x << "," << y;
            if (shown == 0xF800) red = true;
            EXPECT_FALSE(red && shown == 0x07E0) << "green comes first";
        }
    }
    // Three rows of solid blue follow, and from row 6 on the picture shows through unchanged.
    for (int32_t y = 3; y < 6; ++y) {
        for (int32_t x = 0; x < 240; ++x) ASSERT_EQ(platform::ReadScreenPixel565(x, y), 0x001F) << x << "," << y;
    }
    EXPECT_EQ(platform::ReadScreenPixel565(5, 6), BufferPixel(surface.get(), 5, 6));
}

// The order in which the GAPI display and the window are drawn.
std::vector<std::string> g_sequence;
// Runs on each window drawing. GX calls made since the last drain are appended before "window",
// which merges two separate records into one sequence in true order.
void RecordWindowDrawing() {
    for (std::string& call : platform::TakeGxCalls()) g_sequence.push_back(call);
    g_sequence.push_back("window");
}

TEST_F(SurfaceGdiTest, GxOverGdiComposite) {
    config_.Set("rawdisplay", "gx_force_using_dll", "1");
    SURFACE_GXOVERGDI composite;
    ISURFACE* gx = composite.GetInnerGx();
    ISURFACE* gdi = composite.GetInnerGdi();
    ASSERT_NE(gx, nullptr);
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(root_->Repository()->GetImplementationName(gx).GetText(), std::string("SURFACE_GX"));
    EXPECT_EQ(root_->Repository()->GetImplementationName(gdi).GetText(), std::string("SURFACE_GDI"));
    // The composite splits the job: the GX surface takes the 120 x 160 picture, while the GDI
    // surface is set to the stretched 240 x 320 without rotation.
    composite.Configure(0, 120, 160, 240, 320, false, window_, 0);
    EXPECT_EQ(gdi->GetSize()->width, 240);
    EXPECT_EQ(gdi->GetSize()->height, 320);
    EXPECT_EQ(gdi->GetRotation(), 0);
    EXPECT_NE(DebugInfo(gdi).find("Doublemode: 0"), std::string::npos);
    EXPECT_EQ(gx->GetSize()->width, 120);
    // Compares pointers, not values: the composite answers with the GX surface's own size object
    // and buffer, so drawing into the composite draws into GX.
    EXPECT_EQ(composite.GetSize(), gx->GetSize());
    EXPECT_EQ(composite.GetBuffer(), gx->GetBuffer());
    EXPECT_EQ(GetTheSurface(), gx) << "the GX surface is configured last";
    EXPECT_TRUE(composite.IsOverlay());
    EXPECT_FALSE(composite.SupportsDynamicRotation());
    EXPECT_TRUE(composite.IsUsable());

    composite.BeginFrame(platform::GetDC(window_), 0);
    FillPattern(&composite, 1);
    uint16_t* gdiPixels = gdi->GetBuffer();
    // A known value in each GDI pixel makes it possible to tell afterwards which ones the present
    // overwrote.
    for (int32_t i = 0; i < 240 * 320; ++i) gdiPixels[i] = 0x0001;
    // Throws away the calls made while configuring and starting the frame, so the sequence begins
    // with the present.
    platform::TakeGxCalls();
    g_sequence.clear();
    platform::SetScreenDrawHook(&RecordWindowDrawing);
    PresentAll(&composite);
    // The hook is removed before the first ASSERT that could leave the test, so it can't stay
    // installed for later ones.
    platform::SetScreenDrawHook(nullptr);
    // Picks up GX calls made after the last window drawing, which the hook had no chance to
    // collect.
    for (std::string& call : platform::TakeGxCalls()) g_sequence.push_back(call);
    ASSERT_GE(g_sequence.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(g_sequence.begin(), g_sequence.begin() + 3),
              (std::vector<std::string>{"GXBeginDraw", "GXEndDraw", "window"}))
        << "GX with the grid, then the whole GDI picture";
    int32_t marked = 0, kept = 0;
    for (int32_t i = 0; i < 240 * 320; ++i) {
        // The present writes MARK into the even entries and leaves the odd ones alone. As the
        // width of 240 is even, the marks form vertical stripes: (0, 0) is marked and (1, 0) keeps
        // 0x0001.
        if (i % 2 == 0 && gdiPixels[i] == SURFACE_GXOVERGDI::MARK) ++marked;
        if (i % 2 == 1 && gdiPixels[i] == 0x0001) ++kept;
    }
    EXPECT_EQ(marked, 240 * 320 / 2);
    EXPECT_EQ(kept, 240 * 320 / 2);
    EXPECT_EQ(platform::ReadScreenPixel565(0, 0), SURFACE_GXOVERGDI::MARK) << "on one display the GDI blit covers";
    EXPECT_EQ(platform::ReadScreenPixel565(1, 0), 0x0001);
}

}  // namespace
