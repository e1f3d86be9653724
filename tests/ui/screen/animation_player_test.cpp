/*
 * Drives an ANIMATION_PLAYER by hand: a test moves the clock and fires the timer, the player asks
 * its current step for a position, and RECORDER listeners log the resulting deltas and states as
 * CALL records, which the test compares. The step classes are also tested alone, by calling
 * Compute with chosen times. A PLAYER_FIXTURE holds its own clock, log and player, so cases made
 * in a loop do not affect one another. Tests that read the log add their listeners before the
 * first firing.
 */
#include <gtest/gtest.h>

#include "tests/ui/screen/animation_test_support.h"
#include "ui/elements/animation/animation_player.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace animation_player_test {

using animation_test::MANUAL_TIMER_HOST;
using animation_test::RECORDING_SCHEDULER;

struct CALL {
    int32_t owner, state, delta, parameter;
    bool operator==(const CALL& other) const {
        return owner == other.owner && state == other.state && delta == other.delta && parameter == other.parameter;
    }
};

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of CALL; otherwise a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const CALL& call) {
    return out << "{" << call.owner << "," << call.state << "," << call.delta << "," << call.parameter << "}";
}

// Records its calls; runs an optional action inside each call.
class RECORDER : public ANIMATION_LISTENER {
public:
    // The log is borrowed and must outlive the recorder: the player reports its own destruction
    // too, and that call writes here.
    RECORDER(int32_t owner, std::vector<CALL>* calls, std::function<void()> action = nullptr)
        : owner_(owner), calls_(calls), action_(std::move(action)) {}
    void Run(int32_t state, int32_t delta, uint8_t parameter) override {
        calls_->push_back(CALL{owner_, state, delta, parameter});
        if (action_) action_();
    }
    bool Matches(const void* key) const override { return key == OwnerKey(owner_); }
    // Only the address serves as the key, not the char behind it. The array has 8 entries, so
    // owner must be 0 to 7.
    static const void* OwnerKey(int32_t owner) { return &keys_[owner]; }

private:
    static char keys_[8];
    int32_t owner_;
    std::vector<CALL>* calls_;
    std::function<void()> action_;
};
char RECORDER::keys_[8];

struct PLAYER_FIXTURE {
    explicit PLAYER_FIXTURE(uint32_t start = 1000) : timers(start), player(&scheduler, timers) {}
    void Listen(int32_t owner, std::function<void()> action = nullptr) {
        player.AddListener(std::make_unique<RECORDER>(owner, &calls, std::move(action)));
    }
    // The member order matters: the player takes the scheduler and the timers in its constructor,
    // and as the last member it is destroyed first, while the other three still exist for its
    // final report.
    RECORDING_SCHEDULER scheduler;
    MANUAL_TIMER_HOST timers;
    std::vector<CALL> calls;
    ANIMATION_PLAYER player;
};

