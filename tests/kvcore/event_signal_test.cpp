// Delivery order and disconnection during a fire, on a real event server
// with a real event type.
#include "kvcore/implementation/event_base.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/event_types.h"

namespace {

// Each test gets its own server and one event, and watches two records: `calls_` for the order of
// delivery and `destroyed_` for the moment a callback object is deleted. The second one shows when
// a connection is really removed and not just marked.
class EventFiringTest : public ::testing::Test {
protected:
    // A listener whose callback records its name (and whose callback
    // object records its destruction), then runs an optional action.
    struct LISTENER {
        EventFiringTest* test;
        std::string name;
        std::function<void()> action;
        CALLBACK_HOLDER holder;
        // True until the callback object is destroyed. TearDown uses it to leave alone the holders
        // whose connection is already gone.
        bool connected = true;

        void OnEvent(const EMPTY_EVENT_PAYLOAD* payload) {
            EXPECT_NE(payload, nullptr);
            // The name is recorded before the action runs, so calls made by a nested fire appear
            // behind the listener that started it.
            test->calls_.push_back(name);
            if (action) action();
        }
    };

    class TRACKED_CALLBACK : public CALLBACK_OBJECT<void(const EMPTY_EVENT_PAYLOAD*)> {
    public:
        explicit TRACKED_CALLBACK(LISTENER* listener) : listener_(listener) {}
        // Writes to the listener, so a LISTENER has to outlive its callback. TearDown ensures this
        // by disconnecting before the members are destroyed.
        ~TRACKED_CALLBACK() override {
            listener_->test->destroyed_.push_back(listener_->name);
            listener_->connected = false;
        }
        void Invoke(const EMPTY_EVENT_PAYLOAD* payload) override { listener_->OnEvent(payload); }
        bool IsBoundTo(const void* object) const override { return object == listener_; }

    private:
        LISTENER* listener_;
    };

    void TearDown() override {
        // Holders are dropped before the event server goes.
        for (LISTENER& listener : listeners_) {
            if (listener.connected) listener.holder.Reset(0);
        }
    }

    LISTENER& Listen(const std::string& name, int32_t priority, std::function<void()> action = {}) {
        // Callbacks keep pointers to the listeners and tests keep references, so adding one must
        // not move the others. A deque guarantees that for push_back; a vector would not.
        listeners_.push_back(LISTENER{this, name, std::move(action), CALLBACK_HOLDER()});
        LISTENER& listener = listeners_.back();
        BATTERY_LOW_EVENT::Connect(&server_, &listener.holder, new TRACKED_CALLBACK(&listener), nullptr, priority);
        return listener;
    }

    std::vector<std::string> Fire() {
        // Cleared for each outer fire. Actions that fire again call BATTERY_LOW_EVENT::Fire
        // directly, so the record of the running fire is kept.
        calls_.clear();
        EMPTY_EVENT_PAYLOAD payload;
        BATTERY_LOW_EVENT::Fire(event_, &payload);
        return calls_;
    }

    int32_t Count() const { return event_->GetConnections().count; }

