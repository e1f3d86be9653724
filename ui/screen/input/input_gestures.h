// KVUI_INPUT_GESTURES: the input dispatcher's gestures. It owns the gesture
// manager ("Gestures", its recognisers fed by TOUCH_EVENT), the stroke
// recogniser that hears every primary pointer record and the stroke
// handlers scripts set with the screen's GESTURE method. Main thread only.
#pragma once

#include "ui/screen/input/gestures.h"
#include "ui/screen/input/stroke_gestures.h"

#include <cstdint>
#include <memory>

class KVUI_INPUT;
class KVUI_SCREEN;
struct CALL_ARGS;

class KVUI_INPUT_GESTURES {
public:
    // The gesture manager is made, hearing nothing until Start.
    explicit KVUI_INPUT_GESTURES(KVUI_INPUT& input);
    KVUI_INPUT_GESTURES(const KVUI_INPUT_GESTURES&) = delete;
    KVUI_INPUT_GESTURES& operator=(const KVUI_INPUT_GESTURES&) = delete;

    GESTURE_MANAGER& GetGestures() { return *gestures_; }
    STROKE_HANDLERS& GetStrokeHandlers() { return strokeHandlers_; }
    // Null before MakeStrokes.
    STROKE_GESTURE_RECOGNIZER* GetStrokes() const { return strokes_.get(); }

    // The stroke recogniser of the screen over the handlers.
    void MakeStrokes(KVUI_SCREEN& screen);
    // The gesture manager hears the touch records and gives the screen its
    // recognisers.
    void Start(KVUI_SCREEN& screen) { gestures_->Start(screen); }
    // A primary pointer record for the stroke recogniser (nothing before
    // MakeStrokes).
    void FeedStrokes(uint32_t type, int32_t x, int32_t y);
    // The GESTURE method: (name) drops the name's handler, (name, handler
    // [, flag]) sets it, running while the screen is disabled with a
    // non-zero flag; answers 0.
    int32_t CallGesture(CALL_ARGS& frame);
    // The dispatcher goes: the manager stops and goes, then the recogniser
    // and the handlers.
    void Leave();

private:
    std::unique_ptr<GESTURE_MANAGER, void (*)(GESTURE_MANAGER*)> gestures_;
    STROKE_HANDLERS strokeHandlers_;
    std::unique_ptr<STROKE_GESTURE_RECOGNIZER> strokes_;
};
