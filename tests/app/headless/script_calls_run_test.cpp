// Scripts of the skin's UI file in the running program: a delayed call
// waits its logic ticks (20 ms each), headless and in a window, and the
// script errors of a state's handlers reach the program's log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace script_calls_run_test {
namespace {

using headless_run::CHILD;
using headless_run::LoggedAfter;
using headless_run::RUN_RESULT;
using headless_run::SAMPLE_DEVICE;
using headless_run::UI_DEVICE;
using testing_support::FixturePath;
using testing_support::ReadFile;

// The lines of the log that hold `text`, whole.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// doDelayed(100, f) runs f in the 100th logic tick, as a call repeated on
// every tick counts, and about 2 s after it was made: at least half of
// that, where counting frames ran it within a few hundred milliseconds (a
// slow machine only makes the wait longer). The program waits for the
// update medium meanwhile; a SIGINT ends it.
TEST(ScriptCallsRunTest, ADelayedCallWaitsItsLogicTicksHeadlessAndInAWindow) {
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "in a window" : "headless");
        SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
        std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
        testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"),
                                   ReadFile(FixturePath("ui/delayed_ticks/mergebox.ui")));
        std::unique_ptr<CHILD> child(windowed ? device.StartWindowed("auto", "offscreen", {}, "delayed")
                                              : device.Start("auto", "delayed"));
        ASSERT_TRUE(headless_run::WaitForLog(device, *child, "delayed: ")) << device.LastRunLog();
        child->Signal("INT");
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        const std::vector<std::string> logged = LoggedAfter(device.LastRunLog(), "delayed: ");
        ASSERT_EQ(logged.size(), 1u) << device.LastRunLog();
        int ticks = 0;
        int ms = 0;
        ASSERT_EQ(std::sscanf(logged[0].c_str(), "%d ticks in %d ms", &ticks, &ms), 2) << logged[0];
        EXPECT_EQ(ticks, 100);
        EXPECT_GE(ms, 1000) << "the call came early";
    }
}

// A state's enter handler and init handler both raise: each error is
// logged on "lua" as an error with its message, after what the handler
// did before it; the program goes on to its screenshot.
TEST(ScriptCallsRunTest, ScriptErrorsOfTheStatesHandlersReachTheLog) {
    UI_DEVICE device(ReadFile(FixturePath("ui/script_errors/mergebox.ui")));
    device.Run("script_errors");
    const std::string log = device.Device().LastRunLog();
    EXPECT_EQ(LoggedAfter(log, "script errors: "), (std::vector<std::string>{"enter ran", "init ran"})) << log;
    const std::vector<std::string> errors = LinesWith(log, "error when calling lua function : ");
    ASSERT_EQ(errors.size(), 2u) << log;
    const char* const booms[] = {"enter boom", "init boom"};
    for (size_t i = 0; i < errors.size(); ++i) {
        // "[time] channel level - file] text"
        std::istringstream header(errors[i]);
        std::string time, channel, level;
        header >> time >> channel >> level;
        EXPECT_EQ(channel + " " + level, "lua error") << errors[i];
        EXPECT_NE(errors[i].find(booms[i]), std::string::npos) << errors[i];
    }
}

}  // namespace
}  // namespace script_calls_run_test
