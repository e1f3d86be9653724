// SMARTSCROLL's input: presses on the end zones and the track, dragging
// the thumb, the roller's pulls, the direction keys with their repeat,
// and the per-frame steps.
#include "ui/lists/containers/smartscroll.h"

#include "graphics/core/layer_sprite.h"
#include "kvcore/implementation/kernel_clock.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"

#include <cstdlib>

namespace {

// Played when a press takes hold of the thumb where it stands; a press that makes the thumb jump
// skips it.
const char* const SCROLL_START_EFFECT = "effects.ui.scrollstart";
const char* const SCROLL_END_EFFECT = "effects.ui.scrollend";

// Cutting the count to 32 bits is harmless because elapsed time is taken by unsigned subtraction:
// from 0xFFFFFFF0 to 0x10 still gives 32.
uint32_t Now() { return uint32_t(KernelTickCount64()); }

// Null when no screen is current, so callers test the result before use.
KVUI_INPUT* Input() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetInput() : nullptr;
}

}  // namespace

// --- Pointer ---

bool SMARTSCROLL::WantsEvent(const UI_EVENT& event) {
    if (event.type != UI_EVENT_PRESS) return COMMON::WantsEvent(event);
    const POINTER_EVENT* pointer = const_cast<UI_EVENT&>(event).AsPointer();
    // A roller or a bar with a thumb takes presses over its whole area; the zone test below is for
    // bars without a thumb.
    if (IsRoller() || thumb_ != nullptr || pointer == nullptr) return true;
    int32_t x = 0;
    int32_t y = 0;
    ToLocalPoint(pointer->x, pointer->y, &x, &y);
    const int32_t offset = (vertical_ ? y : x) - AxisStart();
    // With a track of 100 and endSize_ 10 the length is 120: offsets 10 to 109 are refused, 0 to 9
    // and 110 to 119 accepted.
    const int32_t length = TrackLength() + 2 * endSize_;
    // Only the end zones of a bar without a thumb take presses.
    return !(offset >= endSize_ && offset < length - endSize_);
}

// Returns 1 when the press is taken. It sets the state that OnPointerMove and Animate go on from,
// and OnPointerUp or OnPointerCancel clears it.
int32_t SMARTSCROLL::OnPointerDown(int32_t x, int32_t y) {
    if (!IsEnabled() || !IsVisible()) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);   // ONCLICK may drop the element
    anchorX_ = int16_t(x);
    anchorY_ = int16_t(y);
    // Both at -1 means no move has been seen yet, so the first roller move is measured from the
    // anchor.
    lastX_ = lastY_ = -1;
    if (IsRoller()) {
        // A roller does not step on the press itself; Animate counts its timeout from this tick.
        rollerTick_ = Now();
        pressState_ = PRESS_NONE;
        rollDirection_ = ROLL_NONE;
        return 1;
    }
    const int32_t offset = (vertical_ ? y : x) - AxisStart();
    const int32_t length = TrackLength() + 2 * endSize_;
    pressState_ = PRESS_NONE;
    if (offset < endSize_ || offset >= length - endSize_) {
        // The state is set before the first step, and Animate then repeats that step while the
        // state lasts.
        pressState_ = offset < endSize_ ? PRESS_DECREASING : PRESS_INCREASING;
        repeatTick_ = Now();
        Step(pressState_ == PRESS_DECREASING ? -1 : 1);
        return 1;
    }
    if (thumb_ == nullptr) return 0;
    // The thumb has no room to move: the press is consumed, but pressState_ stays PRESS_NONE and
    // no drag begins.
    if (freeLength_ <= 0) return 1;
    LAYER_SPRITE* active = ActiveThumb();
    // A press beside the thumb first brings the value to the pointer, then becomes a drag like a
    // press on the thumb.
    if (active != nullptr && !active->HitTest(x, y, 0, 0)) {
        const int32_t value = ValueAtPointer(vertical_ ? y : x);
        if (smoothThumbDrag_) {
            const int32_t position = ThumbPosition(value);
            MoveThumb(thumb_.get(), position);
            MoveThumb(heldThumb_.get(), position);
        }
        SetValue(value, true, true, 1);
    } else if ((GetDisplay() & NOSOUND) == 0) {
        PlayUiSoundEffect(SCROLL_START_EFFECT);
    }
    RunHandlerAttr(ATOM_UI_ONCLICK);
    // OnPointerMove drags only while the pointer is captured; without an input object the press is
    // still taken but no drag follows.
    if (KVUI_INPUT* input = Input()) input->CapturePointer();
    pressState_ = PRESS_THUMB;
    MarkLayoutDirty();
    return 1;
}

