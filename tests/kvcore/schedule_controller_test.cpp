/*
 * Checks when a SCHEDULE_CONTROLLER allows an idle round, based on held keys, touch, requested
 * smooth frames and settings. The tests do not advance the clock; they take its current value as a
 * start and pass later times as arguments, which makes the limits exact. Settings are put in place
 * first and then picked up with ReadConfig, so that order matters in each test that changes them.
 */
#include <gtest/gtest.h>

#include "kvcore/implementation/schedule_controller.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/thread_test_support.h"

namespace {

using thread_test::FAKE_CLOCK;

class ScheduleControllerTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the clock, the log and the
    // configuration exist before the controller and outlive it.
    ScheduleControllerTest() : clock_(1000000) {}

    FAKE_CLOCK clock_;
    thread_test::THREAD_LOG log_;
    config_test::TEST_CONFIG config_;
    SCHEDULE_CONTROLLER controller_;
};

TEST_F(ScheduleControllerTest, HeldInputExpiresAfterItsStuckTimeout) {
    struct CASE {
        const char16_t* key;
        const char16_t* value;
        bool touch;
        uint64_t timeout;
    };
    // The last two rows set only the general key, and its 700 applies to keys as well as touch.
    const CASE cases[] = {
        {u"stuck_key_timeout", u"1000", false, 1000},
        {u"stuck_touch_timeout", u"2500", true, 2500},
        {u"stuck_timeout", u"700", false, 700},  // the default of both
        {u"stuck_timeout", u"700", true, 700},
    };
    for (const CASE& c : cases) {
        // A new configuration for each case keeps earlier settings out: the last row expects 700
        // for touch although the second row set 2500.
        config_test::TEST_CONFIG config;
        config.Set(u"scheduler", c.key, c.value);
        controller_.ReadConfig();
        controller_.ResetInput();
        const uint64_t start = clock_.Now();
        if (c.touch) {
            controller_.SetTouch(1);
        } else {
            controller_.KeyDown();
        }
        EXPECT_FALSE(controller_.IdleAllowed(start + 1, false));
        // The limit is exclusive. With a timeout of 1000, input is still held at start + 1000 and
        // is dropped at start + 1001.
        controller_.ExpireStuckInput(start + c.timeout);
        EXPECT_TRUE(controller_.IsBusy(ISCHEDULE_CONTROLLER::BUSY_ALL)) << "not older than the timeout yet";
        controller_.ExpireStuckInput(start + c.timeout + 1);
        EXPECT_FALSE(controller_.IsBusy(ISCHEDULE_CONTROLLER::BUSY_ALL));
        EXPECT_TRUE(controller_.IdleAllowed(start + c.timeout + 1, false));
    }
}

TEST_F(ScheduleControllerTest, IdleIsAllowedUnlessInputIsBusyOrAnimationSmooth) {
    struct CASE {
        bool suppressionDisabled;
        bool key;
        bool touch;
        int32_t smoothFrames;
        bool highPriority;
        bool allowed;
    };
    // The rows follow (suppressionDisabled || !key && !touch) && (!smoothFrames || highPriority).
    // High priority overrides only the smooth frames, so the third row is refused because of its
    // touch; disabling suppression overrides only the input, so the seventh is refused because of
    // its 3 frames.
    const CASE cases[] = {
        {false, false, false, 0, false, true},  {false, true, false, 0, false, false},
        {false, false, true, 0, true, false},   {true, true, true, 0, false, true},
        {false, false, false, 3, false, false}, {false, false, false, 3, true, true},
        {true, true, false, 3, false, false},   {true, true, false, 3, true, true},
    };
    for (const CASE& c : cases) {
        config_test::TEST_CONFIG config;
        config.Set(u"scheduler", u"disable_idle_suppression", c.suppressionDisabled ? u"1" : u"0");
        controller_.ReadConfig();
        controller_.ResetInput();
        if (c.key) controller_.KeyDown();
        if (c.touch) controller_.SetTouch(7);
        // Rows asking for 0 frames come before those asking for 3, so none of them relies on an
        // earlier request having been used up.
        controller_.RequestSmoothFrames(c.smoothFrames);
        EXPECT_EQ(controller_.IdleAllowed(clock_.Now(), c.highPriority), c.allowed)
            << c.suppressionDisabled << c.key << c.touch << c.smoothFrames << c.highPriority;
    }
}

