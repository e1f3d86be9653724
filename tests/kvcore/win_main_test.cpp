// The process entry, the main thread's passes and the single-instance
// check. Everything that ends a process runs in a child: a death test, or
// this test program started again with one of the child tests below
// (they skip themselves when not started that way).
#include "kvcore/implementation/win_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/fatal_exit.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/text_convert.h"
#include "basic/thread.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/crash_log.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "kvcore/implementation/win_app_main.h"
#include "platform/clock.h"
#include "platform/exe_path.h"
#include "platform/fault_signals.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace win_main_test {

namespace {

using testing::HasSubstr;

// --- Passes of the main thread ---

std::atomic<bool> g_passTest{false};
// Lives outside the services that a restart replaces, so the hook can tell the first pass from the
// second.
std::atomic<int> g_pass{0};

// At Running: the first pass asks for a restart, the second for an exit.
void CloseAtRunning(void*) {
    // The hook is registered for the whole test program, so without this check it would also close
    // runs that other tests start.
    if (!g_passTest.load()) return;
    const int pass = ++g_pass;
    std::fprintf(stderr, "pass %d, ended runs %d\n", pass, int(GetEndedRunCount()));
    // Pass 1 sends 1 and gets a restart, pass 2 sends 0 and ends the program. Sending 1 each time
    // would restart without end.
    GetProgramDirector()->RequestClose(pass == 1 ? 1 : 0, 0);
}

HOOK_REGISTRATION g_closeHook(PHASE_RUNNING, &CloseAtRunning, nullptr, 100);

// The main thread's exit chain runs once the repository is gone.
int SayMainThreadChainRan() {
    // Prints 1 when the repository is already gone, which is the order the restart test looks for.
    if (g_passTest.load()) std::fprintf(stderr, "main thread chain, repository gone: %d\n", GetRepository() == nullptr);
    return 0;
}
CLEANUP_NODE g_chainNode{0, &SayMainThreadChainRan};
// The node is defined above its registration: statics of one file are destroyed in reverse order,
// so the registration goes while the node still exists.
CLEANUP_REGISTRATION g_chainLink(&g_mainThreadExitChain, &g_chainNode);

void SayExitHandlersRan() { std::fputs("exit handlers ran\n", stderr); }

// The child sets g_passTest and enters WinMain, and the Running hook then steers both passes. The
// count of ended runs is 0 in the first pass and 1 in the second, which shows that the first run
// was finished before the second began. EXPECT_EXIT also fails if WinMain returns instead of
// ending the process.
TEST(WinMainDeathTest, ARestartRunsAnotherPassOnFreshServicesThenTheProgramExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::TempDir dir;
            WIN_APP_MAIN::Get().SetInstanceFolder(dir.path());
            SetCrashLogPath(dir.file("crash.txt").c_str());
            std::atexit(&SayExitHandlersRan);
            g_passTest = true;
            WinMain(nullptr, nullptr, u"", 0);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(HasSubstr("pass 1, ended runs 0\n"), HasSubstr("pass 2, ended runs 1\n"),
                       testing::Not(HasSubstr("pass 3")), HasSubstr("main thread chain, repository gone: 1\n"),
                       HasSubstr("exit handlers ran")));
}