TEST(AnimationPlayerTest, StepsComputeTheirPositions) {
    struct CASE {
        const char* name;
        std::function<std::unique_ptr<ANIMATION_STEP>()> make;
        uint32_t elapsed;
        int32_t expected;
    };
    // Positions are cut, not rounded: 10 / 4.0 = 2.5 gives 2. The decelerating rows follow D * t *
    // (2T - t) / T^2, here 100 * 100 * 300 / 40000 = 75, and stay at D past T. The sine row is 100
    // * sin(45 degrees) = 70.7. The ramp row is 50 - 40 * 50 * 150 / 10000 = 20; after the ramp
    // the 40 units stay lost, so 150 gives 110.
    const CASE cases[] = {
        {"linear t / rate", [] { return std::make_unique<LINEAR_STEP>(0, 4.0, 0); }, 10, 2},
        {"linear rate 0 counts as 1 ms", [] { return std::make_unique<LINEAR_STEP>(0, 0.0, 0); }, 10, 10},
        {"linear negative rate counts as 1 ms", [] { return std::make_unique<LINEAR_STEP>(0, -3.0, 0); }, 7, 7},
        {"decelerating mid-way", [] { return std::make_unique<FLING_STEP>(100, 200, 0); }, 100, 75},
        {"decelerating at T", [] { return std::make_unique<FLING_STEP>(100, 200, 0); }, 200, 100},
        {"decelerating past T", [] { return std::make_unique<FLING_STEP>(100, 200, 0); }, 900, 100},
        {"decelerating with T 0", [] { return std::make_unique<FLING_STEP>(100, 0, 0); }, 1, 100},
        {"fling of 1000 at T/2", [] { return std::make_unique<FLING_STEP>(1000, 100, 0); }, 50, 750},
        {"fling of 1000 at T", [] { return std::make_unique<FLING_STEP>(1000, 100, 0); }, 100, 1000},
        {"fling of 1000 past T", [] { return std::make_unique<FLING_STEP>(1000, 100, 0); }, 150, 1000},
        {"fling backwards at T/2", [] { return std::make_unique<FLING_STEP>(-1000, 100, 0); }, 50, -750},
        // D t (2T - t) overflows 64 bits here; the fraction still holds.
        {"long fling at T/2", [] { return std::make_unique<FLING_STEP>(2000000000, 4000000000u, 0); }, 2000000000u,
         1500000000},
        {"sine mid-way", [] { return std::make_unique<SINE_STEP>(100, 200, 0); }, 100, 70},
        {"sine past T", [] { return std::make_unique<SINE_STEP>(100, 200, 0); }, 300, 100},
        {"accelerating in its ramp", [] { return std::make_unique<ACCELERATING_STEP>(1.0, 100, 40, 0); }, 50, 20},
        {"accelerating after its ramp", [] { return std::make_unique<ACCELERATING_STEP>(1.0, 100, 40, 0); }, 150, 110},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(c.make()->Compute(c.elapsed), c.expected) << c.name;
    }
    // Compute sets the fast flag as a side effect. The ramp lasts 100 ms, so 99 is still slow and
    // 100 is already fast.
    ACCELERATING_STEP ramping(1.0, 100, 40, 0);
    ramping.Compute(99);
    EXPECT_FALSE(ramping.fast);
    ramping.Compute(100);
    EXPECT_TRUE(ramping.fast);
}

TEST(AnimationPlayerTest, StartersBuildTheirSteps) {
    PLAYER_FIXTURE f;
    f.player.StartFling(2.0, 1, 3000.0, 0);
    ASSERT_NE(f.player.GetStep(), nullptr);
    EXPECT_EQ(f.player.GetStep()->limit, 2000);
    // One ms before the end the position is 2000 * (1 - (1 / 10000)^2), just short of 2000, and is
    // cut to 1999.
    EXPECT_EQ(f.player.GetStep()->Compute(9999), 1999);
    EXPECT_EQ(f.player.GetStep()->Compute(10000), 2000);

    // A release too fast for the step's fields stops at their largest
    // values instead of wrapping.
    PLAYER_FIXTURE fast;
    fast.player.StartFling(1e-6, 1, 100.0, 0);
    ASSERT_NE(fast.player.GetStep(), nullptr);
    EXPECT_EQ(fast.player.GetStep()->limit, 2147483647);
    EXPECT_EQ(fast.player.GetStep()->Compute(4294967294u), 2147483647);

    // x of 0 or less starts nothing, so no division by it.
    PLAYER_FIXTURE g;
    g.player.StartFling(0.0, 1, 3000.0, 0);
    g.player.StartFling(-1.0, 1, 3000.0, 0);
    EXPECT_EQ(g.player.GetStep(), nullptr);
    EXPECT_FALSE(g.player.HasTimer());

    // A start rate of 0 counts as 1 ms per unit: already at the top speed.
    PLAYER_FIXTURE h;
    h.player.StartAccelerating(0.0, 1, 0, 0);
    ASSERT_NE(h.player.GetStep(), nullptr);
    EXPECT_EQ(h.player.GetStep()->limit, -1);
    EXPECT_EQ(h.player.GetStep()->Compute(30), 30);
    // A start above the top speed has no ramp (and no negative one).
    h.player.StartAccelerating(0.5, 1, 3, 0);
    // 0.5 ms per unit is 2 units per ms, above the top speed of 1, so the position is simply the
    // time.
    EXPECT_EQ(h.player.GetStep()->Compute(30), 30);
    EXPECT_TRUE(h.player.GetStep()->fast);
    // From 0.5 unit per ms with slope 0.075 / 3 = 0.025: R = 20, E = 5.
    h.player.StartAccelerating(2.0, 1, 3, 0);
    // R is the length of the ramp, (1 - 0.5) / 0.025 = 20 ms, and E the distance lost against the
    // top speed, 0.5 * 20 / 2 = 5 units. The result of 6.25 is cut to 6.
    EXPECT_EQ(h.player.GetStep()->Compute(10), 6);    // 10 - 5 * 10 * 30 / 400
    EXPECT_EQ(h.player.GetStep()->Compute(20), 15);
    // Decelerating and sine steps: T = distance x rate.
    h.player.StartDecelerating(100, 2.0, 1, 0, 0);
    // T is 100 * 2.0 = 200 ms, so 100 ms is half-way, as in the step rows above.
    EXPECT_EQ(h.player.GetStep()->Compute(100), 75);
    h.player.StartSine(100, 2.0, 1, 0, 0);
    EXPECT_EQ(h.player.GetStep()->Compute(100), 70);
}