    EVENT_SERVER server_;
    // Initialised from `server_`, so it has to be declared after it.
    BATTERY_LOW_EVENT* event_ = BATTERY_LOW_EVENT::GetSignal(&server_);
    std::deque<LISTENER> listeners_;
    std::vector<std::string> calls_;
    std::vector<std::string> destroyed_;
};

typedef std::vector<std::string> NAMES;

TEST_F(EventFiringTest, CallsByAscendingPriorityAndNewcomersBeforeEqualOnes) {
    Listen("first 100", 100);
    Listen("50", 50);
    Listen("second 100", 100);
    Listen("101", 101);
    EXPECT_EQ(Count(), 4);
    // Of the two connections with priority 100, the later one is called first.
    EXPECT_EQ(Fire(), (NAMES{"50", "second 100", "first 100", "101"}));
    // A negative priority is compared signed.
    Listen("-1", -1);
    // Compared as unsigned, -1 would be the largest value and its listener would come last.
    EXPECT_EQ(Fire(), (NAMES{"-1", "50", "second 100", "first 100", "101"}));
}

TEST_F(EventFiringTest, ASelfDisconnectStaysLinkedUntilTheOutermostFireEnds) {
    std::vector<int32_t> countsSeen;
    bool nestedDone = false;
    Listen("a", 10);
    LISTENER& self = Listen("self", 20);
    // Disconnects itself and then fires the same event while the outer fire is still running. The
    // nested fire calls "a" and "c" and passes over the marked connection; then the outer one goes
    // on to "c", which gives a, self, a, c, c.
    self.action = [&] {
        if (nestedDone) return;
        nestedDone = true;
        self.holder.Reset(0);
        countsSeen.push_back(Count());
        EMPTY_EVENT_PAYLOAD payload;
        BATTERY_LOW_EVENT::Fire(event_, &payload);  // must not reach "self" again
        countsSeen.push_back(Count());
    };
    Listen("c", 30, [&] { countsSeen.push_back(Count()); });

    EXPECT_EQ(Fire(), (NAMES{"a", "self", "a", "c", "c"}));
    // The four counts are taken after the reset, in the nested "c", after the nested fire and in
    // the outer "c". The marked connection is still linked at each point.
    EXPECT_EQ(countsSeen, (std::vector<int32_t>{3, 3, 3, 3}));
    EXPECT_TRUE(self.holder.IsEmpty());
    // Gone, and its callback destroyed, only now.
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(destroyed_, NAMES{"self"});
    EXPECT_FALSE(event_->IsPurgePending());
    EXPECT_EQ(Fire(), (NAMES{"a", "c"}));
}

TEST_F(EventFiringTest, DisconnectingALaterConnectionKeepsItFromBeingCalled) {
    LISTENER* later = nullptr;
    // Captures the pointer by reference, because "later" is connected after this listener and the
    // pointer is set before the fire.
    Listen("a", 10, [&] {
        if (later->connected && !later->holder.IsEmpty()) later->holder.Reset(0);
    });
    Listen("b", 20);
    later = &Listen("later", 30);
    EXPECT_EQ(Fire(), (NAMES{"a", "b"}));
    EXPECT_EQ(destroyed_, NAMES{"later"});
    EXPECT_EQ(Count(), 2);
    // The first connection and the last one, out of a fire, go at once.
    listeners_[1].holder.Reset(0);
    EXPECT_EQ(Count(), 1);
    listeners_[0].holder.Reset(0);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(event_->GetConnections().IsEmpty());
    // An emptied list has its tail back at the shared end marker and not at a removed connection.
    EXPECT_EQ(event_->GetConnections().tail, EventSignalEnd());
    EXPECT_EQ(Fire(), NAMES{});
}

TEST_F(EventFiringTest, ANewcomerIsCalledInTheSameFireOnlyWhenItsPlaceLiesAfterTheRunningOne) {
    struct Case {
        int32_t priority;
        bool calledNow;
    };
    // The running connection has priority 100; another one waits at 200.
    const Case cases[] = {{10, false}, {100, false}, {101, true}, {200, true}, {300, true}};
    // A newcomer goes in front of connections of equal priority. At 100 it lands before the
    // running one and is missed; at 200 it lands before the waiting one, still ahead of the fire,
    // and is called.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        bool added = false;
        LISTENER& running = Listen("running", 100);
        running.action = [&] {
            if (added) return;
            added = true;
            Listen("newcomer", c.priority);
        };
        LISTENER& waiting = Listen("waiting", 200);
        NAMES calls = Fire();
        bool called = false;
        for (const std::string& name : calls) called = called || name == "newcomer";
        EXPECT_EQ(called, c.calledNow);
        EXPECT_EQ(calls.size(), c.calledNow ? 3u : 2u);
        // Every connection is called in the next fire.
        EXPECT_EQ(Fire().size(), 3u);
        running.holder.Reset(0);
        waiting.holder.Reset(0);
        // The newcomer was added last, so it is at the back.
        listeners_.back().holder.Reset(0);
        ASSERT_EQ(Count(), 0);
        // The callbacks point into this container, so it may be emptied only once no connection is
        // left; the assertion above stops the test otherwise.
        listeners_.clear();
    }
}

