// A sample device whose skin holds one UI file, run headless with a
// screenshot, and the 24-bit screenshot read back. Shared by the run tests
// of the UI.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace headless_run {

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 480;
// The fixtures' cells: 200 by 40 pixels, in columns at x = 0, 200, 400
// and 600.
constexpr uint32_t CELL_W = 200;
constexpr uint32_t CELL_H = 40;

// A 24-bit BMP screenshot of the headless display.
class SCREENSHOT {
public:
    explicit SCREENSHOT(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Whole() const { return bytes_.size() == 54u + WIDTH * 3u * HEIGHT; }
    // The pixel at (x, y), top row first, as 0xRRGGBB.
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        const size_t at = 54 + size_t(HEIGHT - 1 - y) * WIDTH * 3 + size_t(x) * 3;  // rows bottom up, BGR
        return uint32_t(uint8_t(bytes_[at + 2])) << 16 | uint32_t(uint8_t(bytes_[at + 1])) << 8 |
               uint32_t(uint8_t(bytes_[at]));
    }
    // The pixels of the cell in column `column` and row `row`, top row first.
    std::string Cell(uint32_t column, uint32_t row) const {
        std::string pixels;
        for (uint32_t y = row * CELL_H; y < (row + 1) * CELL_H; ++y) {
            const size_t at = 54 + size_t(HEIGHT - 1 - y) * WIDTH * 3 + size_t(column * CELL_W) * 3;  // rows bottom up
            pixels += bytes_.substr(at, CELL_W * 3);
        }
        return pixels;
    }
    // Pixels of the cell that are not the background's green.
    int32_t Ink(uint32_t column, uint32_t row) const {
        const std::string pixels = Cell(column, row);
        int32_t inked = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
            if (uint8_t(pixels[i]) != 0 || uint8_t(pixels[i + 1]) != 255 || uint8_t(pixels[i + 2]) != 0) ++inked;
        }
        return inked;
    }

private:
    std::string bytes_;
};

// A sample device whose skin holds the UI file.
class UI_DEVICE {
public:
    explicit UI_DEVICE(const std::string& uiText, const char* exe = MERGEBOX_EXE) : device_({}, exe) {
        std::filesystem::create_directories(device_.Path("mergebox/ovu/800_480/ui"));
        testing_support::WriteFile(device_.Path("mergebox/ovu/800_480/ui/mergebox.ui"), uiText);
    }
    // A screenshot run; its picture. The keys (raw codes joined by ",")
    // reach the main window once the program runs (the fault program only).
    SCREENSHOT Run(const std::string& name, const std::string& keys = std::string()) {
        const std::string bmp = device_.Scratch(name + ".bmp");
        std::vector<std::string> words{"--screenshot", bmp};
        if (!keys.empty()) words.insert(words.begin(), "MERGEBOX_TEST_KEYS_AT_RUNNING=" + keys);
        const RUN_RESULT run = keys.empty() ? device_.RunWith(words, name) : RunWithEnvironment(words, name);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device_.LastRunLog();
        EXPECT_NE(log.find("Switch state to main"), std::string::npos) << log;
        return SCREENSHOT(ReadFile(bmp));
    }
    SAMPLE_DEVICE& Device() { return device_; }

private:
    // The program under /usr/bin/env with the leading "NAME=value" words.
    RUN_RESULT RunWithEnvironment(const std::vector<std::string>& words, const std::string& name) {
        std::vector<std::string> args{"/usr/bin/env"};
        std::vector<std::string> program = device_.Args("");
        program.pop_back();
        size_t settings = 0;
        while (settings < words.size() && words[settings].find('=') != std::string::npos) ++settings;
        args.insert(args.end(), words.begin(), words.begin() + std::ptrdiff_t(settings));
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), words.begin() + std::ptrdiff_t(settings), words.end());
        std::unique_ptr<CHILD> child(new CHILD(args, device_.Scratch(name + ".out"), device_.Scratch(name + ".err")));
        return child->Wait();
    }

    SAMPLE_DEVICE device_;
};

}  // namespace headless_run
