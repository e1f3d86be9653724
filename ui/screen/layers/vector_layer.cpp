// The vector layer's life, scrolling, paging, layout and graphic
// operations.
#include "ui/screen/layers/vector_layer.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/layer_coordinates.h"
#include "ui/screen/layers/vector_graphic_layer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The content offset y of a scroll distance: beyond 32767 the offset runs
// through the second window period.
int32_t OffsetOfDistance(int32_t distance) {
    if (distance < 32768) return distance;
    // A distance of 32768 maps to 16384, and 40000 maps to 7232 + 16384 = 23616. Results of this
    // branch lie in 16384..32767, so the offset does not grow past 32767.
    return distance % VECTOR_LAYER::WINDOW_PERIOD + VECTOR_LAYER::WINDOW_PERIOD;
}

// The index must lie in 0..GetChildCount() - 1, because the child is dereferenced at once. Null
// means a child of another kind, such as a sub-layer, so callers test the result before using it.
COMMON* ElementAt(const KVUI_LAYER& layer, int32_t index) {
    DYNAMIC_OBJECT* child = layer.GetChild(index);
    return child->GetKind() == COMMON::KIND ? static_cast<COMMON*>(child) : nullptr;
}

}  // namespace

// The graphic layer is built before this class's own fields, so its constructor may only store the
// reference to the owner and must not call it.
VECTOR_LAYER::VECTOR_LAYER(ANIMATION_TIMER_HOST& timers)
    : KVUI_LAYER(std::make_unique<VECTOR_GRAPHIC_LAYER>(*this)), timers_(timers), scroll_([this] { ApplyScroll(); }) {
    scheduler_.Acquire();
    KVLAYER* graphic = GetGraphicLayer();
    graphic->SetFlags(graphic->GetFlags() & ~uint32_t(0x40));
    graphic->SetVisibleBit(false);
}

VECTOR_LAYER::~VECTOR_LAYER() {
    // Stopped before the children go, so that no motion step scrolls the layer while they are
    // being released.
    StopPlayer();
    // The children go while the layer's own fields (which the graphic
    // layer reads when sprites leave it) still exist.
    ReleaseChildren();
    player_.reset();
}

VECTOR_GRAPHIC_LAYER& VECTOR_LAYER::GetVectorGraphic() const {
    // The cast relies on the constructor having handed a VECTOR_GRAPHIC_LAYER to the base class.
    return *static_cast<VECTOR_GRAPHIC_LAYER*>(GetGraphicLayer());
}

int32_t VECTOR_LAYER::GetLayerX() const { return GetGraphicLayer()->GetPosition().x; }
int32_t VECTOR_LAYER::GetLayerY() const { return GetGraphicLayer()->GetPosition().y; }
int32_t VECTOR_LAYER::GetLayerHeight() const { return GetGraphicLayer()->GetSize().height; }

int32_t VECTOR_LAYER::GetWrapPeriod() const {
    return (vectorFlags_ & WINDOW_SHIFT) != 0 ? WINDOW_PERIOD : contentExtent_;
}

// Both outputs are optional and stay untouched when the layer does not wrap. The offset is the
// content extent even with WINDOW_SHIFT, where GetWrapPeriod gives 16384 instead; fixed tells the
// caller which case holds.
bool VECTOR_LAYER::GetVerticalWrap(int32_t* offset, bool* fixed) const {
    if (!Wraps()) return false;
    if (offset != nullptr) *offset = contentExtent_;
    if (fixed != nullptr) *fixed = (vectorFlags_ & WINDOW_SHIFT) != 0;
    return true;
}

// --- Player ---

ANIMATION_PLAYER& VECTOR_LAYER::GetOrMakePlayer() {
    // The listener is added once, together with the player; adding it on each call would apply
    // every motion step several times.
    if (player_ == nullptr) {
        player_ = std::make_unique<ANIMATION_PLAYER>(scheduler_.Get(), timers_);
        player_->AddListener(std::make_unique<OWNER_LISTENER<VECTOR_LAYER>>(this, &VECTOR_LAYER::OnPlayerEvent));
    }
    return *player_;
}

void VECTOR_LAYER::StopPlayer() {
    if (player_ != nullptr) player_->Stop(false, false);
}

