// Every test that faults does so in a child process (a death test): the
// handlers are never installed in the test process itself.
#include "platform/fault_signals.h"

#include <gtest/gtest.h>

#include "platform/crash_io.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Async-signal-safe output for the filters below.
void Say(const char* text) {
    // A failed write ends the process through _exit, which runs no exit handlers and so may be
    // called inside a signal handler.
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) _exit(9);
}

// Builds the text by hand in a stack buffer because printf and heap allocation are not
// async-signal-safe. Sixteen digits, the equals sign, the space and the terminator take 19 of the
// 40 bytes, so a name may have at most 21 characters.
void SayHex(const char* name, uint64_t value) {
    char text[40];
    int n = 0;
    for (const char* p = name; *p;) text[n++] = *p++;
    text[n++] = '=';
    // Goes from the top four bits down, so leading zeros are printed and the expected texts have a
    // fixed width: 0x10 becomes 0000000000000010.
    for (int shift = 60; shift >= 0; shift -= 4) text[n++] = "0123456789abcdef"[(value >> shift) & 15];
    text[n++] = ' ';
    text[n] = 0;
    Say(text);
}

int ReportingFilter(const platform::FAULT_RECORD* fault) {
    SayHex("code", fault->code);
    SayHex("write", fault->parameters[0]);
    SayHex("data", fault->parameters[1]);
    SayHex("context", fault->hasContext);
    return platform::FAULT_EXECUTE_HANDLER;
}

void ReportingHandler(const platform::FAULT_RECORD*) { Say("handler "); }

// The pointer is volatile as well as its target, so the compiler can neither assume the address
// nor drop the access. The address 0x10 is what the reports below expect as their data value.
volatile int* volatile g_bad = reinterpret_cast<int*>(0x10);

int g_breakpoints = 0;
int g_atInstruction = 0;
int BreakpointFilter(const platform::FAULT_RECORD* fault) {
    if (fault->code != platform::EXCEPTION_BREAKPOINT) return platform::FAULT_EXECUTE_HANDLER;
    ++g_breakpoints;
    // An int3 is reported at its own address.
    if (*reinterpret_cast<const unsigned char*>(fault->address) == 0xCC) ++g_atInstruction;
    return platform::FAULT_CONTINUE_EXECUTION;
}

// Volatile, so the compiler cannot conclude that the recursion has no end. Depth counts up from 0
// and the stack runs out long before it could equal -1.
volatile int g_never = -1;

// Deep enough to run off the thread's stack.
int Recurse(int depth) {
    if (depth == g_never) return 0;
    volatile char frame[1024];
    frame[0] = char(depth);
    // Adding after the call, and reading the volatile frame there, keeps each level's kilobyte on
    // the stack; a tail call would turn the recursion into a loop that never overflows.
    return depth + Recurse(depth + 1) + frame[0];
}

void TouchNull(void*) { (void)*g_bad; }
void WriteThroughContext(void* context) { *static_cast<int*>(context) = 1; }

