// The wheel: its value (wrapping, clamping, the model), the notch sound,
// settling on the grid, dragging, the release's fling or settling, the
// press with its listeners and delayed click, the shared player and
// "scroll_by". A clock and timers the test moves, the screen's input
// dispatcher on its own (injected events recorded), and a sound graph
// that records the effects.
#include "ui/lists/containers/wheel.h"

#include "ui/lists/containers/container_element_types.h"

#include "basic/implementation_registry.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/ranged_int_model.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/lists/container_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wheel_test {

using namespace container_test;

using screen_test::PlayedEffects;
// It is made once for all tests, because each SetUp puts its raw pointer into the entry of a new
// repository; it has to outlive every one of them.
const std::unique_ptr<IMPL_FACTORY> g_graphFactory = screen_test::MakeRecordingSoundGraphFactory();

// The program's pieces a wheel meets: a clock moved by the test with any
// number of timers, the dispatcher (its synthetic events recorded) and an
// object standing for the screen.
class TEST_HOST : public WHEEL_HOST, public ANIMATION_TIMER_HOST, public CALLBACK_OWNER, public RAW_INPUT_HANDLER {
public:
    // The host makes itself the dispatcher's raw input handler, so events the wheel injects come
    // back to HandleRawInput as text. The destructor takes it out again before the members go, so
    // the dispatcher is not left with a pointer to a half-destroyed host.
    explicit TEST_HOST(DYNAMIC_OBJECT* screenObject) : screen(screenObject) { input.SetRawInputHandler(this); }
    ~TEST_HOST() { input.SetRawInputHandler(nullptr); }

    ANIMATION_TIMER_HOST& GetTimers() override { return *this; }
    int32_t GetDpi() override { return dpi; }
    KVUI_INPUT* GetInput() override { return &input; }
    DYNAMIC_OBJECT* GetScreenObject() override { return screen; }

    // The host takes over the callback, and the data only when the spec says OWNS_DATA; otherwise
    // the data stays the caller's and just its pointer is kept. The holder handed back carries the
    // callback's address, by which ReleaseHolder finds the timer again.
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) override {
        auto timer = std::make_unique<TIMER>();
        timer->callback.reset(callback);
        timer->period = spec->period;
        timer->due = now + spec->period;
        if ((spec->flags & TIMER_SPEC::OWNS_DATA) != 0) timer->owned.reset(spec->data);
        timer->data = spec->data;
        timers.push_back(std::move(timer));
        return CALLBACK_HOLDER(this, callback);
    }
    uint32_t Now() override { return now; }
    void ReleaseHolder(CALLBACK_HOLDER* holder, int) override {
        for (auto& timer : timers) {
            // A released timer is marked and stays in the list. A callback may release its own
            // timer while Advance is still running it, and erasing it there would destroy the
            // running callback and shift the list under the loop.
            if (timer->callback.get() == holder->cookie) timer->live = false;
        }
    }
    void HandleRawInput(uint32_t type, int32_t x, int32_t y) override {
        injected.push_back(std::to_string(type) + "@" + std::to_string(x) + "," + std::to_string(y));
    }

    // Moves the clock in steps of `step`, firing the timers due at each.
    void Advance(uint32_t ms, uint32_t step = 5) {
        // Time moves in whole steps, so a duration that is no multiple of the step runs over: 6 ms
        // in steps of 5 move the clock by 10. A timer fires at most once per step, even when its
        // period is shorter, so tests that need exact values use steps of 1.
        for (uint32_t done = 0; done < ms; done += step) {
            now += step;
            // The loop goes by index and asks for the size anew, because a callback may add a
            // timer and make the vector move its storage. The reference taken below stays good all
            // the same, since the vector holds pointers to the timers.
            for (size_t i = 0; i < timers.size(); ++i) {
                TIMER& timer = *timers[i];
                // The signed difference keeps the comparison right when the 32-bit clock wraps:
                // with now at 5 and due at 0xFFFFFFFB it is 10, so the timer is due, while a plain
                // comparison would call it early.
                if (!timer.live || int32_t(now - timer.due) < 0) continue;
                // The next time is counted from now, not from the time missed, so a late timer
                // does not fire several times to catch up. It is set before the call, so the
                // callback already sees a timer that is scheduled again.
                timer.due = now + timer.period;
                TIMER_PAYLOAD payload{now, 1, timer.data};
                timer.callback->Invoke(&payload);
            }
        }
    }
    // The period serves to tell timers apart: a test picks a click delay, such as 200, that sets
    // the click's timer apart from the ones that drive the players.
    int32_t LiveTimers(uint32_t period) const {
        int32_t count = 0;
        for (const auto& timer : timers) count += timer->live && timer->period == period ? 1 : 0;
        return count;
    }

    struct TIMER {
        std::unique_ptr<TIMER_CALLBACK> callback;
        std::unique_ptr<TIMER_DATA> owned;
        TIMER_DATA* data = nullptr;
        uint32_t period = 0;
        uint32_t due = 0;
        bool live = true;
    };
    uint32_t now = 100000;
    int32_t dpi = 120;
    // Not owned. The fixture releases this object only after the host is gone.
    DYNAMIC_OBJECT* screen;
    KVUI_INPUT input;
    std::vector<std::unique_ptr<TIMER>> timers;
    std::vector<std::string> injected;
};

class WheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list of played effects is shared by all tests of the program, so it is emptied
        // before and after each one.
        PlayedEffects().clear();
        repository_ = new REPOSITORY(&executable_);
        const IMPL_ENTRY entry{g_graphFactory.get(), &SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        // The recorder is registered first and then named as the preferred sound graph, so a sound
        // played by a wheel lands in PlayedEffects instead of going to a device.
        repository_->PreferImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH");
        layer_ = MakeLayer(480, 272);
        // Two layers with different parts: layer_ holds the wheels, while screenObject_ is the key
        // under which the dispatcher keeps the pointer listeners.
        screenObject_ = MakeLayer(480, 272);
        host_ = std::make_unique<TEST_HOST>(screenObject_);
    }
    void TearDown() override {
        // The order matters. The layer and its wheels go first, while the host whose timers and
        // dispatcher they use still exists. The host goes before the screen object it points to,
        // and the repository after all of them. The double size is a global setting and is put
        // back for the next test.
        layer_->Release();
        host_.reset();
        screenObject_->Release();
        repository_->Destroy();
        PlayedEffects().clear();
        SetUiDoubleSize(false);
    }

    // The layer keeps the wheel, so tests do not release the pointer they get. A test that takes a
    // wheel off the layer first adds a reference of its own. Several wheels in one test share the
    // host, its clock and its dispatcher.
    WHEEL* MakeWheel() {
        auto* wheel = new WHEEL(layer_, *host_);
        wheel->SetPosition(0, 0);
        wheel->SetSize(100, 200);
        layer_->AddChild(wheel);
        return wheel;
    }
    // The value passed in is used up: it is cleared here after the property is set, so callers
    // hand over a fresh one and do not clear it themselves.
    static void Set(WHEEL& wheel, const char* name, VARIANT value) {
        wheel.SetProperty(Atom(name), value);
        value.Clear();
    }
    static VARIANT Nil() { return VARIANT(); }
    // A handler attribute that counts its calls.
    static script_fakes::RECORDING_CALLABLE* GiveHandler(WHEEL& wheel, uint32_t atom) {
        auto* function = new script_fakes::RECORDING_CALLABLE();
        VARIANT value;
        value.SetObject(function);
        wheel.SetAttr(atom, value);
        value.Clear();
        // The creator's reference is given up, so the function lives by the wheel's attribute
        // alone. The pointer returned is good for counting calls as long as the wheel keeps that
        // handler.
        function->Release();
        return function;
    }
    // The press goes straight to the wheel, past the dispatcher. Moves and releases go through the
    // dispatcher's listeners instead, so they reach a wheel only after its press has registered
    // there.
    void Press(WHEEL& wheel, int32_t x, int32_t y) {
        POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, x, y);
        wheel.HandleEvent(press);
    }
    // A pointer record as the dispatcher hands it to the screen's early
    // listeners; answers the event's flags afterwards.
    uint32_t Pointer(uint32_t type, int32_t x, int32_t y, uint32_t afterMs = 10) {
        // The clock moves before the event is made, in one step, so consecutive records are
        // afterMs apart. The speed of a drag is worked out from these times; without the advance
        // all samples would fall on the same moment.
        host_->Advance(afterMs, afterMs);
        POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS, x, y);
        host_->input.GetListeners().Run(screenObject_, true, event, nullptr);
        return event.flags;
    }
    uint32_t Move(int32_t y, uint32_t afterMs = 10) { return Pointer(UI_EVENT_MOVE, 50, y, afterMs); }
    uint32_t Release(int32_t y, uint32_t afterMs = 10) { return Pointer(UI_EVENT_RELEASE, 50, y, afterMs); }
    // Runs the player until it rests (at most two seconds).
    void RunPlayer(WHEEL& wheel) {
        // 400 rounds of 5 ms make the two seconds. The loop ends early when the player has no
        // step, and the limit keeps an endless step from hanging the test.
        for (int i = 0; i < 400 && wheel.GetPlayer()->GetStep() != nullptr; ++i) host_->Advance(5);
    }
    size_t ListenerCount() const {
        // No list for the screen object counts the same as an empty one, so a test can ask before
        // the first press and after the last release.
        const auto* array = host_->input.GetListeners().Find(screenObject_);
        return array != nullptr ? array->size() : 0;
    }

    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY* repository_ = nullptr;
    KVUI_LAYER* layer_ = nullptr;
    KVUI_LAYER* screenObject_ = nullptr;
    std::unique_ptr<TEST_HOST> host_;
};

