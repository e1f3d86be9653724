// KVUI_INPUT: the screen's input dispatcher. So far it holds what the
// screen's frame step and the layers touch: the mark that asks for the
// focus to be checked again after a state change, the pointer (where it is
// and where it was pressed), the layer that a press made the drag
// candidate and the layer that took over the drag. Main thread only.
#pragma once

#include "ui/elements/slots.h"
#include "ui/elements/weak_object_ref.h"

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
    // Weak: a layer that dies is no candidate any more.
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

private:
    bool refocus_ = false;
    UI_POINTER pointer_;
    WEAK_OBJECT_REF dragCandidate_;
    WEAK_OBJECT_REF dragOwner_;
};
