// The input dispatcher's search for the object under a pointer.
#include "ui/screen/input/input_pointer.h"

#include "ui/screen/kvui_input.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/hit_test_iterator.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"

#include <vector>

namespace {

// Target phase, bubbling.
constexpr uint32_t POINTER_SEARCH_FLAGS = 0x40000800;

// The right and bottom edges are outside: a layer at x 10 with width 5 takes 10 to 14. A width or
// height of 0 contains no point.
bool ContainsPoint(const KVLAYER& graphic, int32_t x, int32_t y) {
    const NODE_POSITION place = graphic.GetPosition();
    const NODE_SIZE size = graphic.GetSize();
    return place.x <= x && x < place.x + size.width && place.y <= y && y < place.y + size.height;
}

}  // namespace

bool KVUI_INPUT_POINTER::HitTestLayerElements(KVUI_SCREEN& screen, VECTOR_LAYER& layer, const POINTER_EVENT& event,
                                      bool recordDrag, DYNAMIC_OBJECT** target) {
    *target = nullptr;
    // WantsEvent gets this copy, so nothing an element does to it reaches the caller's event,
    // which HitTest goes on to use for the layer itself and the layers below.
    POINTER_EVENT copy = event;
    HIT_TEST_ITERATOR walk;
    walk.Start(layer, event.x, event.y);
    while (walk.Found() && *target == nullptr) {
        COMMON* element = walk.GetElement();
        // On a disabled screen the first element found becomes the target at once, without being
        // asked and without being recorded for a drag.
        if (!element->IsEnabled() || !screen.IsEnabled()) {
            // A disabled element absorbs the press.
            *target = element;
            break;
        }
        const bool wants = element->WantsEvent(copy);
        if (wants) *target = element;
        // A dragable element that wants the event replaces any recorded candidate; one that does
        // not is recorded only when there is none. If the walk meets an unwilling dragable A and
        // then a willing dragable B, A is recorded first and B replaces it.
        if (recordDrag && (element->GetState() & COMMON::DRAGABLE) != 0 && (wants || GetDragCandidate() == nullptr)) {
            SetDragCandidate(element);
        }
        walk.Next();
    }
    return *target != nullptr;
}

DYNAMIC_OBJECT* KVUI_INPUT_POINTER::HitTest(KVUI_SCREEN& screen, uint32_t type, int32_t x, int32_t y, bool recordDrag) {
    POINTER_EVENT event(type, POINTER_SEARCH_FLAGS, x, y);
    // A handler run by WantsEvent may change the lists: walk a copy.
    const std::vector<KVUI_LAYER*> layers = screen.GetShownLayers();
    for (KVUI_LAYER* layer : layers) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || !graphic->IsVisible()) continue;
        if (ContainsPoint(*graphic, x, y)) {
            DYNAMIC_OBJECT* target = nullptr;
            auto* vector = layer->TakesPartInFocus() ? dynamic_cast<VECTOR_LAYER*>(layer) : nullptr;
            if (vector != nullptr && HitTestLayerElements(screen, *vector, event, recordDrag, &target)) return target;
            // The layer itself is asked only after its elements gave no target. A layer that takes
            // no part in focus, or is not a VECTOR_LAYER, is asked directly.
            if (layer->WantsEvent(event)) return layer;
        }
        // Nothing below a modal layer takes the event.
        if (layer->GetModalState() != 0) return nullptr;
    }
    return nullptr;
}

DYNAMIC_OBJECT* KVUI_INPUT_POINTER::PressAt(KVUI_SCREEN& screen, int32_t x, int32_t y) {
    PressPointer(x, y);
    DYNAMIC_OBJECT* target = HitTest(screen, UI_EVENT_PRESS, x, y, true);
    // Set before the dispatch, so handlers already find the new pressed object. SetPressed also
    // clears the capture mark; done later, it would wipe a capture made by a press handler. A null
    // target forgets the previous press.
    SetPressed(target);
    if (target == nullptr) return nullptr;
    // pressed_ is only a weak reference, so this one keeps the target alive while its handlers
    // run.
    DYNAMIC_OBJECT_REF hold(target);
    // The target may be a layer, so the kind is checked before the cast.
    if (target->GetKind() == COMMON::KIND && !static_cast<COMMON*>(target)->IsEnabled()) {
        static_cast<COMMON*>(target)->OnDisabledPress();
        return target;
    }
    POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, x, y);
    input_.DispatchEvent(press, target);
    return target;
}
