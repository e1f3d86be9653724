// The end-to-end runs of the UI: the picture a screenshot run of the
// program leaves (a 24-bit BMP of the 800 x 480 headless display), what
// the run left besides, and a driver that runs a table's steps one after
// the other on one program set-up (keys or other settings in the
// program's environment, the run, its first frame shot, its log read),
// each step's checks on what its run left.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui_test {

using RGB = std::array<uint8_t, 3>;

class SCREENSHOT {
public:
    static constexpr uint32_t WIDTH = 800;
    static constexpr uint32_t HEIGHT = 480;

    explicit SCREENSHOT(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}
    // The file holds the whole display.
    bool Whole() const { return bytes_.size() == 54u + WIDTH * 3u * HEIGHT; }
    // {r, g, b} of the pixel, top row first.
    RGB Pixel(uint32_t x, uint32_t y) const;
    // The pixel as 0xRRGGBB.
    uint32_t Rgb(uint32_t x, uint32_t y) const;
    // The bytes of the box at (x, y), w by h, row by row.
    std::string Box(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;
    // The pixels of the box at (x, y), w by h, that are not `colour`.
    int32_t Inked(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const RGB& colour) const;
    const std::string& Bytes() const { return bytes_; }

private:
    // Rows bottom up, B, G, R.
    static size_t Offset(uint32_t x, uint32_t y) { return 54 + size_t(HEIGHT - 1 - y) * WIDTH * 3 + size_t(x) * 3; }

    std::string bytes_;
};

// What a screenshot run left: its status and output streams, the log of
// the run and the picture of its first frame.
struct UI_RUN {
    uint32_t exitCode = 0;
    std::string out;
    std::string err;
    std::string log;
    SCREENSHOT shot;
};

// The setting of the fault program that presses the keys (raw codes joined
// by ",") on the main window once the program runs.
std::string KeysAtRunning(const std::string& keys);

// One run of a table-driven case on the program set-up PROGRAM: the
// settings ("NAME=value") in the program's environment, and the checks of
// what the run left (the set-up given for its files).
template <typename PROGRAM>
struct UI_RUN_STEP {
    std::vector<std::string> settings;
    std::function<void(const UI_RUN&, PROGRAM&)> check;
};

// Runs the steps one after the other on the program, each as the run
// NAME: PROGRAM::RunShot(settings, name) runs the program once with the
// settings and its first frame shot and answers the UI_RUN. Every run ends
// with status 0 and leaves the whole picture before its checks run; a run
// without its picture ends the case.
template <typename PROGRAM>
void RunSteps(PROGRAM& program, const std::vector<UI_RUN_STEP<PROGRAM>>& steps, const std::string& name) {
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1) + " of " + std::to_string(steps.size()));
        const UI_RUN run = program.RunShot(steps[i].settings, name);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        if (!run.shot.Whole()) {
            ADD_FAILURE() << "no whole picture of the display (" << run.shot.Bytes().size() << " bytes)\n" << run.log;
            return;
        }
        steps[i].check(run, program);
    }
}

}  // namespace ui_test
