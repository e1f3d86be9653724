// The buttons' tests: a main thread whose clock and timers the test drives
// (fixed-rate timers report the periods that passed, as the thread's
// timers do) and which counts the immediate repaints, a model registry of
// named models, and buttons placed by hand in a shown vector layer of the
// input tests' screen (with its recording sound graph and tooltip models).
#pragma once

#include "databind/model_path.h"
#include "tests/ui/screen/input_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/button/button.h"
#include "ui/elements/button/push_button.h"
#include "ui/screen/screen_element_link.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace button_test {

class FAKE_MAIN_THREAD : public BUTTON_MAIN_THREAD, public CALLBACK_OWNER {
public:
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, const TIMER_SPEC& spec) override;
    uint64_t Now() override { return now; }
    void Repaint() override { ++repaints; }
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;

    // Fires every timer due up to `until`, in due order, then sets the
    // clock there.
    void RunUntil(uint64_t until);
    // The clock jumps by `ms` (the thread was blocked); then each due timer
    // fires once, a fixed-rate one told every period that passed.
    void BlockFor(uint64_t ms);
    int32_t TimerCount() const;
    // The settings of the live timer (there must be exactly one).
    TIMER_SPEC LiveSpec() const;

    uint64_t now = 1000;
    int32_t repaints = 0;

private:
    struct TIMER {
        std::unique_ptr<TIMER_CALLBACK> callback;
        TIMER_SPEC spec;
        uint64_t due;
        bool removed;
    };
    TIMER* NextDue(uint64_t until);
    void Fire(TIMER& timer, uint64_t at);
    void Purge();

    std::vector<std::unique_ptr<TIMER>> timers_;
    int32_t firing_ = 0;
};

// Named models for FindModelByPath (kind 0 matches every model).
class NAMED_MODELS : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override;

    std::map<std::string, IMODEL*> models;
};

// The screen link with focus settings of the test.
class FOCUS_LINK : public SCREEN_ELEMENT_LINK {
public:
    const FOCUS_SETTINGS& GetFocusSettings() override { return focus; }
    FOCUS_SETTINGS focus;
};

class BUTTON_TEST : public input_test::INPUT_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // The element with its box at (x, y), w x h in the test's layer, on
    // the fake main thread.
    template <typename T>
    T* Place(T* element, int32_t x = 10, int32_t y = 10, int32_t w = 40, int32_t h = 20) {
        PlaceElement(*element, x, y, w, h);
        return element;
    }
    BUTTON* AddButton() { return Place(new BUTTON(layer)); }
    PUSHBUTTON* AddPushButton(bool radio = false) {
        return Place(new PUSHBUTTON(layer, radio ? PUSHBUTTON::RADIO_MODE : PUSHBUTTON::PUSHBUTTON_MODE));
    }
    CHECKBOX* AddCheckbox() { return Place(new CHECKBOX(layer)); }
    // Sets the property and releases the value; answers SetProperty's.
    static bool Set(COMMON& element, uint32_t atom, VARIANT value) { return ui_test::Set(element, atom, value); }
    static VARIANT Int(int32_t number) { return ui_test::Int(number); }
    static VARIANT Text(const char* text) { return ui_test::Narrow(text); }
    // A press and a release at the element's box.
    static void Click(COMMON& element);
    // Gives the element a background sprite of `frames` frames of 10 x 10
    // (a rectangle image cut into frames).
    static void GiveFrames(COMMON& element, int32_t frames);

    // Bitmap focus on or off.
    void SetBitmapFocus(bool on);

    FAKE_MAIN_THREAD thread;
    NAMED_MODELS registry;
    FOCUS_LINK link;
    VECTOR_LAYER* layer = nullptr;

private:
    void PlaceElement(COMMON& element, int32_t x, int32_t y, int32_t w, int32_t h);

    MODEL_PATH_REGISTRY* previousRegistry_ = nullptr;
    ELEMENT_SCREEN* previousScreen_ = nullptr;
};

}  // namespace button_test
