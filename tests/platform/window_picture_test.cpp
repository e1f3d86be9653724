/*
 * Checks the 16-bit picture that belongs to a window: how blits are clipped and addressed, how
 * fills convert colours, and when pixel memory is held. The tests draw through a blit, a fill or
 * the screen memory, then compare the copy that Picture reads back, while HeldBytes looks at the
 * storage behind it. The two can differ: a picture without storage still reads as black pixels in
 * the window's size. Whether pictures are kept is a switch outside any one window, so the test
 * that turns it off has to turn it on again.
 */
#include "platform/window_picture.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "platform/screen_memory.h"
#include "platform/waitable.h"
#include "platform/window_system.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace platform;
using namespace window_test;

class WindowPictureTest : public WindowTest {
protected:
    // Returns the pixels row by row without padding. The size is not handed on, so a caller checks
    // it through the length of the vector it compares with.
    std::vector<uint16_t> Picture(HWND window) {
        std::vector<uint16_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_TRUE(ReadWindowPicture(window, &pixels, &width, &height));
        return pixels;
    }

    // The bytes of pixels the window's picture holds.
    static size_t HeldBytes(HWND window) {
        // The kernel lock covers just the lookup and is released before the picture's mutex is
        // taken, so this helper never holds both. The window must be alive, because the pointer is
        // used without a check.
        WINDOW_PTR held;
        {
            KERNEL_LOCK lock;
            held = LiveWindowPtr(window);
        }
        std::lock_guard<std::mutex> lock(held->picture.mutex);
        return held->picture.pixels.Size();
    }
};

// A 3 × 2 frame: pixel (u, v) holds 10 * v + u + 1.
struct FRAME {
    uint16_t pixels[6] = {1, 2, 3, 11, 12, 13};
    // The view points into this object, so the frame must outlive it.
    PIXEL_VIEW View() const {
        PIXEL_VIEW view;
        view.origin = reinterpret_cast<const uint8_t*>(pixels);
        // Pitches count bytes: one pixel is 2, and a row of three pixels is 6.
        view.xPitch = 2;
        view.yPitch = 6;
        view.width = 3;
        view.height = 2;
        return view;
    }
};

