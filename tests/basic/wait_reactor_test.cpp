/*
 * Exercises a reactor that waits on event handles and runs the handler paired with a signalled
 * one. Tests register heap-allocated handlers with AddHandler, call Dispatch, and compare a
 * journal of handler names with the runs they expect. An accepted handler belongs to the reactor,
 * and RemoveHandler deletes it; a refused one stays with the test. Dispatch returns true for
 * activity, which includes a failed wait or work done by an overridden Wait, and false for a
 * time-out. Event handles stay with the test side, which closes them itself.
 */
#include "basic/wait_reactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/wait.h"

namespace {

// Counts its own deletions and records its runs in a shared journal.
class RECORDING_HANDLER : public WAIT_HANDLER {
public:
    // The journal and the counter are borrowed, so both must outlive the handler; a null counter
    // means deletions go uncounted.
    RECORDING_HANDLER(std::string name, std::vector<std::string>* journal, int* deletions = nullptr)
        : name_(std::move(name)), journal_(journal), deletions_(deletions) {}
    ~RECORDING_HANDLER() override {
        if (deletions_) ++*deletions_;
    }
    // The name is journalled before the callback runs, and nothing touches the object afterwards,
    // because the callback may remove this handler and so have it deleted.
    void OnSignalled() override {
        journal_->push_back(name_);
        if (then) then();
    }
    std::function<void()> then;

private:
    std::string name_;
    std::vector<std::string>* journal_;
    int* deletions_;
};

// Exposes the wait itself.
class TEST_REACTOR : public WAIT_REACTOR {
public:
    using WAIT_REACTOR::Wait;
};

// Owns the events and the journal. The reactors are locals of the test bodies, so they are gone
// before the destructor closes the handles and the journal is destroyed.
class WaitReactorTest : public ::testing::Test {
protected:
    ~WaitReactorTest() override {
        for (platform::HANDLE event : events_) platform::CloseHandle(event);
    }
    // The default is manual reset: such an event stays signalled after a wait, so its handler is
    // due again in the next dispatch. Note that CreateEvent takes the two flags in the opposite
    // order.
    platform::HANDLE NewEvent(bool signalled, bool manualReset = true) {
        events_.push_back(platform::CreateEvent(manualReset, signalled));
        return events_.back();
    }
    RECORDING_HANDLER* NewHandler(const std::string& name) { return new RECORDING_HANDLER(name, &journal_); }