TEST(AnimationPlayerTest, ALimitedStepReportsUpToItsLimitThenStops) {
    PLAYER_FIXTURE f;
    f.Listen(1);
    // Ten units at 2 ms each, with 7 as the parameter that the calls must carry. The second firing
    // is at 38 ms, which gives 19, held at 10; its delta is only the 6 still missing, so the
    // deltas add up to the limit exactly. The stop is a call of its own with delta 0.
    f.player.StartTween(10, 2.0, 1, 7);
    EXPECT_TRUE(f.player.GetActiveModel().Get());
    f.timers.Fire(8);    // position 4
    f.timers.Fire(30);   // computed 19, held at 10
    const std::vector<CALL> expected = {{1, ANIMATION_PLAYER::STATE_MOVED, 4, 7},
                                        {1, ANIMATION_PLAYER::STATE_MOVED, 6, 7},
                                        {1, ANIMATION_PLAYER::STATE_STOPPED, 0, 7}};
    EXPECT_EQ(f.calls, expected);
    EXPECT_EQ(f.player.GetStep(), nullptr);
    EXPECT_FALSE(f.timers.HasTimer());
    EXPECT_FALSE(f.player.GetActiveModel().Get());
}

TEST(AnimationPlayerTest, DeltasFollowTheDirection) {
    struct CASE {
        int8_t direction;
        int32_t delta;
    };
    // A direction of 0 counts as backwards: 5 ms at 1 ms per unit give -5, just as for -1.
    for (const CASE& c : {CASE{1, 5}, CASE{-1, -5}, CASE{0, -5}}) {
        PLAYER_FIXTURE f;
        f.Listen(1);
        f.player.StartEndless(1.0, c.direction, 0);
        f.timers.Fire(5);
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0], (CALL{1, ANIMATION_PLAYER::STATE_MOVED_ENDLESS, c.delta, 0})) << int(c.direction);
    }
}

