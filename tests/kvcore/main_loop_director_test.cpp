/*
 * Runs the program director and the main thread on a fake reactor and checks what the main loop
 * serves, which models it publishes and how it ends. Most of the work is done by callbacks
 * registered on the main thread, which count into test locals while rounds are run by hand or, for
 * the close walk, by the main thread itself. Fake time moves through the reactor's waits, so frame
 * counts and the length of the drain are exact numbers. A registration lasts as long as its holder
 * keeps it, and several callbacks reset their own holder to run just once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "databind/value_models.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "platform/wait.h"
#include "tests/kvcore/main_loop_test_support.h"

namespace {

using main_loop_test::MainLoopDirectorTest;

class COUNTING_TASK : public IDLE_TASK_CALLBACK {
public:
    explicit COUNTING_TASK(int* steps) : steps_(steps) {}
    void Invoke() override { ++*steps_; }
    bool IsBoundTo(const void*) const override { return false; }

private:
    int* steps_;
};

class COUNTING_FRAME : public FRAME_LISTENER {
public:
    explicit COUNTING_FRAME(int* frames) : frames_(frames) {}
    void Invoke() override { ++*frames_; }
    bool IsBoundTo(const void*) const override { return false; }

private:
    int* frames_;
};

class COUNTING_TICK : public TICK_LISTENER {
public:
    explicit COUNTING_TICK(int* ticks) : ticks_(ticks) {}
    // Adds up the ticks reported by the payload, not the calls, since one call can stand for
    // several ticks.
    void Invoke(const TICK_PAYLOAD* payload) override { *ticks_ += payload->ticks; }
    bool IsBoundTo(const void*) const override { return false; }

private:
    int* ticks_;
};

TEST_F(MainLoopDirectorTest, TheMainThreadRegistersOnItsLoopAndHoldersUndoTheRegistrations) {
    director_->Start();
    ASSERT_TRUE(RoundsToPhase(PHASE_RUNNING));
    int steps = 0;
    int frames = 0;
    int ticks = 0;
    // Added with step times of 0 ms, so an idle round would never end: one
    // step lets the task remove itself.
    CALLBACK_HOLDER task;
    class ONCE : public IDLE_TASK_CALLBACK {
    public:
        ONCE(int* steps, CALLBACK_HOLDER* holder) : steps_(steps), holder_(holder) {}
        void Invoke() override {
            ++*steps_;
            // Removes the running task from within its own step.
            holder_->Reset(0);
        }
        bool IsBoundTo(const void*) const override { return false; }

    private:
        int* steps_;
        CALLBACK_HOLDER* holder_;
    };
    task = Main()->AddIdleTask(new ONCE(&steps, &task), IDLE_TASK_SPEC{"once", 100, 0, -1, -1}, 0, nullptr);
    CALLBACK_HOLDER second;
    CALLBACK_HOLDER frame = Main()->AddFrameListener(new COUNTING_FRAME(&frames), 1, 0, &second);
    // The out parameter and the return value name the same registration, so either one identifies
    // it.
    EXPECT_EQ(second.cookie, frame.cookie);
    CALLBACK_HOLDER tick = Main()->AddTickListener(new COUNTING_TICK(&ticks), TICK_LISTENER_SPEC{0, 0, 100}, 0, nullptr);
    EXPECT_EQ(Loop()->GetIdleScheduler()->GetTaskCount(), 1);
    const uint64_t start = clock_->Now();
    // The condition is checked between rounds, so the clock may run past 600 ms by the rest of the
    // last round.
    RoundsUntil([&]() { return clock_->Now() - start >= 600; });
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Loop()->GetIdleScheduler()->GetTaskCount(), 0);
    // Frames at 20 ms, then every 60 ms; the round that passes 600 ms ends
    // with the frame at 620 ms.
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(ticks, 33);
    // From here on the listeners are gone, and the second stretch of 600 ms must leave both counts
    // as they are.
    frame.Reset(2);
    tick.Reset(2);
    RoundsUntil([&]() { return clock_->Now() - start >= 1200; });
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(ticks, 33);
    // A frame listener is known to the pacer and to the listener list; resetting the holder must
    // clear both.
    EXPECT_EQ(Loop()->GetFramePacer()->GetListenerCount(), 0);
    EXPECT_EQ(Loop()->GetFrameListeners()->GetCount(), 0);
}

TEST_F(MainLoopDirectorTest, TheLoopWaitsInTheReactorServiceAndResetInputWatchReachesBoth) {
    // SetUp has already built the main thread, which initialised the reactor service once.
    EXPECT_EQ(ReactorService()->inits, 1);
    EXPECT_EQ(Loop()->GetReactor(), Reactor());
    ISCHEDULE_CONTROLLER* controller =
        static_cast<ISCHEDULE_CONTROLLER*>(repository_->GetService(ISCHEDULE_CONTROLLER::NAME()));
    ASSERT_NE(controller, nullptr);
    // A held key and a touch both make the controller busy, so the check with BUSY_ALL shows that
    // the reset clears the two together.
    controller->KeyDown();
    controller->SetTouch(1);
    Main()->ResetInputWatch();
    EXPECT_FALSE(controller->IsBusy(ISCHEDULE_CONTROLLER::BUSY_ALL));
    EXPECT_EQ(ReactorService()->discards, 1);
    repository_->ReleaseService(ISCHEDULE_CONTROLLER::NAME(), controller);
}

TEST_F(MainLoopDirectorTest, TheSchedulerModelsArePublishedAtConfigReady) {
    // Must be in place before Start, as the models get their first values during the walk to
    // Startup.
    config_->Set(u"scheduler", u"logic_burst_length", u"80");
    director_->Start();
    ASSERT_TRUE(RoundsToPhase(PHASE_STARTUP));
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    IMODEL* maxFps = lookup->GetModelByName(MODEL_KIND_DOUBLE, "scheduler.max_fps");
    // Compares pointers: the lookup hands out the pacer's own model, which is why a write through
    // it further down reaches the pacer.
    ASSERT_EQ(maxFps, Loop()->GetFramePacer()->GetMaxFpsModel());
    // The numbers fit a frame time of the burst plus 20 ms: 80 + 20 is 100 ms, or 10 frames a
    // second.
    EXPECT_DOUBLE_EQ(Loop()->GetFramePacer()->GetMaxFpsModel()->Get(), 10.0);
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_INT, "other.idle_high_priority_time_slice"),
              Loop()->GetIdleScheduler()->GetHighPrioritySliceModel());
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_INT, "other.idle_task_count"),
              Loop()->GetIdleScheduler()->GetTaskCountModel());
    // A script writes the model: the pace follows.
    static_cast<DOUBLE_VALUE_MODEL*>(maxFps)->Set(25);
    // At 25 frames a second a frame takes 40 ms; without the same 20 ms a burst of 20 ms remains.
    EXPECT_EQ(Loop()->GetFramePacer()->GetCurrentBurst(), 20);
}

// The close walk on the fake reactor: the main loop ends at CloseStart,
// the drain serves what the end let go, the CanDestroy lock is released,
// and the basic loop serves the rest of the walk until the quit.
TEST_F(MainLoopDirectorTest, CloseStartEndsTheMainLoopAndTheQuitEndsTheBasicLoop) {
    struct CASE {
        bool holdCloseSignal;  // nothing reaches the drain
        uint64_t drainMs;
    };
    for (const CASE c : {CASE{false, 0}, CASE{true, 1000}}) {
        if (c.holdCloseSignal) {
            TearDown();
            SetUp();
        }
        // Fetched anew in each pass, since SetUp builds another reactor.
        main_loop_test::FAKE_TIME_REACTOR* reactor = Reactor();
        // A wait with a time-out of 0 now moves the clock by 10 ms when nothing is signalled. With
        // the default of 0 the time-limited drain would see no time pass.
        reactor->zeroStep = 10;
        // Keeps the phase lock and the timer that frees it together, so that one pointer gives the
        // timer callback both. It must outlive RunMainThread.
        struct RELEASE {
            CALLBACK_HOLDER lock;
            CALLBACK_HOLDER timer;
        } closeSignal;
        // Locked before Start, so the walk cannot get past this point until the timer lets go.
        if (c.holdCloseSignal) director_->LockPhase(&closeSignal.lock, PHASE_CLOSE_SIGNAL);
        int frames = 0;
        CALLBACK_HOLDER frameListener = Main()->AddFrameListener(new COUNTING_FRAME(&frames), 0, 0, nullptr);
        // Some frames first: the close is requested 200 ms after Running,
        // by a timer that fires once.
        struct REQUEST {
            PROGRAM_DIRECTOR* director;
            CALLBACK_HOLDER timer;
        } request{director_, CALLBACK_HOLDER()};
        Register(PHASE_RUNNING, 100, [this, &request]() {
            TIMER_SPEC spec{200, 0, nullptr};
            // The plus sign turns the lambda, which captures nothing, into a plain function
            // pointer. Its state arrives through the pointer to the request.
            request.timer = Main()->AddTimer(NewCallback(&request,
                                                         +[](REQUEST* r, const TIMER_PAYLOAD*) {
                                                             // Timers repeat, so the callback drops its own
                                                             // registration before it asks for the close.
                                                             r->timer.Reset(0);
                                                             r->director->RequestClose(0, 1);
                                                         }),
                                             &spec, 0, nullptr);
        });
        uint64_t closeStartAt = 0;
        size_t waitsAtCloseStart = 0;
        int framesAtCloseStart = 0;
        Register(PHASE_CLOSE_START, 200, [&]() {
            closeStartAt = clock_->Now();
            // The number of waits so far is also the index of the next one, which is where the
            // drain begins.
            waitsAtCloseStart = reactor->waits.size();
            framesAtCloseStart = frames;
            if (!c.holdCloseSignal) return;
            // Let go of CloseSignal two seconds later, from a timer that
            // outlives CloseSignal.
            TIMER_SPEC spec{2000, TIMER_SPEC::KEEP_AFTER_CLOSE | TIMER_SPEC::FIRE_MINIMIZED, nullptr};
            closeSignal.timer = Main()->AddTimer(NewCallback(&closeSignal,
                                                             +[](RELEASE* release, const TIMER_PAYLOAD*) {
                                                                 release->timer.Reset(0);
                                                                 release->lock.Reset(0);
                                                             }),
                                                 &spec, 0, nullptr);
        });
        bool canDestroyEntered = false;
        Register(PHASE_CAN_DESTROY, 50, [&]() { canDestroyEntered = true; });
        director_->Start();
        // Returns after the quit, so the checks below see the finished close walk.
        RunMainThread();

        EXPECT_TRUE(canDestroyEntered);
        EXPECT_EQ(director_->GetCurrentPhase(), PHASE_CAN_DESTROY);
        EXPECT_FALSE(Main()->IsRunning()) << "the basic loop ended with the quit";
        EXPECT_GT(framesAtCloseStart, 0);
        EXPECT_EQ(frames, framesAtCloseStart) << "no frame after the main loop";
        // The drain: waits of 0 ms from the end of the main loop on.
        size_t drainWaits = 0;
        // Counts the unbroken run of waits with time-out 0. The first wait with another time-out
        // belongs to the basic loop.
        for (size_t i = waitsAtCloseStart; i < reactor->waits.size() && reactor->waits[i].timeout == 0; ++i) {
            ++drainWaits;
        }
        // Guards the index used in the next statement.
        ASSERT_LT(waitsAtCloseStart + drainWaits, reactor->waits.size());
        const uint64_t basicLoopAt = reactor->waits[waitsAtCloseStart + drainWaits].at;
        EXPECT_EQ(basicLoopAt - closeStartAt, c.drainMs) << c.holdCloseSignal;
        // With the lock held, 100 waits of 10 ms fill the 1000 ms. Without it a single wait finds
        // a signalled handle and returns before the clock moves, which is why the expected time is
        // 0 ms.
        EXPECT_EQ(drainWaits, c.holdCloseSignal ? 100u : 1u);
        // Ends the registration while the counter and the main thread still exist; a following
        // pass tears the fixture down.
        frameListener.Reset(0);
    }
}

}  // namespace