    std::vector<platform::HANDLE> events_;
    std::vector<std::string> journal_;
};

TEST_F(WaitReactorTest, TwoPermanentlySignalledHandlesTakeTurnsBetweenDispatches) {
    TEST_REACTOR reactor;
    RECORDING_HANDLER* a = NewHandler("a");
    RECORDING_HANDLER* b = NewHandler("b");
    ASSERT_TRUE(reactor.AddHandler(a, NewEvent(true)));
    ASSERT_TRUE(reactor.AddHandler(b, NewEvent(true)));
    std::vector<std::string> firsts;
    for (int i = 0; i < 4; ++i) {
        journal_.clear();
        EXPECT_TRUE(reactor.Dispatch(1000));
        // Each signalled handle runs once per dispatch.
        ASSERT_EQ(journal_.size(), 2u);
        EXPECT_NE(journal_[0], journal_[1]);
        firsts.push_back(journal_[0]);
    }
    // The starting place moves on between dispatches: the runs are ab, ba, ab, ba. Always starting
    // at the first handle would give a, a, a, a here.
    EXPECT_EQ(firsts, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_TRUE(reactor.RemoveHandler(a));
    EXPECT_TRUE(reactor.RemoveHandler(b));
}

TEST_F(WaitReactorTest, EverySignalledHandleGetsItsTurnInOneDispatch) {
    TEST_REACTOR reactor;
    std::vector<RECORDING_HANDLER*> handlers;
    // Past the first growth of the arrays; every third one signalled.
    for (int i = 0; i < 40; ++i) {
        handlers.push_back(NewHandler(std::to_string(i)));
        // Auto-reset, so a successful wait consumes the signal. Indexes 0, 3, up to 39 start
        // signalled, which makes 14 of the 40.
        ASSERT_TRUE(reactor.AddHandler(handlers.back(), NewEvent(i % 3 == 0, false)));
    }
    EXPECT_TRUE(reactor.Dispatch(1000));
    std::vector<std::string> ran = journal_;
    // The order of runs is not part of this test, so both lists are sorted. They sort as text,
    // with "12" before "3", which is harmless as both use the same order.
    std::sort(ran.begin(), ran.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 40; i += 3) expected.push_back(std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ran, expected);
    // Auto-reset events were taken: nothing is left.
    journal_.clear();
    EXPECT_FALSE(reactor.Dispatch(0));
    EXPECT_TRUE(journal_.empty());
    for (RECORDING_HANDLER* handler : handlers) EXPECT_TRUE(reactor.RemoveHandler(handler));
    EXPECT_EQ(reactor.GetCount(), 0);
}

TEST_F(WaitReactorTest, AHandlerThatRemovesItselfEndsTheDispatch) {
    TEST_REACTOR reactor;
    int deletions = 0;
    RECORDING_HANDLER* leaving = new RECORDING_HANDLER("leaving", &journal_, &deletions);
    RECORDING_HANDLER* other = NewHandler("other");
    ASSERT_TRUE(reactor.AddHandler(leaving, NewEvent(true)));
    ASSERT_TRUE(reactor.AddHandler(other, NewEvent(true)));
    // Relies on the first-added handler running first in a new reactor. Were "other" to run
    // earlier, the journal would hold both names.
    leaving->then = [&] { EXPECT_TRUE(reactor.RemoveHandler(leaving)); };
    EXPECT_TRUE(reactor.Dispatch(1000));
    EXPECT_EQ(journal_, std::vector<std::string>{"leaving"});
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(reactor.GetCount(), 1);
    // The next dispatch waits and dispatches normally.
    journal_.clear();
    EXPECT_TRUE(reactor.Dispatch(1000));
    EXPECT_EQ(journal_, std::vector<std::string>{"other"});
    EXPECT_TRUE(reactor.RemoveHandler(other));
}

TEST_F(WaitReactorTest, AHandlerThatAddsAnotherEndsTheDispatch) {
    TEST_REACTOR reactor;
    RECORDING_HANDLER* adding = NewHandler("adding");
    RECORDING_HANDLER* other = NewHandler("other");
    RECORDING_HANDLER* added = NewHandler("added");
    ASSERT_TRUE(reactor.AddHandler(adding, NewEvent(true)));
    ASSERT_TRUE(reactor.AddHandler(other, NewEvent(true)));
    platform::HANDLE addedEvent = NewEvent(true);
    adding->then = [&] {
        EXPECT_TRUE(reactor.AddHandler(added, addedEvent));
        // Cleared so that the second dispatch, which runs this handler again, does not try to add
        // the same handler twice.
        adding->then = nullptr;
    };
    EXPECT_TRUE(reactor.Dispatch(1000));
    EXPECT_EQ(journal_, std::vector<std::string>{"adding"});
    journal_.clear();
    EXPECT_TRUE(reactor.Dispatch(1000));
    // All three events are manual-reset and still signalled, so the set that grew in the previous
    // dispatch now runs completely.
    EXPECT_EQ(journal_.size(), 3u);
    for (RECORDING_HANDLER* handler : {adding, other, added}) EXPECT_TRUE(reactor.RemoveHandler(handler));
}

TEST_F(WaitReactorTest, WaitAfterAnAddOrRemoveAnswersTimeOutAtOnce) {
    TEST_REACTOR reactor;
    RECORDING_HANDLER* first = NewHandler("first");
    RECORDING_HANDLER* second = NewHandler("second");
    platform::HANDLE signalled = NewEvent(true);
    ASSERT_TRUE(reactor.AddHandler(first, signalled));
    // Signalled, yet the changed set answers the time-out.
    EXPECT_EQ(reactor.Wait(1, 10000), 258u);
    // Dispatch accepts the changed set, after which a direct Wait reports the signalled handle
    // again. Calling Wait alone does not show that.
    EXPECT_TRUE(reactor.Dispatch(1000));
    EXPECT_EQ(reactor.Wait(1, 0), platform::WAIT_OBJECT_0);

    ASSERT_TRUE(reactor.AddHandler(second, NewEvent(false)));
    EXPECT_TRUE(reactor.RemoveHandler(first));
    // The return value cannot tell an immediate answer from a real time-out after 10 seconds, so
    // the clock decides. The 5-second bound leaves room for a slow machine.
    const auto before = std::chrono::steady_clock::now();
    // Unsignalled and a long time-out: answered without waiting.
    EXPECT_EQ(reactor.Wait(1, 10000), 258u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(reactor.RemoveHandler(second));
}

TEST_F(WaitReactorTest, NothingSignalledTimesOutWithoutActivity) {
    TEST_REACTOR reactor;
    RECORDING_HANDLER* idle = NewHandler("idle");
    ASSERT_TRUE(reactor.AddHandler(idle, NewEvent(false)));
    EXPECT_FALSE(reactor.Dispatch(20));
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(reactor.RemoveHandler(idle));
}

TEST_F(WaitReactorTest, The65thHandlerIsRefusedAndStaysTheCallers) {
    TEST_REACTOR reactor;
    int deletions = 0;
    std::vector<RECORDING_HANDLER*> handlers;
    for (int i = 0; i < 64; ++i) {
        handlers.push_back(new RECORDING_HANDLER(std::to_string(i), &journal_, &deletions));
        ASSERT_TRUE(reactor.AddHandler(handlers.back(), NewEvent(false))) << i;
    }
    RECORDING_HANDLER* extra = new RECORDING_HANDLER("65th", &journal_, &deletions);
    EXPECT_FALSE(reactor.AddHandler(extra, NewEvent(true)));
    EXPECT_EQ(reactor.GetCount(), 64);
    // Not held: removing it deletes nothing.
    EXPECT_FALSE(reactor.RemoveHandler(extra));
    EXPECT_EQ(deletions, 0);
    // A full set of 64 still dispatches, the last one included.
    platform::SetEvent(events_[63]);
    EXPECT_TRUE(reactor.Dispatch(1000));
    EXPECT_EQ(journal_, std::vector<std::string>{"63"});
    delete extra;
    EXPECT_EQ(deletions, 1);
    for (RECORDING_HANDLER* handler : handlers) EXPECT_TRUE(reactor.RemoveHandler(handler));
    // One deletion by the test for the refused handler plus 64 by RemoveHandler.
    EXPECT_EQ(deletions, 65);
}

TEST_F(WaitReactorTest, NullAndInvalidHandlesAndNullHandlersAreRefused) {
    TEST_REACTOR reactor;
    int deletions = 0;
    RECORDING_HANDLER* handler = new RECORDING_HANDLER("h", &journal_, &deletions);
    EXPECT_FALSE(reactor.AddHandler(handler, nullptr));
    // A handle with all bits set is the Win32 invalid handle value, refused just like null.
    EXPECT_FALSE(reactor.AddHandler(handler, reinterpret_cast<platform::HANDLE>(~uintptr_t(0))));
    EXPECT_FALSE(reactor.AddHandler(nullptr, NewEvent(true)));
    EXPECT_EQ(reactor.GetCount(), 0);
    EXPECT_FALSE(reactor.RemoveHandler(nullptr));
    EXPECT_EQ(deletions, 0);
    delete handler;
}

TEST_F(WaitReactorTest, AFailedWaitCountsAsActivityAndRunsNoHandler) {
    TEST_REACTOR reactor;
    RECORDING_HANDLER* handler = NewHandler("closed");
    // Created directly instead of through NewEvent, so that the fixture does not close it a second
    // time.
    platform::HANDLE event = platform::CreateEvent(true, true);
    ASSERT_TRUE(reactor.AddHandler(handler, event));
    platform::CloseHandle(event);
    EXPECT_TRUE(reactor.Dispatch(0));
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(reactor.RemoveHandler(handler));
}

// A reactor that handles something of its own, as the main thread's
// reactor handles window messages.
class OWN_WORK_REACTOR : public WAIT_REACTOR {
public:
    int ownWork = 0;

protected:
    // Returning n, one past the last handle index, reports work other than a handle. With one
    // handler, 0 means its event and 1 means own work.
    uint32_t Wait(uint32_t n, uint32_t timeoutMs) override {
        if (ownWork > 0) {
            --ownWork;
            return n;
        }
        return WAIT_REACTOR::Wait(n, timeoutMs);
    }
};

TEST_F(WaitReactorTest, ADerivedWaitThatHandledItsOwnWorkEndsTheDispatchWithActivity) {
    OWN_WORK_REACTOR reactor;
    RECORDING_HANDLER* handler = NewHandler("h");
    ASSERT_TRUE(reactor.AddHandler(handler, NewEvent(true)));
    reactor.ownWork = 1;
    // The event is already signalled, but own work uses up this dispatch. The handler gets its run
    // in the next one, when ownWork is 0 and the base Wait is reached.
    EXPECT_TRUE(reactor.Dispatch(0));
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(reactor.Dispatch(0));
    EXPECT_EQ(journal_, std::vector<std::string>{"h"});
    EXPECT_TRUE(reactor.RemoveHandler(handler));
}

// There is nothing to assert: the test passes if both calls return. The second one hands over a
// reactor allocated with new.
TEST(WaitReactor, DestroyIsNullSafe) {
    WAIT_REACTOR::Destroy(nullptr);
    WAIT_REACTOR::Destroy(new WAIT_REACTOR);
}

}  // namespace
