// The screen memory, drawing through device contexts on it, the display
// escapes and the built-in display modules.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/dynamic_library.h"
#include "platform/gapi.h"
#include "platform/gdi.h"
#include "platform/screen_memory.h"
#include "platform/window.h"
#include "platform/window_picture.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

// Extends the window fixture with a screen of chosen size, pixel format and panel layout. Tests
// call UseScreen before creating windows or contexts, so that these refer to the new screen.
class ScreenGdiTest : public WindowTest {
protected:
    void UseScreen(int32_t width, int32_t height, const SCREEN_SETUP& setup = SCREEN_SETUP()) {
        StartDisplay(DISPLAY_OPTIONS{true, width, height});
        SetScreenSetup(setup);
    }
    void TearDown() override {
        // The display and its setup are shared by the whole process, so later tests get the 800 by
        // 480 screen with the default setup back.
        StartDisplay(DISPLAY_OPTIONS{true, 800, 480});
        SetScreenSetup(SCREEN_SETUP());
        WindowTest::TearDown();
    }
};

TEST_F(ScreenGdiTest, PanelLayoutsAndFormats) {
    struct CASE {
        const char* name;
        SCREEN_FORMAT format;
        PANEL_LAYOUT panel;
        uint16_t written, read;  // 5-6-5 in, 5-6-5 back
        uint32_t stored;         // in the memory's format
    };
    // In 5-5-5 green loses its low bit: 0x0020 is green 1 and becomes 0, while full green reads
    // back as full, so 0xFFFF survives as 0x7FFF in memory. In 8-8-8 full red is stored as
    // 0xFF0000.
    const std::vector<CASE> cases = {
        {"5-6-5", SCREEN_FORMAT::RGB565, {}, 0x07E0, 0x07E0, 0x07E0},
        {"5-5-5 mirrored", SCREEN_FORMAT::RGB555, {true, false, false}, 0xFFFF, 0xFFFF, 0x7FFF},
        {"5-5-5 drops green's low bit", SCREEN_FORMAT::RGB555, {}, 0x0020, 0x0000, 0x0000},
        {"8-8-8 by columns", SCREEN_FORMAT::XRGB8888, {false, true, true}, 0xF800, 0xF800, 0xFF0000},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SCREEN_SETUP setup;
        setup.format = c.format;
        setup.panel = c.panel;
        // The sides differ, so a layout that swaps rows and columns by mistake cannot pass
        // unnoticed.
        UseScreen(6, 4, setup);
        WriteScreenPixel565(4, 1, c.written);
        EXPECT_EQ(ReadScreenPixel565(4, 1), c.read);
        EXPECT_EQ(ReadScreenPixel(4, 1), c.stored);
        // The true description finds every pixel.
        const SCREEN_DESCRIPTION d = GetScreenDescription();
        for (int32_t y = 0; y < 4; ++y) {
            // Each pixel gets its own nonzero value, from 1 up to 5 + 30 + 1 = 36, which fits
            // every format without change.
            for (int32_t x = 0; x < 6; ++x) WriteScreenPixel(x, y, static_cast<uint32_t>(x + 10 * y + 1));
        }
        int32_t misses = 0;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                // The frame address belongs to pixel (0, 0) and the pitches are signed byte steps.
                // On a mirrored 16-bit panel the x step is -2, so pixel 4 of a row lies 8 bytes
                // before the row's first pixel.
                const uint8_t* at = d.frame + x * d.xPitch + y * d.yPitch;
                const uint32_t value = d.bitsPerPixel == 32 ? *reinterpret_cast<const uint32_t*>(at)
                                                            : *reinterpret_cast<const uint16_t*>(at);
                if (value != static_cast<uint32_t>(x + 10 * y + 1)) ++misses;
            }
        }
        EXPECT_EQ(misses, 0);
    }
}