TEST(AnimationPlayerTest, AStepBeforeItsStartMovesNothing) {
    PLAYER_FIXTURE f;
    f.Listen(1);
    // The last argument delays the start by 50 ms, from 1000 to 1050. The first firing finds
    // position 0 and reports nothing rather than a move of 0. The second, 50 ms in, moves 100 * 50
    // * 150 / 10000 = 75 units.
    f.player.StartDecelerating(100, 1.0, 1, 0, 50);
    f.timers.Fire(50);   // elapsed 0
    EXPECT_TRUE(f.calls.empty());
    f.timers.Fire(50);
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST(AnimationPlayerTest, TweenInTheSameDirectionAddsTheDistanceStillToGo) {
    struct CASE {
        int8_t second;
        int32_t limit;
    };
    // Four of ten units are done when the second tween comes. In the same direction the six left
    // are added to the new five; in the other direction they are dropped and the new tween keeps
    // its own 5.
    for (const CASE& c : {CASE{1, 10 - 4 + 5}, CASE{-1, 5}}) {
        PLAYER_FIXTURE f;
        f.player.StartTween(10, 1.0, 1, 0);
        f.timers.Fire(4);
        f.player.StartTween(5, 1.0, c.second, 0);
        ASSERT_NE(f.player.GetStep(), nullptr);
        EXPECT_EQ(f.player.GetStep()->limit, c.limit) << int(c.second);
        EXPECT_EQ(f.timers.AddedCount(), 1);   // the timer is kept
    }
    PLAYER_FIXTURE f;
    f.player.StartTween(0, 1.0, 1, 0);
    EXPECT_EQ(f.player.GetStep(), nullptr);
}

TEST(AnimationPlayerTest, StopReportsOnlyWhenSomethingRanOrIsAsked) {
    struct CASE {
        bool running, finished, force;
        std::vector<CALL> expected;
    };
    // The last number is the parameter: the running step's own 9, or 1 when nothing was running. A
    // plain stop with nothing running is silent, while finished or force makes it report. With
    // finished set the state is FINISHED, whether or not a step ran.
    const CASE cases[] = {
        {false, false, false, {}},
        {false, true, false, {{1, ANIMATION_PLAYER::STATE_FINISHED, 0, 1}}},
        {false, false, true, {{1, ANIMATION_PLAYER::STATE_STOPPED, 0, 1}}},
        {true, false, false, {{1, ANIMATION_PLAYER::STATE_STOPPED, 0, 9}}},
        {true, true, false, {{1, ANIMATION_PLAYER::STATE_FINISHED, 0, 9}}},
    };
    for (const CASE& c : cases) {
        PLAYER_FIXTURE f;
        f.Listen(1);
        if (c.running) f.player.StartEndless(1.0, 1, 9);
        f.player.Stop(c.finished, c.force);
        EXPECT_EQ(f.calls, c.expected) << c.running << c.finished << c.force;
        // After a finished stop the active model reads true, even when no step ran.
        EXPECT_EQ(f.player.GetActiveModel().Get(), c.finished);
        EXPECT_FALSE(f.timers.HasTimer());
    }
}

TEST(AnimationPlayerTest, TimerAndHoldBackFollowTheStep) {
    PLAYER_FIXTURE f;
    EXPECT_FALSE(f.timers.HasTimer());
    f.player.StartEndless(1.0, 1, 0);
    ASSERT_TRUE(f.timers.HasTimer());
    EXPECT_EQ(f.timers.LastSpec().period, 0u);
    EXPECT_EQ(f.timers.LastSpec().flags, uint32_t(TIMER_SPEC::FIRE_MINIMIZED));
    f.timers.Fire(1);
    f.timers.Fire(1);
    f.player.Stop(false, false);
    // The two firings leave two requests for 100 frames, and the stop sets the count back to 0.
    EXPECT_EQ(f.scheduler.holdBacks, (std::vector<int32_t>{100, 100, 0}));
    EXPECT_FALSE(f.timers.HasTimer());
    f.timers.Fire(1);
    EXPECT_EQ(f.scheduler.holdBacks.size(), 3u);
}

TEST(AnimationPlayerTest, TheTimerCallbackCallsItsFunctionWithOwnerPayloadAndItself) {
    struct SEEN {
        ANIMATION_PLAYER* owner = nullptr;
        const TIMER_PAYLOAD* payload = nullptr;
        ANIMATION_TIMER_CALLBACK* callback = nullptr;
    };
    // Static, because the lambda below has no captures and can still name a static local.
    static SEEN seen;
    PLAYER_FIXTURE f;
    ANIMATION_TIMER_CALLBACK callback(
        [](ANIMATION_PLAYER* owner, const TIMER_PAYLOAD* payload, ANIMATION_TIMER_CALLBACK* self) {
            seen = {owner, payload, self};
        },
        &f.player);
    const TIMER_PAYLOAD payload{7, 1, nullptr};
    callback.Invoke(&payload);
    EXPECT_EQ(seen.owner, &f.player);
    EXPECT_EQ(seen.payload, &payload);
    EXPECT_EQ(seen.callback, &callback);
    EXPECT_TRUE(callback.IsBoundTo(&f.player));
    EXPECT_FALSE(callback.IsBoundTo(&payload));

    // The player's own timer is one, owned by the player.
    f.player.StartEndless(1.0, 1, 0);
    auto* timer = dynamic_cast<ANIMATION_TIMER_CALLBACK*>(f.timers.GetCallback());
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsBoundTo(&f.player));
    f.player.Stop(false, false);
}