TEST(MainThreadFaults, TheFilterKeepsTheCodeAndLetsOnlyABreakpointGoOn) {
    // The writer is shared by the whole process, so the earlier one is kept here and put back at
    // the end.
    const CRASH_LOG_WRITER previous = SetCrashLogWriter(nullptr);
    struct Case {
        uint32_t code;
        int verdict;
    };
    const Case cases[] = {{platform::EXCEPTION_BREAKPOINT, platform::FAULT_CONTINUE_EXECUTION},
                          {platform::EXCEPTION_ACCESS_VIOLATION, platform::FAULT_EXECUTE_HANDLER},
                          {platform::EXCEPTION_FATAL_APP_EXIT, platform::FAULT_EXECUTE_HANDLER}};
    for (const Case& c : cases) {
        platform::FAULT_RECORD fault;
        fault.code = c.code;
        // The address differs from case to case, so a record left from the case before cannot pass
        // the checks below.
        fault.address = 0x1234 + c.code;
        EXPECT_EQ(MainThreadExceptionFilter(&fault), c.verdict) << std::hex << c.code;
        EXPECT_EQ(uint32_t(WIN_APP_MAIN::Get().exitCode), c.code);
        EXPECT_EQ(GetMainThreadFatalError().code, c.code);
        EXPECT_EQ(GetMainThreadFatalError().address, 0x1234 + c.code);
    }
    // The filter left the last fault's code in the shared record; clearing it keeps that code out
    // of later tests.
    WIN_APP_MAIN::Get().exitCode = 0;
    SetCrashLogWriter(previous);
}

std::vector<std::string> g_boxes;
// Starts at -1, a value that neither a running (0) nor a halted (1) main loop gives, so a box that
// did not come up is noticed.
int32_t g_suspendedDuringBox = -1;
// Stands in for the message box: notes "caption: text" and the suspend flag as they are while the
// box is up, then tries a nested fatal error. Its answer 1 differs from the 0 of a refused box, so
// the caller can tell the two apart.
int32_t NestedBox(const char16_t* text, const char16_t* caption, uint32_t) {
    // The temporaries from WideToUtf8 live until the end of the full expression, so their text is
    // still valid while the string is put together.
    g_boxes.push_back(WideToUtf8(caption).GetText() + std::string(": ") + WideToUtf8(text).GetText());
    g_suspendedDuringBox = MAIN_LOOP_SUSPEND_FLAG.load();
    // A second fatal error while the box is up shows nothing.
    EXPECT_EQ(ShowFatalErrorBox(u"second"), 0);
    return 1;
}

// The outer call reaches the hook with the flag at 1, and the nested "second" returns 0 without
// reaching it. That leaves one entry in g_boxes, and the flag is back at 0 afterwards.
TEST(MainThreadFaults, OneFatalBoxAtATimeWhileTheMainLoopStandsStill) {
    const MESSAGE_BOX_FULL_HOOK previous = SetMessageBoxFullHook(&NestedBox);
    MAIN_LOOP_SUSPEND_FLAG.store(0);
    g_boxes.clear();
    EXPECT_EQ(ShowFatalErrorBox(u"first"), 1);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Fatal Error: first"});
    EXPECT_EQ(g_suspendedDuringBox, 1);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 0) << "restored";

    SetMessageBoxFullHook(previous);
}

// Runs inside the signal handler: no box (the display or the allocator may
// be locked by the fault), one write to the error stream.
TEST(MainThreadFaults, TheFatalErrorOfAFaultGoesToTheErrorStreamNotToABox) {
    // The hook is installed just to prove that it stays unused: g_boxes must still be empty at the
    // end.
    const MESSAGE_BOX_FULL_HOOK previous = SetMessageBoxFullHook(&NestedBox);
    g_boxes.clear();
    testing::internal::CaptureStderr();
    // The text is compared whole, padding included: the address 0xABCD is written with 16 hex
    // digits, the exception code with 8, both in lower case.
    ShowMainThreadFatalError(0xC0000005u, 0xABCD);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fatal Error: Fatal error occurred in main thread.\n\nAddress: 0x000000000000abcd\nException: 0xc0000005\n");
    EXPECT_TRUE(g_boxes.empty());
    SetMessageBoxFullHook(previous);
}

// --- Single instance, across processes ---

const char* const ROLE_FOLDER = "MERGEBOX_TEST_INSTANCE_FOLDER";

// An unset variable gives an empty string, which the child tests take as the sign that they were
// not started by the fixture and should skip.
std::string ChildFolder() {
    const char* folder = std::getenv(ROLE_FOLDER);
    return folder ? folder : "";
}

