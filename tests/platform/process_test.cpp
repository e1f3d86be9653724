/*
 * Starts real programs, mostly /bin/sh scripts, and checks what their handles report from start to
 * end. A launch gives either a process handle or a status with an errno. The handle can be waited
 * on alone or beside other handles, gives the exit code, and must be closed by the caller. Deaths
 * by signal are reported as 128 plus the signal number.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
using testing_support::ReadFile;
using testing_support::TempDir;

const char SH[] = "/bin/sh";

// Runs SH whatever argv holds, since argv[0] is only the name the program sees. The handle is
// closed here, so callers get nothing but the exit code.
uint32_t RunToEnd(const std::vector<std::string>& argv, const std::string& folder = std::string()) {
    LAUNCH_RESULT launched = LaunchProcess(SH, argv, folder);
    EXPECT_EQ(launched.status, LAUNCH_STARTED) << launched.error;
    EXPECT_EQ(WaitForSingleObject(launched.process, 10000), WAIT_OBJECT_0);
    uint32_t code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(launched.process, &code));
    CloseHandle(launched.process);
    return code;
}

TEST(Process, TheExitCodeIsSeenThroughTheWaitableHandle) {
    struct Case {
        const char* script;
        uint32_t code;
    };
    // In the last case the shell kills itself with signal 9, which is reported as 128 + 9 = 137.
    const Case cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
    for (const Case& c : cases) EXPECT_EQ(RunToEnd({"sh", "-c", c.script}), c.code) << c.script;
}

TEST(Process, ArgumentsPassUnchangedAndTheWorkingFolderIsUsed) {
    TempDir dir;
    // Arguments a shell would split, expand or quote arrive as given.
    EXPECT_EQ(RunToEnd({"sh", "-c", "pwd > where.txt; printf '%s\\n' \"$@\" > args.txt", "sh", "a b", "$HOME",
                        "'q'", "*"},
                       dir.path()),
              0u);
    // The "sh" after the script becomes $0, so "$@" starts at "a b". printf repeats its format for
    // each argument, which gives one line apiece and would show a split or expanded one.
    EXPECT_EQ(ReadFile(dir.file("args.txt")), "a b\n$HOME\n'q'\n*\n");
    const std::string where = ReadFile(dir.file("where.txt"));
    // Searched for and not compared, because the output of pwd ends with a newline.
    EXPECT_NE(where.find(dir.path()), std::string::npos) << where;
}

TEST(Process, StartFailuresAreReportedWithTheirErrno) {
    TempDir dir;
    testing_support::WriteFile(dir.file("notes.txt"), "no program\n");
    struct Case {
        const char* what;
        std::string program;
        std::string folder;
        int error;
        LAUNCH_STATUS status;
    };
    const Case cases[] = {
        {"missing program", dir.file("no-such-program"), "", ENOENT, LAUNCH_NOT_FOUND},
        {"empty program", "", "", ENOENT, LAUNCH_NOT_FOUND},
        {"missing folder", SH, dir.file("no-such-folder"), ENOENT, LAUNCH_NOT_FOUND},
        {"not executable", dir.file("notes.txt"), "", EACCES, LAUNCH_NOT_FOUND},
    };
    // A failed start gives no handle, so there is nothing to close. A missing folder and a file
    // without execute permission both count as LAUNCH_NOT_FOUND, and only the errno tells them
    // apart.
    for (const Case& c : cases) {
        LAUNCH_RESULT launched = LaunchProcess(c.program, {}, c.folder);
        EXPECT_EQ(launched.process, nullptr) << c.what;
        EXPECT_EQ(launched.error, c.error) << c.what;
        EXPECT_EQ(launched.status, c.status) << c.what;
    }
    // The mapping is called directly for errors that the launches above do not bring about.
    EXPECT_EQ(LaunchStatusFromErrno(ENOEXEC), LAUNCH_BAD_FORMAT);
    EXPECT_EQ(LaunchStatusFromErrno(ENAMETOOLONG), LAUNCH_BAD_NAME);
    EXPECT_EQ(LaunchStatusFromErrno(ENOMEM), LAUNCH_NO_MEMORY);
    EXPECT_EQ(LaunchStatusFromErrno(EIO), LAUNCH_FAILED);
}

TEST(Process, TerminateAsksFirstAndForcesAfterTheGrace) {
    struct Case {
        const char* script;
        uint32_t code;
    };
    // Each script tells through a file that its signal set-up is done, so
    // a slow start cannot let SIGTERM arrive before the trap.
    const Case cases[] = {
        {"touch ready; exec sleep 30", 128 + 15},                // ends on SIGTERM
        {"trap '' TERM; touch ready; exec sleep 30", 128 + 9},  // ignores it: killed
    };
    // exec puts sleep in the shell's place under the same process id, so the signals reach sleep
    // itself. An ignored signal stays ignored across exec, which is why the second script can only
    // be ended by SIGKILL.
    for (const Case& c : cases) {
        testing_support::TempDir folder;
        LAUNCH_RESULT launched = LaunchProcess(SH, {"sh", "-c", c.script}, folder.path());
        ASSERT_EQ(launched.status, LAUNCH_STARTED);
        const std::string ready = folder.file("ready");
        // Looks every 10 ms for about 20 seconds at most.
        for (int waited = 0; waited < 20000 && access(ready.c_str(), F_OK) != 0; waited += 10) Sleep(10);
        EXPECT_NE(launched.processId, 0u);
        EXPECT_EQ(GetProcessId(launched.process), launched.processId);
        uint32_t code = 0;
        EXPECT_TRUE(GetExitCodeProcess(launched.process, &code));
        EXPECT_EQ(code, STILL_ACTIVE);
        // Wait together with an event, as a reactor does.
        HANDLE idle = CreateEvent(true, false);
        HANDLE both[] = {idle, launched.process};
        // The event comes first and is never set, so the process is index 1 in both waits. A
        // timeout here shows that the process is still running.
        EXPECT_EQ(WaitForMultipleObjects(2, both, false, 100), WAIT_TIMEOUT);
        // Allows 300 ms between asking and forcing. The call returns only when the process has
        // ended, since the zero-time wait after it must already succeed.
        EXPECT_TRUE(TerminateProcess(launched.process, 300));
        EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 1);
        EXPECT_TRUE(GetExitCodeProcess(launched.process, &code));
        EXPECT_EQ(code, c.code) << c.script;
        EXPECT_TRUE(TerminateProcess(launched.process, 0)) << "already ended";
        CloseHandle(idle);
        CloseHandle(launched.process);
    }
    HANDLE event = CreateEvent(true, false);
    uint32_t code;
    // A handle of another kind is refused by each call: false from the first two and 0 as the
    // process id.
    EXPECT_FALSE(TerminateProcess(event, 0));
    EXPECT_FALSE(GetExitCodeProcess(event, &code));
    EXPECT_EQ(GetProcessId(event), 0u);
    CloseHandle(event);
}

// This is platform::RunToEnd, not the helper above: it takes the program from argv[0] and gives
// the status directly, with -1 when nothing could be started.
TEST(RunToEnd, GivesTheStatusAndThePeakResidentSet) {
    struct Case {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "true"}, 0},
        {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9},
        {{"/no/such/program"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        // Names the failing case by its last argument. The empty list has none, and calling back()
        // on it would be undefined.
        SCOPED_TRACE(c.argv.empty() ? std::string("(none)") : c.argv.back());
        long peakKib = 0;
        EXPECT_EQ(platform::RunToEnd(c.argv, &peakKib), c.status);
        // A program that never ran has no peak to check.
        if (c.status >= 0) {
            EXPECT_GT(peakKib, 0);
        }
    }
}

}  // namespace
