// The crash handler on a whole program that crashes on purpose
// (crash_child.cpp): whatever the crash, the process ends with its record
// and the next start runs.
//
// This test program also runs in the plain build (its CTest label
// "plain"): one of its crashes strikes under the lock of the C library's
// own allocator, which a sanitizer's allocator replaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace {

using testing::HasSubstr;

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Far more than a crash takes: a child still running then hangs.
constexpr uint32_t HANG_GUARD_MS = 10000;

struct CHILD_END {
    bool ended;
    uint32_t exitCode;
    std::string crashLog;
    std::string errors;
};

CHILD_END RunCrashChild(const char* scenario, const std::string& folder) {
    // One arena for all threads and no per-thread cache: every allocation
    // takes the one lock, so a handler that allocates after a fault under
    // that lock waits for itself.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::string saved = tunables ? tunables : "";
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1", 1);
    const platform::LAUNCH_RESULT child =
        platform::LaunchProcess(KVCORE_CRASH_CHILD_EXE, {KVCORE_CRASH_CHILD_EXE, scenario, folder}, "");
    if (tunables) {
        setenv("GLIBC_TUNABLES", saved.c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
    CHILD_END end{false, 0, "", ""};
    EXPECT_EQ(child.status, platform::LAUNCH_STARTED);
    if (child.status != platform::LAUNCH_STARTED) return end;
    end.ended = platform::WaitForSingleObject(child.process, HANG_GUARD_MS) == platform::WAIT_OBJECT_0;
    if (!end.ended) platform::TerminateProcess(child.process, 0);
    platform::GetExitCodeProcess(child.process, &end.exitCode);
    platform::CloseHandle(child.process);
    end.crashLog = testing_support::ReadFile(folder + "/crash.txt");
    end.errors = testing_support::ReadFile(folder + "/stderr.txt");
    return end;
}

TEST(CrashLogChild, EveryCrashEndsTheProcessAndTheNextStartRuns) {
    const std::string mainThreadError = "Fatal Error: Fatal error occurred in main thread.\n\nAddress: 0x";
    struct Case {
        const char* scenario;
        int signal;
        int records;
        std::vector<std::string> inRecord;
        bool mainThreadReport;
    };
    const Case cases[] = {
        {"fault-in-allocator", SIGSEGV, 1,
         {"Exception:\t0xc0000005\n", "Access violation writing address:\t0x0000000000000010\n"}, true},
        // The same return address over and over: the stack was walked from
        // the alternate stack through the one that ran out.
        {"stack-overflow", SIGSEGV, 1, {"Exception:\t0xc0000005\n", "Access violation ", " times\n"}, true},
        {"overflow-on-thread", SIGSEGV, 1, {"Exception:\t0xc0000005\n", "worker"}, false},
        // A fault inside the handler ends it: no second record.
        {"handler-faults", SIGSEGV, 1, {"Exception:\t0xc0000005\n"}, false},
        // The writer never returns: the time limit ends the process.
        {"handler-hangs", SIGALRM, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        testing_support::TempDir dir;
        const CHILD_END crash = RunCrashChild(c.scenario, dir.path());
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator has no lock to fault under.
        if (crash.exitCode == 77) continue;
#endif
        if (!crash.ended) {
            ADD_FAILURE() << "the crash hangs: " << crash.errors;
            continue;
        }
        EXPECT_EQ(crash.exitCode, 128u + uint32_t(c.signal)) << crash.errors;
        EXPECT_EQ(Occurrences(crash.crashLog, "------------------ Crash Log Begin -------------------\n"), c.records)
            << crash.crashLog;
        EXPECT_EQ(Occurrences(crash.crashLog, "------------------- Crash Log End --------------------\n"), c.records);
        for (const std::string& part : c.inRecord) EXPECT_THAT(crash.crashLog, HasSubstr(part));
        if (c.mainThreadReport) {
            EXPECT_THAT(crash.errors, HasSubstr(mainThreadError));
        }

        // Nothing of the crashed process stands in the way of the next.
        const CHILD_END next = RunCrashChild("run", dir.path());
        EXPECT_TRUE(next.ended);
        EXPECT_EQ(next.exitCode, 0u);
        EXPECT_THAT(next.errors, HasSubstr("running\n"));
    }
}

}  // namespace