class ELEMENT_HOLDING_LAYER : public KVUI_LAYER {
public:
    ELEMENT_HOLDING_LAYER() : KVUI_LAYER(nullptr) { SetShowState(1); }
    // The layer accepts every type of element, so the tag's method can put the wheel on it without
    // the set-up of a real screen layer.
    bool HoldsElements(uint32_t /*type*/) const override { return true; }
};

TEST_F(WheelTest, TheTagMakesAWheelOfTheProgram) {
    ELEMENT_TYPE_TABLE table;
    RegisterContainerElementTypes(table);
    auto* layer = new ELEMENT_HOLDING_LAYER();
    DYNAMIC_OBJECT* object = InvokeTableMethod(table, Atom("WHEEL"), *layer);
    auto* wheel = dynamic_cast<WHEEL*>(object);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetOwnerLayer(), layer);
    // A wheel made by its tag uses the program's own host, not the fixture's, so the test's clock
    // and dispatcher play no part here.
    EXPECT_EQ(&wheel->GetHost(), &ProgramWheelHost());
    // No GUI service: 120 dpi.
    EXPECT_EQ(wheel->GetDeceleration(), 100);
    object->Release();
    layer->Release();
}

TEST_F(WheelTest, StartsWithItsDefaults) {
    WHEEL* wheel = MakeWheel();
    EXPECT_EQ(wheel->GetMinimum(), WHEEL::NO_MINIMUM);
    EXPECT_EQ(wheel->GetMaximum(), WHEEL::NO_MAXIMUM);
    EXPECT_EQ(wheel->GetValue(), 0);
    EXPECT_EQ(wheel->GetDeceleration(), 100);   // POWERLESSNESS 10 at 120 dpi
    EXPECT_EQ(wheel->GetFixedValue(), 1);
    EXPECT_EQ(wheel->GetFlingTimeLimit(), 300);
    EXPECT_EQ(wheel->GetMinimumMove(), 8);
    EXPECT_EQ(wheel->GetNotch(), 20);
    EXPECT_EQ(wheel->GetClickDelay(), 0);
    EXPECT_DOUBLE_EQ(wheel->GetSlowestFling(), 1.0);
    EXPECT_TRUE(wheel->OwnsPlayer());
    EXPECT_FALSE(wheel->UsesFocus());
    EXPECT_STREQ(wheel->GetClassName(), "WHEEL");

    SetUiDoubleSize(true);
    WHEEL* large = MakeWheel();
    // With the double size the default of 8 becomes 16, and a distance given through the property
    // is doubled as well: 5 gives 10.
    EXPECT_EQ(large->GetMinimumMove(), 16);
    Set(*large, "MINMOVETOSCROLL", Int(5));
    EXPECT_EQ(large->GetMinimumMove(), 10);
}

TEST_F(WheelTest, ValueWrapsOnACircularWheelAndIsClampedOnAnother) {
    struct CASE {
        bool circular;
        int32_t min, max, given, expected;
    };
    // A turn is MAX - MIN positions long, not one more: with 0 to 10, 11 becomes 1, 33 becomes 3
    // and -25 becomes 5. Both ends stay as given, so 10 is kept and not turned into 0. A range
    // with no length or with its ends swapped has no turn to wrap by and gives MIN: 9 in 5 to 5 is
    // 5, and 1 in 7 to 3 is 7.
    const CASE cases[] = {
        {true, 0, 10, 11, 1},  {true, 0, 10, -1, 9},
        {true, 0, 10, 13, 3},  {true, 0, 10, -2, 8},  {true, 0, 10, 10, 10}, {true, 0, 10, 0, 0},
        {true, 0, 10, 33, 3},  {true, 0, 10, -25, 5}, {true, 5, 5, 9, 5},    {true, 7, 3, 1, 7},
        {false, 0, 10, 12, 10}, {false, 0, 10, -4, 0}, {false, 0, 10, 6, 6},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        // The kind of wheel and its range are set before the value, because the value is wrapped
        // or clamped when it is written.
        Set(*wheel, "CIRCULAR", Int(c.circular ? 1 : 0));
        Set(*wheel, "MIN", Int(c.min));
        Set(*wheel, "MAX", Int(c.max));
        Set(*wheel, "value", Int(c.given));
        EXPECT_EQ(ReadInt(*wheel, "value"), c.expected) << c.given << (c.circular ? " circular" : "");
        EXPECT_EQ(ReadInt(*wheel, "VALUE"), c.expected);
    }

    // Clamping stops a running motion; ONCHANGE runs once per change only.
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "MAX", Int(10));
    // ONCHANGE given as a property is kept as the handler.
    auto* onChange = new script_fakes::RECORDING_CALLABLE();
    VARIANT handler;
    handler.SetObject(onChange);
    Set(*wheel, "ONCHANGE", handler);
    onChange->Release();
    wheel->GetPlayer()->StartEndless(1.0, 1, 1);
    // The answer tells whether the value changed, not whether it was taken as asked: 12 becomes
    // 10, which differs from 0, so it is true. Setting 10 again changes nothing, answers false and
    // does not run ONCHANGE, which leaves one call in all.
    EXPECT_TRUE(wheel->SetValue(12));
    EXPECT_EQ(wheel->GetValue(), 10);
    EXPECT_EQ(wheel->GetPlayer()->GetStep(), nullptr);
    EXPECT_FALSE(wheel->SetValue(10));
    EXPECT_EQ(onChange->calls.size(), 1u);
}

