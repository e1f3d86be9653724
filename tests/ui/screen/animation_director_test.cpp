// The animation director and its tweens: stepping by the tick difference,
// rounding, doubles, finishing, the smooth frames it asks for; the tween
// method of UI objects; and the screen's frame tick advancing a tween.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/service_ref.h"
#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/animation/animation_director.h"
#include "ui/elements/kvui_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace animation_director_test {
namespace {

using animation_test::RECORDING_SCHEDULER;
using KVUI_ANIMATION::DIRECTOR;

// Shared by both fixtures, so each sets its own starting time before a director reads the clock.
// It is a global because the director takes the clock as a plain function pointer, which can carry
// no state.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// A UI object that notes every property value set on it.
class RECORDING_OBJECT : public KVUI_OBJECT {
public:
    RECORDING_OBJECT() : KVUI_OBJECT(6) {}
    // Only notes the value and reports success; nothing is stored on the object. An int reads as
    // "X=3" and a double as "X=d0.500", so the log also shows which type the tween produced. A
    // value of another type leaves just the name and "=".
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        std::string text = std::string(GetGlobalAtomTable()->GetName(member)) + "=";
        if (value.GetType() == VT_INT) text += std::to_string(value.GetInt());
        // Five characters are kept whatever the size of the number: 0.5 gives "0.500", but 12.5
        // gives "12.50".
        if (value.GetType() == VT_DOUBLE) text += "d" + std::to_string(value.AsDouble()).substr(0, 5);
        log.push_back(text);
        return true;
    }
    std::vector<std::string> log;
};

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Defaults to a linear tween of ints. Passing asDouble makes the tween set doubles instead.
std::unique_ptr<TWEEN> MakeTween(DYNAMIC_OBJECT* target, const char* property, float from, float to, int32_t ms,
                                 const char* curve = "linear", bool asDouble = false) {
    return std::make_unique<TWEEN>(target, Atom(property), from, to, ms, LookupEasingCurve(curve), asDouble);
}

class AnimationDirectorTest : public ::testing::Test {
protected:
    // The clock moves first, because Tick works out the step from the difference to its previous
    // reading.
    void Advance(uint32_t ms) {
        g_now += ms;
        director.Tick();
    }

    // The clock is set before the director reads it.
    uint32_t start = g_now = 1000;
    // Declared before the director, which keeps a pointer to it, so the scheduler is also
    // destroyed after the director.
    RECORDING_SCHEDULER scheduler;
    DIRECTOR director{&FakeClock, &scheduler};
    DYNAMIC_OBJECT_REF holder;
    // Own assigns to the holder, so the holder has to be declared above this member and be
    // constructed already.
    RECORDING_OBJECT* object = Own(new RECORDING_OBJECT());

private:
    // The holder takes its reference before the creation reference is released. In the other order
    // the count would reach zero and the object would be gone before the holder had it.
    RECORDING_OBJECT* Own(RECORDING_OBJECT* made) {
        holder.Assign(made);
        made->Release();
        return made;
    }
};

TEST_F(AnimationDirectorTest, ALinearTweenStepsRoundedIntsEachTickAndIsThenRemoved) {
    director.Start(MakeTween(object, "X", 0, 10, 4));
    EXPECT_EQ(director.GetRunningCount(), 1u);
    for (int i = 0; i < 4; ++i) Advance(1);
    // The first entry comes from Start, the other four from the ticks. Each tick adds 2.5, and
    // halves round up: 2.5 becomes 3 and 7.5 becomes 8.
    EXPECT_EQ(object->log, (std::vector<std::string>{"X=0", "X=3", "X=5", "X=8", "X=10"}));
    EXPECT_EQ(director.GetRunningCount(), 0u);
    // Nothing more happens once it is gone.
    Advance(1);
    EXPECT_EQ(object->log.size(), 5u);
}

TEST_F(AnimationDirectorTest, ADoubleTweenSetsDoubles) {
    director.Start(MakeTween(object, "ALPHA", 0, 1, 2, "linear", true));
    Advance(1);
    Advance(1);
    EXPECT_EQ(object->log, (std::vector<std::string>{"ALPHA=d0.000", "ALPHA=d0.500", "ALPHA=d1.000"}));
}

TEST_F(AnimationDirectorTest, ATweenOfNoDurationIsAppliedOnceAndNeverListed) {
    // A zero or negative duration takes the same path: the end value is set at once, the start
    // value is skipped, and no smooth frames are requested.
    for (int32_t duration : {0, -5}) {
        object->log.clear();
        scheduler.holdBacks.clear();
        director.Start(MakeTween(object, "Y", 2, 7, duration));
        EXPECT_EQ(object->log, (std::vector<std::string>{"Y=7"})) << duration;
        EXPECT_EQ(director.GetRunningCount(), 0u);
        EXPECT_TRUE(scheduler.holdBacks.empty());
    }
}

