/*
 * Fires touch reports into a private event server and checks what the touch session makes of them:
 * the marks on the report, the kept points, the busy state of the schedule controller and the
 * event that ends a session. The fixture makes that server the global one, builds the session on
 * it and then connects two listeners, one that copies reports and one that counts ends. Most tests
 * work with the fixture's own session. The last two use the process-wide one made by the start-up
 * hook, which hears the same server and has to be gone before the fixture is.
 */
#include "drivers/touch_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "tests/kvcore/director_test_support.h"

namespace {

class TouchSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = std::make_unique<REPOSITORY>(&executable_);
        EVENT_SERVER::SetGlobal(&events_);
        ASSERT_TRUE(controller_.Acquire());
        session_ = std::make_unique<TOUCH_SESSION>(&events_);
        CALLBACK_HOLDER holder;
        TOUCH_SESSION_ENDED::Connect(&events_, &holder, NewCallback(this, &TouchSessionTest::OnEnded), &connections_,
                                     100);
        TOUCH_EVENT::Connect(&events_, &holder, NewCallback(this, &TouchSessionTest::OnUi), &connections_, 100);
    }
    void TearDown() override {
        // The fixture's callbacks go first, so nothing that happens while the session and the
        // services end can call back into the test.
        connections_.Clear(0);
        session_.reset();
        controller_.Release();
        // The services drop their subscriptions while the event server is
        // still the global one.
        repository_.reset();
        EVENT_SERVER::SetGlobal(nullptr);
    }
    // The payload is checked here, so each test that ends a session also checks that the end
    // carries 0.
    void OnEnded(const uint8_t* value) {
        ++ended_;
        EXPECT_EQ(*value, 0);
    }
    void OnUi(const TOUCH_INPUT* event) { seen_.push_back(*event); }
    // Fires one touch report; answers it as the UI saw it.
    TOUCH_INPUT Touch(uint32_t id, uint8_t state) {
        TOUCH_INPUT input;
        input.reserved = id;
        input.x = static_cast<int16_t>(id * 10);
        input.kind = state;
        // Fire delivers before it returns, so the last entry of seen_ is this report with the
        // marks the session has put on it. The x value is ten times the id, 30 for contact 3.
        TOUCH_EVENT::Fire(TOUCH_EVENT::GetSignal(&events_), &input);
        return seen_.back();
    }
    bool Touched() { return controller_->IsBusy(ISCHEDULE_CONTROLLER::BUSY_TOUCH); }

    // Declared first and so destroyed last, because the session and the connections below hold on
    // to this server.
    EVENT_SERVER events_;
    MODULE_RECORD executable_;
    std::unique_ptr<REPOSITORY> repository_;
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller_;
    std::unique_ptr<TOUCH_SESSION> session_;
    CONNECTION_LIST connections_;
    std::vector<TOUCH_INPUT> seen_;
    int ended_ = 0;
};

TEST_F(TouchSessionTest, AFirstMoveOnAnEmptyListIsPrimaryNotStoredAndEndsTheSession) {
    // The tests use kind 3 for a move, 4 for a press and 5 for a release.
    EXPECT_EQ(Touch(1, 3).zero, 1);
    EXPECT_TRUE(session_->Points().empty());
    EXPECT_EQ(ended_, 1);
}