TEST(AnimationPlayerTest, KeepsSteppingAcrossTheClockWrap) {
    // The clock starts 16 ms before the wrap, so the firings are at 0xFFFFFFFA and 0x0000000E.
    // Unsigned subtraction still gives 30 ms for the second; comparing the raw times would put it
    // before the start.
    PLAYER_FIXTURE f(0xFFFFFFF0u);
    f.Listen(1);
    f.player.StartTween(40, 1.0, 1, 0);
    f.timers.Fire(10);
    f.timers.Fire(20);   // the 32-bit tick count wrapped
    const std::vector<CALL> expected = {{1, 0, 10, 0}, {1, 0, 20, 0}};
    EXPECT_EQ(f.calls, expected);
}

TEST(AnimationPlayerTest, DestructionReportsBeforeDeletingListeners) {
    // Declared outside the block, so the log is still there after the player's destructor has
    // written to it. The parameter is 1, not the 5 the step was started with.
    std::vector<CALL> calls;
    {
        RECORDING_SCHEDULER scheduler;
        MANUAL_TIMER_HOST timers(0);
        ANIMATION_PLAYER player(&scheduler, timers);
        player.AddListener(std::make_unique<RECORDER>(1, &calls));
        player.StartEndless(1.0, 1, 5);
    }
    EXPECT_EQ(calls, (std::vector<CALL>{{1, ANIMATION_PLAYER::STATE_DESTROYED, 0, 1}}));
}

TEST(AnimationPlayerTest, ListenersAreRemovedByOwner) {
    PLAYER_FIXTURE f;
    f.Listen(1);
    f.Listen(2);
    f.Listen(3);
    f.Listen(2);
    f.Listen(4);
    f.player.RemoveListeners(RECORDER::OwnerKey(2));
    f.player.NotifyListeners(0, 1, 0);
    std::vector<int32_t> owners;
    for (const CALL& call : f.calls) owners.push_back(call.owner);
    EXPECT_EQ(owners, (std::vector<int32_t>{1, 3, 4}));
}

TEST(AnimationPlayerTest, ListenersMayChangeTheListDuringTheirCall) {
    struct CASE {
        const char* name;
        int32_t removedBy2;   // owner that listener 2 removes
        std::vector<int32_t> first, second;
    };
    // The first list is the round in which listener 2 makes the change, the second the round after
    // it. A removed later listener is not called any more in the same round; removing itself or an
    // earlier one must not make the walk skip listener 3.
    const CASE cases[] = {
        {"itself", 2, {1, 2, 3}, {1, 3}},
        {"a later one", 3, {1, 2}, {1, 2}},
        {"an earlier one", 1, {1, 2, 3}, {2, 3}},
    };
    for (const CASE& c : cases) {
        PLAYER_FIXTURE f;
        f.Listen(1);
        ANIMATION_PLAYER* player = &f.player;
        const int32_t target = c.removedBy2;
        // The captures are copies, since the recorder lives in f, which outlives the two locals
        // declared after it.
        f.Listen(2, [player, target] { player->RemoveListeners(RECORDER::OwnerKey(target)); });
        f.Listen(3);
        std::vector<int32_t> owners[2];
        for (auto& round : owners) {
            f.calls.clear();
            f.player.NotifyListeners(0, 1, 0);
            for (const CALL& call : f.calls) round.push_back(call.owner);
        }
        EXPECT_EQ(owners[0], c.first) << c.name;
        EXPECT_EQ(owners[1], c.second) << c.name;
    }
}

