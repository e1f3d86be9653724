/*
 * Drives the present pipeline from a picture in memory to a screen in memory and checks which
 * pixels, rectangles and update kinds come out for the GDI, GX and DirectDraw surface kinds. A
 * test fills a picture, marks cells in a dirty grid or passes none, and calls Present; the screen
 * hands out its pixels in BeginShow and records the rectangles it is told to show. Some state
 * outlives a single pipeline: the test clock, the installed timing statistics, the presented frame
 * counter, the foreground window and the doubled frame counter of each surface kind. Tests
 * therefore compare differences or put that state back, and the fixture removes the clock and the
 * statistics after each test.
 */
#include "graphics/core/present_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/frame_statistics.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/window.h"
#include "tests/graphics/core/memory_surface.h"

namespace present_pipeline_test {

namespace {

using graphics_test::MEMORY_SURFACE;
using platform::RECT;

// Starts well above zero, so a stored tick can be told from a previousTick that is still 0.
uint64_t g_now = 5000000;
uint64_t Now() { return g_now; }

// A screen in memory: columns x rows 16-bit pixels, rows rowPixels apart.
class MEMORY_SCREEN : public PRESENT_SCREEN {
public:
    // A rowPixels of 0 means packed rows; a larger value than columns pads each row. pixels_ is
    // sized from rowPixels_, so it must stay declared after it, as members are initialised in
    // declaration order.
    MEMORY_SCREEN(int32_t columns, int32_t rows, int32_t rowPixels = 0)
        : columns_(columns), rowPixels_(rowPixels ? rowPixels : columns),
          pixels_(static_cast<size_t>(rowPixels_) * rows, 0) {}

    // Copies the watched shadow at the moment the pipeline asks for the screen, which shows its
    // content before this frame's copy updates it. The copy reads a fixed 320 x 240 pixels, so
    // watch may only be set for a pipeline whose shadow is at least that large. The row length in
    // the view is in bytes, twice rowPixels_.
    bool BeginShow(FRAME_VIEW* screen) override {
        ++shows;
        if (watch != nullptr && watch->GetShadow() != nullptr) {
            shadowAtShow.assign(watch->GetShadow(), watch->GetShadow() + 320 * 240);
        }
        *screen = FRAME_VIEW{16, 2, 2 * rowPixels_, reinterpret_cast<uint8_t*>(pixels_.data())};
        return true;
    }
    // Only takes notes: the pixels are already in pixels_, because BeginShow gave out a pointer to
    // them.
    void ShowRect(const RECT& rect, bool full) override {
        shown.push_back(rect);
        fullUpdates += full ? 1 : 0;
    }

    // Steps by rowPixels_, so the same x and y name the same visible pixel on packed and padded
    // screens. Pixels() includes the padding and can be compared with a picture only when the rows
    // are packed.
    uint16_t& At(int32_t x, int32_t y) { return pixels_[static_cast<size_t>(y) * rowPixels_ + x]; }
    const std::vector<uint16_t>& Pixels() const { return pixels_; }

    int32_t shows = 0;
    int32_t fullUpdates = 0;
    std::vector<RECT> shown;
    // Not owned. While it is null, BeginShow leaves shadowAtShow alone.
    const PRESENT_PIPELINE* watch = nullptr;
    std::vector<uint16_t> shadowAtShow;

private:
    int32_t columns_;
    int32_t rowPixels_;
    std::vector<uint16_t> pixels_;
};

// A packed drawing buffer of w x h pixels and the frame record over it.
struct PICTURE {
    std::vector<uint16_t> pixels;
    PRESENT_FRAME frame;