TEST_F(WindowPictureTest, BlitsAreClippedToBothPictures) {
    HWND window = Create(u"w", false, 0, 0, 4, 3);
    HDC dc = GetDC(window);
    FRAME frame;
    struct Case {
        const char* what;
        int32_t x, y, width, height, sourceX, sourceY;
        std::vector<uint16_t> picture;
    };
    // Each expected picture is the 4 × 3 window, row by row. With x = -1 the first source column
    // falls off the left, so source column 1 lands in window column 0 and the row reads 2, 3, 0,
    // 0. Starting at source column 2, a width of 10 finds one column left, giving 3 and 13.
    const Case cases[] = {
        {"all of it", 0, 0, 3, 2, 0, 0, {1, 2, 3, 0, 11, 12, 13, 0, 0, 0, 0, 0}},
        {"past the right and bottom", 2, 2, 3, 2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
        {"from before the left", -1, 0, 3, 2, 0, 0, {2, 3, 0, 0, 12, 13, 0, 0, 0, 0, 0, 0}},
        {"a source corner", 1, 1, 2, 1, 1, 1, {0, 0, 0, 0, 0, 12, 13, 0, 0, 0, 0, 0}},
        {"a rectangle larger than the source", 0, 0, 10, 10, 2, 0, {3, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0}},
        {"outside the source", 0, 0, 2, 2, 5, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Blackens the whole picture, so that no row sees pixels from the one before it.
        ASSERT_TRUE(FillWindowPicture(window, nullptr, 0));
        ASSERT_TRUE(BlitToWindow(dc, c.x, c.y, c.width, c.height, frame.View(), c.sourceX, c.sourceY)) << c.what;
        EXPECT_EQ(Picture(window), c.picture) << c.what;
    }
    // A default view is refused, whereas a blit that clipping leaves with nothing to copy succeeds
    // and changes nothing.
    PIXEL_VIEW empty;
    EXPECT_FALSE(BlitToWindow(dc, 0, 0, 1, 1, empty, 0, 0));
    DestroyWindow(window);
    EXPECT_FALSE(BlitToWindow(dc, 0, 0, 1, 1, frame.View(), 0, 0)) << "the window is gone";
}

TEST_F(WindowPictureTest, ARotatedViewIsCopiedPointByPoint) {
    // The frame turned by 90 degrees: a 2 × 3 view whose (u, v) is the
    // frame's (v, 1 - u), read with a negative x pitch.
    HWND window = Create(u"w", false, 0, 0, 2, 3);
    FRAME frame;
    PIXEL_VIEW turned;
    turned.origin = reinterpret_cast<const uint8_t*>(frame.pixels + 3);  // frame (0, 1)
    // A step in x goes up one frame row and a step in y goes one frame pixel to the right. From 11
    // the first row therefore reads 11, 1, and the next starts one pixel on with 12, 2.
    turned.xPitch = -6;
    turned.yPitch = 2;
    turned.width = 2;
    turned.height = 3;
    ASSERT_TRUE(BlitToWindow(GetDC(window), 0, 0, 2, 3, turned, 0, 0));
    EXPECT_EQ(Picture(window), (std::vector<uint16_t>{11, 1, 12, 2, 13, 3}));
}

TEST_F(WindowPictureTest, ThePictureStartsBlackFollowsTheSizeAndTakesTheClassBackground) {
    HWND window = Create(u"w", false, 0, 0, 2, 2);
    EXPECT_EQ(Picture(window), (std::vector<uint16_t>{0, 0, 0, 0}));
    // Right and bottom are exclusive and the rectangle is clipped, so just pixel (1, 1) of the 2 ×
    // 2 window is filled. A COLORREF has red in its low byte, hence 0xF800.
    const RECT corner = {1, 1, 5, 5};
    ASSERT_TRUE(FillWindowPicture(window, &corner, 0x0000FF));
    EXPECT_EQ(Picture(window), (std::vector<uint16_t>{0, 0, 0, 0xF800}));
    SetWindowPos(window, nullptr, 0, 0, 3, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Picture(window), (std::vector<uint16_t>{0, 0, 0}));

    WNDCLASS painted;
    painted.wndProc = DefWindowProc;
    painted.className = u"painted";
    painted.solidBackground = true;
    // Red 8 and blue 8 each keep their top five bits, which is 1: 1 << 11 plus 1 gives 0x0801.
    painted.background = 0x080008;
    ASSERT_NE(RegisterClass(&painted), 0);
    HWND background = CreateWindowEx(0, u"painted", u"", WS_VISIBLE, 0, 0, 2, 1, nullptr, nullptr);
    EXPECT_EQ(SendMessage(background, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(Picture(background), (std::vector<uint16_t>{0x0801, 0x0801}));
    EXPECT_EQ(SendMessage(window, WM_ERASEBKGND, 0, 0), 0) << "no background, nothing erased";
    DestroyWindow(background);
    EXPECT_TRUE(UnregisterClass(u"painted"));
}

// A window that nothing draws into (a headless main window before its
// first frame) holds no pixel memory, though it reads black.
TEST_F(WindowPictureTest, AWindowNothingDrawsIntoHoldsNoPixels) {
    HWND window = Create(u"big", true, 0, 0, 800, 480);
    SetWindowPos(window, nullptr, 0, 0, 640, 360, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(HeldBytes(window), 0u);
    EXPECT_EQ(Picture(window), std::vector<uint16_t>(640 * 360, 0));

    const RECT pixel = {5, 5, 6, 6};
    ASSERT_TRUE(FillWindowPicture(window, &pixel, 0xFFFFFF));
    // Filling a single pixel brings in storage for the whole picture, here at least 460800 bytes.
    EXPECT_GE(HeldBytes(window), 640u * 360u * 2u) << "bytes for every pixel";
    std::vector<uint16_t> expected(640 * 360, 0);
    expected[5 * 640 + 5] = 0xFFFF;
    EXPECT_EQ(Picture(window), expected);

    SetWindowPos(window, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(HeldBytes(window), 0u) << "resized: black again, nothing held";
    EXPECT_EQ(Picture(window), std::vector<uint16_t>(320 * 240, 0));
}

// Without a display nothing shows the pictures: hand-overs, fills and the
// screen's showing leave them black and holding no pixels, as long as
// pictures are not kept.
TEST_F(WindowPictureTest, PicturesNotKeptStayBlackAndHoldNoPixels) {
    HWND window = Create(u"unseen", true, 0, 0, 4, 3);
    HDC dc = GetDC(window);
    FRAME frame;
    // The destructor turns keeping on again however the test is left, so later tests do not
    // inherit the switch.
    struct KEPT_AGAIN {
        ~KEPT_AGAIN() { SetWindowPicturesKept(true); }
    } keptAgain;
    SetWindowPicturesKept(false);
    const RECT pixel = {1, 1, 2, 2};
    EXPECT_TRUE(FillWindowPicture(window, &pixel, 0xFFFFFF));
    EXPECT_TRUE(BlitToWindow(dc, 0, 0, 3, 2, frame.View(), 0, 0));
    // The screen memory keeps this white while the window's picture does not, which is why showing
    // it again further down turns the window white.
    FillScreenRect565(RECT{0, 0, 4, 3}, 0xFFFF);
    ShowScreenMemory();
    EXPECT_EQ(HeldBytes(window), 0u);
    EXPECT_EQ(Picture(window), std::vector<uint16_t>(12, 0));

    SetWindowPicturesKept(true);
    ShowScreenMemory();
    EXPECT_EQ(Picture(window), std::vector<uint16_t>(12, 0xFFFF)) << "kept again: the screen shows";
    // The screen memory does not go away with the window, so it is blackened separately.
    FillScreenRect565(RECT{0, 0, 4, 3}, 0);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

TEST(Rgb565, FromColorRef) {
    struct Case {
        COLORREF colour;
        uint16_t pixel;
    };
    // Red and blue keep five bits and green six, so full green is 63 << 5, or 0x07E0.
    const Case cases[] = {
        {0x000000, 0x0000}, {0xFFFFFF, 0xFFFF}, {0x0000FF, 0xF800}, {0x00FF00, 0x07E0}, {0xFF0000, 0x001F},
        {0x080008, 0x0801},
    };
    for (const Case& c : cases) EXPECT_EQ(Rgb565FromColorRef(c.colour), c.pixel) << std::hex << c.colour;
}

}  // namespace