int32_t SMARTSCROLL::OnPointerMove(int32_t x, int32_t y) {
    if (IsRoller()) {
        // An anchor of -1, -1 means the roller is not pressed, so plain pointer movement is
        // ignored.
        if (anchorX_ == -1 && anchorY_ == -1) return 0;
        int32_t pull = vertical_ ? y - anchorY_ : x - anchorX_;
        if (invert_) pull = -pull;
        // At either limit a pull further outward moves neither the image nor the value. The test
        // comes after the inversion, so it compares in the direction of the value.
        if ((pull > 0 && value_ >= max_) || (pull < 0 && value_ <= min_)) return 0;
        // The roller's image follows the finger until the next layout.
        const bool hasLast = lastX_ != -1 || lastY_ != -1;
        // The image moves by the change since the last move, while pull is the whole distance.
        // From anchor 100 to 110 and then 125, moved is 10 then 15, pull 10 then 25.
        const int32_t moved = hasLast ? (vertical_ ? y - lastY_ : x - lastX_) : (vertical_ ? y - anchorY_ : x - anchorX_);
        if (LAYER_SPRITE* frame = GetMainSprite()) {
            frame->SetPosition(int16_t(frame->GetX() + (vertical_ ? 0 : moved)),
                               int16_t(frame->GetY() + (vertical_ ? moved : 0)), frame->GetZ());
        }
        lastX_ = int16_t(x);
        lastY_ = int16_t(y);
        // The limit itself does not count: with sensitivity_ 50 a pull of 50 does nothing and 51
        // steps. The direction kept here lets Animate go on stepping while the pointer rests.
        if (std::abs(pull) > sensitivity_) {
            Step(pull > 0 ? 1 : -1);
            rollDirection_ = pull > 0 ? ROLL_INCREASING : ROLL_DECREASING;
        }
        return 1;
    }
    KVUI_INPUT* input = Input();
    if (pressState_ != PRESS_THUMB || input == nullptr || !input->IsPointerCaptured()) return 0;
    const int32_t at = vertical_ ? y : x;
    const int32_t value = ValueAtPointer(at);
    if (smoothThumbDrag_) {
        // The thumb follows the point before the value snaps.
        const int32_t position = ThumbPosition(value);
        MoveThumb(thumb_.get(), position);
        MoveThumb(heldThumb_.get(), position);
    }
    // Press and release pass true where the drag passes dragWrites_, which the DRAGABLE property
    // sets.
    SetValue(value, dragWrites_, true, 1);
    return 1;
}

int32_t SMARTSCROLL::OnPointerUp(int32_t x, int32_t y) {
    DYNAMIC_OBJECT_REF keepSelf(this);   // ONRELEASE may drop the element
    if (pressState_ == PRESS_THUMB) {
        // Released at the pressed point, the thumb keeps the current value instead of taking a new
        // one from the pointer position.
        const bool moved = x != anchorX_ || y != anchorY_;
        const int32_t value = moved ? ValueAtPointer(vertical_ ? y : x) : value_;
        SetValue(value, true, true, 2);
    }
    RunHandlerAttr(ATOM_UI_ONRELEASE);
    if ((GetDisplay() & NOSOUND) == 0) PlayUiSoundEffect(SCROLL_END_EFFECT);
    pressState_ = PRESS_NONE;
    rollDirection_ = ROLL_NONE;
    anchorX_ = anchorY_ = lastX_ = lastY_ = -1;
    MarkLayoutDirty();
    return 1;
}