    // The frame takes the window that is in front at this moment, so that GX and DirectDraw agree
    // to show it; a test about hidden windows must replace it afterwards. Width and height are
    // those of the buffer, before the rotation is applied.
    PICTURE(int32_t w, int32_t h, int32_t rotation = 0) : pixels(static_cast<size_t>(w) * h, 0) {
        frame.buffer = FRAME_VIEW{16, 2, 2 * w, reinterpret_cast<uint8_t*>(pixels.data())};
        frame.width = w;
        frame.height = h;
        frame.stretchWidth = w;
        frame.stretchHeight = h;
        frame.rotation = rotation;
        frame.doubleMode = false;
        frame.force15Bpp = false;
        frame.window = platform::GetForegroundWindow();
    }
    uint16_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * frame.width + x]; }
    // Spreads the index over 16 bits by a wrapping multiplication, so neighbouring pixels differ
    // and a misplaced copy is noticed. Pixel 0 depends on the seed alone and stays 0 for a seed
    // below 8192, for example 5 >> 13 = 0, which looks like a blank screen.
    void Fill(uint32_t seed) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>((i * 2654435761u + seed) >> 13);
    }
};

class PresentPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { SetKernelClockSource(&Now); }
    // The statistics are locals of the test body and are gone by now, so the global pointer to
    // them must be cleared before another Present can use it.
    void TearDown() override {
        SetFrameTimingStats(nullptr);
        SetKernelClockSource(nullptr);
    }
    // Copies mask A, one word for each cell row, so that a grid can be compared before and after a
    // Present.
    static std::vector<int32_t> Cells(const DIRTY_GRID& grid) {
        return std::vector<int32_t>(grid.maskA, grid.maskA + DIRTY_GRID::CELLS);
    }
};

// The order matches CASE::full below, which is read with the same index.
const SURFACE_KIND KINDS[] = {SURFACE_KIND::GDI, SURFACE_KIND::GX, SURFACE_KIND::DIRECTDRAW};
const char* Name(SURFACE_KIND kind) {
    return kind == SURFACE_KIND::GDI ? "GDI" : kind == SURFACE_KIND::GX ? "GX" : "DirectDraw";
}

// Checks the choice between full and partial for each surface kind. One rectangle over the whole
// picture is full everywhere, a large area in several rectangles is full on GX and DirectDraw but
// not on GDI, and many rectangles are full everywhere unless gamma is set.
TEST_F(PresentPipelineTest, FullOrPartialFollowsTheRectanglesAndTheSurfaceKind) {
    struct CASE {
        std::string name;
        std::vector<uint32_t> rows;  // mask A of cell rows 0, 1, ...
        bool gamma;
        bool full[3];                // GDI, GX, DirectDraw
        int32_t rects;               // listed by a partial update
    };
    std::vector<uint32_t> covering(28, 0x3FFFFFFF);  // 30 x 28 cells of 16 x 10
    // 300 + 200 + 144 cells: 79 % of the picture in three rectangles.
    std::vector<uint32_t> most(10, 0x3FFFFFFF);
    // Rows of 20 and then 18 cells, so the three blocks differ in width and cannot merge into one
    // rectangle. The 79 % counts whole cells: 644 x 160 = 103,040 pixels against 480 x 272 =
    // 130,560, although the last cell row reaches 8 pixels below the picture.
    most.insert(most.end(), 10, 0xFFFFF);
    most.insert(most.end(), 8, 0x3FFFF);
    std::vector<uint32_t> eleven;
    // Row i marks only column 2i, so no two cells touch, not even at a corner, and eleven separate
    // rectangles remain.
    for (int32_t i = 0; i < 11; ++i) eleven.push_back(1u << (2 * i));
    const std::vector<CASE> cases = {
        {"one rectangle covering the picture", covering, false, {true, true, true}, 1},
        {"three rectangles over 79 %", most, false, {false, true, true}, 3},
        {"eleven small rectangles", eleven, false, {true, true, true}, 11},
        {"eleven small rectangles with gamma", eleven, true, {false, false, false}, 11},
        {"one small rectangle", {0x1}, false, {false, false, false}, 1},
    };
    for (const CASE& c : cases) {
        for (int32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(c.name + " " + Name(KINDS[k]));
            MEMORY_SURFACE surface(480, 272);
            PRESENT_PIPELINE pipeline(KINDS[k]);
            if (c.gamma) {
                std::vector<uint8_t> identity(192);
                // Maps each level to itself: 32 five-bit and 64 six-bit entries for set A, then
                // the same for set B. For example, entry 100 holds 100 - 96 = 4. Gamma is thus in
                // use without changing a pixel, and only the full or partial choice can differ.
                for (int32_t i = 0; i < 192; ++i) identity[i] = static_cast<uint8_t>(i < 32 ? i : i < 96 ? i - 32 : i < 128 ? i - 96 : i - 128);
                pipeline.GetGamma().SetFromBytes(identity.data(), 192);
            }
            PICTURE picture(480, 272);
            MEMORY_SCREEN screen(480, 272);
            DIRTY_GRID grid;
            grid.Resize(480, 272);
            // Writes just the rows the case lists; the expected rectangle counts rely on Resize
            // leaving the other rows empty.
            std::copy(c.rows.begin(), c.rows.end(), grid.maskA);
            pipeline.Present(surface, picture.frame, &grid, screen);
            EXPECT_EQ(pipeline.WasFullUpdate(), c.full[k]);
            // GDI and GX replace the list by one rectangle of the screen's size when the update is
            // full, while DirectDraw still lists the dirty ones. The 79 % case thus gives 1 on GX
            // but 3 on DirectDraw.
            const int32_t expected = c.full[k] && KINDS[k] != SURFACE_KIND::DIRECTDRAW ? 1 : c.rects;
            EXPECT_EQ(static_cast<int32_t>(screen.shown.size()), expected);
            if (c.full[k] && KINDS[k] != SURFACE_KIND::DIRECTDRAW) {
                EXPECT_EQ(screen.shown[0].right, 480);
                EXPECT_EQ(screen.shown[0].bottom, 272);
            }
        }
    }
}

