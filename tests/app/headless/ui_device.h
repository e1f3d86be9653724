// A sample device whose skin holds a UI file of the test, run headless
// with a screenshot, and the screenshot's pixels. Shared by the headless
// runs of the UI's elements; the device is the program set-up of the UI
// tests' run driver.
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
#include "tests/ui/support/ui_run_driver.h"

namespace headless_run {

constexpr uint32_t SCREEN_W = 800;
constexpr uint32_t SCREEN_H = 480;
// The list fixtures' cells: 200 by 40 pixels, in columns at x = 0, 200,
// 400 and 600.
constexpr uint32_t CELL_W = 200;
constexpr uint32_t CELL_H = 40;

// A screenshot of the headless display, with the cells of the list
// fixtures.
class SCREENSHOT : public ui_test::SCREENSHOT {
public:
    using ui_test::SCREENSHOT::SCREENSHOT;
    // The pixels of the cell in column `column` and row `row`, top row first.
    std::string Cell(uint32_t column, uint32_t row) const {
        std::string pixels;
        for (uint32_t y = row * CELL_H; y < (row + 1) * CELL_H; ++y) pixels += Box(column * CELL_W, y, CELL_W, 1);
        return pixels;
    }
    // Pixels of the cell that are not the background's green.
    int32_t Ink(uint32_t column, uint32_t row) const {
        return Inked(column * CELL_W, row * CELL_H, CELL_W, CELL_H, ui_test::RGB{0, 255, 0});
    }
};

// The files of a fixture folder, which become the skin's "ui" folder.
struct SKIN_UI_FOLDER {
    std::string fixture;
};

// A sample device whose skin holds the UI file; the program set-up of the
// UI tests' run driver (ui_test::RunSteps).
class UI_DEVICE {
public:
    explicit UI_DEVICE(const std::string& uiText, const char* exe = MERGEBOX_EXE) : device_({}, exe) {
        std::filesystem::create_directories(device_.Path("mergebox/ovu/800_480/ui"));
        testing_support::WriteFile(device_.Path("mergebox/ovu/800_480/ui/mergebox.ui"), uiText);
    }
    explicit UI_DEVICE(const SKIN_UI_FOLDER& ui, const char* exe = MERGEBOX_EXE) : device_({}, exe) {
        InstallSkinUi(device_, ui.fixture);
    }
    // Puts a file beside the UI folder, in the theme folder (images).
    void AddThemeFile(const std::string& name, const std::string& bytes) {
        testing_support::WriteFile(device_.Path("mergebox/ovu/800_480/" + name), bytes);
    }
    // A screenshot run; its picture. The keys (raw codes joined by ",")
    // reach the main window once the program runs (the fault program only).
    SCREENSHOT Run(const std::string& name, const std::string& keys = std::string()) {
        std::vector<std::string> settings;
        if (!keys.empty()) settings.push_back(ui_test::KeysAtRunning(keys));
        return RunWithSettings(name, settings);
    }
    // A screenshot run with the "NAME=value" settings in the program's
    // environment (the fault program's test hooks); its picture.
    SCREENSHOT RunWithSettings(const std::string& name, const std::vector<std::string>& settings) {
        const ui_test::UI_RUN run = RunShot(settings, name);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        EXPECT_NE(run.log.find("Switch state to main"), std::string::npos) << run.log;
        return SCREENSHOT(run.shot.Bytes());
    }
    // A screenshot run NAME with the settings in the program's environment:
    // what it left.
    ui_test::UI_RUN RunShot(const std::vector<std::string>& settings, const std::string& name) {
        const std::string bmp = device_.Scratch(name + ".bmp");
        std::vector<std::string> words{"--screenshot", bmp};
        words.insert(words.begin(), settings.begin(), settings.end());
        const RUN_RESULT run = settings.empty() ? device_.RunWith(words, name) : RunWithEnvironment(words, name);
        return {run.exitCode, run.out, run.err, device_.LastRunLog(), ui_test::SCREENSHOT(testing_support::ReadFile(bmp))};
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