TEST_F(ScreenGdiTest, AWindowContextDrawsAtTheWindowsPlaceAndTheWindowShowsIt) {
    UseScreen(64, 48);
    // The window covers the screen columns 10 to 29 and rows 20 to 29.
    HWND window = Create(u"w", true, 10, 20, 20, 10);
    HDC dc = GetDC(window);
    // Colours here have red in the low byte, so 0x0000FF is red and turns into 0xF800 on a 5-6-5
    // screen.
    HBRUSH red = CreateSolidBrush(0x0000FF);
    // The right and bottom edges are not part of the rectangle, so it fills the window's pixels 0
    // to 4, which are the screen's columns 10 to 14 and rows 20 to 24.
    const RECT corner{0, 0, 5, 5};
    EXPECT_EQ(FillRect(dc, &corner, red), 1);
    EXPECT_EQ(ReadScreenPixel565(10, 20), 0xF800);
    EXPECT_EQ(ReadScreenPixel565(14, 24), 0xF800);
    EXPECT_EQ(ReadScreenPixel565(15, 20), 0);
    EXPECT_EQ(ReadScreenPixel565(9, 20), 0);
    // The rectangle reaches far outside the window on purpose; only the part up to the window's
    // last pixel, (29, 29) on the screen, may be painted.
    const RECT beyond{15, 5, 100, 100};
    FillRect(dc, &beyond, red);
    EXPECT_EQ(ReadScreenPixel565(29, 29), 0xF800);
    EXPECT_EQ(ReadScreenPixel565(30, 29), 0) << "clipped to the window";
    EXPECT_EQ(ReadScreenPixel565(29, 30), 0);
    std::vector<uint16_t> picture;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadWindowPicture(window, &picture, &width, &height));
    EXPECT_EQ(picture[0], 0xF800);
    // Row 9, column 19 in rows of 20 pixels is index 199, the last pixel of the picture.
    EXPECT_EQ(picture[static_cast<size_t>(9) * 20 + 19], 0xF800);
    EXPECT_EQ(picture[5], 0);
    // A successful call returns the colour that was set, here blue; a point outside the window
    // returns 0xFFFFFFFF instead.
    EXPECT_EQ(SetPixel(dc, 19, 9, 0xFF0000), 0xFF0000u);
    EXPECT_EQ(ReadScreenPixel565(29, 29), 0x001F);
    EXPECT_EQ(SetPixel(dc, 20, 9, 0xFF0000), 0xFFFFFFFFu) << "outside the window";
    EXPECT_TRUE(DeleteObject(red));
    // Stock objects belong to the system, so deleting one is refused.
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
}

// A rectangle on the screen's context lands on the same screen pixels
// whatever the panel's layout and format: its fill inside, its outline on
// the border, nothing beyond it or beyond the screen's edge.
TEST_F(ScreenGdiTest, ScreenRectanglesOnEveryPanelLayout) {
    struct CASE {
        const char* name;
        SCREEN_FORMAT format;
        PANEL_LAYOUT panel;
    };
    const std::vector<CASE> cases = {
        {"5-6-5", SCREEN_FORMAT::RGB565, {}},
        {"5-5-5 mirrored both ways", SCREEN_FORMAT::RGB555, {true, true, false}},
        {"8-8-8 by columns", SCREEN_FORMAT::XRGB8888, {false, false, true}},
        {"8-8-8", SCREEN_FORMAT::XRGB8888, {}},
        {"5-6-5 mirrored vertically", SCREEN_FORMAT::RGB565, {false, true, false}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SCREEN_SETUP setup;
        setup.format = c.format;
        setup.panel = c.panel;
        UseScreen(7, 5, setup);
        HDC screen = GetDC(nullptr);
        HBRUSH red = CreateSolidBrush(0x0000FF);
        HPEN blue = CreatePen(0, 1, 0xFF0000);
        // The brush and the pen occupy separate places in the context, so the second selection
        // leaves the first in force.
        SelectObject(screen, red);
        SelectObject(screen, blue);
        // The rectangle spans columns 2 to 8 and rows 1 to 3. Its right border would fall on
        // column 8, past the last column 6, which is why the middle row ends in fill and not in
        // outline.
        ASSERT_TRUE(Rectangle(screen, 2, 1, 9, 4));  // beyond the right edge
        std::string rows;
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                const uint16_t pixel = ReadScreenPixel565(x, y);
                // Anything but the two expected colours and black becomes a question mark, so a
                // wrong conversion shows in the picture as well as a wrong place.
                rows += pixel == 0xF800 ? 'r' : pixel == 0x001F ? 'b' : pixel == 0 ? '.' : '?';
            }
            rows += '\n';
        }
        EXPECT_EQ(rows,
                  ".......\n"
                  "..bbbbb\n"
                  "..brrrr\n"
                  "..bbbbb\n"
                  ".......\n");
        // The stock objects take the places of the brush and pen, because an object still selected
        // into a context cannot be deleted.
        SelectObject(screen, GetStockObject(BLACK_BRUSH));
        SelectObject(screen, GetStockObject(BLACK_PEN));
        EXPECT_TRUE(DeleteObject(red));
        EXPECT_TRUE(DeleteObject(blue));
        ReleaseDC(nullptr, screen);
    }
}

