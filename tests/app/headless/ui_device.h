// A sample device whose skin holds a UI file of the test, run headless
// with a screenshot, and the screenshot's pixels. Shared by the headless
// runs of the UI's elements.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace headless_run {

constexpr uint32_t SCREEN_W = 800;
constexpr uint32_t SCREEN_H = 480;
// The list fixtures' cells: 200 by 40 pixels, in columns at x = 0, 200,
// 400 and 600.
constexpr uint32_t CELL_W = 200;
constexpr uint32_t CELL_H = 40;

// A 24-bit BMP screenshot of the headless display.
class SCREENSHOT {
public:
    explicit SCREENSHOT(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Whole() const { return bytes_.size() == 54u + SCREEN_W * 3u * SCREEN_H; }
    // {r, g, b} of the pixel, top row first.
    std::array<uint8_t, 3> Pixel(uint32_t x, uint32_t y) const {
        const size_t at = 54 + size_t(SCREEN_H - 1 - y) * SCREEN_W * 3 + size_t(x) * 3;   // rows bottom up, B, G, R
        return {uint8_t(bytes_[at + 2]), uint8_t(bytes_[at + 1]), uint8_t(bytes_[at])};
    }
    // The pixels of the box at (x, y), w by h, that are not `colour`.
    int32_t Inked(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::array<uint8_t, 3>& colour) const {
        int32_t inked = 0;
        for (uint32_t row = y; row < y + h; ++row) {
            for (uint32_t column = x; column < x + w; ++column) inked += Pixel(column, row) != colour ? 1 : 0;
        }
        return inked;
    }
    // The pixels of the cell in column `column` and row `row`, top row first.
    std::string Cell(uint32_t column, uint32_t row) const {
        std::string pixels;
        for (uint32_t y = row * CELL_H; y < (row + 1) * CELL_H; ++y) {
            const size_t at = 54 + size_t(SCREEN_H - 1 - y) * SCREEN_W * 3 + size_t(column * CELL_W) * 3;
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
    // Puts a file beside the UI folder, in the theme folder (images).
    void AddThemeFile(const std::string& name, const std::string& bytes) {
        testing_support::WriteFile(device_.Path("mergebox/ovu/800_480/" + name), bytes);
    }
    // A screenshot run; its picture. The keys (raw codes joined by ",")
    // reach the main window once the program runs (the fault program only).
    SCREENSHOT Run(const std::string& name, const std::string& keys = std::string()) {
        std::vector<std::string> settings;
        if (!keys.empty()) settings.push_back("MERGEBOX_TEST_KEYS_AT_RUNNING=" + keys);
        return RunWithSettings(name, settings);
    }
    // A screenshot run with the "NAME=value" settings in the program's
    // environment (the fault program's test hooks); its picture.
    SCREENSHOT RunWithSettings(const std::string& name, const std::vector<std::string>& settings) {
        const std::string bmp = device_.Scratch(name + ".bmp");
        std::vector<std::string> words{"--screenshot", bmp};
        words.insert(words.begin(), settings.begin(), settings.end());
        const RUN_RESULT run = settings.empty() ? device_.RunWith(words, name) : RunWithEnvironment(words, name);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device_.LastRunLog();
        EXPECT_NE(log.find("Switch state to main"), std::string::npos) << log;
        return SCREENSHOT(testing_support::ReadFile(bmp));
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

inline std::string Fixture(const std::string& name) { return testing_support::ReadFile(testing_support::FixturePath("ui/" + name)); }

// The cell shows the literal of column 2 in row `literal` and none of the
// other literals listed; the literals differ from each other and have ink.
inline void ExpectCellShows(const SCREENSHOT& shot, uint32_t column, uint32_t row, uint32_t literal,
                     const std::vector<uint32_t>& literals) {
    SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(row));
    for (uint32_t other : literals) {
        EXPECT_GT(shot.Ink(2, other), 20) << "the literal of row " << other << " is drawn";
        EXPECT_EQ(shot.Cell(column, row) == shot.Cell(2, other), other == literal) << "against the literal of row "
                                                                                   << other;
    }
}

// Column `column` shows in its rows the literals of the rows given, in
// order.
inline void ExpectColumnShows(const SCREENSHOT& shot, uint32_t column, const std::vector<uint32_t>& literals) {
    for (uint32_t row = 0; row < literals.size(); ++row) ExpectCellShows(shot, column, row, literals[row], literals);
}

}  // namespace headless_run
