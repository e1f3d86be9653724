/*
 * Drives the program's exit and crash-log paths in-process and checks what they do and in which
 * order. The fixture swaps the process-wide hooks for ones that log to g_events, and the exit
 * callback throws, so a call that would end the process unwinds back into the test. Death tests
 * run without the fixture and let a child process really exit, to check its code, its stderr and
 * its exit handlers. The remaining tests cover nested crash logs, two stored crash values and the
 * ring of recent entries. Hooks, flags and ring outlive a test, so each test has to restore what
 * it changes.
 */
#include "basic/fatal_exit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "basic/blackbox_ring.h"
#include "basic/platform_helpers.h"
#include "platform/display.h"

namespace {

struct EXIT_SENTINEL {
    int32_t code;
};

// Throwing is the only way to get control back from a call that does not return. The code travels
// in the exception, so a test can compare it with the one it passed.
void ThrowingExit(int32_t code) { throw EXIT_SENTINEL{code}; }

std::vector<std::string> g_events;
// Each 16-bit unit is narrowed to one char, so only ASCII messages can be compared reliably in
// g_events.
void NoteBox(const char16_t* text) { g_events.push_back("box " + std::string(text, text + std::char_traits<char16_t>::length(text))); }
void NoteCrashLog(const platform::FAULT_RECORD*) { g_events.push_back("crash log"); }
void NoteCrashCallback() { g_events.push_back("crash callback"); }

class ExitHooks : public testing::Test {
protected:
    // Each setter returns the hook it replaces, and these are kept for TearDown. Without that, a
    // throwing exit callback would stay installed for later tests in the same process.
    void SetUp() override {
        g_events.clear();
        previousExit_ = SetExitCallback(ThrowingExit);
        previousBox_ = SetMessageBoxTextHook(NoteBox);
        previousFull_ = SetMessageBoxFullHook(nullptr);
        previousWriter_ = SetCrashLogWriter(NoteCrashLog);
    }
    void TearDown() override {
        SetCrashLogWriter(previousWriter_);
        SetMessageBoxFullHook(previousFull_);
        SetMessageBoxTextHook(previousBox_);
        SetExitCallback(previousExit_);
    }

private:
    EXIT_CALLBACK previousExit_;
    MESSAGE_BOX_TEXT_HOOK previousBox_;
    MESSAGE_BOX_FULL_HOOK previousFull_;
    CRASH_LOG_WRITER previousWriter_;
};

TEST_F(ExitHooks, FatalExitWritesTheCrashLogShowsTheMessageAndExits) {
    try {
        FatalExit(3, u"Disk gone");
        FAIL() << "returned";
    } catch (const EXIT_SENTINEL& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    // The order matters: the crash log is written before the box is shown.
    EXPECT_EQ(g_events, (std::vector<std::string>{"crash log", "box Disk gone"}));

    g_events.clear();
    EXPECT_THROW(FatalExit(5, nullptr), EXIT_SENTINEL);
    EXPECT_EQ(g_events, std::vector<std::string>{"crash log"});  // no message, no box
}

TEST_F(ExitHooks, ExitProgramGoesThroughTheCallback) {
    try {
        ExitProgram(2);
        FAIL() << "returned";
    } catch (const EXIT_SENTINEL& exit) {
        EXPECT_EQ(exit.code, 2);
    }
    EXPECT_TRUE(g_events.empty());
}

TEST_F(ExitHooks, EveryExitClearsTheMainProgramRunningFlag) {
    for (int exit = 0; exit < 3; ++exit) {
        // Set again on each pass, because the exit in the previous pass has cleared it.
        SetMainProgramRunning(true);
        EXPECT_TRUE(IsMainProgramRunning());
        try {
            // No else is needed: an exit that throws never reaches the next line. Pass 0 leaves
            // through ExitProgram, pass 1 through QuickExit and pass 2 falls to FatalExit, so the
            // code always equals the loop index.
            if (exit == 0) ExitProgram(0);
            if (exit == 1) QuickExit(1);
            FatalExit(2, nullptr);
        } catch (const EXIT_SENTINEL& sentinel) {
            EXPECT_EQ(sentinel.code, exit);
        }
        EXPECT_FALSE(IsMainProgramRunning()) << exit;
    }
}

// What the exit callback saw of the display: the exits call it last, right
// before the process ends.
bool g_displayShownAtExit = false;
void NoteDisplayAndThrow(int32_t code) {
    g_displayShownAtExit = platform::IsDisplayShown();
    throw EXIT_SENTINEL{code};
}

// Shown windows on SDL's dummy video driver (no desktop needed) while the
// object lives; headless again afterwards.
struct DUMMY_DISPLAY {
    DUMMY_DISPLAY() {
        // SDL picks its video driver from this variable when video starts, so it must be set
        // before StartDisplay.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        shown = platform::StartDisplay(platform::DISPLAY_OPTIONS{});
    }
    ~DUMMY_DISPLAY() {
        platform::StopDisplay();
        unsetenv("SDL_VIDEODRIVER");
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    }
    bool shown;
};

// The display has been stopped (its thread joined) before anything of the
// process is torn down.
TEST_F(ExitHooks, EveryExitEndsTheDisplayThreadFirst) {
    // Replaces the callback that SetUp installed. TearDown still restores the right one, because
    // previousExit_ was saved before this call.
    SetExitCallback(NoteDisplayAndThrow);
    const char* const exits[] = {"ExitProgram", "QuickExit", "FatalExit"};
    for (int exit = 0; exit < 3; ++exit) {
        SCOPED_TRACE(exits[exit]);
        // Built anew in each pass, since the exit under test stops the display. Its destructor
        // also runs when the test is skipped or an assertion returns early.
        DUMMY_DISPLAY display;
        if (!display.shown) GTEST_SKIP() << "this SDL2 has no dummy video driver";
        ASSERT_TRUE(platform::IsDisplayShown());
        // Preset to true so that the check below fails if the callback never ran.
        g_displayShownAtExit = true;
        try {
            if (exit == 0) ExitProgram(0);
            if (exit == 1) QuickExit(1);
            FatalExit(2, u"Broken");
        } catch (const EXIT_SENTINEL& sentinel) {
            EXPECT_EQ(sentinel.code, exit);
        }
        EXPECT_FALSE(g_displayShownAtExit);
    }
}

TEST(ExitDeathTest, ExitsWithTheCode) {
    // The threadsafe style starts the test program afresh for each child instead of continuing in
    // a plain fork, so threads already running in the parent do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitProgram(4), testing::ExitedWithCode(4), "");
    EXPECT_EXIT(FatalExit(6, u"Broken"), testing::ExitedWithCode(6), "Error: Broken");
    EXPECT_EXIT(FatalExit(5, u"x"), testing::ExitedWithCode(5), "Error: x");
}

void SayExitHandlerRan() { std::fputs("exit handler ran\n", stderr); }

TEST(ExitDeathTest, OnlyTheOrdinaryExitRunsTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is registered inside the statement, so it exists only in the child and never
    // runs when the test program itself ends.
    EXPECT_EXIT(
        {
            std::atexit(&SayExitHandlerRan);
            ExitProgram(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("exit handler ran"));
    EXPECT_EXIT(
        {
            std::atexit(&SayExitHandlerRan);
            QuickExit(3);
        },
        testing::ExitedWithCode(3), testing::Not(testing::HasSubstr("exit handler ran")));
}

// A writer that faults into another crash log while writing one.
int g_depth = 0;
int g_deepest = 0;
void NestingWriter(const platform::FAULT_RECORD*) {
    ++g_depth;
    g_deepest = std::max(g_deepest, g_depth);
    // The bound of 10 only stops the recursion if WriteCrashLog fails to limit it; g_deepest would
    // then show 10 instead of 3.
    if (g_depth < 10) WriteCrashLog();
    --g_depth;
}

TEST(CrashLog, NestsAtMostThreeDeepThenCallsTheCallback) {
    CRASH_LOG_WRITER previousWriter = SetCrashLogWriter(NestingWriter);
    CRASH_CALLBACK previousCallback = SetCrashCallback(NoteCrashCallback);
    g_events.clear();
    WriteCrashLog();
    // Calls one to three each enter the writer, at depths 1, 2 and 3. The fourth, made from depth
    // 3, is refused before the writer. All four end with the callback, hence four events.
    EXPECT_EQ(g_deepest, 3);
    // Every call, refused or not, ends with the callback.
    EXPECT_EQ(g_events.size(), 4u);
    SetCrashCallback(previousCallback);
    SetCrashLogWriter(previousWriter);
}

TEST(CrashFlags, StartClearAndKeepTheirValues) {
    EXPECT_EQ(CRASH_FLAGS::GetDoNotExit(), 0);
    CRASH_FLAGS::SetDoNotExit(1);
    EXPECT_EQ(CRASH_FLAGS::GetDoNotExit(), 1);
    // Back to the initial value, which the first check of this test relies on.
    CRASH_FLAGS::SetDoNotExit(0);
    CRASH_RECORD::SetRequestedSize(1234);
    EXPECT_EQ(CRASH_RECORD::GetRequestedSize(), 1234u);
}

// --- BlackBox ---

const BLACKBOX_DESCRIPTOR TEST_ENTRY = {"test, value: %d"};

std::vector<std::pair<const char*, int32_t>> Entries() {
    std::vector<std::pair<const char*, int32_t>> entries;
    // The lambda captures nothing; the vector reaches it through the context pointer. Only the
    // format pointer is stored, so the descriptor's text must outlive the result.
    BLACKBOX_RING::ForEachEntry(
        [](const BLACKBOX_DESCRIPTOR& descriptor, int32_t value, void* context) {
            static_cast<std::vector<std::pair<const char*, int32_t>>*>(context)->emplace_back(descriptor.format,
                                                                                               value);
        },
        &entries);
    return entries;
}

TEST(BlackBox, KeepsTheLast511EntriesOldestFirst) {
    for (int32_t i = 0; i < 1000; ++i) BLACKBOX_RING::Record(TEST_ENTRY, i);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 511u);
    // Of the values 0 to 999 the last 511 remain, so the first entry holds 1000 - 511 = 489 and
    // the last 999.
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_STREQ(entries[i].first, "test, value: %d");
        EXPECT_EQ(entries[i].second, int32_t(1000 - 511 + i));
    }
}

TEST(BlackBox, DisabledRingWritesToTheScratchSlot) {
    BLACKBOX_RING::Record(TEST_ENTRY, 1);
    BLACKBOX_RING::SetEnabled(false);
    BLACKBOX_RING::Record(TEST_ENTRY, 2);
    BLACKBOX_RING::SetEnabled(true);
    // Only the newest entry is checked, because the ring may still hold entries of an earlier
    // test. Value 2, recorded while disabled, must not show up.
    EXPECT_EQ(Entries().back().second, 1);
}

}  // namespace