TEST_F(TouchSessionTest, AGestureKeepsItsPointsAndEndsOnceWithTheLastRelease) {
    EXPECT_EQ(Touch(1, 4).zero, 1);
    EXPECT_EQ(Touch(2, 4).zero, 0);
    ASSERT_EQ(session_->Points().size(), 2u);
    EXPECT_EQ(session_->PressedCount(), 2);
    EXPECT_TRUE(session_->ArePointsDown(2));
    EXPECT_FALSE(session_->ArePointsDown(3));
    EXPECT_TRUE(Touched());
    TOUCH_INPUT probe;
    probe.reserved = 2;
    // A point is found by its id in reserved, and the answer is its index: contact 2 was stored
    // second, so 1. An unknown id gives -1.
    EXPECT_EQ(session_->FindPoint(probe), 1);
    probe.reserved = 7;
    EXPECT_EQ(session_->FindPoint(probe), -1);

    Touch(1, 5);
    ASSERT_EQ(session_->Points().size(), 2u);
    EXPECT_EQ(session_->Points()[0].kind, 5) << "the released entry stays";
    EXPECT_EQ(session_->PressedCount(), 1);
    // One contact is still down, yet the answer is false: the list holds two entries and the first
    // of them is released.
    EXPECT_FALSE(session_->ArePointsDown(1));

    EXPECT_EQ(Touch(3, 4).zero, 1) << "the new contact takes the first entry";
    EXPECT_EQ(session_->Points()[0].reserved, 3u);
    EXPECT_EQ(session_->PressedCount(), 2);
    EXPECT_EQ(ended_, 0);

    // Contact 3 sits in entry 0 and contact 2 in entry 1. The list is emptied and the end fires
    // only when the second release leaves nothing pressed.
    Touch(3, 5);
    Touch(2, 5);
    EXPECT_TRUE(session_->Points().empty());
    EXPECT_EQ(session_->PressedCount(), 0);
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(Touched());
}

TEST_F(TouchSessionTest, AfterShutDownBeganEventsOnlyLoseTheirDeliverByte) {
    director_test::BARE_DIRECTOR director(repository_.get());
    ASSERT_NE(director.Get(), nullptr);
    EXPECT_EQ(Touch(1, 4).realInput, 1);
    director->RequestClose(0, 0);
    ASSERT_TRUE(director->IsClosing());
    const TOUCH_INPUT second = Touch(2, 4);
    EXPECT_EQ(second.realInput, 0);
    EXPECT_EQ(second.zero, 0) << "not marked primary";
    ASSERT_EQ(session_->Points().size(), 1u) << "not stored";
    EXPECT_EQ(Touch(1, 5).realInput, 0);
    EXPECT_EQ(session_->Points()[0].kind, 4) << "the release is not stored either";
    EXPECT_EQ(session_->PressedCount(), 1);
    EXPECT_EQ(ended_, 0);

    // Without pressed points the last listener still ends the session.
    session_->Clear();
    EXPECT_EQ(Touch(3, 4).realInput, 0);
    EXPECT_TRUE(session_->Points().empty());
    EXPECT_EQ(ended_, 1);
}

TEST_F(TouchSessionTest, TheStartUpHookMakesTheSessionAndTheShutDownEndsIt) {
    IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(4, true);
    ASSERT_NE(registry, nullptr);
    bool registered = false;
    // The loop doesn't stop at a match, so with several entries for the hook the last one decides.
    for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
        const INIT_HOOK& hook = registry->GetHooks()[i];
        if (hook.function == &CreateTouchSession) registered = hook.order == 100;
    }
    EXPECT_TRUE(registered);
    if (TOUCH_SESSION* earlier = GetTouchSession()) {
        // An earlier test ran the start-up phase; its session stays.
        CreateTouchSession(nullptr);
        EXPECT_EQ(GetTouchSession(), earlier) << "made once";
        return;
    }
    CreateTouchSession(nullptr);
    const TOUCH_SESSION* first = GetTouchSession();
    ASSERT_NE(first, nullptr);
    CreateTouchSession(nullptr);
    ASSERT_EQ(GetTouchSession(), first) << "made once";
    // The process-wide session listens to the global event server, which is events_ here, so the
    // fixture's report reaches it as well as session_.
    EXPECT_EQ(Touch(5, 4).zero, 1);
    EXPECT_EQ(GetTouchSession()->PressedCount(), 1);
    DestroyTouchSession();
    EXPECT_EQ(GetTouchSession(), nullptr);
}

// The end of a pass runs the repository's shutdown functions; the session
// listens to that pass's event server, so it must be gone by then.
TEST_F(TouchSessionTest, TheEndOfAPassEndsTheSession) {
    CreateTouchSession(nullptr);
    ASSERT_NE(GetTouchSession(), nullptr);
    repository_->DoneModules();
    EXPECT_EQ(GetTouchSession(), nullptr);
    CreateTouchSession(nullptr);
    EXPECT_NE(GetTouchSession(), nullptr) << "the next pass makes a new one";
    // The process-wide session would outlive the fixture's event server, so it is ended by hand.
    DestroyTouchSession();
}

}  // namespace
