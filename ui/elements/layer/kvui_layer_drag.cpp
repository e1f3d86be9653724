// Dragging of layers: moving a layer within its drag bounds, panning its
// content, a script taking over the drag, and the event handling around it.
#include "ui/elements/layer/kvui_layer.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"

#include <algorithm>

namespace {

// The graphic layer's position (or content offset) when the drag began;
// one pair for all layers, as only one pointer drags at a time.
int32_t g_dragStartX = 0;
int32_t g_dragStartY = 0;

// Graphic-layer flag cleared when a script takes the drag over.
constexpr uint32_t GRAPHIC_FLAG_DRAG_CLEARED = 0x40;

constexpr uint32_t PHASE_BUBBLE = 2;

UI_POINTER CurrentPointer() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? screen->GetPointer() : UI_POINTER();
}

// The 16-bit coordinate kept within [low, high]; the lower bound wins when
// the bounds cross.
int32_t Clamp16(int32_t value, int32_t low, int32_t high) {
    const int32_t coordinate = int16_t(value);
    return std::max(std::min(coordinate, high), low);
}

}  // namespace

void KVUI_LAYER::GetDragStart(int32_t* x, int32_t* y) {
    *x = g_dragStartX;
    *y = g_dragStartY;
}

// Four zeros mean no bounds are set, so a single non-zero edge is enough to make the layer
// draggable within them.
bool KVUI_LAYER::HasDragBounds() const {
    return dragBounds_[0] != 0 || dragBounds_[1] != 0 || dragBounds_[2] != 0 || dragBounds_[3] != 0;
}

void KVUI_LAYER::SetDragMode(uint32_t mode) {
    // The mode shares the byte with other layer flags, so only its own bits are replaced, and a
    // mode too large for the field is cut to it.
    layerFlags_ = uint8_t((layerFlags_ & ~DRAG_MODE_MASK) | ((mode << DRAG_MODE_SHIFT) & DRAG_MODE_MASK));
}

bool KVUI_LAYER::WantsEvent(const UI_EVENT& event) {
    // An enabled layer with bounds claims every event, because the dragging in HandleEvent needs
    // press, move and release even where the base class would decline them.
    if (GetDisabledState() == 0 && HasDragBounds()) return true;
    return KVUI_OBJECT::WantsEvent(event);
}

void KVUI_LAYER::HandleEvent(UI_EVENT& event) {
    DYNAMIC_OBJECT_REF keepSelf(this);   // the handler may drop the layer
    const bool enabled = GetDisabledState() == 0;
    const bool bubbling = event.GetPhase() == PHASE_BUBBLE;
    if (bubbling && enabled && graphic_ != nullptr) {
        const UI_POINTER pointer = CurrentPointer();
        const uint32_t mode = GetDragMode();
        if (mode != DRAG_NONE && (event.type == UI_EVENT_DRAG || event.type == UI_EVENT_DRAGEND)) {
            if (mode == DRAG_MOVE) {
                // The position is worked out from the drag start each time, not added up step by
                // step. With a start of 100, a press at 40 and the pointer now at 55, x becomes
                // 115.
                graphic_->SetPosition(g_dragStartX + pointer.x - pointer.pressX,
                                      g_dragStartY + pointer.y - pointer.pressY);
            } else {
                Pan(pointer);
            }
        }
        // Dropped only after the last position or offset has been applied above.
        if (event.type == UI_EVENT_DRAGEND) SetDragMode(DRAG_NONE);
        if (HasDragBounds()) {
            if (GetDragMode() != DRAG_NONE && (event.type == UI_EVENT_MOVE || event.type == UI_EVENT_RELEASE)) {
                // With bounds of 90 to 130 and a start of 100, a pointer 50 to the right of its
                // press asks for 150 and gets 130.
                graphic_->SetPosition(Clamp16(g_dragStartX + pointer.x - pointer.pressX, dragBounds_[0], dragBounds_[2]),
                                      Clamp16(g_dragStartY + pointer.y - pointer.pressY, dragBounds_[1], dragBounds_[3]));
            }
            if (event.type == UI_EVENT_PRESS) {
                event.target = this;
                SetDragMode(DRAG_MOVE);
                // Later moves are measured from this position, so it has to be recorded at the
                // press, before the layer moves.
                g_dragStartX = graphic_->GetPosition().x;
                g_dragStartY = graphic_->GetPosition().y;
            }
            // This follows the clamped move, so a release still places the layer at the pointer's
            // last position, while a cancel leaves it where the last move put it.
            if (event.type == UI_EVENT_RELEASE || event.type == UI_EVENT_CANCEL) SetDragMode(DRAG_NONE);
        }
    }
    KVUI_OBJECT::HandleEvent(event);
    if (IsDragEnabled() && event.type == UI_EVENT_PRESS && bubbling && enabled) {
        ELEMENT_SCREEN* screen = GetElementScreen();
        // Checked after the base class has handled the press, since that may stop the event. A
        // candidate already registered stays, unless the event was stopped.
        if (screen != nullptr && (event.IsStopped() || screen->GetDragCandidate() == nullptr)) {
            screen->SetDragCandidate(this);
        }
    }
}