TEST_F(WheelTest, ANotchSoundsWhenTheMoveCrossesIntoAnotherNotch) {
    struct CASE {
        const char* name;
        int32_t from, to, notch;
        bool quiet, noSound;
        size_t played;
    };
    // A position belongs to the notch position / size: with 20, both 9 and 12 are in notch 0,
    // while 19 and 21 are in 0 and 1. The sound depends on the notch changing, not on the
    // distance. A size of 0 means there are no notches, so even a move from 19 to 41 is silent.
    const CASE cases[] = {
        {"within notch 0", 9, 12, 20, false, false, 0},
        {"into notch 1", 19, 21, 20, false, false, 1},
        {"back into notch 0", 21, 19, 20, false, false, 1},
        {"quiet step", 19, 21, 20, true, false, 0},
        {"NOSOUND", 19, 21, 20, false, true, 0},
        {"no notch", 19, 41, 0, false, false, 0},
    };
    for (const CASE& c : cases) {
        PlayedEffects().clear();
        WHEEL* wheel = MakeWheel();
        wheel->SetValue(c.from);
        // The position last sounded at is set to the start by hand, so the move under test is
        // compared with c.from and not with whatever the setting up left.
        wheel->SetLastSoundPosition(c.from);
        Set(*wheel, "SOUNDVALUE", Int(c.notch));
        if (c.noSound) wheel->SetDisplayBits(COMMON::NOSOUND);
        wheel->MoveTo(c.to, true, c.quiet);
        EXPECT_EQ(wheel->GetValue(), c.to) << c.name;
        ASSERT_EQ(PlayedEffects().size(), c.played) << c.name;
        if (c.played == 1) {
            EXPECT_EQ(PlayedEffects()[0], "effects.ui.wheel");
            // The position itself is remembered, not the edge of the notch: after 19 to 21 it is
            // 21, not 20.
            EXPECT_EQ(wheel->GetLastSoundPosition(), c.to) << c.name;
        }
    }
}

TEST_F(WheelTest, KeywordsAndFlagsOfTheProperties) {
    WHEEL* wheel = MakeWheel();
    // FIXINGMETHOD: lower-cased whole words; others leave it, nil is "move".
    struct STEP {
        const char* text;   // null: nil
        int32_t method;
    };
    // The steps run on one wheel and build on each other: MOVE and nil each come after a step that
    // left the method at 1, so the change back to 0 can be seen.
    for (const STEP& step : {STEP{"Direction", 1}, STEP{"spin", 1}, STEP{"MOVE", 0}, STEP{"DIRECTION", 1},
                             STEP{nullptr, 0}}) {
        Set(*wheel, "FIXINGMETHOD", step.text != nullptr ? Narrow(step.text) : Nil());
        EXPECT_EQ(wheel->GetFixingMethod(), step.method) << (step.text != nullptr ? step.text : "nil");
    }
    Set(*wheel, "MINMOVETOSCROLL", Int(12));
    EXPECT_EQ(wheel->GetMinimumMove(), 12);
    // A value that is no int brings back the default, and the default follows the double size too:
    // 8 here, 16 below.
    Set(*wheel, "MINMOVETOSCROLL", Narrow("x"));
    EXPECT_EQ(wheel->GetMinimumMove(), 8);
    SetUiDoubleSize(true);
    Set(*wheel, "MINMOVETOSCROLL", Narrow("x"));
    EXPECT_EQ(wheel->GetMinimumMove(), 16);
    SetUiDoubleSize(false);

    // OPAQUE and OPPOSITE: nil sets them; a value gives its truth (OPPOSITE
    // its low bit).
    Set(*wheel, "OPAQUE", Nil());
    EXPECT_NE(wheel->GetFlags() & WHEEL::OPAQUE, 0u);
    Set(*wheel, "OPAQUE", Int(0));
    EXPECT_EQ(wheel->GetFlags() & WHEEL::OPAQUE, 0u);
    // 2 is not zero, yet its low bit is, so the flag is off. For a flag that takes a value's plain
    // truth 2 would count as on.
    Set(*wheel, "OPPOSITE", Int(2));
    EXPECT_EQ(wheel->GetFlags() & WHEEL::OPPOSITE, 0u);
    Set(*wheel, "OPPOSITE", Nil());
    EXPECT_NE(wheel->GetFlags() & WHEEL::OPPOSITE, 0u);
    Set(*wheel, "CIRCULAR", Int(1));
    Set(*wheel, "HORIZONTAL", Int(1));
    EXPECT_EQ(wheel->GetFlags() & (WHEEL::CIRCULAR | WHEEL::HORIZONTAL), WHEEL::CIRCULAR | WHEEL::HORIZONTAL);

    // The click delay: ONRELEASECLICK true is -1, false 0; DELAY_CLICK an
    // int, else 0.
    Set(*wheel, "ONRELEASECLICK", Int(1));
    EXPECT_EQ(wheel->GetClickDelay(), -1);
    Set(*wheel, "ONRELEASECLICK", Int(0));
    EXPECT_EQ(wheel->GetClickDelay(), 0);
    Set(*wheel, "DELAY_CLICK", Int(250));
    EXPECT_EQ(wheel->GetClickDelay(), 250);
    Set(*wheel, "DELAY_CLICK", Narrow("soon"));
    EXPECT_EQ(wheel->GetClickDelay(), 0);

    // Defaults for values of another type.
    Set(*wheel, "SOUNDVALUE", Narrow("x"));
    Set(*wheel, "AUTOROLL_TIMELIMIT", Narrow("x"));
    Set(*wheel, "FIXEDVALUE", Narrow("x"));
    EXPECT_EQ(wheel->GetNotch(), 20);
    EXPECT_EQ(wheel->GetFlingTimeLimit(), 300);
    EXPECT_EQ(wheel->GetFixedValue(), 1);
}

TEST_F(WheelTest, SettlingRestsOnTheGrid) {
    struct CASE {
        const char* name;
        const char* method;
        int32_t position;
        int8_t direction;   // the way the wheel went
        int32_t rest;
    };
    // With a grid of 10, "move" compares the distances: 23 is 3 from 20 and 7 from 30. At 25 both
    // are 5 and the direction decides. "direction" ignores the distance and goes to the next grid
    // line on the way. Below zero the lines must not swap sides: -23 going down ends at -30, not
    // at -20 as a division that cuts towards zero would give.
    const CASE cases[] = {
        {"move: back to the nearer", "move", 23, -1, 20},
        {"move: on to the nearer", "move", 27, -1, 30},
        {"move: nearer whatever the way", "move", 23, 1, 20},
        {"move: a tie goes the way it went", "move", 25, 1, 30},
        {"direction: on the way down", "direction", 27, -1, 20},
        {"direction: on the way up", "direction", 23, 1, 30},
        {"move below zero", "move", -23, -1, -20},
        {"direction below zero", "direction", -23, -1, -30},
        {"on the grid", "move", 40, 1, 40},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        Set(*wheel, "FIXEDVALUE", Int(10));
        Set(*wheel, "FIXINGMETHOD", Narrow(c.method));
        wheel->SetValue(c.position);
        // The wheel was placed, not turned, so the player is told by hand which way the last
        // motion went. Settle reads it for ties and for "direction".
        wheel->GetPlayer()->SetDirection(c.direction);
        wheel->Settle(true);
        RunPlayer(*wheel);
        EXPECT_EQ(wheel->GetValue(), c.rest) << c.name;
    }

    // The tween of a turn back by 3 from 23.
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "FIXEDVALUE", Int(10));
    wheel->SetValue(23);
    wheel->GetPlayer()->SetDirection(-1);
    wheel->Settle(false);
    ASSERT_NE(wheel->GetPlayer()->GetStep(), nullptr);
    // A step's limit is the distance and has no sign; the way is kept apart in the player's
    // direction. Going from 23 to 20 is therefore 3 with -1.
    EXPECT_EQ(wheel->GetPlayer()->GetStep()->limit, 3);
    EXPECT_EQ(wheel->GetPlayer()->GetDirection(), -1);
    // A FIXEDVALUE below 1 counts as 1: every position rests.
    Set(*wheel, "FIXEDVALUE", Int(0));
    EXPECT_EQ(wheel->GetFixedValue(), 1);
}