// Filled by the window procedure and polled by the loop that dispatches its messages.
std::u16string g_received;

platform::LRESULT RecordingWindowProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                      platform::LPARAM lParam) {
    if (message == platform::WM_COPYDATA) {
        const platform::COPYDATASTRUCT* data = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
        if (data->dwData == WIN_APP_MAIN::COMMAND_LINE_KIND) {
            const char16_t* text = static_cast<const char16_t*>(data->lpData);
            // cbData counts bytes, so half of it is the number of UTF-16 units. A terminator sent
            // along is dropped: "ab" with its zero is 6 bytes, 3 units, and ends up as 2
            // characters.
            g_received.assign(text, data->cbData / 2);
            if (!g_received.empty() && g_received.back() == 0) g_received.pop_back();
        }
        // Answers 1 for any copied data, even of another kind, which is then not stored.
        return 1;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// The running instance: owns the mutex, shows its window and waits for a
// command line handed over.
TEST(SingleInstanceChild, First) {
    const std::string folder = ChildFolder();
    if (folder.empty()) GTEST_SKIP() << "runs as a child of the single-instance tests";
    WIN_APP_MAIN record;
    record.SetInstanceFolder(folder);
    ASSERT_FALSE(record.CheckSingleInstance());
    platform::WNDCLASS windowClass;
    windowClass.wndProc = &RecordingWindowProc;
    windowClass.className = WIN_APP_MAIN::WINDOW_CLASS;
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    // Created with WS_POPUP alone and not shown here, so the visibility checked at the end has to
    // come from the second start.
    platform::HWND window = platform::CreateWindowEx(0, WIN_APP_MAIN::WINDOW_CLASS, u"mergebox", platform::WS_POPUP,
                                                     0, 0, 320, 240, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Written after the window exists. The parent waits for this file, so the second start does
    // not look for the window too early.
    testing_support::WriteFile(folder + "/first.ready", "1");
    // The limit of 20 seconds ends this child even if no command line comes; received.txt is then
    // empty and the parent's check fails.
    const uint64_t end = platform::GetTickCount64() + 20000;
    platform::MSG message;
    while (g_received.empty() && platform::GetTickCount64() < end) {
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
            platform::DispatchMessage(&message);
        }
        // Waits for input for 50 ms at most, so the loop gets back to its time limit even when no
        // message arrives.
        platform::MsgWaitForMultipleObjectsEx(0, nullptr, 50, platform::QS_ALLINPUT, 0);
    }
    // Narrows each UTF-16 unit to one char, which is enough for the ASCII arguments that the tests
    // pass.
    testing_support::WriteFile(folder + "/received.txt", std::string(g_received.begin(), g_received.end()));
    EXPECT_TRUE(platform::IsWindowVisible(window)) << "restored for the second start";
    EXPECT_EQ(platform::GetForegroundWindow(), window);
    platform::DestroyWindow(window);
}

// A start that only holds the mutex, with no window, until it is ended.
TEST(SingleInstanceChild, Holder) {
    const std::string folder = ChildFolder();
    if (folder.empty()) GTEST_SKIP() << "runs as a child of the single-instance tests";
    WIN_APP_MAIN::Get().SetInstanceFolder(folder);
    ASSERT_FALSE(WIN_APP_MAIN::Get().CheckSingleInstance());
    testing_support::WriteFile(folder + "/holder.ready", "1");
    // The parent normally kills this process long before. If the parent fails first, the child
    // still ends on its own after a minute.
    platform::Sleep(60000);
}

// Another start: its check's answer and its log go to files.
TEST(SingleInstanceChild, Check) {
    const std::string folder = ChildFolder();
    if (folder.empty()) GTEST_SKIP() << "runs as a child of the single-instance tests";
    // Has to be in place before the check, whose log lines it collects.
    test_support::LOG_CAPTURE log("winmain");
    WIN_APP_MAIN record;
    record.SetInstanceFolder(folder);
    // True means that another instance is running and this start should end, false that it may go
    // on.
    const bool end = record.CheckSingleInstance();
    testing_support::WriteFile(folder + "/check.log", log.Dump());
    testing_support::WriteFile(folder + "/check.txt", end ? "end" : "run");
}

// The program started a second time: WinMain itself, reported from the
// exit handlers that its ExitProgram runs. These run on the main thread
// object, after everything made later is gone; WinMain's thread may only
// now come to join it, and must then still wait for it rather than end the
// process under the exit handlers.
test_support::LOG_CAPTURE* g_secondStartLog = nullptr;

void ReportSecondStart() {
    const std::string folder = ChildFolder();
    // Join(0) does not wait; false means that the main thread object is still running, so a thread
    // joining now would have to wait for it.
    const bool lateJoinWaits = !GetMainThreadObject().Join(0);
    // Builds one line from three findings. One logged hand-over, no repository and a join that
    // would wait give "1 no services, a late join waits".
    testing_support::WriteFile(
        folder + "/second.txt",
        std::to_string(g_secondStartLog->Count("winmain", 3,
                                               "WIN_APP_MAIN::ShowRunningWindow() Window found, make it visible.")) +
            (GetRepository() ? " services" : " no services") +
            (lateJoinWaits ? ", a late join waits" : ", a late join returns"));
}

TEST(SingleInstanceChild, SecondStart) {
    const std::string folder = ChildFolder();
    if (folder.empty()) GTEST_SKIP() << "runs as a child of the single-instance tests";
    // Allocated and not deleted here, because the exit handler still counts its lines after
    // WinMain has ended the program.
    g_secondStartLog = new test_support::LOG_CAPTURE("winmain");
    std::atexit(&ReportSecondStart);
    WIN_APP_MAIN::Get().SetInstanceFolder(folder);
    // The command line passed in is null, yet the running instance receives the full arguments, so
    // they are taken from the process itself and not from this parameter.
    WinMain(nullptr, nullptr, nullptr, 0);
}

class SingleInstance : public ::testing::Test {
protected:
    // Runs this test program again with a filter that selects one child test. The folder goes to
    // the child through the environment and is unset right after the launch, so the child tests
    // still skip in this process. The caller owns the process handle and must close it, directly
    // or through ExitCode.
    platform::LAUNCH_RESULT Start(const char* role, const std::vector<std::string>& extra = {}) {
        setenv(ROLE_FOLDER, dir_.path().c_str(), 1);
        const std::string self = platform::GetExecutableFolder() + "/kvcore_tests";
        std::vector<std::string> argv = {self, std::string("--gtest_filter=SingleInstanceChild.") + role};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const platform::LAUNCH_RESULT child = platform::LaunchProcess(self, argv, "");
        unsetenv(ROLE_FOLDER);
        EXPECT_EQ(child.status, platform::LAUNCH_STARTED);
        return child;
    }
    // Polls every 10 ms, about 1000 tries with the default limit. A file counts once it has
    // content, so one that is created but still empty is not taken as ready.
    bool WaitForFile(const std::string& name, uint32_t ms = 10000) {
        for (uint32_t waited = 0; waited < ms; waited += 10) {
            if (!testing_support::ReadFile(dir_.file(name)).empty()) return true;
            platform::Sleep(10);
        }
        return false;
    }
    // Also closes the process handle, so it may be called once for each child. On a timeout the
    // expectation fails but the code is still queried and the handle closed.
    uint32_t ExitCode(const platform::LAUNCH_RESULT& child, uint32_t ms = 20000) {
        EXPECT_EQ(platform::WaitForSingleObject(child.process, ms), platform::WAIT_OBJECT_0);
        uint32_t code = 0;
        platform::GetExitCodeProcess(child.process, &code);
        platform::CloseHandle(child.process);
        return code;
    }

    // A new folder for each test. It is both the children's instance folder and the place where
    // they leave their answers.
    testing_support::TempDir dir_;
};

// The first instance must be ready before the second start, or the second could become the running
// one. It writes received.txt after its message loop, so the file is read once that process has
// ended. "/x y" contains a space and therefore arrives in quotes, while "-LCID:1033" arrives
// without. EndsWith leaves out the program path at the front.
TEST_F(SingleInstance, ASecondStartFindsTheWindowHandsOverItsCommandLineAndEnds) {
    const platform::LAUNCH_RESULT first = Start("First");
    ASSERT_TRUE(WaitForFile("first.ready"));
    const platform::LAUNCH_RESULT second = Start("Check", {"-LCID:1033", "/x y"});
    EXPECT_EQ(ExitCode(second), 0u);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("check.txt")), "end");
    const std::string log = testing_support::ReadFile(dir_.file("check.log"));
    EXPECT_THAT(log, HasSubstr("WIN_APP_MAIN::ShowRunningWindow() Window found, make it visible.")) << log;
    EXPECT_EQ(ExitCode(first), 0u);
    EXPECT_THAT(testing_support::ReadFile(dir_.file("received.txt")),
                testing::EndsWith("--gtest_filter=SingleInstanceChild.Check -LCID:1033 \"/x y\""));
}

