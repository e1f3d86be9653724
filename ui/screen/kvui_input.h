// KVUI_INPUT: the screen's input dispatcher. So far it holds what the
// screen's frame step and the layers touch: the mark that asks for the
// focus to be checked again after a state change, the pointer (where it is
// and where it was pressed), the drag candidate (a layer a press made it,
// or an element the pointer search recorded) and the layer that took over
// the drag; the search for the object that takes a pointer event
// (input/input_hit_test.cpp) and the drop-target tracking that a vector
// layer runs for each element under a dragged object. Main thread only.
#pragma once

#include "ui/elements/slots.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>

class DYNAMIC_OBJECT;
class KVUI_SCREEN;
class VECTOR_LAYER;
struct UI_EVENT;

// Follows a drag over the objects under the pointer (drag enter, leave and
// over); installed by the drag machinery.
class DROP_TARGET_TRACKER {
public:
    virtual ~DROP_TARGET_TRACKER() = default;
    virtual void TrackDropTarget(UI_EVENT& event, DYNAMIC_OBJECT* object) = 0;
};

class KVUI_INPUT {
public:
    const UI_POINTER& GetPointer() const { return pointer_; }
    void MovePointer(int32_t x, int32_t y) {
        pointer_.x = x;
        pointer_.y = y;
    }
    void PressPointer(int32_t x, int32_t y) {
        MovePointer(x, y);
        pointer_.pressX = x;
        pointer_.pressY = y;
    }
    // Weak: an object that dies is no candidate any more.
    DYNAMIC_OBJECT* GetDragCandidate() const { return dragCandidate_.Get(); }
    void SetDragCandidate(DYNAMIC_OBJECT* layer) { dragCandidate_.Set(layer); }
    DYNAMIC_OBJECT* GetDragOwner() const { return dragOwner_.Get(); }
    void SetDragOwner(DYNAMIC_OBJECT* layer) { dragOwner_.Set(layer); }

    void RequestRefocus() { refocus_ = true; }
    bool IsRefocusRequested() const { return refocus_; }
    // True once per request: reading clears the mark.
    bool TakeRefocus() {
        const bool requested = refocus_;
        refocus_ = false;
        return requested;
    }

    // The object that takes a pointer event of the type at the screen
    // point, or null: the shown layers from the top; a VECTOR layer under
    // the point searches its elements, another layer takes the event when
    // it wants it, and a visible modal layer ends the search. With
    // recordDrag a draggable element found on the way is recorded as the
    // drag candidate.
    DYNAMIC_OBJECT* HitTest(KVUI_SCREEN& screen, uint8_t type, int32_t x, int32_t y, bool recordDrag);
    // The element search over one vector layer: true when it chose a
    // target (in *target).
    bool HitTestLayerElements(KVUI_SCREEN& screen, VECTOR_LAYER& layer, const UI_EVENT& event, bool recordDrag,
                              DYNAMIC_OBJECT** target);

    // Borrowed; null when no drag machinery is installed.
    DROP_TARGET_TRACKER* GetDropTargetTracker() const { return dropTracker_; }
    void SetDropTargetTracker(DROP_TARGET_TRACKER* tracker) { dropTracker_ = tracker; }

private:
    bool refocus_ = false;
    UI_POINTER pointer_;
    WEAK_OBJECT_REF dragCandidate_;
    WEAK_OBJECT_REF dragOwner_;
    DROP_TARGET_TRACKER* dropTracker_ = nullptr;
};