TEST_F(WheelTest, DraggingTurnsTheWheelPastTheMinimumMove) {
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "OPAQUE", Nil());
    host_->input.SetPressed(wheel);
    // The dispatcher is told of the pressed element and the press point separately, because Press
    // goes past it. The event injected when the drag takes over carries this point, 50,100, and
    // not the finger's place at that moment.
    host_->input.PressPointer(50, 100);
    Press(*wheel, 50, 100);
    // 8 pixels are not yet a drag.
    EXPECT_EQ(Move(108) & UI_EVENT::STOPPED, 0u);
    EXPECT_EQ(wheel->GetValue(), 0);
    EXPECT_TRUE(host_->injected.empty());
    // 9 are: the wheel turns with the finger and takes the press over.
    EXPECT_NE(Move(109) & UI_EVENT::STOPPED, 0u);
    // The drag counts from the press point, not from where the minimum was passed: 109 - 100 is 9,
    // and the later move to 129 gives 29. The first 8 pixels are held back but not lost.
    EXPECT_EQ(wheel->GetValue(), 9);
    EXPECT_EQ(wheel->GetLastDelta(), 9);
    EXPECT_EQ(host_->injected, std::vector<std::string>{"9@50,100"});
    Move(129);
    EXPECT_EQ(wheel->GetValue(), 29);
    EXPECT_EQ(wheel->GetSamples().size(), 3u);

    // OPPOSITE: the value goes against the finger, the image with it.
    WHEEL* opposite = MakeWheel();
    Set(*opposite, "OPPOSITE", Nil());
    Set(*opposite, "OPAQUE", Nil());
    Set(*opposite, "value", Int(50));
    Press(*opposite, 50, 100);
    Move(110);
    // The finger goes 10 down, so the value goes from 50 to 40, while the delta for the image
    // keeps the finger's sign and is +10. Code that uses one for the other has to mind OPPOSITE.
    EXPECT_EQ(opposite->GetValue(), 40);
    EXPECT_EQ(opposite->GetLastDelta(), 10);

    // A horizontal wheel follows x.
    WHEEL* horizontal = MakeWheel();
    Set(*horizontal, "HORIZONTAL", Int(1));
    Press(*horizontal, 100, 50);
    Pointer(UI_EVENT_MOVE, 120, 50);
    EXPECT_EQ(horizontal->GetValue(), 20);
}

TEST_F(WheelTest, AShortDragActsAsAClick) {
    struct CASE {
        bool large;
        int32_t move;
    };
    // Both moves are exactly the minimum, 8 and the doubled 16, and a drag needs more than that,
    // so the value stays 0 and the release counts as a click.
    for (const CASE& c : {CASE{false, 8}, CASE{true, 16}}) {
        SetUiDoubleSize(c.large);
        host_->injected.clear();
        WHEEL* wheel = MakeWheel();
        Set(*wheel, "ONRELEASECLICK", Int(1));
        Press(*wheel, 50, 100);
        Move(100 + c.move);
        const uint32_t flags = Release(100 + c.move);
        EXPECT_EQ(wheel->GetValue(), 0);
        // The real release is canceled, and the wheel injects a pair of events in its place. Both
        // carry the point of the release, not that of the press.
        EXPECT_NE(flags & UI_EVENT::CANCELED, 0u);
        const std::vector<std::string> click{"4@50," + std::to_string(100 + c.move),
                                             "5@50," + std::to_string(100 + c.move)};
        EXPECT_EQ(host_->injected, click) << c.move;
        EXPECT_EQ(ListenerCount(), 0u);
    }
}

TEST_F(WheelTest, AQuickReleaseFlingsAlongTheLastRun) {
    struct CASE {
        const char* name;
        std::vector<int32_t> moves;   // 10 ms apart
        int32_t release;
        uint32_t releaseAfter;
        bool flings;
        int8_t direction;
        int32_t distance;   // of the fling step
    };
    // A run of 20 pixels per 10 ms is 0.5 ms per position, below the cap
    // of 1.0: D = 100 / 0.375, T = 100 / 0.15.
    const CASE cases[] = {
        {"one way down", {120, 140, 160}, 180, 10, true, 1, 266},
        {"turned: only the last run", {140, 180, 150, 120}, 90, 10, true, -1, 266},
        {"a run of two only settles", {140, 180, 150}, 120, 10, false, 0, 0},
        {"too slow", {120, 140, 160}, 180, 400, false, 0, 0},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        Set(*wheel, "OPAQUE", Nil());
        auto* onRelease = GiveHandler(*wheel, ATOM_UI_ONRELEASE);
        Press(*wheel, 50, 100);
        for (int32_t y : c.moves) Move(y);
        Release(c.release, c.releaseAfter);
        EXPECT_TRUE(wheel->GetSamples().empty()) << c.name;
        ANIMATION_STEP* step = wheel->GetPlayer()->GetStep();
        if (!c.flings) {
            // Settling leaves no step here because the grid is 1 by default and every position is
            // on it. ONRELEASE belongs to the fling, so it is not run either.
            EXPECT_EQ(step, nullptr) << c.name;
            EXPECT_TRUE(onRelease->calls.empty()) << c.name;
            continue;
        }
        // The cast gives null for a missing step as well as for a step of another type, so this
        // one check covers both before the step is used.
        ASSERT_NE(dynamic_cast<FLING_STEP*>(step), nullptr) << c.name;
        EXPECT_EQ(step->limit, c.distance) << c.name;
        EXPECT_EQ(wheel->GetPlayer()->GetDirection(), c.direction) << c.name;
        EXPECT_EQ(onRelease->calls.size(), 1u) << c.name;
        // The fling moves the wheel on and slows down to rest.
        const int32_t before = wheel->GetValue();
        RunPlayer(*wheel);
        // The wheel has no range here, so nothing cuts the fling short and it covers the whole
        // distance of its step.
        EXPECT_EQ(wheel->GetValue(), before + c.direction * c.distance) << c.name;
    }
}

