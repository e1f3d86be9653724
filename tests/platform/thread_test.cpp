/*
 * Checks the life of a thread from creation through suspension, priority and join to the closing
 * of its handle, and the processor count used to spread work. Entry functions run on the new
 * thread and report through their parameter or exit code; the tests read those results after a
 * successful join. That order matters, since most parameters are locals of the test and must
 * outlive the thread.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/wait.h"

namespace {

using namespace platform;

// The name the operating system shows for a thread of this process.
std::string SystemNameOf(uint32_t threadId) {
    // The kernel ends the name with a newline, which getline drops; a thread that is gone gives an
    // empty name.
    std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

struct SEEN {
    uint32_t threadId = 0;
    std::string systemName;
};

// Looks up its own name while still running, because the entry under /proc goes away with the
// thread.
uint32_t Report(void* parameter) {
    SEEN* seen = static_cast<SEEN*>(parameter);
    seen->threadId = GetCurrentThreadId();
    seen->systemName = SystemNameOf(seen->threadId);
    return 42;
}

TEST(Thread, TheJoinerSeesNameExitCodeAndId) {
    struct Case {
        std::string name;
        std::string systemName;
    };
    // Linux keeps 15 bytes of a thread name. "transfer-queue-" is exactly 15; in the last row 14
    // letters and a two-byte character would need 16.
    const Case cases[] = {
        {"lazywriter", "lazywriter"},
        {"transfer-queue-worker", "transfer-queue-"},
        // "ö" would straddle the 15-byte cut: the system name stops before it.
        {"abcdefghijklmn\xC3\xB6xyz", "abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        SEEN seen;
        THREAD_OPTIONS options;
        options.name = c.name;
        uint32_t id = 0;
        HANDLE thread = CreateThread(Report, &seen, options, &id);
        ASSERT_NE(thread, nullptr);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(GetThreadId(thread), id);
        ASSERT_TRUE(JoinThread(thread, 5000));
        uint32_t code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 42u);
        // The handle keeps the full name, uncut, even after the thread has ended.
        std::string name;
        EXPECT_TRUE(GetThreadName(thread, &name));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(seen.systemName, c.systemName);
        EXPECT_EQ(seen.threadId, id);
        EXPECT_NE(id, GetCurrentThreadId());
        CloseHandle(thread);
    }
}

// How many of the four pages below the entry's own frame are present.
uint32_t CountPagesAhead(void* result) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char here = 0;
    // Clears the offset within the page, as mincore takes only page-aligned addresses. The stack
    // grows down, so the pages to be used next lie below this one.
    const uintptr_t frame = reinterpret_cast<uintptr_t>(&here) & ~(page - 1);
    unsigned char present[4] = {};
    // Fails when part of the range is not mapped; the exit code keeps that apart from pages that
    // are mapped but absent.
    if (mincore(reinterpret_cast<void*>(frame - 4 * page), 4 * page, present) != 0) return 1;
    int count = 0;
    // Only the lowest bit of each byte says whether the page is present.
    for (unsigned char flag : present) count += flag & 1;
    *static_cast<int*>(result) = count;
    return 0;
}

TEST(Thread, ANewThreadStartsWithTheFirstPagesOfItsStackPresent) {
    int present = -1;
    THREAD_OPTIONS options;
    options.name = "stack";
    // A size no other thread of the tests asks for: a fresh stack, not one
    // an ended thread left.
    options.stackSize = 3 * 1024 * 1024 + 64 * 1024;
    HANDLE thread = CreateThread(CountPagesAhead, &present, options, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(JoinThread(thread, 5000));
    uint32_t code = 1;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(present, 4);
    CloseHandle(thread);
}

uint32_t MarkRun(void* flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
    return 7;
}

TEST(Thread, ASuspendedThreadRunsOnlyAfterResume) {
    std::atomic<bool> ran{false};
    THREAD_OPTIONS options;
    options.suspended = true;
    uint32_t id = 0;
    HANDLE thread = CreateThread(MarkRun, &ran, options, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u) << "the id is known while suspended";
    // Gives a thread that wrongly started enough time to show itself.
    Sleep(50);
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(JoinThread(thread, 0));
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The result is the suspend count before the call: 1 for the suspended thread, then 0 once it
    // runs or has ended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_TRUE(JoinThread(thread, 5000));
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
    // After the close the handle names nothing, which is told apart from a count of 0.
    EXPECT_EQ(ResumeThread(thread), RESUME_FAILED);
}

uint32_t WaitForStop(void* stop) {
    return WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE) == WAIT_OBJECT_0 ? 0 : 1;
}

TEST(Thread, JoinTimesOutOnAThreadThatDoesNotEnd) {
    // Manual-reset and not signalled, so the thread stays blocked until the test sets it.
    HANDLE stop = CreateEvent(true, false);
    HANDLE thread = CreateThread(WaitForStop, stop, THREAD_OPTIONS(), nullptr);
    ASSERT_NE(thread, nullptr);
    const uint64_t start = GetTickCount64();
    EXPECT_FALSE(JoinThread(thread, 50));
    EXPECT_GE(GetTickCount64() - start, 50u);
    // A stop is a request the thread sees, never a forced end.
    SetEvent(stop);
    EXPECT_TRUE(JoinThread(thread, 5000));
    uint32_t code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    CloseHandle(stop);
}

TEST(Thread, PriorityIsANiceValueOfALiveThread) {
    std::atomic<bool> ran{false};
    THREAD_OPTIONS options;
    // Suspended, the thread cannot end before the priority calls are made.
    options.suspended = true;
    options.priority = 5;
    HANDLE thread = CreateThread(MarkRun, &ran, options, nullptr);
    ASSERT_NE(thread, nullptr);
    int priority = 0;
    EXPECT_TRUE(GetThreadPriority(thread, &priority));
    EXPECT_EQ(priority, 5);
    // A higher nice value means a lower priority.
    EXPECT_TRUE(SetThreadPriority(thread, 10));  // lowering needs no right
    EXPECT_TRUE(GetThreadPriority(thread, &priority));
    EXPECT_EQ(priority, 10);
    ResumeThread(thread);
    ASSERT_TRUE(JoinThread(thread, 5000));
    EXPECT_FALSE(SetThreadPriority(thread, 12)) << "the thread has ended";
    EXPECT_FALSE(GetThreadPriority(thread, &priority));
    CloseHandle(thread);
}

// A creator that asks for no id does not wait for the thread to start; the
// id and the priority calls still name the new thread, never the caller.
TEST(Thread, AThreadCreatedWithoutAskingForItsIdStillAnswersForItself) {
    SEEN seen;
    THREAD_OPTIONS options;
    options.name = "late id";
    options.suspended = true;
    HANDLE thread = CreateThread(Report, &seen, options, nullptr);
    ASSERT_NE(thread, nullptr);
    // -1 is a valid nice value, so errno alone tells a failure and has to be cleared first.
    errno = 0;
    const int callersOwn = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // An offset from the caller's value makes the two differ, so a call that hit the caller
    // instead would be noticed.
    EXPECT_TRUE(SetThreadPriority(thread, callersOwn + 3));  // lowering needs no right
    int priority = 0;
    EXPECT_TRUE(GetThreadPriority(thread, &priority));
    EXPECT_EQ(priority, callersOwn + 3);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), callersOwn) << "the caller's priority is its own";
    const uint32_t id = GetThreadId(thread);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    ResumeThread(thread);
    ASSERT_TRUE(JoinThread(thread, 5000));
    EXPECT_EQ(seen.threadId, id);
    CloseHandle(thread);
}

TEST(Thread, WrongHandlesAreRefused) {
    // The event is signalled, so the join below is refused for its kind of handle and not for a
    // time-out.
    HANDLE event = CreateEvent(true, true);
    uint32_t code;
    std::string name;
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_FALSE(GetThreadName(event, &name));
    EXPECT_FALSE(JoinThread(event, 0));
    EXPECT_EQ(ResumeThread(event), RESUME_FAILED);
    EXPECT_EQ(GetThreadId(event), 0u);
    EXPECT_EQ(CreateThread(nullptr, nullptr, THREAD_OPTIONS(), nullptr), nullptr);
    CloseHandle(event);
}

// Work is spread over the processors the thread may run on, not over all
// the machine has: a run pinned to one processor counts one.
TEST(PlatformThread, UsableProcessorsFollowTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(platform::GetUsableProcessorCount(), unsigned(CPU_COUNT(&all)));
    unsigned pinned = 0;
    // Pinning applies to the calling thread, so a thread of its own keeps the test's thread free
    // to use all its processors.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first processor the process may use; processor 0 may not be among them.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // If pinning fails the count stays 0 and the check below fails.
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = platform::GetUsableProcessorCount();
    }).join();
    EXPECT_EQ(pinned, 1u);
}

}  // namespace
