// "scroll_by" of a wheel in the running program: a script of the skin's UI
// file calls it on a wheel from 0 to 10 at 0. Downwards it does nothing;
// kind 0 jumps to 7 at once (one ONCHANGE); the default roll of 5 is
// clamped to the 3 left and turns the wheel on, frame by frame, until it
// rests at 10.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace wheel_scroll_run_test {
namespace {

using namespace headless_run;
using testing_support::ReadFile;

// The lines of the log that begin with "wheel: ", without the prefix.
std::vector<std::string> WheelLines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = log.find("wheel: "); at != std::string::npos; at = log.find("wheel: ", at + 1)) {
        const size_t begin = at + 7;
        const size_t end = log.find('\n', begin);
        lines.push_back(log.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    }
    return lines;
}

TEST(WheelScrollRunTest, ScrollByJumpsOrRollsWithinTheRange) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    const std::string folder = device.Path("mergebox/ovu/800_480/ui");
    std::filesystem::create_directories(folder);
    testing_support::WriteFile(folder + "/mergebox.ui",
                               ReadFile(testing_support::FixturePath("ui/wheel_scroll/mergebox.ui")));
    std::unique_ptr<CHILD> child = StartPressRun(device, "0,0", "wheel_scroll");
    ASSERT_NE(child, nullptr) << "the wait never began";
    EXPECT_TRUE(WaitForLog(device, *child, "wheel: at 10")) << device.LastRunLog();
    const std::vector<std::string> lines = WheelLines(device.LastRunLog());
    const std::string log = device.LastRunLog();
    ASSERT_GE(lines.size(), 4u) << log;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"jumping", "at 7", "rolling"}))
        << log;
    // The roll: each frame's change a step further, up to 10 and no more.
    int32_t last = 7;
    for (size_t i = 3; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].compare(0, 3, "at "), 0) << log;
        const int32_t value = std::stoi(lines[i].substr(3));
        EXPECT_GT(value, last) << log;
        EXPECT_LE(value, 10) << log;
        last = value;
    }
    EXPECT_EQ(last, 10) << log;
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
}

}  // namespace
}  // namespace wheel_scroll_run_test