// Unlike the Check child, this one goes through WinMain. The expected line says that the window
// was found once, that no repository was made, and that the main thread was still unjoined while
// the exit handlers ran.
TEST_F(SingleInstance, TheProgramStartedAgainEndsWithZeroBeforeAnyServiceExists) {
    const platform::LAUNCH_RESULT first = Start("First");
    ASSERT_TRUE(WaitForFile("first.ready"));
    const platform::LAUNCH_RESULT second = Start("SecondStart", {"-LCID:1031"});
    EXPECT_EQ(ExitCode(second), 0u);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("second.txt")), "1 no services, a late join waits");
    EXPECT_EQ(ExitCode(first), 0u);
    EXPECT_THAT(testing_support::ReadFile(dir_.file("received.txt")),
                testing::EndsWith("--gtest_filter=SingleInstanceChild.SecondStart -LCID:1031"));
}

TEST_F(SingleInstance, AStartAfterTheRunningInstanceWasKilledRuns) {
    const platform::LAUNCH_RESULT holder = Start("Holder");
    ASSERT_TRUE(WaitForFile("holder.ready"));
    // A terminated process runs no cleanup, so the mutex is left unreleased. The next start must
    // take it over, answer "run" and log that this happened.
    ASSERT_TRUE(platform::TerminateProcess(holder.process, 0));
    platform::CloseHandle(holder.process);
    const platform::LAUNCH_RESULT next = Start("Check");
    EXPECT_EQ(ExitCode(next), 0u);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("check.txt")), "run");
    EXPECT_THAT(testing_support::ReadFile(dir_.file("check.log")),
                HasSubstr("the last instance ended without releasing the mutex"));
}

TEST_F(SingleInstance, AnInstanceWithoutItsWindowYetStillTakesTheSecondStart) {
    // The holder owns the mutex but shows no window yet: the hand-over
    // waits in its socket, and the second start ends.
    const platform::LAUNCH_RESULT holder = Start("Holder");
    ASSERT_TRUE(WaitForFile("holder.ready"));
    const platform::LAUNCH_RESULT second = Start("Check");
    EXPECT_EQ(ExitCode(second), 0u);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("check.txt")), "end");
    // The holder would otherwise sleep on after the test. Its handle is closed here because
    // ExitCode is not used for it.
    ASSERT_TRUE(platform::TerminateProcess(holder.process, 0));
    platform::CloseHandle(holder.process);
}

}  // namespace

}  // namespace win_main_test