// A null grid means different things: GX takes it as everything changed, DirectDraw as nothing to
// copy.
TEST_F(PresentPipelineTest, WithoutAGridGxCopiesTheWholeFrameAndDirectDrawNothing) {
    MEMORY_SURFACE surface(480, 272);
    PICTURE picture(480, 272);
    picture.Fill(3);
    MEMORY_SCREEN gxScreen(480, 272);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    gx.Present(surface, picture.frame, nullptr, gxScreen);
    EXPECT_TRUE(gx.WasFullUpdate());
    EXPECT_EQ(gxScreen.Pixels(), picture.pixels);

    MEMORY_SCREEN ddScreen(480, 272);
    PRESENT_PIPELINE directDraw(SURFACE_KIND::DIRECTDRAW);
    directDraw.Present(surface, picture.frame, nullptr, ddScreen);
    EXPECT_FALSE(directDraw.WasFullUpdate());
    EXPECT_TRUE(ddScreen.shown.empty());
    // The screen starts as zeros and the picture does not, so an all-zero screen proves that no
    // pixels were copied.
    EXPECT_EQ(ddScreen.Pixels(), std::vector<uint16_t>(480 * 272, 0));
}

TEST_F(PresentPipelineTest, PixelsReachTheScreenUnchangedWithoutGammaAndCorrectedWithIt) {
    MEMORY_SURFACE surface(480, 272);
    PICTURE picture(480, 272);
    picture.Fill(11);
    // Kept from before Present, so the comparison would also notice a pipeline that changed the
    // picture itself.
    const std::vector<uint16_t> drawn = picture.pixels;
    MEMORY_SCREEN plain(480, 272);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    gx.Present(surface, picture.frame, nullptr, plain);
    EXPECT_EQ(plain.Pixels(), drawn);

    PRESENT_PIPELINE corrected(SURFACE_KIND::GX);
    std::vector<uint8_t> bytes(192, 0);
    // These are the entries for full intensity: 31 for red and blue and 32 + 63 = 95 for green in
    // set A, then 96 + 31 = 127 and 128 + 63 = 191 in set B. White therefore becomes red 1, green
    // 2, blue 1 or red 3, green 4, blue 3.
    bytes[31] = 1, bytes[95] = 2, bytes[127] = 3, bytes[191] = 4;
    ASSERT_TRUE(corrected.GetGamma().SetFromBytes(bytes.data(), 192));
    // Two neighbours of the same colour, so a difference on the screen can only come from the
    // position.
    picture.At(0, 0) = 0xFFFF;
    picture.At(1, 0) = 0xFFFF;
    MEMORY_SCREEN screen(480, 272);
    DIRTY_GRID grid;
    grid.Resize(480, 272);
    // Marks the cell of x 0 to 15 and y 0 to 9; x = 16 is the first column outside it.
    grid.maskA[0] = 1;
    corrected.Present(surface, picture.frame, &grid, screen);
    EXPECT_EQ(screen.At(1, 0), (1 << 11) | (2 << 5) | 1) << "set A where x + y is odd";
    EXPECT_EQ(screen.At(0, 0), (3 << 11) | (4 << 5) | 3) << "set B where x + y is even";
    EXPECT_EQ(screen.At(16, 0), 0) << "outside the dirty cell";
}