TEST(AnimationPlayerTest, AListenerMayStopOrReplaceTheStep) {
    PLAYER_FIXTURE f;
    ANIMATION_PLAYER* player = &f.player;
    // The action runs in each call, but the limit check lets it act only on the first tween, as
    // the replacement has limit 3. That one runs backwards, so no distance of the old tween is
    // added.
    f.Listen(1, [player] {
        if (player->GetStep() != nullptr && player->GetStep()->limit == 10) player->StartTween(3, 1.0, -1, 2);
    });
    f.player.StartTween(10, 1.0, 1, 0);
    f.timers.Fire(10);   // reaches the limit; the listener replaces the step
    ASSERT_NE(f.player.GetStep(), nullptr);
    EXPECT_EQ(f.player.GetStep()->limit, 3);
    EXPECT_TRUE(f.timers.HasTimer());
    // Five ms would be 5 units, held at 3; backwards that is -3, then the stop with the new
    // parameter 2.
    f.timers.Fire(5);
    EXPECT_EQ(f.calls.back(), (CALL{1, ANIMATION_PLAYER::STATE_STOPPED, 0, 2}));
    EXPECT_EQ(f.calls[f.calls.size() - 2], (CALL{1, ANIMATION_PLAYER::STATE_MOVED, -3, 2}));
}

}  // namespace animation_player_test

namespace {

TEST(PaceDeceleratingStepTest, SlowsFromTheStartPaceToTheEndPaceThenReportsFinished) {
    PACE_DECELERATING_STEP step(2.0, 1.0, 0.075, 0);
    // (1 / 1.0 - 1 / 2.0) / 0.075 = 6.67 ms, cut to 6.
    EXPECT_EQ(step.GetDuration(), 6u);
    const struct {
        uint32_t t;
        int32_t value;
        bool finished;
    } cases[] = {{0, 0, false}, {3, 3, false}, {5, 5, false}, {6, 5, true}, {10, 9, true}};
    for (const auto& c : cases) {
        // IsFinished answers for the latest Compute, so the order of the two checks matters. It
        // turns true at the duration itself: not yet at 5, but at 6.
        EXPECT_EQ(step.Compute(c.t), c.value) << c.t;
        EXPECT_EQ(step.IsFinished(), c.finished) << c.t;
    }
}

TEST(PaceDeceleratingStepTest, RatesAndPacesThatCannotSlowFinishAtOnce) {
    // 3 gives 0.075 / 3, while 0 cannot be a divisor and gets the fixed rate 500.
    EXPECT_DOUBLE_EQ(PACE_DECELERATING_STEP::RateFor(0), 500.0);
    EXPECT_DOUBLE_EQ(PACE_DECELERATING_STEP::RateFor(3), 0.025);
    const struct {
        // at10 is the position after 10 ms. Without a ramp the end pace alone counts: 10 / 2.0 = 5
        // in the first row, 10 / 1.0 = 10 in the second. A pace or rate of 0 moves nothing instead
        // of being divided by.
        double p0, p1, rate;
        int32_t at10;
    } cases[] = {
        {1.0, 2.0, 0.075, 5},   // speeding up: no ramp, the end pace at once
        {2.0, 1.0, 500.0, 10},  // a ramp shorter than a millisecond
        {0.0, 1.0, 0.075, 0},   // no start pace
        {2.0, 0.0, 0.075, 0},   // no end pace
        {2.0, 1.0, 0.0, 0},     // no rate
    };
    for (const auto& c : cases) {
        PACE_DECELERATING_STEP step(c.p0, c.p1, c.rate, 0);
        EXPECT_EQ(step.GetDuration(), 0u);
        EXPECT_EQ(step.Compute(10), c.at10) << c.p0 << " " << c.p1 << " " << c.rate;
        EXPECT_TRUE(step.IsFinished());
    }
}

}  // namespace