TEST_F(ScreenGdiTest, BitmapsAndCopies) {
    UseScreen(16, 16);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_NE(memory, nullptr);
    BITMAPINFO_MASKS info{};
    info.header.biSize = 40;
    info.header.biWidth = 3;  // rows of 8 bytes
    // A negative height stores the rows from top to bottom, so the first row in memory is the top
    // one.
    info.header.biHeight = -2;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    uint16_t* pixels = static_cast<uint16_t*>(bits);
    const uint16_t values[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y) {
        // Three 16-bit pixels take 6 bytes and rows are padded to a multiple of 4, giving 8. Each
        // row therefore starts 4 pixels after the last, and the fourth is padding.
        for (int x = 0; x < 3; ++x) pixels[y * 4 + x] = values[y][x];
    }
    // The bitmap the context held before is kept so that it can be selected again below, which
    // frees the new bitmap for deletion.
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ASSERT_NE(previous, nullptr);
    EXPECT_FALSE(DeleteObject(bitmap)) << "selected into a context";
    EXPECT_TRUE(BitBlt(screen, 1, 1, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadScreenPixel565(1, 1), 1);
    // The copy starts at (1, 1), so this pixel comes from column 2, row 1 of the bitmap.
    EXPECT_EQ(ReadScreenPixel565(3, 2), 6);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 3, 2, memory, 0, 0, 0x00EE0086)) << "only plain copies";
    // Doubling 3 by 2 to 6 by 4 repeats each source pixel in a block of 2 by 2, hence the halved
    // indices in the check.
    EXPECT_TRUE(StretchBlt(screen, 8, 8, 6, 4, memory, 0, 0, 3, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(ReadScreenPixel565(8 + x, 8 + y), values[y / 2][x / 2]) << x << y;
    }
    info.header.biBitCount = 24;
    EXPECT_EQ(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The variable still held the first section's address, so a refused request must also set it
    // to null.
    EXPECT_EQ(bits, nullptr);
    // Selecting returns the object that was replaced, which proves that the test's bitmap was in
    // use until now.
    EXPECT_EQ(SelectObject(memory, previous), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(screen)) << "only memory contexts";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(ScreenGdiTest, EscapesAnswerWhatTheDriverReports) {
    SCREEN_SETUP setup;
    setup.panel.mirrorX = true;
    // The panel is mirrored, but the driver is told to report an ordinary layout: 2 bytes per
    // pixel and 16 * 2 = 32 bytes per row. The answers must repeat these numbers, while
    // GetScreenDescription keeps the true step of -2.
    setup.misreport = true;
    setup.reportedXPitch = 2;
    setup.reportedYPitch = 32;
    UseScreen(16, 8, setup);
    HDC screen = GetDC(nullptr);
    RAW_FRAME_BUFFER_INFO raw{};
    EXPECT_EQ(ExtEscape(screen, ESCAPE_RAW_FRAME_BUFFER, 0, nullptr, sizeof raw, &raw), 1);
    EXPECT_EQ(raw.format, 1);
    EXPECT_EQ(raw.bitsPerPixel, 16);
    // The report names the start of the screen memory. On this mirrored panel the true description
    // steps backwards, so the two disagree.
    EXPECT_EQ(raw.frame, GetScreenMemory(nullptr)) << "the report, not the truth";
    EXPECT_EQ(raw.xStride, 2);
    EXPECT_EQ(raw.width, 16);
    EXPECT_EQ(GetScreenDescription().xPitch, -2);
    GAPI_INFO_RECORD record{};
    EXPECT_EQ(ExtEscape(screen, ESCAPE_GAPI_INFO, 0, nullptr, sizeof record, &record), -1) << "version 100 only";
    // The caller fills in the version before asking; the zeroed record was refused above.
    record.version = 100;
    EXPECT_EQ(ExtEscape(screen, ESCAPE_GAPI_INFO, 0, nullptr, sizeof record, &record), 1);
    EXPECT_EQ(record.stride, 32);
    EXPECT_EQ(record.format, GX_FORMAT_DIRECT | GX_FORMAT_565);
    // An escape the driver does not know answers 0, while one it knows but declines answers a
    // negative number, as the last check shows.
    EXPECT_EQ(ExtEscape(screen, 0x1234, 0, nullptr, 0, nullptr), 0);
    setup.rawQuery = false;
    SetScreenSetup(setup);
    EXPECT_LT(ExtEscape(screen, ESCAPE_RAW_FRAME_BUFFER, 0, nullptr, sizeof raw, &raw), 0);
}

TEST_F(ScreenGdiTest, BuiltInDisplayModules) {
    UseScreen(8, 8);
    MODULE_HANDLE gx = LoadLibrary("GX.DLL");
    ASSERT_NE(gx, nullptr);
    // GetProcAddress returns an untyped pointer, so the type in the cast has to match the exported
    // function exactly.
    auto begin = reinterpret_cast<GX_BEGIN_DRAW_FUNCTION>(GetProcAddress(gx, GX_BEGIN_DRAW));
    auto properties = reinterpret_cast<GX_GET_DISPLAY_PROPERTIES_FUNCTION>(GetProcAddress(gx, GX_GET_DISPLAY_PROPERTIES));
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(GetProcAddress(gx, "GXBeginDraw"), nullptr) << "only the decorated names";
    EXPECT_EQ(begin(), GetScreenDescription().frame);
    // Eight pixels of 2 bytes make a row of 16 bytes.
    EXPECT_EQ(properties().cbyPitch, 16);
    EXPECT_TRUE(FreeLibrary(gx));

    MODULE_HANDLE ddraw = LoadLibrary("ddraw.dll");
    ASSERT_NE(ddraw, nullptr);
    auto create = reinterpret_cast<DIRECT_DRAW_CREATE_FUNCTION>(GetProcAddress(ddraw, DIRECT_DRAW_CREATE));
    ASSERT_NE(create, nullptr);
    IDIRECTDRAW* directDraw = nullptr;
    ASSERT_EQ(create(nullptr, &directDraw, nullptr), 0);
    DDSURFACEDESC description{};
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps = DDSCAPS_PRIMARYSURFACE;
    IDIRECTDRAWSURFACE* primary = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&description, &primary, nullptr), 0);
    DDSURFACEDESC locked{};
    ASSERT_EQ(primary->Lock(nullptr, &locked, 0, nullptr), 0);
    // Locking the primary surface gives direct access to the screen memory, with no copy in
    // between.
    EXPECT_EQ(locked.lpSurface, GetScreenDescription().frame);
    EXPECT_EQ(locked.ddpfPixelFormat.dwRBitMask, 0xF800u);
    // A surface holds one lock at a time, so the second request fails until Unlock.
    EXPECT_NE(primary->Lock(nullptr, &locked, 0, nullptr), 0) << "locked once";
    EXPECT_EQ(primary->Unlock(nullptr), 0);
    primary->Release();
    directDraw->Release();
    // The surface and the object that made it were each released once, so a count of 0 shows that
    // no reference remains.
    EXPECT_EQ(GetDirectDrawState().objects, 0);
    FreeLibrary(ddraw);

    SCREEN_SETUP without;
    without.gxModule = false;
    without.ddrawModule = false;
    // With both modules switched off in the setup, loading them by name finds nothing.
    SetScreenSetup(without);
    EXPECT_EQ(LoadLibrary("gx.dll"), nullptr);
    EXPECT_EQ(LoadLibrary("ddraw.dll"), nullptr);
}

