// A fixture for the display surfaces: a headless screen of the size and
// set-up a test chooses, a shown main window over it in front, a
// repository with the file system (so the surfaces and their inner
// surfaces can be made by name) and a configuration the test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/core/surface_base.h"
#include "platform/screen_memory.h"
#include "tests/filesys/app_root_test_support.h"
#include "tests/support/test_config.h"

namespace graphics_test {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new screen of width x height with the set-up; the window covers it.
    void UseScreen(int32_t width, int32_t height, const platform::SCREEN_SETUP& setup = platform::SCREEN_SETUP());

    // Fills the surface's drawing buffer (logical size) with a pattern
    // without black pixels.
    static void FillPattern(ISURFACE* surface, uint32_t seed);
    // The drawing buffer's pixel.
    static uint16_t BufferPixel(ISURFACE* surface, int32_t x, int32_t y);
    // Marks the whole picture and presents it.
    static void PresentAll(ISURFACE* surface);
    // Every screen pixel (x, y) of the logical size equals the buffer's
    // (x + dx, y + dy)... as a count of mismatches, 5-6-5.
    static int32_t MismatchesWithScreen(ISURFACE* surface, int32_t offsetX = 0);
    // The window's picture equals the screen.
    bool WindowShowsScreen() const;

    test_support::TEST_CONFIG config_;
    std::unique_ptr<filesys_test::APP_ROOT> root_;
    platform::HWND window_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace graphics_test