TEST_F(WheelTest, PowerlessnessSetsTheDecelerationAndMinusOneFlingsForever) {
    struct CASE {
        int32_t dpi;
        VARIANT powerlessness;
        double expected;
    };
    // Kept unrounded: a small value never becomes 0 (which would stop a
    // fling at once); a resolution below 1 counts as 120.
    CASE cases[] = {
        {120, Int(10), 100.0}, {240, Int(10), 50.0}, {160, Int(3), 22.5},  {120, Int(-1), -1.0},
        {120, Narrow("x"), 100.0}, {0, Int(10), 100.0}, {-5, Int(10), 100.0}, {2400, Int(1), 0.5},
    };
    for (const CASE& c : cases) {
        host_->dpi = c.dpi;
        WHEEL* wheel = MakeWheel();
        // The property is set directly, not with Set, because Set would clear a value that the
        // message below still prints. The values are cleared together after the loop.
        wheel->SetProperty(Atom("POWERLESSNESS"), c.powerlessness);
        EXPECT_DOUBLE_EQ(wheel->GetDeceleration(), c.expected) << c.dpi << " " << c.powerlessness.AsInt();
    }
    for (CASE& c : cases) c.powerlessness.Clear();
    host_->dpi = 120;
    WHEEL* speed = MakeWheel();
    Set(*speed, "MAX_SPEED_AFTER_RELEASE", Int(5));
    // The result is the shortest time per position a fling may have, in milliseconds, so a higher
    // speed gives a smaller number: 5 at 120 dpi is about 23.6 positions a second, or 42.3 ms
    // each. INFINITE is 0, which caps nothing. At 254 dpi a speed of 10 comes to about 100
    // positions a second, the 10 ms checked below.
    EXPECT_DOUBLE_EQ(speed->GetSlowestFling(), 1000.0 / (5 * 120 * 0.0393700786));
    Set(*speed, "MAX_SPEED_AFTER_RELEASE", Narrow("INFINITE"));
    EXPECT_DOUBLE_EQ(speed->GetSlowestFling(), 0.0);
    host_->dpi = 0;
    Set(*speed, "MAX_SPEED_AFTER_RELEASE", Int(5));
    EXPECT_DOUBLE_EQ(speed->GetSlowestFling(), 1000.0 / (5 * 120 * 0.0393700786)) << "0 dpi counts as 120";
    host_->dpi = 254;
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "MAX_SPEED_AFTER_RELEASE", Narrow("Infinite"));
    EXPECT_DOUBLE_EQ(wheel->GetSlowestFling(), 0.0);
    Set(*wheel, "MAX_SPEED_AFTER_RELEASE", Narrow("DEFAULT"));
    EXPECT_DOUBLE_EQ(wheel->GetSlowestFling(), 1.0);
    Set(*wheel, "MAX_SPEED_AFTER_RELEASE", Int(10));
    EXPECT_NEAR(wheel->GetSlowestFling(), 10.0, 1e-6);

    // Endless: still turning after ten seconds, until a press stops it.
    WHEEL* endless = MakeWheel();
    Set(*endless, "OPAQUE", Nil());
    Set(*endless, "POWERLESSNESS", Int(-1));
    Press(*endless, 50, 100);
    for (int32_t y : {120, 140, 160}) Move(y);
    Release(180);
    ASSERT_NE(endless->GetPlayer()->GetStep(), nullptr);
    EXPECT_FALSE(endless->GetPlayer()->GetStep()->HasLimit());
    const int32_t start = endless->GetValue();
    host_->Advance(10000, 50);
    // The drag is faster than the cap of 1.0 ms per position, so ten seconds are about 10000
    // positions. The check asks for 9000 to leave room for the coarse steps of 50 ms.
    EXPECT_GT(endless->GetValue(), start + 9000);
    Press(*endless, 50, 100);
    EXPECT_EQ(endless->GetPlayer()->GetStep(), nullptr);
}

TEST_F(WheelTest, APressRunsOnclickAndListensToThePointerUntilTheRelease) {
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "OPAQUE", Nil());
    auto* onClick = GiveHandler(*wheel, ATOM_UI_ONCLICK);
    Press(*wheel, 50, 100);
    EXPECT_EQ(onClick->calls.size(), 1u);
    // Two listeners stay with the dispatcher from the press to the release. The second press has
    // to take the first pair out before adding its own, or each later move would be handled twice.
    EXPECT_EQ(ListenerCount(), 2u);
    // A press without its release leaves no second pair behind.
    Press(*wheel, 50, 100);
    EXPECT_EQ(onClick->calls.size(), 2u);
    EXPECT_EQ(ListenerCount(), 2u);
    Release(100);
    EXPECT_EQ(ListenerCount(), 0u);
    EXPECT_TRUE(host_->input.TakeRefocus());

    // A wheel that goes stops hearing the pointer.
    WHEEL* gone = MakeWheel();
    Set(*gone, "OPAQUE", Nil());
    Press(*gone, 50, 100);
    EXPECT_EQ(ListenerCount(), 2u);
    // The extra reference keeps the wheel alive while the layer lets go of it, so the Release
    // below is the last one. The dispatcher outlives the wheel, so a listener left there would be
    // called for an object that no longer exists.
    gone->AddRef();
    RemoveElementFromLayer(*layer_, gone);
    gone->Release();
    EXPECT_EQ(ListenerCount(), 0u);
}

TEST_F(WheelTest, TheDelayedClickWaitsForAnIdleWheelThatIsNotOpaque) {
    struct CASE {
        const char* name;
        const char* property;
        int32_t value;
        bool opaque, running;
        bool timer;
    };
    // Just a positive delay starts a timer: 0 means none, and ONRELEASECLICK stores -1, which
    // waits for the release and not for the clock. An opaque wheel starts none, and a press on a
    // turning wheel is there to stop it, so it does not become a click either.
    const CASE cases[] = {
        {"DELAY_CLICK 0", "DELAY_CLICK", 0, false, false, false},
        {"ONRELEASECLICK", "ONRELEASECLICK", 1, false, false, false},
        {"DELAY_CLICK 200", "DELAY_CLICK", 200, false, false, true},
        {"opaque", "DELAY_CLICK", 200, true, false, false},
        {"while turning", "DELAY_CLICK", 200, false, true, false},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        Set(*wheel, c.property, Int(c.value));
        if (c.opaque) Set(*wheel, "OPAQUE", Nil());
        if (c.running) wheel->GetPlayer()->StartEndless(100.0, 1, 1);
        Press(*wheel, 50, 100);
        EXPECT_EQ(wheel->HasPendingClick(), c.timer) << c.name;
        EXPECT_EQ(host_->LiveTimers(200), c.timer ? 1 : 0) << c.name;
        Release(100);
        // The release drops the timer, so a click that is still waiting does not come after the
        // finger has gone.
        EXPECT_EQ(host_->LiveTimers(200), 0) << c.name;
    }

    // The timer passes the press on at the first press's point; the next
    // press drops it.
    host_->injected.clear();
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "DELAY_CLICK", Int(200));
    Press(*wheel, 50, 100);
    // The first press would fire at 200 ms. The second one at 100 ms replaces it, so its timer is
    // due at 300: nothing has come by 250, and the event at 300 carries the second press's point.
    host_->Advance(100);
    Press(*wheel, 60, 120);
    EXPECT_EQ(host_->LiveTimers(200), 1);
    host_->Advance(150);
    EXPECT_TRUE(host_->injected.empty());
    host_->Advance(50);
    EXPECT_EQ(host_->injected, std::vector<std::string>{"4@60,120"});
    EXPECT_NE(wheel->GetFlags() & WHEEL::ARMED, 0u);
    // The host's timers repeat, so the wheel has to release its own once it has fired; otherwise
    // the click would come again every 200 ms.
    EXPECT_EQ(host_->LiveTimers(200), 0);
}

TEST_F(WheelTest, WantsAPressUnlessBusyOrPassingItOn) {
    WHEEL* wheel = MakeWheel();
    const POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, 10, 10);
    // Without a delay the wheel refuses the press, which lets it go on to what lies below, and it
    // is ARMED afterwards. With a delay it takes the press to pass it on later, unless it is BUSY.
    EXPECT_FALSE(wheel->WantsEvent(press));
    EXPECT_NE(wheel->GetFlags() & WHEEL::ARMED, 0u);
    Set(*wheel, "DELAY_CLICK", Int(100));
    EXPECT_TRUE(wheel->WantsEvent(press));
    wheel->SetFlag(WHEEL::BUSY, true);
    EXPECT_FALSE(wheel->WantsEvent(press));
}