TEST(FaultSignals, NamesTheExceptionOfEachSignal) {
    struct Case {
        int signal;
        uint32_t code;
    };
    const Case cases[] = {
        {SIGSEGV, 0xC0000005u}, {SIGBUS, 0xC0000006u},  {SIGILL, 0xC000001Du}, {SIGFPE, 0xC0000094u},
        {SIGTRAP, 0x80000003u}, {SIGABRT, 0x40000015u}, {SIGTERM, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FaultCodeOfSignal(c.signal), c.code) << c.signal;
    EXPECT_STREQ(platform::FaultRegisterName(platform::FAULT_RBP), "RBP");
    EXPECT_STREQ(platform::FaultRegisterName(platform::FAULT_RIP), "RIP");
    // An index that names no register gives an empty string, not null, so callers can print it as
    // it is.
    EXPECT_STREQ(platform::FaultRegisterName(99), "");
}

// Stack captures as a crash record takes them.
void* g_interruptedCaller = nullptr;
// Globals, because a signal handler gets no context pointer through which it could hand its result
// back.
void* g_handlerFrames[64];
int g_handlerFrameCount = 0;

void CaptureInHandler(int) { g_handlerFrameCount = platform::CaptureBacktrace(g_handlerFrames, 64); }

// Must not be inlined: the return address has to point into the test body, and that is the address
// looked for in the handler's capture.
__attribute__((noinline)) void RaiseNotingTheCaller() {
    g_interruptedCaller = __builtin_return_address(0);
    raise(SIGUSR1);
    asm volatile("");  // no tail call: this frame stays on the stack
}

__attribute__((noinline)) int CaptureNotingTheCaller(void** frames, int maxFrames, void** caller) {
    const int count = platform::CaptureBacktrace(frames, maxFrames);
    *caller = __builtin_return_address(0);
    return count;
}

TEST(FaultSignals, AStackCaptureStartsAtItsCallerAndReachesThroughASignal) {
    void* frames[8] = {};
    void* caller = nullptr;
    // At least two frames are required before frames[1] may be compared.
    ASSERT_GE(CaptureNotingTheCaller(frames, 8, &caller), 2);
    EXPECT_EQ(frames[1], caller) << "the first frame is the capturing function's, the second its caller's";
    // A limit of 1 or 0 must cut the capture short, not write past the given room.
    EXPECT_EQ(CaptureNotingTheCaller(frames, 1, &caller), 1);
    EXPECT_EQ(CaptureNotingTheCaller(frames, 0, &caller), 0);

    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &CaptureInHandler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    RaiseNotingTheCaller();
    // The earlier SIGUSR1 action goes back before the results are checked, so a failed check
    // cannot leave the handler installed.
    sigaction(SIGUSR1, &previous, nullptr);
    bool reached = false;
    for (int i = 0; i < g_handlerFrameCount; ++i) reached = reached || g_handlerFrames[i] == g_interruptedCaller;
    EXPECT_TRUE(reached) << "a capture in a handler sees the interrupted code's callers (" << g_handlerFrameCount
                         << " frames)";
}

// The child exits with 0 only if the outer section and the nested one both report their fault, and
// a harmless section afterwards still runs and writes 1 to value.
TEST(FaultSignalsDeathTest, AFaultInAGuardedSectionEndsOnlyThatSection) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(nullptr);
            int value = 0;
            const bool faulted = !platform::RunFaultGuarded(&TouchNull, nullptr);
            // Sections nest, and the thread goes on normally afterwards.
            const bool inner = platform::RunFaultGuarded(
                [](void* context) {
                    *static_cast<bool*>(context) = !platform::RunFaultGuarded(&TouchNull, nullptr);
                },
                &value);
            const bool plain = platform::RunFaultGuarded(&WriteThroughContext, &value);
            std::exit(faulted && inner && plain && value == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The first child has a guard, whose filter reports before its handler speaks; the other two have
// only the filter given at installation. In all three the process must still die from the original
// signal. The write field tells the store (1) from the load (0) at the same address.
TEST(FaultSignalsDeathTest, AFaultGoesToTheGuardThenEndsWithTheSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(nullptr);
            platform::FAULT_GUARD guard(&ReportingFilter, &ReportingHandler);
            *g_bad = 1;
        },
        testing::KilledBySignal(SIGSEGV),
        "code=00000000c0000005 write=0000000000000001 data=0000000000000010 context=0000000000000001 handler");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(&ReportingFilter);
            (void)*g_bad;
        },
        testing::KilledBySignal(SIGSEGV), "code=00000000c0000005 write=0000000000000000 data=0000000000000010");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(&ReportingFilter);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "code=0000000040000015");
}

// Both the int3 and the raised SIGTRAP reach the filter, so g_breakpoints is 2. Only the int3 has
// the byte 0xCC at the reported address, so g_atInstruction is 1. Reaching std::exit at all shows
// that execution went on after each.
TEST(FaultSignalsDeathTest, ABreakpointThatTheFilterLetsGoContinues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(&BreakpointFilter);
            __asm__ volatile("int3");
            raise(SIGTRAP);
            std::exit(g_breakpoints == 2 && g_atInstruction == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// When the stack is used up there is no room on it for a handler's frame. Without an alternate
// signal stack the process would die from SIGSEGV without printing the code, and the text match
// would fail.
TEST(FaultSignalsDeathTest, AStackOverflowIsReportedFromTheAlternateStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandlers(&ReportingFilter);
            Recurse(0);
        },
        testing::KilledBySignal(SIGSEGV), "code=00000000c0000005");
}

}  // namespace
