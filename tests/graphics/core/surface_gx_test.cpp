/*
 * Exercises SURFACE_GX against a simulated screen and compares the resulting pixels. A test first
 * sets up the screen and the config keys, then calls Make(), because the frame buffer is already
 * detected when the constructor returns. Configure() gives the surface its size and window and
 * makes it the current one. FillPattern() then draws into the surface's own buffer, PresentAll()
 * brings that to the screen, and MismatchesWithScreen() or a loop over the pixels compares the
 * two. The screen, the recorded gx.dll calls and g_shellFullScreen are shared state outside the
 * surface, so the order of set-up, draining and resetting matters.
 */
#include "graphics/core/surface_gx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/frame_copy.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/izephal.h"
#include "tests/kvcore/zephal_double_base.h"
#include "platform/gapi.h"
#include "platform/window.h"
#include "tests/graphics/core/screen_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/kvcore/gui_double_base.h"

namespace {

using graphics_test::ScreenTest;
using platform::SCREEN_SETUP;

// A GUI service that answers whether the shell's full screen exists.
bool g_shellFullScreen = false;

class GUI_DOUBLE : public GUI_DOUBLE_BASE {
public:
    bool SupportsShellFullScreen() override { return g_shellFullScreen; }
};

// A device library that reports the screen memory as its raw frame buffer.
class ZEPHAL_DOUBLE : public ZEPHAL_DOUBLE_BASE {
public:
    bool IsAvailable() override { return true; }
    uint32_t GetSupportFlags() override { return SUPPORTS_RAW_FRAMEBUFFER; }
    bool GetDeviceName(WSTRING*) override { return false; }
    bool GetSdCardPath(WSTRING*) override { return false; }
    bool IsRawFrameBufferSupported() override { return true; }
    // Reads the screen description at the moment of the call, so the pointer, pitches and size
    // belong to the screen that the test set up last. The pitches are passed on in bytes, as the
    // surface expects them: 2 and 480 for an upright 240 x 320 screen with 16 bits per pixel.
    bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                               int32_t* yStride, int32_t* width, int32_t* height) override {
        const platform::SCREEN_DESCRIPTION screen = platform::GetScreenDescription();
        *format = 1, *bitsPerPixel = 16, *frame = screen.frame;
        *xStride = screen.xPitch, *yStride = screen.yPitch, *width = screen.width, *height = screen.height;
        return true;
    }
};

// Adapts a double to the factory interface of the service repository. T must convert to
// SERVICE_OBJECT, and each Create() hands a new object to the caller. The entries registered by
// the tests store the address of a maker, which is why the two instances below are globals: they
// must outlive the registration.
template <typename T>
class MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T; }
};
MAKER<GUI_DOUBLE> g_guiMaker;
MAKER<ZEPHAL_DOUBLE> g_zephalMaker;

class SurfaceGxTest : public ScreenTest {
protected:
    std::unique_ptr<SURFACE_GX> Make() { return std::make_unique<SURFACE_GX>(); }
    // Passes the same width and height twice, so the picture is not scaled. A test that wants
    // another size on the screen calls SetStretchSize() afterwards.
    void Configure(SURFACE_GX* surface, int32_t width, int32_t height, int32_t rotation = 0) {
        surface->Configure(rotation, width, height, width, height, false, window_, 0);
    }
    // Returns a std::string so that the text is copied before the local CSTRING is destroyed.
    std::string DebugInfo(ISURFACE* surface) {
        CSTRING text;
        surface->GetDebugInfo(text);
        return text.GetText();
    }
};

// With no keys set, the surface must find the raw frame buffer while the list of gx.dll calls
// stays empty. That list is read before Configure(), so it covers the detection alone.
TEST_F(SurfaceGxTest, DefaultPathFindsTheRawFrameBufferThroughTheEscape) {
    auto surface = Make();
    EXPECT_TRUE(surface->IsUsable());
    EXPECT_TRUE(surface->IsRawMode());
    EXPECT_EQ(DebugInfo(surface.get()), "ExtEsc DMA (Translated)\ngx.dll: NOT used");
    EXPECT_FALSE(surface->GetDetection().changed);
    EXPECT_TRUE(platform::TakeGxCalls().empty()) << "gx.dll is not tried";
    Configure(surface.get(), 240, 320);
    EXPECT_EQ(GetTheSurface(), surface.get());
    FillPattern(surface.get(), 1);
    PresentAll(surface.get());
    EXPECT_EQ(MismatchesWithScreen(surface.get()), 0);
    EXPECT_TRUE(WindowShowsScreen()) << "the window shows the display";
}