TEST_F(ScheduleControllerTest, ARefusedIdleRoundIsReportedAtMostOnceASecond) {
    controller_.KeyDown();
    const uint64_t start = clock_.Now();
    // Seven refused rounds give three reports. The rounds at 500 and 1500, for example, come less
    // than a second after a reported one and stay silent.
    for (uint64_t at : {0, 500, 1000, 1001, 1500, 2001, 2002}) controller_.IdleAllowed(start + at, false);
    // The flags in the text are the operands of the idle rule in order: suppression disabled,
    // keys, touch, smooth frames, high priority. Here the 1 is the held key.
    EXPECT_EQ(log_.Count("scheduler", 2, "Idle tick did not process since 1 sec - flags: (0 || !1 && !0) && (!0 || 0)"),
              3)
        << log_.Dump();
    // An allowed round restarts the second.
    controller_.ResetInput();
    EXPECT_TRUE(controller_.IdleAllowed(start + 2500, false));
    controller_.RequestSmoothFrames(2);
    // This refusal comes 500 after the allowed round at 2500 and adds no report; the one at 3501,
    // 1001 after it, does. Its text shows 2 for the requested frames and 0 for the keys.
    controller_.IdleAllowed(start + 3000, false);
    EXPECT_EQ(log_.Count("scheduler", 2, "Idle tick did not process"), 3);
    controller_.IdleAllowed(start + 3501, false);
    EXPECT_EQ(log_.Count("scheduler", 2, "(0 || !0 && !0) && (!2 || 0)"), 1) << log_.Dump();
}

TEST_F(ScheduleControllerTest, KeysCountDownToZeroAndFramesUseUpTheSmoothRequest) {
    // A release without a press must leave the count at 0. If it fell to -1, the two presses and
    // one release below would end at 0 and the keys would not be busy.
    controller_.KeyUp();
    EXPECT_EQ(controller_.GetKeyCount(), 0);
    controller_.KeyDown();
    controller_.KeyDown();
    controller_.KeyUp();
    EXPECT_TRUE(controller_.IsBusy(ISCHEDULE_CONTROLLER::BUSY_KEYS));
    EXPECT_FALSE(controller_.IsBusy(ISCHEDULE_CONTROLLER::BUSY_TOUCH));
    controller_.ResetKeys();
    EXPECT_FALSE(controller_.IsBusy(ISCHEDULE_CONTROLLER::BUSY_ALL));
    controller_.SetTouch(1);
    EXPECT_TRUE(controller_.IsTouchActive());
    controller_.RequestSmoothFrames(2);
    controller_.FrameDone(10);
    EXPECT_TRUE(controller_.IsSmoothActive());
    controller_.FrameDone(10);
    // One call more than the 2 requested frames, to show that the count stops at 0.
    controller_.FrameDone(10);
    EXPECT_FALSE(controller_.IsSmoothActive());
    EXPECT_EQ(controller_.GetSmoothFrames(), 0);
}

// The animating flag shares stuck_timeout with held input and has the same exclusive limit: with
// 500 it survives start + 500 and is dropped at start + 501.
TEST_F(ScheduleControllerTest, TheAnimatingFlagIsDroppedAfterTheStuckTimeout) {
    config_test::TEST_CONFIG config;
    config.Set(u"scheduler", u"stuck_timeout", u"500");
    controller_.ReadConfig();
    const uint64_t start = clock_.Now();
    controller_.SetAnimating(true);
    controller_.ExpireStuckInput(start + 500);
    EXPECT_TRUE(controller_.IsAnimating()) << "not older than the timeout yet";
    controller_.ExpireStuckInput(start + 501);
    EXPECT_FALSE(controller_.IsAnimating());
    controller_.SetAnimating(true);
    controller_.SetAnimating(false);
    EXPECT_FALSE(controller_.IsAnimating());
}

}  // namespace