TEST_F(EventFiringTest, ANestedFireDeliversToAllCurrentListenersAndPurgesOnlyAtTheEnd) {
    bool nested = false;
    int32_t countAfterNested = -1;
    bool pendingAfterNested = false;
    // Connected first so that the action of "a" comes later in the code, but its priority of 30
    // makes it run last. It disconnects itself when the nested fire reaches it.
    LISTENER& c = Listen("c", 30);
    c.action = [&] {
        if (nested && !c.holder.IsEmpty()) c.holder.Reset(0);
    };
    Listen("a", 10, [&] {
        if (nested) return;
        nested = true;
        EMPTY_EVENT_PAYLOAD payload;
        BATTERY_LOW_EVENT::Fire(event_, &payload);
        // The nested fire has returned and the outer one is still running, so one level is left
        // and the purge has to wait.
        EXPECT_EQ(event_->GetDispatchDepth(), 1);
        countAfterNested = Count();
        pendingAfterNested = event_->IsPurgePending();
    });
    Listen("b", 20);

    // The outer "a" starts the nested fire, which calls a, b and c. The outer fire then goes on
    // with "b" and skips "c", which was marked in between.
    EXPECT_EQ(Fire(), (NAMES{"a", "a", "b", "c", "b"}));
    EXPECT_EQ(countAfterNested, 3);
    EXPECT_TRUE(pendingAfterNested);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(event_->GetDispatchDepth(), 0);
    EXPECT_EQ(destroyed_, NAMES{"c"});
}

TEST_F(EventFiringTest, AHolderWithoutConnectionDisconnectsNothingInAFireOrOutOfOne) {
    Listen("a", 10, [&] {
        // Names the event but no connection. Resetting it must mark nothing, so no purge may be
        // pending after the fire.
        CALLBACK_HOLDER empty(event_, nullptr);
        empty.Reset(2);
    });
    Listen("b", 20);
    EXPECT_EQ(Fire(), (NAMES{"a", "b"}));
    EXPECT_FALSE(event_->IsPurgePending());
    CALLBACK_HOLDER empty(event_, nullptr);
    empty.Reset(0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Fire(), (NAMES{"a", "b"}));
}

TEST(EventSignal, MovingConnectionsKeepsTheirOrderBehindTheTarget) {
    EVENT_SERVER server;
    std::vector<std::string> calls;
    struct RECORD {
        std::vector<std::string>* calls;
        std::string name;
    };
    auto record = [](RECORD* r) { r->calls->push_back(r->name); };
    // NewCallback is given a plain function pointer; a lambda without captures converts to one.
    void (*recordFunction)(RECORD*) = record;
    RECORD records[] = {{&calls, "t1"}, {&calls, "t2"}, {&calls, "s1"}, {&calls, "s2"}};
    EVENT_BASE* target = server.GetEventByClassName(CSTRING::ConstructLiteral("TARGET"));
    EVENT_BASE* source = server.GetEventByClassName(CSTRING::ConstructLiteral("SOURCE"));
    CALLBACK_HOLDER holders[4];
    for (int i = 0; i < 4; ++i) {
        EVENT_BASE* event = i < 2 ? target : source;
        // Source priorities lie below the target's: a move appends anyway.
        EVENT_BASE::ConnectCallback(event, &holders[i], NewCallback(&records[i], recordFunction), 0, nullptr,
                                    i < 2 ? 100 + i : i);
    }

    EVENT_SIGNAL empty;
    // The first argument receives the connections. Moving from an empty list must leave the
    // target's two as they were.
    EventSignalMoveConnections(target->GetConnectionList(), &empty);
    EXPECT_EQ(target->GetConnections().count, 2);
    EventSignalMoveConnections(target->GetConnectionList(), source->GetConnectionList());
    EXPECT_EQ(target->GetConnections().count, 4);
    EXPECT_TRUE(source->GetConnections().IsEmpty());
    EXPECT_EQ(source->GetConnections().count, 0);
    target->FireDefault();
    EXPECT_EQ(calls, (std::vector<std::string>{"t1", "t2", "s1", "s2"}));

    // Into an empty list the two simply exchange.
    EventSignalMoveConnections(source->GetConnectionList(), target->GetConnectionList());
    EXPECT_EQ(source->GetConnections().count, 4);
    EXPECT_TRUE(target->GetConnections().IsEmpty());
    // The connections now live in `source`; their holders still name
    // `target`, so drop them by hand.
    for (CALLBACK_HOLDER& holder : holders) holder.owner = source;
    for (CALLBACK_HOLDER& holder : holders) holder.Reset(0);
    EXPECT_EQ(source->GetConnections().count, 0);
}

}  // namespace
