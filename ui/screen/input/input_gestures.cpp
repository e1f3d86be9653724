// The input dispatcher's gestures: the gesture manager's making and end,
// the stroke recogniser and the GESTURE method's stroke handlers.
#include "ui/screen/input/input_gestures.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/screen/kvui_input.h"

#include <string>

namespace {

// Deleter of gestures_. Stop has to come first, because Release gives up the reference and the
// manager must not be touched after it.
void ReleaseGestures(GESTURE_MANAGER* gestures) {
    gestures->Stop();
    gestures->Release();
}

}  // namespace

KVUI_INPUT_GESTURES::KVUI_INPUT_GESTURES(KVUI_INPUT& input)
    : gestures_(new GESTURE_MANAGER(input), &ReleaseGestures) {}

void KVUI_INPUT_GESTURES::MakeStrokes(KVUI_SCREEN& screen) {
    strokes_ = std::make_unique<STROKE_GESTURE_RECOGNIZER>(screen, strokeHandlers_);
}

void KVUI_INPUT_GESTURES::FeedStrokes(uint32_t type, int32_t x, int32_t y) {
    if (strokes_ != nullptr) strokes_->OnPointer(type, x, y);
}

// Afterwards GetGestures has nothing to return a reference to, while FeedStrokes ignores records.
// A second call does nothing more to the manager, since an empty gestures_ does not run its
// deleter.
void KVUI_INPUT_GESTURES::Leave() {
    gestures_.reset();
    strokes_.reset();
    strokeHandlers_.Clear();
}

int32_t KVUI_INPUT_GESTURES::CallGesture(CALL_ARGS& frame) {
    if (frame.count < 1 || frame.GetArg(0).GetType() != VT_TEXT || frame.GetArg(0).GetText() == nullptr) return 0;
    const std::string name = frame.GetArg(0).GetText();
    // Only a call with the name alone removes a handler. With two arguments, a null or non-object
    // handler leaves the present one in place.
    if (frame.count == 1) {
        strokeHandlers_.Remove(name);
        return 0;
    }
    const VARIANT& handler = frame.GetArg(1);
    if (handler.GetType() != VT_OBJECT || handler.GetObject() == nullptr) return 0;
    const bool runWhenDisabled = frame.count >= 3 && frame.GetArg(2).AsInt() != 0;
    strokeHandlers_.Set(name, handler.GetObject(), runWhenDisabled);
    return 0;
}