// Turns a motion step into scrolling. The delta is relative, so it is added to the current value
// and goes through ScrollTo as a jump, then through the scroll model to ApplyScroll. Passing it as
// a smooth scroll would start a new motion from within a step.
void VECTOR_LAYER::OnPlayerEvent(VECTOR_LAYER* layer, int32_t state, int32_t delta, uint8_t /*parameter*/) {
    if (state == ANIMATION_PLAYER::STATE_STOPPED || state == ANIMATION_PLAYER::STATE_FINISHED ||
        state == ANIMATION_PLAYER::STATE_DESTROYED) {
        return;
    }
    SCROLL_MODEL& scroll = layer->scroll_;
    // The test looks at the value before this step. A step that overshoots is clamped by ScrollTo,
    // and the player stops at a later step, once the model reports no room in that direction.
    const bool blocked = delta < 0 ? !scroll.CanDecrease() : !scroll.CanIncrease();
    if (blocked) layer->StopPlayer();
    if (delta != 0) layer->ScrollTo(scroll.GetValue() + delta, true);
}

// --- Scrolling ---

void VECTOR_LAYER::ScrollTo(int32_t target, bool jump) {
    const int32_t mode = GetPagingMode();
    if (mode == PAGING_JUMP) jump = true;
    const int32_t minimum = scroll_.GetMinimum();
    const int32_t maximum = scroll_.GetMaximum();
    // With the range 0..1000 a jump to -30 lands on 970 and one to 1030 on 30. A smooth target
    // keeps its value outside the range, so the motion runs across the wrap point, and its single
    // steps are wrapped here when they come back as jumps.
    if (scroll_.Wraps()) {
        // One period only.
        if (jump) {
            if (target < minimum) {
                target += maximum - minimum;
            } else if (target >= maximum) {
                target = minimum + target - maximum;
            }
        }
    } else {
        target = std::max(minimum, std::min(target, maximum));
    }
    if (jump) {
        scroll_.SetValue(target);
        return;
    }
    const int32_t value = scroll_.GetValue();
    if (target == value) return;
    // The subtraction is done in 64 bits because the difference of two int32_t values can
    // overflow. From 200 to 50 the distance is 150 and the direction -1.
    const int32_t distance = int32_t(std::llabs(int64_t(target) - value));
    const int8_t direction = target < value ? int8_t(-1) : int8_t(1);
    const double rate = double(scrollSpeed_);
    ANIMATION_PLAYER& player = GetOrMakePlayer();
    switch (mode) {
    case PAGING_LINEAR: player.StartTween(distance, rate, direction, 1); break;
    case PAGING_DECELERATING: player.StartDecelerating(distance, rate, direction, 1, 0); break;
    // Only the sine mode, 3, gets here: the mode has two bits, and jump mode has already returned
    // above.
    default: player.StartSine(distance, rate, direction, 1, 0); break;
    }
}

void VECTOR_LAYER::SetAutopage(int32_t mode) {
    if (mode < 0 || mode > 2) mode = 0;
    // Writing the current mode again does not restart the player. StopPlayer leaves autopage_
    // alone, so after the motion has ended at a limit, paging stays off until mode 0 is set.
    if (mode == autopage_) return;
    autopage_ = uint8_t(mode);
    if (mode == 0) {
        StopPlayer();
        return;
    }
    const int8_t direction = mode == 1 ? int8_t(1) : int8_t(-1);
    ANIMATION_PLAYER& player = GetOrMakePlayer();
    if (acceleration_ == 0) {
        player.StartEndless(double(scrollSpeed_), direction, 0);
    } else {
        player.StartAccelerating(double(scrollSpeed_), direction, acceleration_, 0);
    }
}

void VECTOR_LAYER::Autoscroll(int32_t speed, int32_t delay) {
    if (speed <= 0) {
        StopPlayer();
        return;
    }
    const int32_t value = scroll_.GetValue();
    const int32_t maximum = scroll_.GetMaximum();
    // At the maximum nothing is started, and a motion already running is not stopped either.
    if (value >= maximum) return;
    // A negative delay counts as none; converted to unsigned it would become a huge wait. A delay
    // of 100 gives 5000 ms.
    const uint32_t wait = delay > 0 ? uint32_t(delay) * 50u : 0u;
    GetOrMakePlayer().StartSine(maximum - value, 50.0 / double(speed), 1, 0, wait);
}

void VECTOR_LAYER::ApplyScroll() {
    KVLAYER* graphic = GetGraphicLayer();
    if (graphic == nullptr) return;
    // Measured from the minimum, so the start of the range shows at offset 0 whatever the minimum
    // is.
    const int32_t distance = scroll_.GetValue() - scroll_.GetMinimum();
    graphic->SetOffset(graphic->GetOffsetX(), OffsetOfDistance(distance));
}