void KVUI_LAYER::Pan(const UI_POINTER& pointer) {
    if (graphic_ == nullptr) return;
    // The content moves with the pointer, so the offset runs against it, and the start holds the
    // negated offset. From offset 30 the start is -30, and a pointer moved 10 to the right gives
    // -10 + 30 = 20.
    const int32_t x = pointer.pressX - pointer.x - g_dragStartX;
    const int32_t y = pointer.pressY - pointer.y - g_dragStartY;
    if (x == graphic_->GetOffsetX() && y == graphic_->GetOffsetY()) return;
    graphic_->SetOffset(x, y);
    graphic_->Invalidate();
}

// The argument picks the kind of drag: an object pans from that object's place, the integer 1
// moves the layer itself, and anything else pans on from the present offset.
void KVUI_LAYER::TakeOverDrag(CALL_ARGS& frame) {
    g_dragStartX = 0;
    g_dragStartY = 0;
    SetDragMode(DRAG_PAN);
    const VARIANT* argument = frame.count > 0 ? &frame.GetArg(0) : nullptr;
    if (graphic_ != nullptr) {
        if (argument != nullptr && argument->GetType() == VT_OBJECT && argument->GetObject() != nullptr) {
            graphic_->SetFlags(graphic_->GetFlags() & ~GRAPHIC_FLAG_DRAG_CLEARED);
            DYNAMIC_OBJECT* object = argument->GetObject();
            // An object of another kind leaves the start at 0, 0.
            if (object->GetKind() == COMMON::KIND) {
                int32_t rect[4];
                static_cast<COMMON*>(object)->GetScreenRect(rect);
                g_dragStartX = rect[0];
                g_dragStartY = rect[1];
            }
            graphic_->SetPosition(0, 0);
            // Applies the offset at once instead of waiting for the next drag event. With the
            // rectangle at x 200 and an unmoved pointer, the offset becomes -200.
            Pan(CurrentPointer());
        } else if (argument != nullptr && argument->GetType() == VT_INT && argument->AsInt() == 1) {
            SetDragMode(DRAG_MOVE);
            g_dragStartX = graphic_->GetPosition().x;
            g_dragStartY = graphic_->GetPosition().y;
        } else {
            graphic_->SetFlags(graphic_->GetFlags() & ~GRAPHIC_FLAG_DRAG_CLEARED);
            // Negated to suit Pan, so that an unmoved pointer gives back the present offset and
            // the content does not jump.
            g_dragStartX = -graphic_->GetOffsetX();
            g_dragStartY = -graphic_->GetOffsetY();
        }
    }
    OnActiveChanged(true);
    if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->TakeOverDrag(this);
}
