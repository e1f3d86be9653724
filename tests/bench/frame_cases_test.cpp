// The frame benchmark's cases on small frames: both sides draw the same
// picture (within the stated tolerance), and the system's side drew at all.
#include "bench/frame/frame_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_bench::FRAME;
using frame_bench::FRAME_CASE;

// Small, and not a multiple of the sprite or glyph sizes: sprites
// overlap, the scaled image and the text are cut at the edges. SDL rounds
// a clipped source to whole pixels, so the twice-scaled image's visible
// part must be an even number of pixels wide and high.
constexpr int32_t WIDTH = 202;
constexpr int32_t HEIGHT = 142;

// A copy of the frame's pixels in a frame of the same size.
std::unique_ptr<FRAME> Copy(FRAME& frame) {
    auto copy = std::make_unique<FRAME>(frame.Width(), frame.Height());
    std::memcpy(copy->Pixels(), frame.Pixels(), frame.Bytes());
    return copy;
}

TEST(FrameCasesTest, BothSidesDrawTheSamePicture) {
    for (const std::string& name : frame_bench::CaseNames()) {
        SCOPED_TRACE(name);
        std::unique_ptr<FRAME_CASE> made = frame_bench::MakeCase(name, WIDTH, HEIGHT);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->Ready());
        made->Reset();
        const std::unique_ptr<FRAME> before = Copy(made->OwnFrame());
        // Twice, as the benchmark runs them: the second run must not
        // depend on state the first one left (a decoded bitmap, a grid).
        for (int run = 0; run < 2; ++run) {
            made->Reset();
            made->Own();
            made->Peer();
            made->Collect();
            EXPECT_GT(frame_bench::Differences(made->OwnFrame(), *before, 0), 0) << "the system's side drew nothing";
            if (made->Tolerance() >= 0) {
                EXPECT_EQ(frame_bench::Differences(made->OwnFrame(), made->PeerFrame(), made->Tolerance()), 0);
            }
        }
    }
    EXPECT_EQ(frame_bench::MakeCase("unknown", WIDTH, HEIGHT), nullptr);
}

// The rotation has no peer: it must keep the image's area and stay within
// the circle around its centre that holds the turned square.
TEST(FrameCasesTest, RotationKeepsTheImageAreaAroundItsPosition) {
    constexpr int32_t SIDE = 400;
    std::unique_ptr<FRAME_CASE> rotated = frame_bench::MakeCase("rotated", SIDE, SIDE);
    rotated->Reset();
    const std::unique_ptr<FRAME> before = Copy(rotated->OwnFrame());
    rotated->Own();
    int32_t changed = 0;
    int32_t outside = 0;
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            if (rotated->OwnFrame().At(x, y) == before->At(x, y)) continue;
            ++changed;
            if (std::hypot(x - SIDE / 2, y - SIDE / 2) > 128 * std::sqrt(2.0) + 2) ++outside;
        }
    }
    EXPECT_NEAR(changed, 256 * 256, 256 * 256 / 50);
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

// The composed frame draws the fill, the sprites and the text into the
// present case's buffer and shows it: the screen holds the fill colour
// around the sprites and white text over them.
TEST(FrameCasesTest, ComposedFrameReachesTheScreen) {
    std::map<std::string, std::unique_ptr<FRAME_CASE>> cases;
    for (const char* name : {"fill", "sprites", "text", "present", "copy"}) {
        cases[name] = frame_bench::MakeCase(name, WIDTH, HEIGHT);
    }
    EXPECT_FALSE(frame_bench::COMPOSED_FRAME(cases["copy"].get(), cases["sprites"].get(), cases["text"].get(),
                                             cases["present"].get())
                     .Ready());
    frame_bench::COMPOSED_FRAME composed(cases["fill"].get(), cases["sprites"].get(), cases["text"].get(),
                                         cases["present"].get());
    ASSERT_TRUE(composed.Ready());
    cases["present"]->Reset();
    composed.Draw();
    cases["present"]->Collect();
    const FRAME& screen = cases["present"]->OwnFrame();
    std::map<uint16_t, int32_t> colours;
    int32_t nearlyWhite = 0;  // the text's full coverage blends to 30 of 31
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            const uint16_t p = screen.At(x, y);
            ++colours[p];
            if ((p >> 11) >= 30 && ((p >> 5) & 63) >= 60 && (p & 31) >= 30) ++nearlyWhite;
        }
    }
    EXPECT_GT(colours[frame_bench::FILL_COLOUR], WIDTH * HEIGHT / 20) << "the fill";
    EXPECT_GT(nearlyWhite, 100) << "the text";
    EXPECT_GT(colours.size(), 1000u) << "the sprites' pattern";
}

}  // namespace