void VECTOR_LAYER::Page(int32_t direction) {
    if (autopage_ != 0) return;
    // With height 600, value 900 and the range 0..1000, a page forward aims at 1500; ScrollTo
    // clamps that to 1000 unless the model wraps.
    ScrollTo(scroll_.GetValue() + direction * GetLayerHeight(), false);
}

void VECTOR_LAYER::SetManualScrollLinear(bool on) {
    if (!on) return;
    // Starting from the initial flags 0xC0, sine, this leaves 0x80.
    vectorFlags_ = uint8_t((vectorFlags_ & ~PAGING_MASK) | (PAGING_DECELERATING << PAGING_SHIFT));
}

void VECTOR_LAYER::NextPage() { Page(1); }
void VECTOR_LAYER::PrevPage() { Page(-1); }

// --- Layer operations ---

void VECTOR_LAYER::OnEnter() {
    scroll_.SetValue(scroll_.GetMinimum());
    KVUI_LAYER::OnEnter();
}

void VECTOR_LAYER::OnLeave() {
    KVUI_LAYER::OnLeave();
    // Stopping last also ends a motion that was started while the sub-layers were leaving.
    StopPlayer();
}

void VECTOR_LAYER::DropRendered() {
    KVUI_LAYER::DropRendered();
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        COMMON* element = ElementAt(*this, i);
        if (element != nullptr && (element->GetState() & COMMON::DROPPED) == 0) element->DropRendered();
    }
    // Detaching from the end leaves the indices of the other sprites alone. The loop ends only
    // because each detach lowers the count.
    SPRITE_LAYER& sprites = GetVectorGraphic();
    while (sprites.GetSpriteCount() > 0) sprites.DetachSprite(sprites.GetSprite(sprites.GetSpriteCount() - 1));
}

// Refreshes the changed elements, measures the content, sets the scroll range from it and syncs
// the arrangers last. With FIXED_EXTENT both the extent and the scroll range stay as they are.
void VECTOR_LAYER::Relayout() {
    const bool fixed = (vectorFlags_ & FIXED_EXTENT) != 0;
    // A layer without children keeps its last extent instead of falling to 0.
    if (!fixed && GetChildCount() > 0) contentExtent_ = 0;
    const bool visible = ShowState() != 0;
    const bool fullRelayout = (GetLayerFlags() & FULL_RELAYOUT) != 0;
    bool arrangerFound = false;
    bool refreshed = false;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        COMMON* element = ElementAt(*this, i);
        if (element == nullptr) continue;
        // Keeps the element alive until the end of this pass, even if rebuilding it drops the
        // other references.
        DYNAMIC_OBJECT_REF hold(element);
        const uint32_t state = element->GetState();
        if (element->IsArranger()) {
            arrangerFound = true;
        } else if ((state & COMMON::DIRTY) != 0) {
            if (visible) {
                if ((state & COMMON::DROPPED) != 0) element->Rebuild();
                element->UpdateFocusHighlight();
                element->SyncGraphicNode();
            }
            // On a hidden layer the bits are cleared without a rebuild or sync. DROPPED is not
            // cleared here, so a later visible pass that refreshes the element can still see that
            // it needs a rebuild.
            element->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
            refreshed = true;
        } else if (fullRelayout || (state & COMMON::LAYOUT_DIRTY) != 0) {
            if (visible) {
                if ((state & COMMON::DROPPED) != 0) {
                    element->Rebuild();
                    element->UpdateFocusHighlight();
                }
                element->SyncGraphicNode();
            }
            element->ClearStateBits(COMMON::LAYOUT_DIRTY);
            refreshed = true;
        }
        // Measured after the refresh above, which may have changed the element. Arrangers count
        // too, and a negative height counts as 0: y 100 with h -1 reaches 100, with h 50 it
        // reaches 150.
        if (!fixed && element->IsVisible()) {
            contentExtent_ = std::max(contentExtent_, int32_t(element->y) + std::max<int32_t>(element->h, 0));
        }
    }
    if (!fixed) {
        const int32_t height = GetLayerHeight();
        // Content of 1000 in a height of 600 gives the range 0..1000 when wrapping, else 0..400.
        // Content that fits gives 0..0 without wrapping, so the model may not wrap although the
        // WRAP flag is set.
        if (Wraps() && contentExtent_ > height) {
            scroll_.SetRangeWrap(0, contentExtent_, true);
        } else {
            scroll_.SetRangeWrap(0, std::max(0, contentExtent_ - height), false);
        }
    }
    // Arrangers wait until the other elements and the scroll range are up to date, and are skipped
    // when no other element was refreshed.
    if (arrangerFound && refreshed) {
        for (int32_t i = 0; i < GetChildCount(); ++i) {
            COMMON* element = ElementAt(*this, i);
            if (element != nullptr && element->IsArranger()) element->SyncGraphicNode();
        }
    }
    ClearFullRelayout();
}

