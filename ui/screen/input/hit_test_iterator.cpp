/*
 * Walks the elements of one vector layer under a point from high z to low, without sorting or
 * marking them. Start turns the screen point into layer coordinates and makes the first search;
 * each Next scans the children again, with the last find's place and z as its memory of the walk.
 * The layer is borrowed, so it must outlive the walk.
 */
#include "ui/screen/input/hit_test_iterator.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/screen/layers/vector_layer.h"

#include <limits>

// Reads the child count, so layer_ must be set; GetElement and Next test it for null first.
bool HIT_TEST_ITERATOR::AtEnd() const { return position_ < 0 || position_ >= layer_->GetChildCount(); }

void HIT_TEST_ITERATOR::Start(VECTOR_LAYER& layer, int32_t screenX, int32_t screenY) {
    layer_ = &layer;
    position_ = layer.GetChildCount();
    const KVLAYER* graphic = layer.GetGraphicLayer();
    const NODE_POSITION place = graphic->GetPosition();
    x_ = screenX + graphic->GetOffsetX() - place.x;
    // With the layer at y 100 and scrolled by 40, screen y 150 becomes 150 + 40 - 100 = 90.
    y_ = screenY + graphic->GetOffsetY() - place.y;
    if (layer.Wraps() && y_ >= layer.GetContentExtent()) y_ -= layer.GetWrapPeriod();
    Next();
}

COMMON* HIT_TEST_ITERATOR::GetElement() const {
    if (!found_ || layer_ == nullptr || AtEnd()) return nullptr;
    return static_cast<COMMON*>(layer_->GetChild(position_));
}

void HIT_TEST_ITERATOR::SetPosition(int32_t position) {
    position_ = position;
    if (AtEnd()) position_ = layer_->GetChildCount();
}

void HIT_TEST_ITERATOR::Next() {
    found_ = false;
    if (layer_ == nullptr) return;
    const int32_t count = layer_->GetChildCount();
    if (count == 0) {
        position_ = 0;
        return;
    }
    const bool fromEnd = AtEnd();
    int64_t limit = std::numeric_limits<int32_t>::max();
    // For hit children with z 3, 7, 7 the first search keeps place 2; the next has limit 7, wraps
    // at once, raises it to 8 and finds place 1; the third finds place 0.
    if (!fromEnd) {
        DYNAMIC_OBJECT* current = layer_->GetChild(position_);
        limit = current->GetKind() == COMMON::KIND ? static_cast<COMMON*>(current)->z : limit;
    }
    int64_t best = std::numeric_limits<int32_t>::min();
    int32_t bestPlace = count;
    // From just after the last find round to it; past the end the scan
    // wraps to the first child, where equal z becomes allowed again (those
    // come before the last find in the array, so after it in the walk).
    int32_t index = fromEnd ? 0 : position_ + 1;
    const int32_t stop = fromEnd ? count : position_;
    bool wrapped = fromEnd;
    for (int32_t steps = 0; steps < count; ++steps) {
        if (index >= count) {
            index = 0;
            if (!wrapped && !fromEnd) ++limit;
            wrapped = true;
        }
        if (wrapped && index == stop) break;
        DYNAMIC_OBJECT* child = layer_->GetChild(index);
        if (child->GetKind() == COMMON::KIND) {
            auto* element = static_cast<COMMON*>(child);
            const int64_t z = element->z;
            if (best <= z && z < limit && element->IsVisible() && element->HitTest(x_, y_)) {
                best = z;
                bestPlace = index;
                found_ = true;
            }
        }
        ++index;
    }
    position_ = bestPlace;
}