// Counts the values written into it.
class COUNTING_MODEL : public RANGED_INT_MODEL {
public:
    void Set(int32_t value) override {
        // The call is counted before the model looks at the value, so writing an equal value
        // counts too. That is how the test can tell a write left out from one without effect.
        ++sets;
        RANGED_INT_MODEL::Set(value);
    }
    int32_t sets = 0;
};

TEST_F(WheelTest, AChangedValueRunsOnchangeOnceAndIsWrittenAnEqualOneNeither) {
    COUNTING_MODEL model;
    WHEEL* wheel = MakeWheel();
    VARIANT reference;
    reference.SetPointer(&model);
    Set(*wheel, "VALUEMODEL", reference);
    wheel->SubscribeBindings();
    Set(*wheel, "MIN", Int(0));
    Set(*wheel, "MAX", Int(10));
    auto* onChange = GiveHandler(*wheel, GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
    // Binding the model and setting MIN and MAX may already have written to it, so the count
    // starts anew here.
    model.sets = 0;
    Set(*wheel, "value", Int(4));
    EXPECT_EQ(onChange->calls.size(), 1u);
    EXPECT_EQ(model.sets, 1);
    EXPECT_EQ(model.Get(), 4);
    Set(*wheel, "value", Int(4));
    Set(*wheel, "value", Int(-3));   // clamped to 0: a change
    Set(*wheel, "value", Int(0));
    // Of the values 4, 4, -3 and 0 two are changes: 4, and -3 clamped to 0. The last 0 equals the
    // clamped value, so it neither runs the handler nor writes to the model.
    EXPECT_EQ(onChange->calls.size(), 2u);
    EXPECT_EQ(model.sets, 2);
    EXPECT_EQ(model.Get(), 0);
    // Without a model the value still changes and ONCHANGE runs.
    Set(*wheel, "VALUEMODEL", Int(0));
    Set(*wheel, "value", Int(6));
    EXPECT_EQ(wheel->GetValue(), 6);
    EXPECT_EQ(onChange->calls.size(), 3u);
    EXPECT_EQ(model.Get(), 0);
}

TEST_F(WheelTest, FollowsItsValueModelAndWritesIt) {
    RANGED_INT_MODEL model;
    model.SetRangeAndValue(0, 50, 7);
    WHEEL* wheel = MakeWheel();
    VARIANT reference;
    reference.SetPointer(&model);
    Set(*wheel, "VALUEMODEL", reference);
    // The property names the model; this call makes the link work. The wheel then takes over the
    // model's range and value at once, and after that changes go both ways.
    wheel->SubscribeBindings();
    EXPECT_EQ(wheel->GetValueModel(), &model);
    EXPECT_EQ(wheel->GetMinimum(), 0);
    EXPECT_EQ(wheel->GetMaximum(), 50);
    EXPECT_EQ(wheel->GetValue(), 7);
    model.Set(20);
    EXPECT_EQ(wheel->GetValue(), 20);
    wheel->SetValue(30);
    EXPECT_EQ(model.Get(), 30);
    // MIN and MAX go to a ranged model.
    Set(*wheel, "MIN", Int(5));
    Set(*wheel, "MAX", Int(40));
    EXPECT_EQ(model.GetMin(), 5);
    EXPECT_EQ(model.GetMax(), 40);
    // Another value binds nothing.
    Set(*wheel, "VALUEMODEL", Int(3));
    EXPECT_EQ(wheel->GetValueModel(), nullptr);
    model.Set(10);
    EXPECT_EQ(wheel->GetValue(), 30);
}

// Calls "scroll_by" with int arguments (a double second one when given).
void ScrollBy(WHEEL& wheel, std::vector<int32_t> arguments, double rate = 0.0) {
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetInt(arguments[0]);
    // The rate goes in straight after the distance, so ints after the first one move up to the
    // third place. The list must hold at least the distance.
    if (rate > 0.0) stack.AddEmpty()->SetDouble(rate);
    for (size_t i = 1; i < arguments.size(); ++i) stack.AddEmpty()->SetInt(arguments[i]);
    CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
    wheel.CallMethod(Atom("scroll_by"), frame);
}

// Offers a player as the rolling engine of other objects.
class ENGINE_OBJECT : public DYNAMIC_OBJECT {
public:
    explicit ENGINE_OBJECT(ANIMATION_TIMER_HOST& timers)
        : DYNAMIC_OBJECT(6), player(std::make_unique<ANIMATION_PLAYER>(nullptr, timers)) {}
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != WHEEL::PLAYER_PROPERTY) return false;
        // What is handed out is a raw pointer, so the object remains the player's owner. The
        // member is public for the tests to destroy the player before the object and see what the
        // wheel does.
        out.SetRawPointer(player.get());
        return true;
    }
    std::unique_ptr<ANIMATION_PLAYER> player;
};

TEST_F(WheelTest, ASharedPlayerDrivesTheWheelUntilItGoes) {
    WHEEL* wheel = MakeWheel();
    auto* engine = new ENGINE_OBJECT(*host_);
    VARIANT object;
    object.SetObject(engine);
    Set(*wheel, "ROLLINGENGINE", object);
    EXPECT_EQ(wheel->GetPlayer(), engine->player.get());
    EXPECT_FALSE(wheel->OwnsPlayer());
    VARIANT answer;
    ASSERT_TRUE(wheel->GetProperty(WHEEL::PLAYER_PROPERTY, answer));
    EXPECT_EQ(answer.GetPayload(), reinterpret_cast<uintptr_t>(engine->player.get()));
    answer.Clear();
    // A shared player's moves are heard, not applied: its owner moves.
    engine->player->StartTween(4, 5.0, 1, 1);
    host_->Advance(100);
    EXPECT_EQ(wheel->GetValue(), 0);
    EXPECT_EQ(wheel->GetLastDelta(), 0);
    // It goes: the wheel makes its own again.
    engine->player.reset();
    EXPECT_TRUE(wheel->OwnsPlayer());
    ASSERT_NE(wheel->GetPlayer(), nullptr);
    // Nothing that offers a player gives an own one too.
    Set(*wheel, "ROLLINGENGINE", Int(1));
    EXPECT_TRUE(wheel->OwnsPlayer());
    engine->Release();
}