TEST_F(AnimationDirectorTest, ATickAdvancesEveryTweenByTheTimeSinceTheLastAndDropsTheFinished) {
    director.Start(MakeTween(object, "A", 0, 100, 40));
    director.Start(MakeTween(object, "B", 0, 100, 100));
    // Drops the start values A=0 and B=0 that Start has already set, leaving only what the tick
    // does.
    object->log.clear();
    Advance(50);
    // The 50 ms step overshoots A's 40 ms, so A stops exactly at its end value and is removed,
    // while B is halfway through its 100 ms.
    EXPECT_EQ(object->log, (std::vector<std::string>{"A=100", "B=50"}));
    EXPECT_EQ(director.GetRunningCount(), 1u);
}

TEST_F(AnimationDirectorTest, RunningTweensKeepTheFramesSmooth) {
    // A tick with nothing running makes no request to the scheduler.
    Advance(5);
    EXPECT_TRUE(scheduler.holdBacks.empty());
    director.Start(MakeTween(object, "X", 0, 10, 2));
    EXPECT_EQ(scheduler.holdBacks, (std::vector<int32_t>{2}));
    Advance(1);
    Advance(1);
    // One request comes from Start and one from each tick that had a tween to step, including the
    // second tick, which finishes it. The third tick finds the list empty and adds none.
    EXPECT_EQ(scheduler.holdBacks, (std::vector<int32_t>{2, 2, 2}));
    Advance(1);
    EXPECT_EQ(scheduler.holdBacks.size(), 3u);
}

TEST_F(AnimationDirectorTest, TheTickDifferenceIsRightAcrossTheWrap) {
    g_now = 0xFFFFFFF0u;
    DIRECTOR wrapping(&FakeClock, nullptr);
    wrapping.Start(MakeTween(object, "X", 0, 100, 100));
    // Unsigned subtraction carries over the wrap: 0x10 minus 0xFFFFFFF0 is 32, so the tween of 100
    // ms stands at 32.
    g_now = 0x00000010u;
    wrapping.Tick();
    EXPECT_EQ(object->log.back(), "X=32");
}

TEST_F(AnimationDirectorTest, ATweenStartedWhileOthersStepWaitsForTheNextTick) {
    object->log.clear();
    auto* starter = new RECORDING_OBJECT();
    DYNAMIC_OBJECT_REF keep(starter);
    starter->Release();
    // Calls back into the director from inside Tick: setting the property to 5 starts a second
    // tween while the director is still stepping its tweens.
    class STARTING_OBJECT : public RECORDING_OBJECT {
    public:
        explicit STARTING_OBJECT(DIRECTOR& d, DYNAMIC_OBJECT* t) : director(d), target(t) {}
        bool SetProperty(uint32_t member, const VARIANT& value) override {
            RECORDING_OBJECT::SetProperty(member, value);
            // Start sets X=0 first, which does not match. X reaches 5 in the first 5 ms tick, so
            // the nested Start happens within that tick.
            if (!started && value.GetInt() == 5) {
                started = true;
                director.Start(MakeTween(target, "Z", 0, 10, 10));
            }
            return true;
        }
        DIRECTOR& director;
        DYNAMIC_OBJECT* target;
        bool started = false;
    };
    auto* trigger = new STARTING_OBJECT(director, object);
    DYNAMIC_OBJECT_REF keepTrigger(trigger);
    trigger->Release();
    director.Start(MakeTween(trigger, "X", 0, 10, 10));
    Advance(5);
    // Z was applied once by Start, and not stepped in the tick that made it.
    EXPECT_EQ(object->log, (std::vector<std::string>{"Z=0"}));
    // Z now gets its first step of 5 ms out of 10, while X reaches its end.
    Advance(5);
    EXPECT_EQ(object->log, (std::vector<std::string>{"Z=0", "Z=5"}));
}

// --- The tween method and the screen's frame tick ---

class TEST_DIRECTOR_FACTORY final : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new DIRECTOR(&FakeClock, nullptr); }
};