// Going from 5-6-5 to 5-5-5 drops the lowest green bit and moves red down by one: white 0xFFFF
// becomes 0x7FFF, and pure green 0x07E0, level 63, becomes 0x03E0, level 31.
TEST_F(PresentPipelineTest, GdiRewritesToFiveFiveFiveWhenForced) {
    MEMORY_SURFACE surface(32, 20);
    PICTURE picture(32, 20);
    picture.frame.force15Bpp = true;
    picture.At(0, 0) = 0xFFFF;
    picture.At(1, 0) = 0x07E0;
    MEMORY_SCREEN screen(32, 20);
    PRESENT_PIPELINE gdi(SURFACE_KIND::GDI);
    gdi.Present(surface, picture.frame, nullptr, screen);
    EXPECT_EQ(screen.At(0, 0), 0x7FFF);
    EXPECT_EQ(screen.At(1, 0), 0x03E0);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    // Set again so that the GX result does not depend on what the GDI pass left in the picture.
    // force15Bpp is still on.
    picture.At(0, 0) = 0xFFFF;
    gx.Present(surface, picture.frame, nullptr, screen);
    EXPECT_EQ(screen.At(0, 0), 0xFFFF) << "only GDI rewrites";
}

TEST_F(PresentPipelineTest, RotationsMapRectanglesAndPixelsToTheScreen) {
    RECT mapped;
    // At 90 degrees the screen x is the logical y, and the screen y counts back from the logical
    // width: top = 240 - 10 = 230 and bottom = 240 - 0 = 240. The width of 10 becomes a height of
    // 10.
    ASSERT_TRUE(MapRectToScreen(RECT{0, 0, 10, 20}, 90, 240, 320, &mapped));
    EXPECT_EQ(std::vector<int32_t>({mapped.left, mapped.top, mapped.right, mapped.bottom}),
              std::vector<int32_t>({0, 230, 20, 240}));
    EXPECT_FALSE(MapRectToScreen(RECT{0, 0, 10, 20}, 45, 240, 320, &mapped));

    struct CASE {
        int32_t rotation;
        int32_t screenWidth, screenHeight;
        int32_t x, y;  // where logical (0, 0) lands
    };
    // The screen's sides are swapped for 90 and 270 degrees. The expected places agree with the
    // rectangle mapping above: at 90 degrees logical (0, 0) lands at y = 240 - 1 - 0 = 239.
    for (const CASE& c : std::vector<CASE>{{0, 240, 320, 0, 0}, {90, 320, 240, 0, 239}, {180, 240, 320, 239, 319},
                                           {270, 320, 240, 319, 0}}) {
        SCOPED_TRACE(c.rotation);
        MEMORY_SURFACE surface(240, 320);
        PICTURE picture(240, 320, c.rotation);
        picture.Fill(5);
        // Fill leaves this pixel 0, the colour of the untouched screen, so it needs a mark of its
        // own.
        picture.At(0, 0) = 0xABCD;
        MEMORY_SCREEN screen(c.screenWidth, c.screenHeight);
        PRESENT_PIPELINE gx(SURFACE_KIND::GX);
        gx.Present(surface, picture.frame, nullptr, screen);
        EXPECT_EQ(screen.At(c.x, c.y), 0xABCD);
        // And logical (239, 319), the opposite corner, lands opposite.
        EXPECT_EQ(screen.At(c.screenWidth - 1 - c.x, c.screenHeight - 1 - c.y), picture.At(239, 319));
    }
    MEMORY_SURFACE surface(240, 320);
    PICTURE picture(240, 320, 45);
    picture.Fill(5);
    MEMORY_SCREEN screen(240, 320);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    gx.Present(surface, picture.frame, nullptr, screen);
    EXPECT_EQ(screen.Pixels(), std::vector<uint16_t>(240 * 320, 0)) << "rotation 45 copies nothing";
}

