/*
 * Sets up a headless display with one window in front of it for each test, and puts the
 * process-wide display state back afterwards. The helpers fill a surface's buffer, present it and
 * compare the result with the screen. SetUp ends in UseScreen, which a test may call again for
 * another size.
 */
#include "tests/graphics/core/screen_fixture.h"

#include "graphics/core/display_settings.h"
#include "platform/display.h"
#include "platform/gapi.h"
#include "platform/window.h"
#include "platform/window_picture.h"

namespace graphics_test {

namespace {

const char16_t CLASS_NAME[] = u"surface_test_window";

}  // namespace

void ScreenTest::SetUp() {
    ForgetForce15Bpp();
    root_ = std::make_unique<filesys_test::APP_ROOT>();
    platform::WNDCLASS windowClass;
    windowClass.wndProc = platform::DefWindowProc;
    windowClass.className = CLASS_NAME;
    // The class must exist before UseScreen, which creates a window of it.
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    UseScreen(240, 320);
}

void ScreenTest::TearDown() {
    // The window goes before its class, since Win32 refuses to unregister a class that still has
    // windows.
    if (window_) platform::DestroyWindow(window_);
    platform::UnregisterClass(CLASS_NAME);
    root_.reset();
    platform::SetScreenDrawHook(nullptr);
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    platform::SetScreenSetup(platform::SCREEN_SETUP());
    // Taking the recorded calls empties the record for the next test.
    platform::TakeGxCalls();
    ForgetForce15Bpp();
}

void ScreenTest::UseScreen(int32_t width, int32_t height, const platform::SCREEN_SETUP& setup) {
    width_ = width;
    height_ = height;
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, width, height});
    platform::SetScreenSetup(setup);
    // SetUp has already opened a 240 x 320 window, so a test's own call replaces it.
    if (window_) platform::DestroyWindow(window_);
    window_ = platform::CreateWindowEx(0, CLASS_NAME, u"main", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, width,
                                       height, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    platform::SetForegroundWindow(window_);
    platform::TakeGxCalls();
}

void ScreenTest::FillPattern(ISURFACE* surface, uint32_t seed) {
    const SURFACE_SIZE* size = surface->GetSize();
    const SURFACE_PITCH* pitch = surface->GetPitch();
    uint16_t* buffer = surface->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    for (int32_t y = 0; y < size->height; ++y) {
        for (int32_t x = 0; x < size->width; ++x) {
            // The product is unsigned and wraps, and the cast keeps 16 bits. Pixel (0, 0) with
            // seed 0 gives 0 and is stored as 1.
            uint16_t p = static_cast<uint16_t>(((x * 7 + y * 13) * 2654435761u + seed) >> 11);
            if (p == 0) p = 1;
            // yPitch counts bytes, so half of it is the row length in 16-bit pixels.
            buffer[static_cast<size_t>(y) * (pitch->yPitch / 2) + x] = p;
        }
    }
}

uint16_t ScreenTest::BufferPixel(ISURFACE* surface, int32_t x, int32_t y) {
    return surface->GetBuffer()[static_cast<size_t>(y) * (surface->GetPitch()->yPitch / 2) + x];
}

void ScreenTest::PresentAll(ISURFACE* surface) {
    const SURFACE_SIZE* size = surface->GetSize();
    // The grid must have the surface's size before the rectangle is added.
    surface->GetDirtyGrid()->Resize(size->width, size->height);
    const platform::RECT all{0, 0, size->width, size->height};
    surface->GetDirtyGrid()->AddRect(all);
    surface->Present(surface->GetDirtyGrid());
}

// offsetX moves the screen column only; the buffer column stays x.
int32_t ScreenTest::MismatchesWithScreen(ISURFACE* surface, int32_t offsetX) {
    const SURFACE_SIZE* size = surface->GetSize();
    int32_t mismatches = 0;
    for (int32_t y = 0; y < size->height; ++y) {
        for (int32_t x = 0; x < size->width; ++x) {
            if (platform::ReadScreenPixel565(x + offsetX, y) != BufferPixel(surface, x, y)) ++mismatches;
        }
    }
    return mismatches;
}

bool ScreenTest::WindowShowsScreen() const {
    std::vector<uint16_t> picture;
    std::vector<uint16_t> screen;
    int32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    if (!platform::ReadWindowPicture(window_, &picture, &width, &height)) return false;
    platform::ReadScreen565(&screen, &screenWidth, &screenHeight);
    // The sizes are compared as well, since equal pixel lists could belong to different shapes.
    return width == screenWidth && height == screenHeight && picture == screen;
}

}  // namespace graphics_test
