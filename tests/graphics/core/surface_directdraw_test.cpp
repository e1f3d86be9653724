/*
 * Runs SURFACE_DIRECTDRAW against an emulated screen whose pixel format, masks and DirectDraw
 * support each test can choose. Constructing the surface already examines the primary surface and
 * settles whether it is usable, so the screen and the configuration must be set before Make. A
 * frame then goes from Configure to BeginFrame, which locks the primary surface, and on to the
 * present, which copies the picture and unlocks. The tests compare the screen with the surface's
 * 16-bit buffer and watch the lock and the object counts.
 */
#include "graphics/core/surface_directdraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/frame_copy.h"
#include "platform/ddraw.h"
#include "platform/window.h"
#include "tests/graphics/core/screen_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using graphics_test::ScreenTest;
using platform::SCREEN_SETUP;

class SurfaceDirectDrawTest : public ScreenTest {
protected:
    std::unique_ptr<SURFACE_DIRECTDRAW> Make() { return std::make_unique<SURFACE_DIRECTDRAW>(); }
    static std::string DebugInfo(ISURFACE* surface) {
        CSTRING text;
        surface->GetDebugInfo(text);
        return text.GetText();
    }
};

TEST_F(SurfaceDirectDrawTest, PixelFormatsOfThePrimarySurface) {
    struct CASE {
        const char* name;
        SCREEN_SETUP setup;
        // Compared with GetFormatCode: 1 stands for 5-6-5 and 2 for 5-5-5; the 32-bit test further
        // down expects 3.
        int32_t code;           // 0: refused
        // Null when the format is accepted; otherwise the message that must be logged exactly
        // once.
        const char* error;
    };
    SCREEN_SETUP rgb565;
    SCREEN_SETUP rgb555;
    rgb555.format = platform::SCREEN_FORMAT::RGB555;
    SCREEN_SETUP mixed;
    mixed.ddrawMasks = true;
    // Red is the top five bits, as in 5-6-5, but green has five bits from bit 5, as in 5-5-5. Each
    // mask is valid alone; the combination matches neither layout and must be refused.
    mixed.ddrawRed = 0xF800, mixed.ddrawGreen = 0x03E0, mixed.ddrawBlue = 0x001F;
    SCREEN_SETUP noRgb;
    noRgb.ddrawRgb = false;
    SCREEN_SETUP noModule;
    noModule.ddrawModule = false;
    const std::vector<CASE> cases = {
        {"5-6-5", rgb565, 1, nullptr},
        {"5-5-5", rgb555, 2, nullptr},
        {"red 5-6-5 with green 5-5-5", mixed, 0, "ERROR: DirectDraw RGB pixel format not supported"},
        {"no RGB flag", noRgb, 0, "ERROR: DirectDraw surface does not support RGB"},
        {"no ddraw.dll", noModule, 0, "ERROR: ddraw.dll can not be loaded."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        UseScreen(240, 320, c.setup);
        // Capturing starts before Make because the errors are logged during construction.
        test_support::LOG_CAPTURE log("gui");
        auto surface = Make();
        EXPECT_EQ(surface->IsUsable(), c.code != 0);
        EXPECT_EQ(surface->GetFormatCode(), c.code);
        // A snapshot taken while the surface is alive. The count after reset needs a new call,
        // since this copy doesn't change.
        const platform::DIRECTDRAW_STATE state = platform::GetDirectDrawState();
        EXPECT_FALSE(state.locked) << "never left locked";
        if (c.error) {
            EXPECT_EQ(log.Count("gui", 1, c.error), 1) << log.Dump();
            // A refused surface has already let go of its DirectDraw objects, without waiting for
            // its destructor.
            EXPECT_EQ(state.objects, 0) << "released";
            EXPECT_EQ(state.surfaces, 0);
        } else {
            EXPECT_EQ(state.objects, 1);
            EXPECT_EQ(state.cooperativeFlags, platform::DDSCL_NORMAL);
        }
        surface.reset();
        EXPECT_EQ(platform::GetDirectDrawState().objects, 0);
    }
}

TEST_F(SurfaceDirectDrawTest, PresentCopiesIntoTheLockedPrimarySurface) {
    auto surface = Make();
    ASSERT_TRUE(surface->IsUsable());
    surface->Configure(0, 240, 320, 240, 320, false, window_, 0);
    EXPECT_EQ(GetTheSurface(), surface.get());
    FillPattern(surface.get(), 3);
    // BeginFrame takes the lock that the present gives back; the two checks of locked around
    // PresentAll pin down that pairing.
    ASSERT_TRUE(surface->BeginFrame(platform::GetDC(window_), 0));
    EXPECT_TRUE(platform::GetDirectDrawState().locked);
    PresentAll(surface.get());
    EXPECT_FALSE(platform::GetDirectDrawState().locked);
    EXPECT_EQ(MismatchesWithScreen(surface.get()), 0);
    EXPECT_TRUE(WindowShowsScreen());
    EXPECT_NE(DebugInfo(surface.get()).find("Method: DirectDraw\npPrim. Buffer: 0x"), std::string::npos);
}

TEST_F(SurfaceDirectDrawTest, ThirtyTwoBitPrimaryGetsConvertedPixels) {
    SCREEN_SETUP wide;
    wide.format = platform::SCREEN_FORMAT::XRGB8888;
    UseScreen(240, 320, wide);
    config_.Set("directdraw", "bpp", "32");
    config_.Set("directdraw", "pitch_x_32", "4");
    // The keys for 16 bits get different values on purpose: the debug text must show 4 and 960, so
    // the _32 keys are the ones used here. 960 is 240 pixels of 4 bytes.
    config_.Set("directdraw", "pitch_x_16", "6");
    config_.Set("directdraw", "pitch_y", "5");
    config_.Set("directdraw", "pitch_y_32", "960");
    auto surface = Make();
    ASSERT_TRUE(surface->IsUsable());
    EXPECT_EQ(surface->GetFormatCode(), 3);
    EXPECT_NE(DebugInfo(surface.get()).find("PitchX:4   PitchY: 960\nBPP: 32"), std::string::npos)
        << DebugInfo(surface.get());
    surface->Configure(0, 240, 320, 240, 320, false, window_, 0);
    FillPattern(surface.get(), 5);
    surface->BeginFrame(nullptr, 0);
    PresentAll(surface.get());
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 320; ++y) {
        for (int32_t x = 0; x < 240; ++x) {
            // The drawing buffer stays 5-6-5 on a 32-bit screen, so each of its pixels is expanded
            // before the comparison.
            if (platform::ReadScreenPixel(x, y) != ExpandPixel565(BufferPixel(surface.get(), x, y))) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SurfaceDirectDrawTest, ScreenSizeAndLogicalSize) {
    auto surface = Make();
    surface->Configure(0, 200, 300, 200, 300, false, window_, 0);
    // GetWidth and GetHeight report the 240 x 320 screen, while GetSize keeps the configured 200 x
    // 300. The pitch follows the screen too: 240 x 2 = 480 bytes.
    EXPECT_EQ(surface->GetWidth(), 240);
    EXPECT_EQ(surface->GetHeight(), 320);
    EXPECT_EQ(surface->GetSize()->width, 200);
    EXPECT_EQ(surface->GetPitch()->yPitch, 480);
    DIRTY_GRID* grid = surface->GetDirtyGrid();
    // The grid is made as large as the screen, so the 200 x 300 rectangle found below comes from
    // the limit in InvalidateAll and not from the grid's own edge.
    grid->Resize(240, 320);
    surface->InvalidateAll();
    DIRTY_RECT_LIST rects;
    ASSERT_TRUE(grid->BuildRects(platform::RECT{0, 0, 240, 320}, &rects));
    ASSERT_EQ(rects.GetCount(), 1);
    EXPECT_EQ(rects[0].right, 200);
    EXPECT_EQ(rects[0].bottom, 300);
}

TEST_F(SurfaceDirectDrawTest, AnotherWindowInFrontOnlyUnlocks) {
    auto surface = Make();
    surface->Configure(0, 240, 320, 240, 320, false, window_, 0);
    FillPattern(surface.get(), 7);
    // The window covers just the top left 10 x 10 pixels, so it doesn't hide (120, 160), the pixel
    // read below.
    platform::HWND other = platform::CreateWindowEx(0, u"surface_test_window", u"other",
                                                    platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                                    nullptr);
    platform::SetForegroundWindow(other);
    ASSERT_TRUE(surface->BeginFrame(nullptr, 0));
    EXPECT_TRUE(platform::GetDirectDrawState().locked);
    // With another window in front the present skips the copy but must still unlock, or the
    // primary surface would stay locked after the frame.
    PresentAll(surface.get());
    EXPECT_FALSE(platform::GetDirectDrawState().locked);
    EXPECT_EQ(platform::ReadScreenPixel565(120, 160), 0);
    platform::DestroyWindow(other);
}

}  // namespace
