// A skin whose script and first state's enter handler never return: with
// "debug" / "lua_call_timeout_msec" at 300 ms each is stopped, the skin's
// script with its error in the log, and the program goes on: the state's
// init handler runs, frames are drawn, and a close of the window ends the
// run as it ends any run that waits for the medium.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"

namespace script_time_limit_run_test {
namespace {

using namespace headless_run;

TEST(ScriptTimeLimitRunTest, EndlessSkinScriptsAreStoppedAndTheProgramGoesOn) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallSkinUi(device, "ui/script_time_limit");
    device.AppendToSysSync("[debug]\nlua_call_timeout_msec = 300\n");
    std::vector<std::string> args{"/usr/bin/env", "MERGEBOX_TEST_CLOSE_ON_SIGUSR1=1"};
    std::vector<std::string> program = device.Args("auto");
    program.insert(program.end() - 1, {"--screenshot", device.Scratch("spin.bmp")});
    args.insert(args.end(), program.begin(), program.end());
    std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch("spin.out"), device.Scratch("spin.err")));
    ASSERT_TRUE(WaitForLog(device, *child, "time limit: the init handler ran")) << device.LastRunLog();
    ASSERT_TRUE(WaitForLog(device, *child, "Screenshot written to")) << device.LastRunLog();
    child->Signal("USR1");
    const RUN_RESULT run = child->Wait();
    EXPECT_NE(run.err.find("window close: posted"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, 20u) << "closed before the step began" << run.out << run.err;

    const std::string log = device.LastRunLog();
    EXPECT_EQ(LoggedAfter(log, "Error loading Lua script: "),
              std::vector<std::string>{"[string \"ovu\\800_480\\ui/spin.lua\"]:3: script call stopped after 300 ms"})
        << log;
    EXPECT_EQ(LoggedAfter(log, "time limit: "),
              (std::vector<std::string>{"the skin's script began", "the enter handler began",
                                        "the init handler ran"}))
        << log;
}

}  // namespace
}  // namespace script_time_limit_run_test
