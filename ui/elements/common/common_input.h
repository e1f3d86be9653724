// COMMON_INPUT: what an element does with input: the dispatched event
// turned into the pointer and key operation of its kind at the element's
// local point, the handler attributes the base operations run, the
// feedback to a press on a disabled element, the element's click sounds,
// and pressing (Select / Deselect).
//
// It has no state of its own: the pressed flag is a bit of the element's
// state word and NOSOUND one of its display word. Made on each use; main
// thread only.
#pragma once

#include <cstdint>

class COMMON;
class UI_EVENT;

class COMMON_INPUT {
public:
    explicit COMMON_INPUT(COMMON& element) : element_(element) {}
    COMMON_INPUT(const COMMON_INPUT&) = delete;
    COMMON_INPUT& operator=(const COMMON_INPUT&) = delete;

    // The dispatched event, once per phase: nothing in the capture phase;
    // else the operation of its kind through the element (keys only of the
    // key class, offered to the list owner when refused; a voice release
    // runs ONVR_ACTIVATE then the cancel); other kinds go on to the UI
    // object. The answers reach the dispatcher only as the canceled bit.
    void HandleEvent(UI_EVENT& event);
    // The element's own answers, when enabled and visible: ONCLICK's (1
    // without one but with an ONRELEASE handler), ONLONGCLICK's and
    // ONRELEASE's.
    int32_t OnPointerDown();
    int32_t OnLongClick();
    int32_t OnPointerUp();
    // The nearest DTOOLTIP of the element and its parents as tooltip type
    // 2 and, unless "sound"/"click_sound_on_tooltip" is off then, the
    // disabled effect. Always 1.
    int32_t OnDisabledPress();
    // The text of the sound attribute, else the default effect; nothing
    // with NOSOUND.
    void PlayClickSound(const char* defaultEffect, uint32_t soundProperty);
    // The screen point in the owner layer's content.
    static void ToLocalPoint(const COMMON& element, int32_t screenX, int32_t screenY, int32_t* x, int32_t* y);
    // Sets the pressed flag, restyles with the selected state, runs
    // ONSELECT, then updates the phase and the focus; nothing when pressed
    // already. Deselect is the mirror image (ONDESELECT).
    void Select();
    void Deselect();

private:
    COMMON& element_;
};