class TweenMethodTest : public screen_test::SCREEN_TEST {
protected:
    // The clock is set before a director can be created, and the test director is then preferred
    // by name so that lookups of the interface resolve to it.
    void RegisterServices() override {
        g_now = 5000;
        const IMPL_ENTRY entries[] = {{&factory_, &KVUI_ANIMATION::IDIRECTOR::NAME(), "TEST_DIRECTOR", 0}};
        repository_->RegisterImplementations(&executable_, entries, 1);
        repository_->RegisterFactories(entries, 1);
        repository_->PreferImplementation(KVUI_ANIMATION::IDIRECTOR::NAME(), "TEST_DIRECTOR");
    }
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        object = new RECORDING_OBJECT();
        holder.Assign(object);
        object->Release();
    }
    // Lets go of the object before the base fixture takes down its own state.
    void TearDown() override {
        holder.Assign(nullptr);
        SCREEN_TEST::TearDown();
    }
    // Calls tween over the arguments; the stack keeps what the call left.
    int32_t Tween(VARIANT_ARRAY& stack) {
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        return object->CallMethod(Atom("tween"), frame);
    }
    static void PushText(VARIANT_ARRAY& stack, const char* text) {
        VARIANT value;
        value.SetString(text);
        stack.AddCopy(value);
        value.Clear();
    }
    static void PushDouble(VARIANT_ARRAY& stack, double number) {
        VARIANT value;
        value.SetDouble(number);
        stack.AddCopy(value);
        value.Clear();
    }
    // Looks the director up through the service reference, as the fixture holds no pointer to it.
    // The result is also 0 if none can be acquired.
    size_t Running() {
        SERVICE_REF<KVUI_ANIMATION::IDIRECTOR> director;
        return director.Acquire() ? director->GetRunningCount() : 0;
    }
    // Drives the director only through the screen. The clock is advanced first, so the payload and
    // the director's own clock agree on the time.
    void Frame(uint32_t ms) {
        g_now += ms;
        TIMER_PAYLOAD frame{g_now, 1, nullptr};
        screen->Tick(frame);
    }

    TEST_DIRECTOR_FACTORY factory_;
    DYNAMIC_OBJECT_REF holder;
    RECORDING_OBJECT* object = nullptr;
};

TEST_F(TweenMethodTest, TheScreensFrameTickAdvancesATweenStartedByTheMethod) {
    VARIANT_ARRAY stack;
    // The arguments go in the order property, start, end, duration, curve, and the call leaves all
    // five on the stack.
    PushText(stack, "X");
    stack.PushInt(0);
    stack.PushInt(10);
    stack.PushInt(4);
    PushText(stack, "linear");
    EXPECT_EQ(Tween(stack), 0);
    EXPECT_EQ(stack.GetCount(), 5);
    EXPECT_EQ(Running(), 1u);
    for (int i = 0; i < 4; ++i) Frame(1);
    EXPECT_EQ(object->log, (std::vector<std::string>{"X=0", "X=3", "X=5", "X=8", "X=10"}));
    EXPECT_EQ(Running(), 0u);
}

TEST_F(TweenMethodTest, AStartGivenAsADoubleMakesDoubleValuesAndTheCurveDefaults) {
    VARIANT_ARRAY stack;
    PushText(stack, "ALPHA");
    // The type of the start value alone selects doubles here, as the end value is an int.
    PushDouble(stack, 0.0);
    stack.PushInt(100);
    stack.PushInt(1000);
    PushText(stack, "cubic");   // no variant: quadratic in-out
    Tween(stack);
    Frame(250);
    // At 250 of 1000 ms the progress is 0.25. Quadratic in-out gives 2 * 0.25 * 0.25 = 0.125,
    // which over a range of 100 is 12.5; a linear curve would give 25.
    EXPECT_EQ(object->log, (std::vector<std::string>{"ALPHA=d0.000", "ALPHA=d12.50"}));
}

TEST_F(TweenMethodTest, OtherArgumentShapesStartNothing) {
    struct SHAPE {
        const char* label;
        // A plain function pointer is enough, since the lambdas capture nothing and the push
        // helpers are static.
        void (*push)(VARIANT_ARRAY&);
    } shapes[] = {
        {"three arguments", [](VARIANT_ARRAY& s) { PushText(s, "X"), s.PushInt(0), s.PushInt(1); }},
        {"property not a text", [](VARIANT_ARRAY& s) { s.PushInt(1), s.PushInt(0), s.PushInt(1), s.PushInt(5); }},
        {"end a text", [](VARIANT_ARRAY& s) { PushText(s, "X"), s.PushInt(0), PushText(s, "1"), s.PushInt(5); }},
        {"duration a double", [](VARIANT_ARRAY& s) { PushText(s, "X"), s.PushInt(0), s.PushInt(1), PushDouble(s, 5); }},
    };
    for (const SHAPE& shape : shapes) {
        VARIANT_ARRAY stack;
        shape.push(stack);
        EXPECT_EQ(Tween(stack), 0) << shape.label;
        // An empty log shows that not even the start value was set.
        EXPECT_TRUE(object->log.empty()) << shape.label;
        EXPECT_EQ(Running(), 0u) << shape.label;
    }
}

TEST_F(TweenMethodTest, ReleasingTheUiLetsGoOfRunningTweens) {
    VARIANT_ARRAY stack;
    PushText(stack, "X");
    stack.PushInt(0);
    stack.PushInt(10);
    stack.PushInt(100);
    // Four arguments are enough, as the curve may be left out. No frame follows, so the tween is
    // still running when the UI is released.
    Tween(stack);
    // One reference belongs to the holder and the other to the running tween, which keeps its
    // target alive. Releasing the UI drops the second.
    EXPECT_EQ(object->GetRefCount(), 2u);
    screen->ReleaseUi();
    EXPECT_EQ(object->GetRefCount(), 1u);
}

}  // namespace
}  // namespace animation_director_test