TEST_F(SurfaceGxTest, AFrameThatDrawsNothingLeavesTheWindowsPictureAsItIs) {
    auto surface = Make();
    ASSERT_TRUE(surface->IsRawMode());
    Configure(surface.get(), 240, 320);
    FillPattern(surface.get(), 1);
    PresentAll(surface.get());
    ASSERT_TRUE(WindowShowsScreen());

    // A pixel the frames did not draw: an idle frame must not copy the
    // screen to the window again (the desktop would upload it every frame).
    platform::WriteScreenPixel565(3, 4, static_cast<uint16_t>(platform::ReadScreenPixel565(3, 4) ^ 0xFFFF));
    // The inverted pixel is certain to differ from the window's copy, whatever the pattern put
    // there. Clearing the grid then makes this an idle frame: if Present() copied the screen
    // anyway, window and screen would agree again and the check below would fail.
    surface->GetDirtyGrid()->Clear();
    surface->Present(surface->GetDirtyGrid());
    EXPECT_FALSE(WindowShowsScreen()) << "nothing was dirty";

    PresentAll(surface.get());
    EXPECT_TRUE(WindowShowsScreen()) << "a frame that draws shows the screen again";
}

// Each row pairs a real memory layout with a report that may contradict it. The expected pitches
// are signed byte steps for one pixel right and one pixel down. For the mirrored panel the
// top-left pixel lies at index 239, a step right is -2 and a step down 480. Stored by columns, a
// step right skips a whole column of 320 pixels, so 640 bytes, and a step down is 2. In this table
// "changed" is expected just where the origin moved; swapped pitches alone leave it false.
TEST_F(SurfaceGxTest, DetectionFindsThePanelLayoutBehindTheReport) {
    struct CASE {
        const char* name;
        platform::PANEL_LAYOUT panel;
        bool misreport;
        int32_t xPitch, yPitch;     // reported
        int32_t originIndex;        // pixel index of the origin found in memory
        int32_t foundX, foundY;     // pitches found
        bool changed;
    };
    const std::vector<CASE> cases = {
        {"straight, reported truly", {}, false, 0, 0, 0, 2, 480, false},
        {"mirrored (green top-left), reported straight", {true, false, false}, true, 2, 480, 239, -2, 480, true},
        {"straight, reported transposed", {}, true, 480, 2, 0, 2, 480, false},
        {"mirrored vertically", {false, true, false}, true, 2, 480, 319 * 240, 2, -480, true},
        {"turned half round", {true, true, false}, true, 2, 480, 320 * 240 - 1, -2, -480, true},
        {"stored by columns", {false, false, true}, true, 2, 480, 0, 640, 2, false},
        {"stored by columns, mirrored", {true, false, true}, true, 2, 480, 239 * 320, -640, 2, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SCREEN_SETUP setup;
        setup.panel = c.panel;
        setup.misreport = c.misreport;
        setup.reportedXPitch = c.xPitch;
        setup.reportedYPitch = c.yPitch;
        UseScreen(240, 320, setup);
        auto surface = Make();
        ASSERT_TRUE(surface->IsUsable());
        ASSERT_TRUE(surface->IsDetectionValid());
        const FRAME_BUFFER_LAYOUT& found = surface->GetDetection();
        // The origin is a byte pointer and the table counts 16-bit pixels, hence the factor 2:
        // index 319 * 240 = 76560 lies 153120 bytes into the memory.
        EXPECT_EQ(found.origin, platform::GetScreenMemory(nullptr) + 2 * c.originIndex);
        EXPECT_EQ(found.xPitch, c.foundX);
        EXPECT_EQ(found.yPitch, c.foundY);
        EXPECT_EQ(found.changed, c.changed);
        // Finding the right numbers is not enough: the picture is also drawn through them, and the
        // comparison uses screen coordinates, so a wrong sign or swapped pitch would show up as
        // mismatches.
        Configure(surface.get(), 240, 320);
        FillPattern(surface.get(), 7);
        PresentAll(surface.get());
        EXPECT_EQ(MismatchesWithScreen(surface.get()), 0) << "the frame looks upright";
    }
}

// Rewrites the corners after every drawing so that the markers contradict
// each other: green and green on top, blue and blue below.
void Contradict() {
    // Metrics 0 and 1 are the screen's width and height. The corners are written in screen
    // coordinates, so the hook works for whatever size is set up.
    const int32_t w = platform::GetSystemMetrics(0), h = platform::GetSystemMetrics(1);
    platform::WriteScreenPixel565(0, 0, 0x07E0);
    platform::WriteScreenPixel565(w - 1, 0, 0x07E0);
    platform::WriteScreenPixel565(0, h - 1, 0x001F);
    platform::WriteScreenPixel565(w - 1, h - 1, 0x001F);
}

TEST_F(SurfaceGxTest, ContradictoryMarkersFailAndNothingElseIsTried) {
    platform::SetScreenDrawHook(&Contradict);
    auto surface = Make();
    EXPECT_FALSE(surface->IsUsable());
    EXPECT_FALSE(surface->IsRawMode());
    EXPECT_TRUE(platform::TakeGxCalls().empty()) << "gx.dll is only tried without a raw frame buffer";
}

// Covers three ways to influence the detection. The keys stay set in config_ from one step to the
// next, so gx_allow_gaps has to go back to "0" before the mirrored screen is tried.
TEST_F(SurfaceGxTest, DetectionSwitches) {
    SCREEN_SETUP transposed;
    transposed.misreport = true;
    transposed.reportedXPitch = 480;
    transposed.reportedYPitch = 2;
    UseScreen(240, 320, transposed);
    config_.Set("rawdisplay", "gx_allow_gaps", "1");
    EXPECT_FALSE(Make()->IsUsable()) << "the pitches are used as reported, unchecked";
    config_.Set("rawdisplay", "gx_allow_gaps", "0");
    EXPECT_TRUE(Make()->IsUsable());

    SCREEN_SETUP mirrored;
    mirrored.panel.mirrorX = true;
    mirrored.misreport = true;
    mirrored.reportedXPitch = 2;
    mirrored.reportedYPitch = 480;
    UseScreen(240, 320, mirrored);
    config_.Set("rawdisplay", "gx_disable_detect", "1");
    // With detection off, the straight report is taken for a panel that is really mirrored. The
    // frame therefore comes out reversed: buffer pixel (0, 0) lands at x = 239, which the check
    // after PresentAll() relies on.
    auto surface = Make();
    ASSERT_TRUE(surface->IsUsable());
    EXPECT_EQ(DebugInfo(surface.get()), "ExtEsc DMA (Translated)\ngx.dll: NOT used");
    EXPECT_EQ(surface->GetDetection().origin, platform::GetScreenMemory(nullptr)) << "the report as it is";
    EXPECT_EQ(surface->GetDetection().xPitch, 2);
    EXPECT_FALSE(surface->GetDetection().changed);
    Configure(surface.get(), 240, 320);
    FillPattern(surface.get(), 3);
    PresentAll(surface.get());
    EXPECT_EQ(platform::ReadScreenPixel565(239, 0), BufferPixel(surface.get(), 0, 0)) << "shown mirrored";
    surface.reset();
    config_.Set("gx", "y_pitch", "-480");
    // The address is passed as a decimal number. It points at the start of the last row, 319 rows
    // of 240 two-byte pixels further on, which fits the pitch of -480: the rows are then walked
    // from the bottom upwards.
    config_.Set("gx", "buffer", std::to_string(reinterpret_cast<uintptr_t>(platform::GetScreenMemory(nullptr)) +
                                               2 * 319 * 240));
    surface = Make();
    EXPECT_EQ(surface->GetDetection().yPitch, -480) << "the \"gx\" keys apply after the raw description";
    EXPECT_EQ(surface->GetDetection().origin, platform::GetScreenMemory(nullptr) + 2 * 319 * 240);
}

// Forces the way through gx.dll and follows its calls from opening to closing. The registered GUI
// double answers that the shell's full screen exists, and the "fullscreen" key then decides the
// argument of GXOpenDisplay: "1" gives 1 and "0" gives 0.
TEST_F(SurfaceGxTest, GapiLibrary) {
    const IMPL_ENTRY entries[] = {{&g_guiMaker, &IGUI::NAME(), "TEST_GUI", 0}};
    root_->Register(entries, 1);
    SERVICE_OBJECT* gui = root_->Repository()->GetService(IGUI::NAME());
    g_shellFullScreen = true;
    config_.Set("rawdisplay", "gx_force_using_dll", "1");
    struct CASE {
        const char* fullscreen;
        std::string opened;
    };
    for (const CASE& c : {CASE{"1", "GXOpenDisplay 1"}, CASE{"0", "GXOpenDisplay 0"}}) {
        SCOPED_TRACE(c.fullscreen);
        config_.Set("gx", "fullscreen", c.fullscreen);
        auto surface = Make();
        ASSERT_TRUE(surface->IsUsable());
        EXPECT_FALSE(surface->IsRawMode());
        EXPECT_EQ(DebugInfo(surface.get()), "GX (Translated)\ngx.dll: USED");
        // TakeGxCalls() empties the list as it returns it. The calls made while the surface was
        // constructed are dropped here, so that each later check sees just the calls of its own
        // step: opening in Configure(), one begin and end pair per frame, closing in the
        // destructor.
        platform::TakeGxCalls();
        Configure(surface.get(), 240, 320);
        const std::vector<std::string> configured = platform::TakeGxCalls();
        ASSERT_FALSE(configured.empty());
        EXPECT_EQ(configured.back(), c.opened);
        FillPattern(surface.get(), 5);
        PresentAll(surface.get());
        EXPECT_EQ(platform::TakeGxCalls(), (std::vector<std::string>{"GXBeginDraw", "GXEndDraw"}));
        EXPECT_EQ(MismatchesWithScreen(surface.get()), 0);
        surface.reset();
        EXPECT_EQ(platform::TakeGxCalls(), std::vector<std::string>{"GXCloseDisplay"});
    }
    // The flag is a global and would carry over into later tests. The service obtained above is
    // given back as well, to balance GetService().
    g_shellFullScreen = false;
    root_->Repository()->ReleaseService(IGUI::NAME(), gui);

    // Removes both sources, the raw query and the library, and lifts the force key. The
    // constructor must then leave an unusable surface that a caller can recognise through
    // IsUsable().
    SCREEN_SETUP nothing;
    nothing.rawQuery = false;
    nothing.gxModule = false;
    UseScreen(240, 320, nothing);
    config_.Set("rawdisplay", "gx_force_using_dll", "0");
    EXPECT_FALSE(Make()->IsUsable()) << "no raw frame buffer and no gx.dll";
}

// Both escape queries are switched off, so the double's GetRawFrameBufferInfo() supplies the
// description. IsRawMode() is what tells this path from the one through gx.dll.
TEST_F(SurfaceGxTest, DeviceLibraryReportsTheFrameBuffer) {
    const IMPL_ENTRY entries[] = {{&g_zephalMaker, &IZEPHAL::NAME(), "TEST_ZEPHAL", 0}};
    root_->Register(entries, 1);
    SCREEN_SETUP noEscapes;
    noEscapes.rawQuery = false;
    noEscapes.gapiQuery = false;
    UseScreen(240, 320, noEscapes);
    auto surface = Make();
    EXPECT_TRUE(surface->IsRawMode());
    Configure(surface.get(), 240, 320);
    FillPattern(surface.get(), 9);
    PresentAll(surface.get());
    EXPECT_EQ(MismatchesWithScreen(surface.get()), 0);
}

TEST_F(SurfaceGxTest, ThirtyTwoBitDisplaySkipsDetectionAndGetsWidePixels) {
    SCREEN_SETUP wide;
    wide.format = platform::SCREEN_FORMAT::XRGB8888;
    UseScreen(240, 320, wide);
    auto surface = Make();
    ASSERT_TRUE(surface->IsUsable());
    EXPECT_EQ(surface->GetDetection().bitsPerPixel, 32);
    EXPECT_FALSE(surface->GetDetection().changed);
    Configure(surface.get(), 240, 320);
    FillPattern(surface.get(), 11);
    PresentAll(surface.get());
    // The surface's buffer keeps 16-bit pixels on the 32-bit screen, so each one is widened with
    // ExpandPixel565() before it is compared with the raw screen value.
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 320; ++y) {
        for (int32_t x = 0; x < 240; ++x) {
            if (platform::ReadScreenPixel(x, y) != ExpandPixel565(BufferPixel(surface.get(), x, y))) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SurfaceGxTest, DestinationOffsetAndStretching) {
    config_.Set("rawdisplay", "offset_x", "16");
    // The 224 columns start at x = 16 and so end exactly at the right edge, 16 + 224 = 240. Column
    // 3 lies in the strip to the left and must stay black in each row.
    auto shifted = Make();
    Configure(shifted.get(), 224, 320);
    shifted->SetStretchSize(224, 320);
    FillPattern(shifted.get(), 13);
    PresentAll(shifted.get());
    EXPECT_EQ(MismatchesWithScreen(shifted.get(), 16), 0);
    for (int32_t y = 0; y < 320; ++y) EXPECT_EQ(platform::ReadScreenPixel565(3, y), 0) << y;
    shifted.reset();

    config_.Set("rawdisplay", "offset_x", "0");
    UseScreen(240, 320);
    auto stretched = Make();
    Configure(stretched.get(), 120, 160);
    stretched->SetStretchSize(240, 320);
    FillPattern(stretched.get(), 17);
    PresentAll(stretched.get());
    // Doubling in both directions means screen pixel (5, 7) comes from buffer pixel (2, 3); the
    // integer division picks the source for both pixels of a pair.
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 320; ++y) {
        for (int32_t x = 0; x < 240; ++x) {
            if (platform::ReadScreenPixel565(x, y) != BufferPixel(stretched.get(), x / 2, y / 2)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0) << "every pixel doubled";
}

TEST_F(SurfaceGxTest, LifeCycle) {
    auto surface = Make();
    Configure(surface.get(), 240, 320);
    // A marker pixel drawn past the surface: Reconfigure() must change the size without clearing
    // the display, so the value has to survive. The new buffer pitch of 400 below is 200 pixels of
    // two bytes.
    platform::WriteScreenPixel565(100, 100, 0xABCD);
    surface->Reconfigure(0, 200, 300, 200, 300);
    EXPECT_EQ(platform::ReadScreenPixel565(100, 100), 0xABCD) << "the display is not blanked";
    EXPECT_EQ(surface->GetSize()->width, 200);
    EXPECT_EQ(surface->GetPitch()->yPitch, 400);
    EXPECT_TRUE(surface->IsDetectionValid());

    test_support::LOG_CAPTURE log("gui");
    surface.reset();
    EXPECT_EQ(log.Count("gui", 3, "~SURFACE_GX theSurface = NULL"), 1) << log.Dump() << "a normal tear-down is no error";
    EXPECT_EQ(GetTheSurface(), nullptr);
    // This surface is never configured and so never becomes the current one. Its destructor must
    // stay silent, which keeps the total at the one message logged by the first surface.
    auto other = Make();
    other.reset();
    EXPECT_EQ(log.Count("~SURFACE_GX"), 1) << "only the current surface says so";
}

TEST_F(SurfaceGxTest, BackgroundPresentShowsNothing) {
    auto surface = Make();
    Configure(surface.get(), 240, 320);
    FillPattern(surface.get(), 19);
    // Another window takes the foreground before the frame is presented. The centre pixel must
    // stay 0, since the screen then belongs to that window. It is destroyed at the end so that it
    // does not stay in front.
    platform::HWND other = platform::CreateWindowEx(0, u"surface_test_window", u"other",
                                                    platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                                    nullptr);
    platform::SetForegroundWindow(other);
    PresentAll(surface.get());
    EXPECT_EQ(platform::ReadScreenPixel565(120, 160), 0);
    platform::DestroyWindow(other);
}

}  // namespace
