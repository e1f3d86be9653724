// The vector layer's event handling: a drag-over goes to every element
// under the dragged object.
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/hit_test_iterator.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"

namespace {

constexpr uint32_t TARGET_PHASE = 2;

}  // namespace

void VECTOR_LAYER::HandleEvent(UI_EVENT& event) {
    const bool dragging = GetDragMode() != DRAG_NONE;
    if (dragging || event.GetPhase() != TARGET_PHASE) {
        KVUI_LAYER::HandleEvent(event);
        return;
    }
    // A disabled layer drops the event: neither its elements nor its own
    // handlers see it.
    if (!IsEnabled()) return;
    if (event.type == UI_EVENT_DRAGOVER) {
        if (POINTER_EVENT* pointer = event.AsPointer()) DeliverDragOver(*pointer);
        return;
    }
    event.target = this;
    KVUI_LAYER::HandleEvent(event);
}

void VECTOR_LAYER::DeliverDragOver(POINTER_EVENT& event) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    DROP_TARGET_TRACKER* tracker = screen != nullptr ? screen->GetInput().GetDropTargetTracker() : nullptr;
    if (tracker == nullptr) return;
    DYNAMIC_OBJECT_REF hold(this);
    HIT_TEST_ITERATOR walk;
    walk.Start(*this, event.x, event.y);
    while (walk.Found()) {
        const int32_t index = walk.GetPosition();
        DYNAMIC_OBJECT_REF element(walk.GetElement());
        tracker->TrackDropTarget(event, element.Get());
        // The handlers may have changed the elements: the walk goes on from
        // the same index and ends at the end of the array, so no element is
        // visited twice.
        if (index >= GetChildCount()) break;
        walk.SetPosition(index);
        walk.Next();
    }
}