// Sends one interval to each of the three ranges, so each sum equals its single interval. The 700
// comes last, which is why longestEndedAt is the current tick.
TEST_F(PresentPipelineTest, FrameStatisticsSortTheIntervals) {
    MEMORY_SURFACE surface(32, 20);
    PICTURE picture(32, 20);
    MEMORY_SCREEN screen(32, 20);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    FRAME_TIMING_STATS stats;
    stats.enabled = 1;
    SetFrameTimingStats(&stats);
    PRESENTED_FRAMES& frames = GetPresentedFrames();
    // The counter is shared by all pipelines of the process, so only its growth can be checked:
    // one Present here and three in the loop give 4.
    const uint32_t before = frames.count;
    // A leftover value that Present is expected to reset to 0.
    frames.words[3] = 7;
    gx.Present(surface, picture.frame, nullptr, screen);
    EXPECT_EQ(stats.previousTick, static_cast<uint32_t>(g_now)) << "the first Present only stores the tick";
    EXPECT_TRUE(stats.intervals.empty());
    EXPECT_EQ(frames.count, before + 1);
    EXPECT_EQ(frames.words[3], 0u);
    for (uint32_t interval : {150u, 300u, 700u}) {
        g_now += interval;
        gx.Present(surface, picture.frame, nullptr, screen);
    }
    EXPECT_EQ(stats.sumUpTo200, 150u);
    EXPECT_EQ(stats.sum201To500, 300u);
    EXPECT_EQ(stats.sumAbove500, 700u);
    EXPECT_EQ(stats.longest, 700u);
    EXPECT_EQ(stats.longestEndedAt, static_cast<uint32_t>(g_now));
    EXPECT_EQ(stats.intervals, (std::vector<uint16_t>{150, 300, 700}));
    EXPECT_EQ(frames.count, before + 4);

    // Intervals are unsigned differences: a wrap of the 32-bit tick is fine.
    FRAME_TIMING_STATS wrapping;
    // The first Record has no earlier tick and only stores its own. The second gives 0x40 -
    // 0xFFFFFF00 = 0x140 modulo 2^32, that is 0x100 up to the wrap and 0x40 after it.
    wrapping.enabled = 1;
    wrapping.Record(0xFFFFFF00u);
    wrapping.Record(0x40u);
    EXPECT_EQ(wrapping.intervals, std::vector<uint16_t>{0x140});
}

