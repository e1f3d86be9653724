/*
 * Builds the running screen that the input tests work on and the helpers that record what happens
 * there. Handlers and listeners write into one shared log, so a test can check their order against
 * each other. The pointer fixture adds a touch session, a loop with a manual clock and a current
 * state, and takes the loop and the session away again before the screen is torn down.
 */
#include "tests/ui/screen/input_test_support.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "drivers/touch_session.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"

#include <algorithm>

namespace input_test {

void INPUT_TEST::SetUp() {
    // The list of effects is not a member and outlives the fixture, so it is emptied before the
    // screen starts and again after it has ended. Effects played during the start belong to the
    // test.
    PlayedEffects().clear();
    VECTOR_LAYER_TEST::SetUp();
}

void INPUT_TEST::RegisterServices() {
    graphFactory_ = screen_test::MakeRecordingSoundGraphFactory();
    // Knows the key "tip.known" and the speed units "km/h" and "mph".
    localizationFactory_ = std::make_unique<ui_test::TABLE_LOCALIZATION_FACTORY>();
    localizationFactory_->texts.table = {
        {"tip.known", u"Known tip"}, {"km/h", u"kilometres/h"}, {"mph", u"miles/h"}};
    // The entry holds a plain pointer to the factory. That is why the factory is kept in a member
    // and not in a local.
    const IMPL_ENTRY graph = {graphFactory_.get(), &SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH", 0};
    repository_->RegisterImplementations(&executable_, &graph, 1);
    repository_->RegisterFactories(&graph, 1);
    localizationFactory_->Install(*repository_, executable_);
    // Registering only makes the doubles available; the preference by name makes them the ones
    // chosen. It comes last because the names must be registered first.
    repository_->PreferImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH");
    repository_->PreferImplementation(ILOCALIZATION::NAME(), ui_test::TABLE_LOCALIZATION_FACTORY::NAME);
}

void INPUT_TEST::TearDown() {
    VECTOR_LAYER_TEST::TearDown();
    PlayedEffects().clear();
}

// The caller gets one reference and must release it. The function keeps a pointer to the fixture's
// log, so it must not run after the fixture is gone.
script_fakes::RECORDING_CALLABLE* INPUT_TEST::MakeFunction(const std::string& label, int32_t answer) {
    auto* function = new script_fakes::RECORDING_CALLABLE();
    function->log = &log;
    function->label = label;
    function->action = [answer](CALL_ARGS& frame) {
        frame.stack->PushInt(answer);
        return 1;
    };
    return function;
}

void INPUT_TEST::GiveLoggingHandler(KVUI_OBJECT& object, const char* attribute, const std::string& label,
                                    int32_t answer) {
    script_fakes::RECORDING_CALLABLE* function = MakeFunction(label, answer);
    VARIANT value;
    value.SetObject(function);
    object.SetAttr(Atom(attribute), value);
    // Clearing the value and releasing the function give up both references held here, so from now
    // on the handler lives as long as the object keeps it.
    value.Clear();
    function->Release();
}

void INPUT_TEST::Listen(DYNAMIC_OBJECT* object, uint32_t kind, bool capture, const std::string& label,
                        std::function<void(UI_EVENT&)> also) {
    auto call = [this, label, also](UI_EVENT& event) {
        // The label is logged before also runs, so entries that also causes come after it. A
        // listener "focus" called in phase 2 writes "focus@2".
        log.push_back(label + "@" + std::to_string(event.GetPhase()));
        if (also) also(event);
    };
    Input().AddEventListener(object, kind, std::make_unique<FUNCTION_LISTENER>(call, this), capture);
}

void POINTER_TEST::SetUp() {
    INPUT_TEST::SetUp();
    CreateTouchSession(nullptr);
    // Input() goes through the screen, so the base SetUp must have run before this.
    Input().SetLoop(&loop);
    auto* state = new KVUI_STATE();
    screen->GetStateManager().SetCurrentState(state);
    state->Release();
}

void POINTER_TEST::TearDown() {
    // The loop is a member of the fixture and Input() still needs the screen, so the loop is
    // detached first and the base TearDown runs last.
    Input().SetLoop(nullptr);
    DestroyTouchSession();
    INPUT_TEST::TearDown();
}

void POINTER_TEST::Touch(uint8_t kind, int32_t x, int32_t y, uint32_t point) {
    TOUCH_INPUT input;
    input.reserved = point;
    // The record holds 16-bit coordinates, so test points must lie within -32768 to 32767. The
    // point's number travels in the field named reserved.
    input.x = int16_t(x);
    input.y = int16_t(y);
    input.time = loop.Now();
    input.kind = kind;
    TOUCH_EVENT::Fire(TOUCH_EVENT::GetSignal(GetGlobalEventServer()), &input);
}

void POINTER_TEST::Frame() {
    // The frame takes its time from the same loop as Touch, so touches and frames share one clock.
    const TIMER_PAYLOAD frame{loop.Now(), 1, nullptr};
    screen->Tick(frame);
}

VECTOR_LAYER* INPUT_TEST::ShownVector(int32_t z, int32_t x, int32_t y, int32_t width, int32_t height) {
    VECTOR_LAYER* layer = MakeVector(width, height, x, y);
    layer->SetZ(z);
    layer->Show();
    return layer;
}

}  // namespace input_test