int32_t VectorElementScreenY(const VECTOR_LAYER& layer, const COMMON& element) {
    return ScreenToLayerY(layer, element.y);
}

// --- Graphic operations ---

void VECTOR_GRAPHIC_LAYER::SetPosition(int32_t x, int32_t y) {
    const NODE_POSITION old = GetPosition();
    if (old.x == x && old.y == y) return;
    SPRITE_LAYER::SetPosition(x, y);
    owner_.MoveSublayers(x - old.x, y - old.y);
}

void VECTOR_GRAPHIC_LAYER::SetOffset(int32_t x, int32_t y) {
    // The shift needs the old offset, so it is worked out before the base class stores the new
    // one. Going from 100 to 130 moves the sub-layers by -30.
    owner_.MoveSublayers(GetOffsetX() - x, GetOffsetY() - y);
    SPRITE_LAYER::SetOffset(x, y);
}

void VECTOR_GRAPHIC_LAYER::SetSize(int32_t width, int32_t height) {
    const NODE_SIZE old = GetSize();
    if (old.width == width && old.height == height) return;
    SPRITE_LAYER::SetSize(width, height);
    if (!owner_.HasFlags(KVUI_OBJECT::HAS_ANCHORED_CHILDREN)) return;
    const int32_t dw = width - old.width;
    const int32_t dh = height - old.height;
    constexpr uint32_t H_ANCHORED = COMMON::AXIS_ANCHORED << COMMON::H_AXIS_SHIFT;
    constexpr uint32_t V_ANCHORED = COMMON::AXIS_ANCHORED << COMMON::V_AXIS_SHIFT;
    for (int32_t i = 0; i < owner_.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = owner_.GetChild(i);
        if (child->GetKind() != COMMON::KIND) continue;
        auto* element = static_cast<COMMON*>(child);
        // Released elements and those whose owner layer is another one are not re-anchored by this
        // layer.
        if (element->IsReleased() || element->GetOwnerLayer() != &owner_) continue;
        const uint32_t display = element->GetDisplay();
        // Only an axis that changed counts: going from 800 to 1000 in width alone leaves an
        // element anchored just vertically untouched.
        if ((dw != 0 && (display & H_ANCHORED) != 0) || (dh != 0 && (display & V_ANCHORED) != 0)) {
            element->ApplyAnchors(0, 0, old.width, old.height, dw, dh);
        }
    }
}

void VECTOR_GRAPHIC_LAYER::InvalidateRect(const platform::RECT& rect) {
    const NODE_POSITION place = GetPosition();
    const NODE_SIZE size = GetSize();
    platform::RECT area = rect;
    area.left = std::max(area.left, place.x);
    area.right = std::min(area.right, place.x + size.width);
    if (area.left >= area.right) return;
    const int32_t offsetY = GetOffsetY();
    const int32_t extent = owner_.GetContentExtent();
    // With extent 1000, offset 800, height 600 and the layer at y 0, the top content shows again
    // from d = 200 down. A rectangle at -750 lies above the layer, but its copy at 250 is visible.
    if (owner_.Wraps() && extent < offsetY + size.height) {
        // The window passes the wrap point: the content from the top shows
        // again below it.
        const int32_t period = owner_.GetWrapPeriod();
        const int32_t d = std::max(0, extent - offsetY);
        platform::RECT shifted{area.left, area.top + period, area.right, area.bottom + period};
        shifted.top = std::max(shifted.top, place.y + d);
        shifted.bottom = std::min(shifted.bottom, place.y + size.height);
        if (shifted.top < shifted.bottom) SPRITE_LAYER::InvalidateRect(shifted);
    }
    // The vertical clip comes only now, because clipping earlier would lose rectangles of which
    // just the shifted copy is visible.
    area.top = std::max(area.top, place.y);
    area.bottom = std::min(area.bottom, place.y + size.height);
    if (area.top < area.bottom) SPRITE_LAYER::InvalidateRect(area);
}

namespace {

// The layer type of the class, also the type of a LAYER without a TYPE.
KVUI_OBJECT* MakeVectorLayer(uint32_t) { return new VECTOR_LAYER(); }

ELEMENT_TYPE_ENTRY g_vectorLayerEntry("VECTOR", &MakeVectorLayer);

}  // namespace