TEST_F(WheelTest, ChangingTheRollingEngineLeavesTheOldOne) {
    auto* first = new ENGINE_OBJECT(*host_);
    auto* second = new ENGINE_OBJECT(*host_);
    const auto Engine = [](DYNAMIC_OBJECT* object) {
        VARIANT value;
        value.SetObject(object);
        return value;
    };
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "ROLLINGENGINE", Engine(first));
    ASSERT_EQ(wheel->GetPlayer(), first->player.get());
    // The current engine again changes nothing: its running step goes on.
    first->player->StartTween(50, 5.0, 1, 1);
    Set(*wheel, "ROLLINGENGINE", Engine(first));
    EXPECT_EQ(wheel->GetPlayer(), first->player.get());
    EXPECT_NE(first->player->GetStep(), nullptr);
    // Another engine: the wheel no longer hears the first, whose going
    // then leaves the wheel on the second (and a given engine is never
    // deleted by the wheel: its owner deletes it here).
    Set(*wheel, "ROLLINGENGINE", Engine(second));
    EXPECT_EQ(wheel->GetPlayer(), second->player.get());
    EXPECT_NE(first->player->GetStep(), nullptr) << "a shared engine is not stopped when left";
    // If the wheel still listened to the first engine, its end would make the wheel replace the
    // second one by an own player.
    first->player.reset();
    EXPECT_EQ(wheel->GetPlayer(), second->player.get());
    EXPECT_FALSE(wheel->OwnsPlayer());

    // A value that offers no engine: a new own player, the shared one left
    // alone and no longer heard.
    Set(*wheel, "ROLLINGENGINE", Int(7));
    EXPECT_TRUE(wheel->OwnsPlayer());
    ANIMATION_PLAYER* own = wheel->GetPlayer();
    // The two are compared while the second engine's player still exists, since a freed address
    // could be used again for a new player.
    ASSERT_NE(own, second->player.get());
    second->player.reset();
    EXPECT_EQ(wheel->GetPlayer(), own);
    // Even in place of an own one: its running step goes with it.
    Set(*wheel, "MAX", Int(100));
    ScrollBy(*wheel, {10});
    ASSERT_NE(wheel->GetPlayer()->GetStep(), nullptr);
    Set(*wheel, "ROLLINGENGINE", Narrow("nothing"));
    EXPECT_TRUE(wheel->OwnsPlayer());
    EXPECT_EQ(wheel->GetPlayer()->GetStep(), nullptr);

    // A wheel going away leaves a shared engine to its owner.
    auto* third = new ENGINE_OBJECT(*host_);
    WHEEL* gone = MakeWheel();
    Set(*gone, "ROLLINGENGINE", Engine(third));
    gone->AddRef();
    RemoveElementFromLayer(*layer_, gone);
    gone->Release();
    // The roll starts after the wheel is gone. A listener left behind in the engine would be
    // called now; the 3 positions at 1 ms each have to finish within the 10 ms.
    third->player->StartTween(3, 1.0, 1, 1);
    host_->Advance(10, 1);
    EXPECT_EQ(third->player->GetStep(), nullptr) << "the engine runs on after the wheel";
    first->Release();
    second->Release();
    third->Release();
}

