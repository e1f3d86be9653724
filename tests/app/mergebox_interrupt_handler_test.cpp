#include "app/engine/mergebox_interrupt_handler.h"

#include <cstdlib>
#include <thread>

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// The flag is never lowered, so it is raised in a child process only: the
// tests after this one see it down.
void RaiseAndReadFromAnotherThread() {
    test_support::LOG_CAPTURE log("mergebox");
    MERGEBOX_INTERRUPT_HANDLER& handler = MERGEBOX_INTERRUPT_HANDLER::Get();
    if (handler.IsInterrupted()) std::_Exit(10);
    std::thread raiser([&] { handler.SetInterrupted(); });
    raiser.join();
    bool seen = false;
    std::thread reader([&] { seen = MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted(); });
    reader.join();
    if (!seen || !handler.IsInterrupted()) std::_Exit(11);
    handler.SetInterrupted();  // stays raised
    if (log.Count("mergebox", 1, "interrupted in MERGEBOX_INTERRUPT_HANDLER::SetInterrupted") != 2) std::_Exit(12);
    if (log.Count("mergebox", 1, "Update interrupted") != 2) std::_Exit(13);
    std::_Exit(0);
}

TEST(MergeboxInterruptHandler, ARaisedFlagIsLoggedAndSeenByEveryThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_FALSE(MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted());
    EXPECT_EXIT(RaiseAndReadFromAnotherThread(), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted());
}

}  // namespace