// Clears the same state as a release but sets no value, runs no ONRELEASE and plays no sound; what
// the drag has already set stays.
int32_t SMARTSCROLL::OnPointerCancel(int32_t /*x*/, int32_t /*y*/) {
    pressState_ = PRESS_NONE;
    rollDirection_ = ROLL_NONE;
    anchorX_ = anchorY_ = lastX_ = lastY_ = -1;
    MarkLayoutDirty();
    return 1;
}

// --- Keys ---

void SMARTSCROLL::KeyPair(uint32_t* increasing, uint32_t* decreasing) const {
    // verticalKeys_ wins over horizontalKeys_: with both set, even a horizontal bar uses up and
    // down.
    const bool upDown = (vertical_ && !horizontalKeys_) || verticalKeys_;
    *increasing = upDown ? KEY_UP : KEY_RIGHT;
    *decreasing = upDown ? KEY_DOWN : KEY_LEFT;
}

int32_t SMARTSCROLL::OnKeyDown(uint32_t key, uint32_t /*rawKey*/) {
    if (mustEnable_) {
        if (key == KEY_SPACE || key == KEY_RETURN) {
            // Space and Return switch edit mode on and off; while it is off, the direction keys
            // are returned as not handled.
            editMode_ = !editMode_;
            return 1;
        }
        if (!editMode_) return 0;
    }
    uint32_t increasing = 0;
    uint32_t decreasing = 0;
    KeyPair(&increasing, &decreasing);
    if (key != increasing && key != decreasing) return 0;
    pressState_ = key == increasing ? PRESS_INCREASING : PRESS_DECREASING;
    repeatTick_ = Now();
    // keyStep_ applies to the key press; the repeats that Animate makes from this state step by 1.
    Step(key == increasing ? keyStep_ : -keyStep_);
    MarkLayoutDirty();
    return 1;
}

int32_t SMARTSCROLL::OnKeyUp(uint32_t key, uint32_t /*rawKey*/) {
    uint32_t increasing = 0;
    uint32_t decreasing = 0;
    KeyPair(&increasing, &decreasing);
    if (key != increasing && key != decreasing) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);   // ONRELEASE may drop the element
    const bool repeating = pressState_ == PRESS_DECREASING || pressState_ == PRESS_INCREASING;
    // Only a horizontal bar runs ONRELEASE for keys, and it does so before pressState_ is cleared.
    if (!vertical_ && repeating) RunHandlerAttr(ATOM_UI_ONRELEASE);
    if (repeating) {
        PlayClickSound(nullptr, GetSoundAttributeAtom(false));
        pressState_ = PRESS_NONE;
    }
    return 1;
}

void SMARTSCROLL::OnFocusChanged(bool focused) {
    COMMON::OnFocusChanged(focused);
    // With mustEnable_ set, the user must press Space or Return again after coming back.
    if (!focused) editMode_ = false;
}

// --- Frames ---

void SMARTSCROLL::Animate(int32_t steps) {
    COMMON::Animate(steps);
    DYNAMIC_OBJECT_REF keepSelf(this);   // ONCHANGE may drop the element
    const uint32_t now = Now();
    if (IsRoller() && rollDirection_ != ROLL_NONE) {
        KVUI_INPUT* input = Input();
        const bool pressed = input != nullptr && input->GetPressed() == this;
        // The pointer must still be down on this element. With a timeout of 1000 and a press at
        // tick 5000, the first step comes in a frame after tick 6000.
        if (pressed && now - rollerTick_ > uint32_t(rollerTimeout_)) {
            Step(rollDirection_ == ROLL_INCREASING ? steps : -steps);
            rollerTick_ = now;
        }
    }
    if ((pressState_ == PRESS_DECREASING || pressState_ == PRESS_INCREASING) && now - repeatTick_ > REPEAT_MS) {
        // Restarts from the current tick, so a long frame gives one step and not a burst of missed
        // ones.
        repeatTick_ = now;
        Step(pressState_ == PRESS_DECREASING ? -1 : 1);
    }
}
