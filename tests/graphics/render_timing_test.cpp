/*
 * Checks the rates, averages and maxima that RENDER_TIMING works out from a clock moved by hand.
 * Frame advances g_now between the begin and end calls, so each measured time is exactly the
 * number passed in and no test has to wait.
 */
#include "graphics/render_timing.h"

#include <gtest/gtest.h>

#include <string>

#include "kvcore/implementation/kernel_clock.h"

namespace {

uint64_t g_now = 1000000;
uint64_t Now() { return g_now; }

class RenderTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        SetKernelClockSource(&Now);
        timing_.SetEnabled(true);
    }
    // Takes the hand-moved clock out again, so that later tests in the same program do not read a
    // time that stands still.
    void TearDown() override { SetKernelClockSource(nullptr); }

    // A frame of `render` ms after `outside` ms, with a present of `present`
    // ms inside it.
    void Frame(uint32_t outside, uint32_t render, uint32_t present = 0) {
        g_now += outside;
        timing_.BeginFrame();
        timing_.BeginPresent();
        g_now += present;
        timing_.EndPresent();
        // The present is part of the render time, so it must not be longer: the subtraction is
        // unsigned and would wrap.
        g_now += render - present;
        timing_.EndFrame();
    }

    RENDER_TIMING timing_;
};

TEST_F(RenderTimingTest, RatesOfAZeroFrame) {
    Frame(0, 10);
    // A frame of 0 ms gives a rate of 1000, the same as one of 1 ms.
    Frame(0, 0);
    EXPECT_EQ(timing_.RenderFps().Get(), 1000);
    EXPECT_EQ(timing_.BlitFps().Get(), 1000);
    EXPECT_EQ(timing_.TotalFps().Get(), 1000);
    EXPECT_EQ(std::string(timing_.TotalFps100().Get().GetText()), "1000.00");
    // The whole frame takes 15 + 25 = 40 ms, hence 25 per second, while the render part alone
    // gives 1000 / 25 = 40.
    Frame(15, 25, 5);
    EXPECT_EQ(timing_.RenderFps().Get(), 40);
    EXPECT_EQ(timing_.BlitFps().Get(), 200);
    EXPECT_EQ(timing_.TotalFps().Get(), 25);
    EXPECT_EQ(std::string(timing_.TotalFps100().Get().GetText()), "25.00");
    EXPECT_EQ(timing_.OutRenderTime().Get(), 15);
}

TEST_F(RenderTimingTest, AverageOfSlowFrames) {
    Frame(0, 40);
    Frame(0, 30);
    EXPECT_EQ(timing_.AverageRenderFps().Get(), 0) << "frames of 40 ms or less do not count";
    Frame(0, 50);
    Frame(0, 100);
    // Two frames in 50 + 100 = 150 ms make 13.3 per second, cut to 13; the mean of the two rates
    // would be 15.
    EXPECT_EQ(timing_.AverageRenderFps().Get(), 13);
}

TEST_F(RenderTimingTest, MaximaLastThreeSeconds) {
    Frame(0, 90);
    Frame(0, 20);
    EXPECT_EQ(timing_.RenderTimeMax().Get(), 90);
    Frame(3100, 20);
    EXPECT_EQ(timing_.RenderTimeMax().Get(), 20) << "the window moved on";
    EXPECT_EQ(timing_.OutRenderTimeMax().Get(), 3100);
    Frame(3100, 20);
    Frame(5, 20);
    EXPECT_EQ(timing_.OutRenderTimeMax().Get(), 3100);
}

TEST_F(RenderTimingTest, NothingWhenDisabled) {
    timing_.SetEnabled(false);
    Frame(10, 60);
    EXPECT_EQ(timing_.RenderTime().Get(), 0);
    EXPECT_EQ(timing_.AverageRenderFps().Get(), 0);
}

}  // namespace