TEST_F(ScreenGdiTest, TheShownWindowReceivesThePresentedScreen) {
    // SDL's software renderer and window surface: through GL they would
    // load Mesa, whose leaks the leak sanitizer reports at exit.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    DISPLAY_OPTIONS options;
    options.screenWidth = 40;
    options.screenHeight = 30;
    const bool shown = StartDisplay(options);
    SCREEN_SETUP setup;
    setup.format = SCREEN_FORMAT::RGB555;
    SetScreenSetup(setup);
    // The window covers the whole screen, so its picture and the screen can be compared pixel by
    // pixel.
    HWND window = Create(u"shown", true, 0, 0, 40, 30);
    for (int32_t y = 0; y < 30; ++y) {
        // The mask keeps the value within the 15 bits of 5-5-5. The largest value is 39 * 31 + 29
        // * 7 = 1412, and pixel (1, 0) gets 31, full blue.
        for (int32_t x = 0; x < 40; ++x) WriteScreenPixel(x, y, static_cast<uint32_t>((x * 31 + y * 7) & 0x7FFF));
    }
    // The pixels were written straight to the screen memory without a device context, so the
    // screen is presented before the window's picture is read.
    ShowScreenMemory();
    std::vector<uint16_t> picture;
    std::vector<uint16_t> screen;
    int32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(ReadWindowPicture(window, &picture, &width, &height));
    // Both reads deliver 5-6-5 although the memory holds 5-5-5, so equal results mean that both
    // paths convert alike.
    ReadScreen565(&screen, &screenWidth, &screenHeight);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(picture, screen) << "converted to 5-6-5";
    EXPECT_EQ(picture[1], ReadScreenPixel565(1, 0));
    // The display stops before the variables are removed, so SDL runs under the same settings from
    // start to end.
    StopDisplay();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    EXPECT_TRUE(shown) << "SDL's offscreen video driver shows the window";
}

}  // namespace