// A refused frame must leave no trace: no pixels, no cleared cells, no stored tick and no counted
// frame. The marked cells have to survive so that the changes can still be shown once the window
// is in front.
TEST_F(PresentPipelineTest, GxAndDirectDrawShowNothingWhileAnotherWindowIsInFront) {
    platform::WNDCLASS windowClass;
    windowClass.wndProc = platform::DefWindowProc;
    windowClass.className = u"graphics.present.test";
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    platform::HWND mine = platform::CreateWindowEx(0, u"graphics.present.test", u"mine", platform::WS_VISIBLE, 0, 0,
                                                   10, 10, nullptr, nullptr);
    platform::HWND other = platform::CreateWindowEx(0, u"graphics.present.test", u"other", platform::WS_VISIBLE, 0, 0,
                                                    10, 10, nullptr, nullptr);
    ASSERT_TRUE(platform::SetForegroundWindow(other));

    FRAME_TIMING_STATS stats;
    stats.enabled = 1;
    SetFrameTimingStats(&stats);
    for (SURFACE_KIND kind : {SURFACE_KIND::GX, SURFACE_KIND::DIRECTDRAW}) {
        SCOPED_TRACE(Name(kind));
        MEMORY_SURFACE surface(32, 20);
        PICTURE picture(32, 20);
        picture.Fill(1);
        // Replaces the foreground window that PICTURE took, which is the other one here.
        picture.frame.window = mine;
        MEMORY_SCREEN screen(32, 20);
        DIRTY_GRID grid;
        grid.Resize(32, 20);
        grid.maskA[0] = 0x3;
        const std::vector<int32_t> cells = Cells(grid);
        const uint32_t count = GetPresentedFrames().count;
        PRESENT_PIPELINE pipeline(kind);
        pipeline.Present(surface, picture.frame, &grid, screen);
        EXPECT_EQ(screen.shows, 0);
        EXPECT_EQ(screen.Pixels(), std::vector<uint16_t>(32 * 20, 0));
        EXPECT_EQ(Cells(grid), cells);
        EXPECT_EQ(stats.previousTick, 0u);
        EXPECT_EQ(GetPresentedFrames().count, count);

        // The same pipeline, picture and grid now show, so the refusal came from the foreground
        // window alone.
        ASSERT_TRUE(platform::SetForegroundWindow(mine));
        pipeline.Present(surface, picture.frame, &grid, screen);
        EXPECT_EQ(screen.shows, 1);
        // Puts back what the next surface kind expects: the other window in front and no stored
        // tick, since the Present that was shown has stored one.
        ASSERT_TRUE(platform::SetForegroundWindow(other));
        stats.previousTick = 0;
    }
    // GDI shows in any case.
    MEMORY_SURFACE surface(32, 20);
    PICTURE picture(32, 20);
    picture.frame.window = mine;
    MEMORY_SCREEN screen(32, 20);
    PRESENT_PIPELINE gdi(SURFACE_KIND::GDI);
    gdi.Present(surface, picture.frame, nullptr, screen);
    EXPECT_EQ(screen.shows, 1);
    // On Win32 a class cannot be unregistered while a window of it exists, so the windows go
    // first.
    platform::DestroyWindow(mine);
    platform::DestroyWindow(other);
    platform::UnregisterClass(u"graphics.present.test");
}

// Double mode on a 320 x 240 picture shown at 90 degrees on a 480 x 640
// screen.
PICTURE DoubledPicture(int32_t w, int32_t h, int32_t rotation) {
    // The frame points into the picture's own pixel vector. Returning it by value keeps that
    // pointer valid because moving a vector keeps its storage; a copied PICTURE would still point
    // at the pixels of the first one.
    PICTURE picture(w, h, rotation);
    picture.frame.doubleMode = true;
    return picture;
}

// Compares the shadow at three moments: after a normal frame it equals the picture, on the
// spoiling frame it is filled with 0x11 before the copy, and that makes the copy rewrite pixels
// the picture did not change.
TEST_F(PresentPipelineTest, EveryThreeHundredthDoubledFrameSpoilsTheShadowAndMarksTheGrid) {
    MEMORY_SURFACE surface(320, 240);
    PICTURE picture = DoubledPicture(320, 240, 90);
    picture.Fill(2);
    MEMORY_SCREEN screen(480, 640);
    PRESENT_PIPELINE gx(SURFACE_KIND::GX);
    screen.watch = &gx;
    gx.Present(surface, picture.frame, nullptr, screen);  // makes the shadow
    ASSERT_NE(gx.GetShadow(), nullptr);
    EXPECT_EQ(std::memcmp(gx.GetShadow(), picture.pixels.data(), 320 * 240 * 2), 0);

    DIRTY_GRID grid;
    grid.Resize(320, 240);
    // The counter belongs to the surface kind and not to this pipeline, so the number of frames to
    // go is not fixed. The loop stops when the next Present is the spoiling one.
    while ((DoubleModeFrameCounter(SURFACE_KIND::GX) + 1) % PRESENT_PIPELINE::SPOIL_INTERVAL != 0) {
        gx.Present(surface, picture.frame, &grid, screen);
    }
    EXPECT_EQ(Cells(grid), std::vector<int32_t>(32, 0)) << "nothing was marked so far";
    screen.At(5, 5) = 0x5555;  // a stale screen pixel
    // The grid is empty and the picture unchanged, so only the spoiling can bring the stale pixel
    // up to date.
    gx.Present(surface, picture.frame, &grid, screen);
    EXPECT_EQ(Cells(grid), std::vector<int32_t>(32, -1)) << "the spoiling frame marks every cell";
    ASSERT_EQ(screen.shadowAtShow.size(), 320u * 240u);
    EXPECT_EQ(screen.shadowAtShow, std::vector<uint16_t>(320 * 240, 0x1111)) << "153,600 bytes of 0x11";
    // Screen (5, 5) shows logical (2, 2), which at 90 degrees is buffer
    // pixel (317, 2).
    EXPECT_EQ(screen.At(5, 5), picture.At(317, 2)) << "the stale pixel is rewritten";
}

