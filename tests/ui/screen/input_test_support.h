// The input tests' fixture: a running screen with vector layers (see
// vector_layer_fixture.h), a sound graph double that records the effects
// played, a localization that knows one tooltip key and the speed units,
// and helpers that give objects logging handlers and listeners.
#pragma once

#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "ui/elements/event_listeners.h"
#include "kvcore/implementation/window_events.h"
#include "tests/ui/screen/manual_input_loop.h"
#include "tests/ui/support/language_direction.h"
#include "ui/screen/kvui_input.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace input_test {

// The effects the sound graph double was asked to play, in order.
using screen_test::PlayedEffects;

// A native listener that runs a function.
class FUNCTION_LISTENER : public NATIVE_EVENT_LISTENER {
public:
    FUNCTION_LISTENER(std::function<void(UI_EVENT&)> call, const void* key) : call_(std::move(call)), key_(key) {}
    void Call(UI_EVENT& event) override { call_(event); }
    bool Matches(const void* key) const override { return key == key_; }

private:
    std::function<void(UI_EVENT&)> call_;
    const void* key_;
};

using screen_test::MANUAL_INPUT_LOOP;

class INPUT_TEST : public screen_test::VECTOR_LAYER_TEST {
protected:
    void SetUp() override;
    void TearDown() override;
    // The sound graph and localization doubles.
    void RegisterServices() override;

    KVUI_INPUT& Input() { return screen->GetInput(); }
    // A script-like function that logs its label and answers `answer`.
    script_fakes::RECORDING_CALLABLE* MakeFunction(const std::string& label, int32_t answer = 1);
    // Gives the object the handler attribute: a function logging `label`.
    void GiveLoggingHandler(KVUI_OBJECT& object, const char* attribute, const std::string& label, int32_t answer = 1);
    // A native listener on the object logging "<label>" (and the event's
    // phase), after running `also` when given.
    void Listen(DYNAMIC_OBJECT* object, uint32_t kind, bool capture, const std::string& label,
                std::function<void(UI_EVENT&)> also = nullptr);
    // A shown vector layer at z with its rectangle.
    VECTOR_LAYER* ShownVector(int32_t z, int32_t x = 0, int32_t y = 0, int32_t width = 100, int32_t height = 100);

    std::vector<std::string> log;

private:
    std::unique_ptr<IMPL_FACTORY> graphFactory_;
    std::unique_ptr<ui_test::TABLE_LOCALIZATION_FACTORY> localizationFactory_;
};

// The pointer's tests: a running state, a touch session, the manual loop,
// and TOUCH_EVENT records fired as the main window fires them.
class POINTER_TEST : public INPUT_TEST {
protected:
    void SetUp() override;
    void TearDown() override;
    // Fires TOUCH_EVENT for the point (kind 3 move, 4 press, 5 release)
    // at the loop's time.
    void Touch(uint8_t kind, int32_t x, int32_t y, uint32_t point = 0);
    void Press(int32_t x, int32_t y, uint32_t point = 0) { Touch(TOUCH_KIND_PRESS, x, y, point); }
    void Move(int32_t x, int32_t y, uint32_t point = 0) { Touch(TOUCH_KIND_MOVE, x, y, point); }
    void Release(int32_t x, int32_t y, uint32_t point = 0) { Touch(TOUCH_KIND_RELEASE, x, y, point); }
    // One frame of the screen.
    void Frame();

    MANUAL_INPUT_LOOP loop{50000};
};

}  // namespace input_test
