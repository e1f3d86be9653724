// The frame benchmark's cases on small frames: both sides draw the same
// picture (within the stated tolerance), and the system's side drew at all.
#include "bench/frame/frame_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