TEST_F(PresentPipelineTest, DoubledFastPathsWriteOnlyChangedPixelsAndMatchTheGeneralCopy) {
    struct CASE {
        int32_t w, h, rotation;
    };
    // Each buffer covers 240 x 320 once rotated, and doubled that fills the 480 x 640 screen
    // exactly.
    for (const CASE& c : std::vector<CASE>{{240, 320, 0}, {320, 240, 90}, {320, 240, 270}}) {
        SCOPED_TRACE(c.rotation);
        MEMORY_SURFACE surface(c.w, c.h);
        PICTURE picture = DoubledPicture(c.w, c.h, c.rotation);
        MEMORY_SCREEN fast(480, 640);
        MEMORY_SCREEN general(480, 640, 482);  // padded rows: no fast path
        PRESENT_PIPELINE fastPipeline(SURFACE_KIND::DIRECTDRAW);
        PRESENT_PIPELINE generalPipeline(SURFACE_KIND::DIRECTDRAW);
        for (uint32_t frame = 0; frame < 4; ++frame) {
            // A step of 77 in the seed carries into the kept bits for just 77 of every 8192
            // pixels, so nearly all of the picture stays the same from frame to frame. That
            // exercises both the skipping and the writing of the fast path.
            picture.Fill(frame * 77);
            // One grid for each pipeline, because Present may change the grid it is given.
            DIRTY_GRID grids[2];
            for (DIRTY_GRID& grid : grids) {
                grid.Resize(c.w, c.h);
                grid.AddRect(RECT{0, 0, c.w, c.h});
            }
            fastPipeline.Present(surface, picture.frame, &grids[0], fast);
            generalPipeline.Present(surface, picture.frame, &grids[1], general);
            for (int32_t y = 0; y < 640; ++y) {
                for (int32_t x = 0; x < 480; ++x) ASSERT_EQ(fast.At(x, y), general.At(x, y)) << x << "," << y;
            }
        }
        // The shadow tells which path ran: only the fast one keeps a copy of the previous frame.
        ASSERT_NE(fastPipeline.GetShadow(), nullptr);
        EXPECT_EQ(generalPipeline.GetShadow(), nullptr);
        // An unchanged pixel is not written again: a stale screen pixel
        // under an unchanged picture survives the next frame.
        fast.At(0, 0) = 0x5555;
        // All cells are dirty, so only the comparison with the shadow can keep the pixel from
        // being written. A spoiling frame at this point would rewrite it; the test makes at most
        // 27 doubled DirectDraw frames.
        DIRTY_GRID grid;
        grid.Resize(c.w, c.h);
        grid.AddRect(RECT{0, 0, c.w, c.h});
        fastPipeline.Present(surface, picture.frame, &grid, fast);
        EXPECT_EQ(fast.At(0, 0), 0x5555);
    }
}

}  // namespace

}  // namespace present_pipeline_test