TEST_F(WheelTest, ScrollByStartsAStepWithinTheRange) {
    struct CASE {
        const char* name;
        std::vector<int32_t> arguments;   // empty: one text argument
        int32_t limit;                    // 0: no step
        int8_t direction;
        int32_t kind;                     // 1 linear, 2 fling, 3 sine
        int32_t start = 7;
        int32_t after = 7;                // the value right after the call
    };
    // The arguments are distance, rate and kind. From 7 in a range of 0 to 10 a distance of 5 is
    // cut to 3, and -40 to 7 downwards. A cut distance of 0 starts no step, so a wheel at its end
    // stays at rest. A text is not turned into a number, even when it reads "3".
    const CASE cases[] = {
        {"up to MAX", {5}, 3, 1, 1},
        {"down to MIN", {-40}, 7, -1, 1},
        {"sine", {2, 4, 3}, 2, 1, 3},
        {"decelerating", {2, 4, 2}, 2, 1, 2},
        {"kind 5 rolls at a constant pace", {2, 4, 5}, 2, 1, 1},
        // Kind 0 jumps by the clamped distance, the delta's way, and rolls
        // nothing.
        {"kind 0 jumps up", {2, 4, 0}, 0, 0, 0, 7, 9},
        {"kind 0 jumps down to MIN", {-40, 4, 0}, 0, 0, 0, 7, 0},
        {"kind 0 at MAX", {3, 4, 0}, 0, 0, 0, 10, 10},
        {"zero", {0}, 0, 0, 0},
        {"not a number", {}, 0, 0, 0},
        {"down at MIN", {-3}, 0, 0, 0, 0, 0},
        {"up at MAX", {3}, 0, 0, 0, 10, 10},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        Set(*wheel, "MIN", Int(0));
        Set(*wheel, "MAX", Int(10));
        wheel->SetValue(c.start);
        VARIANT_ARRAY stack;
        for (int32_t argument : c.arguments) stack.AddEmpty()->SetInt(argument);
        if (c.arguments.empty()) stack.AddEmpty()->SetString("3");
        CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
        // The call answers 0 in every case, also when nothing is rolled, so a caller learns from
        // the player whether a step was started.
        EXPECT_EQ(wheel->CallMethod(Atom("scroll_by"), frame), 0) << c.name;
        EXPECT_EQ(wheel->GetValue(), c.after) << c.name;
        ANIMATION_STEP* step = wheel->GetPlayer()->GetStep();
        if (c.limit == 0) {
            EXPECT_EQ(step, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(step, nullptr) << c.name;
        EXPECT_EQ(step->limit, c.limit) << c.name;
        EXPECT_EQ(wheel->GetPlayer()->GetDirection(), c.direction) << c.name;
        // The three casts together pin down the type: the one that belongs to the kind succeeds
        // and the other two must fail.
        EXPECT_EQ(dynamic_cast<LINEAR_STEP*>(step) != nullptr, c.kind == 1) << c.name;
        EXPECT_EQ(dynamic_cast<FLING_STEP*>(step) != nullptr, c.kind == 2) << c.name;
        EXPECT_EQ(dynamic_cast<SINE_STEP*>(step) != nullptr, c.kind == 3) << c.name;
    }
}

TEST_F(WheelTest, ScrollByRollsAtItsPaceAndCurve) {
    // {arguments, rate as a double (0: none), the value after 5, 15 and
    // 40 ms}: the default pace is a position every 2 ms; kind 3 eases out
    // along a sine and kind 2 decelerates, both over distance x rate ms.
    struct CASE {
        const char* name;
        std::vector<int32_t> arguments;
        double rate;
        int32_t at5, at15, at40;
    };
    // Positions are cut to whole ones: 5 ms at 2 ms each are 2.5, so 2. The sine over 30 ms stands
    // at 10 x sin 15° = 2.59 after 5 ms and 10 x sin 45° = 7.07 after 15. The quadratic one stands
    // at 10 x (1 - (5/6)²) = 3.06 and 10 x (1 - 0.5²) = 7.5, so it is ahead at first and level at
    // half time.
    const CASE cases[] = {
        {"default pace", {10}, 0.0, 2, 7, 10},
        {"int pace", {10, 4}, 0.0, 1, 3, 10},
        {"double pace", {10}, 2.5, 2, 6, 10},
        {"sine ease-out over 30 ms", {10, 3, 3}, 0.0, 2, 7, 10},
        {"quadratic ease-out over 30 ms", {10, 3, 2}, 0.0, 3, 7, 10},
    };
    for (const CASE& c : cases) {
        WHEEL* wheel = MakeWheel();
        Set(*wheel, "MIN", Int(0));
        Set(*wheel, "MAX", Int(100));
        ScrollBy(*wheel, c.arguments, c.rate);
        host_->Advance(5, 1);
        EXPECT_EQ(wheel->GetValue(), c.at5) << c.name;
        host_->Advance(10, 1);
        EXPECT_EQ(wheel->GetValue(), c.at15) << c.name;
        host_->Advance(25, 1);
        EXPECT_EQ(wheel->GetValue(), c.at40) << c.name;
        EXPECT_EQ(wheel->GetPlayer()->GetStep(), nullptr) << c.name;
    }

    // A second roll the same way adds what the first still had to go.
    WHEEL* wheel = MakeWheel();
    Set(*wheel, "MIN", Int(0));
    Set(*wheel, "MAX", Int(100));
    ScrollBy(*wheel, {10});
    host_->Advance(6, 1);
    ASSERT_EQ(wheel->GetValue(), 3);
    ScrollBy(*wheel, {5});
    ASSERT_NE(wheel->GetPlayer()->GetStep(), nullptr);
    // After 6 ms 3 of the 10 positions are done and 7 are left; with the new 5 that makes 12, and
    // the wheel still ends at 10 + 5 = 15.
    EXPECT_EQ(wheel->GetPlayer()->GetStep()->limit, 12);
    RunPlayer(*wheel);
    EXPECT_EQ(wheel->GetValue(), 15);
    // The other way starts afresh.
    ScrollBy(*wheel, {20});
    host_->Advance(4, 1);
    // The wheel is at 17 after 4 ms. The opposite roll drops the 18 positions still to go and does
    // not offset them: its limit is 4 and it ends at 13.
    ScrollBy(*wheel, {-4});
    EXPECT_EQ(wheel->GetPlayer()->GetStep()->limit, 4);
    RunPlayer(*wheel);
    EXPECT_EQ(wheel->GetValue(), 13);
}

TEST_F(WheelTest, TheImageTurnsWithTheLastDelta) {
    // Five frames: four turning ones and the disabled look.
    WHEEL* wheel = MakeWheel();
    auto image = std::make_unique<LAYER_SPRITE>(true);
    image->CreateSolid(10, 50, 0, false);
    image->SetFrameHeight(10);
    wheel->SetMainSprite(std::move(image));
    struct STEP {
        int32_t lastDelta;
        int32_t phase;
    };
    // At most half a turn (2 of 4 frames) per update, backwards for 0 and
    // less.
    for (const STEP& step : {STEP{3, 2}, STEP{1, 3}, STEP{1, 0}, STEP{-1, 3}, STEP{0, 3}}) {
        // The player's callback is called directly with the wheel as its target, so the delta can
        // be set without a real motion.
        WHEEL::OnAnimation(wheel, ANIMATION_PLAYER::STATE_FINISHED, step.lastDelta, 0);
        wheel->UpdatePhase();
        EXPECT_EQ(wheel->phase, step.phase) << step.lastDelta;
    }
    wheel->Disable();
    wheel->UpdatePhase();
    // The fifth frame is outside the turning ones, so it is reached through Disable and not by any
    // delta.
    EXPECT_EQ(wheel->phase, 4);

    // One frame: the phase is left alone.
    WHEEL* single = MakeWheel();
    auto frame = std::make_unique<LAYER_SPRITE>(true);
    frame->CreateSolid(10, 10, 0, false);
    single->SetMainSprite(std::move(frame));
    single->phase = 2;
    WHEEL::OnAnimation(single, ANIMATION_PLAYER::STATE_FINISHED, 3, 0);
    single->UpdatePhase();
    EXPECT_EQ(single->phase, 2);
}

// --- The property table ---

TEST_F(WheelTest, ThePropertyTableNamesEveryPropertyOnceAndTakesEachItWrites) {
    const std::vector<std::string> expected = {
        "value",         "VALUE",          "MIN",        "MAX",
        "BMP",           "CIRCULAR",       "HORIZONTAL", "OPAQUE",
        "ROLLINGENGINE", "ONRELEASECLICK", "DELAY_CLICK", "VALUEMODEL",
        "POWERLESSNESS", "MAX_SPEED_AFTER_RELEASE", "AUTOROLL_TIMELIMIT", "MINMOVETOSCROLL",
        "OPPOSITE",      "FIXEDVALUE",     "FIXINGMETHOD", "SOUNDVALUE",
        "ONCHANGE"};
    const PROPERTY_TABLE<WHEEL>& table = WHEEL::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) names.emplace_back(table.At(i).name);
    // The comparison includes the order, so a property added to the table, taken out or moved has
    // to be changed in the list above too.
    EXPECT_EQ(expected, names);
    // The names the UI language numbers keep their ids.
    EXPECT_EQ(26u, Atom("value"));
    EXPECT_EQ(2u, Atom("VALUE"));
    EXPECT_EQ(ATOM_EL_BMP, Atom("BMP"));

    RANGED_INT_MODEL model;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const PROPERTY<WHEEL>& entry = table.At(i);
        SCOPED_TRACE(entry.name);
        // Finding the entry by its atom must lead back to this very entry, so a name that stood in
        // the table twice would fail for one of the two.
        EXPECT_EQ(&entry, table.Find(Atom(entry.name)));
        if (entry.set == nullptr) continue;
        VARIANT value;
        // Each entry gets a value its type accepts. A FLAG keeps the nil value, because nil is
        // what sets a flag.
        switch (entry.type) {
        case PROPERTY_TYPE::FLAG: break;
        case PROPERTY_TYPE::BOOL:
        case PROPERTY_TYPE::INT: value.SetInt(1); break;
        case PROPERTY_TYPE::TEXT: value.SetString("default"); break;
        case PROPERTY_TYPE::IMAGE: value.SetString(""); break;
        case PROPERTY_TYPE::MODEL: value.SetPointer(&model); break;
        case PROPERTY_TYPE::OBJECT: value.SetString("nothing"); break;
        case PROPERTY_TYPE::HANDLER: value.SetString("handler"); break;
        case PROPERTY_TYPE::LIST: value = Numbers({1}); break;
        }
        WHEEL* wheel = MakeWheel();
        EXPECT_TRUE(wheel->SetProperty(Atom(entry.name), value));
        value.Clear();
        // The model is on this test's stack and the wheels live until TearDown, so the links are
        // cut before the model goes. A new wheel for each entry keeps one property from changing
        // what the next one meets.
        wheel->RemoveAllBindings();
    }
}

TEST_F(WheelTest, ThePositionIsReadUnderBothNamesAndWrittenOnlyUnderTheLowerOne) {
    WHEEL* wheel = MakeWheel();
    // The second wheel is the measure: the qualified COMMON:: calls below go past the wheel's own
    // handling and show what a plain element answers for the same name and value.
    WHEEL* base = MakeWheel();
    Set(*wheel, "value", Int(5));
    EXPECT_EQ(5, ReadInt(*wheel, "value"));
    EXPECT_EQ(5, ReadInt(*wheel, "VALUE"));
    Set(*wheel, "value", Narrow("7"));   // not an int: kept
    EXPECT_EQ(5, ReadInt(*wheel, "value"));

    // VALUE, a name outside the table and one the table only reads go to
    // COMMON just as on a plain element.
    for (const char* name : {"VALUE", "X", "WHEEL_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        VARIANT value = Int(40);
        EXPECT_EQ(base->COMMON::SetProperty(Atom(name), value), wheel->SetProperty(Atom(name), value));
        value.Clear();
    }
    // VALUE was written as 40 in the loop and the position is still 5, so that write went to the
    // element's side and did not turn the wheel.
    EXPECT_EQ(5, wheel->GetValue());
    EXPECT_EQ(ReadInt(*base, "X"), ReadInt(*wheel, "X"));
    VARIANT fromWheel;
    VARIANT fromBase;
    // MIN can be written through the table but not read back through it, so both the answer and
    // the type of the result have to match those of a plain element.
    EXPECT_EQ(base->COMMON::GetProperty(Atom("MIN"), fromBase), wheel->GetProperty(Atom("MIN"), fromWheel));
    EXPECT_EQ(fromBase.GetType(), fromWheel.GetType());
    fromWheel.Clear();
    fromBase.Clear();
}

}  // namespace wheel_test
