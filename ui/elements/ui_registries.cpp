/*
 * Moves a set of layers to a new z as a block, and manages the counted cell arrays that bound
 * elements share. An array starts with one user, and each further holder must call AddUser and
 * later ReleaseUser; the last release deletes it.
 */
#include "ui/elements/ui_registries.h"

#include "ui/elements/layer/kvui_layer.h"

#include <climits>
#include <utility>

LAYER_RESTACK_ACTION::LAYER_RESTACK_ACTION(std::shared_ptr<const LAYER_SET> layers, int32_t targetZ)
    : layers_(std::move(layers)), targetZ_(targetZ) {}

void LAYER_RESTACK_ACTION::Run(int32_t argument) {
    if (argument > 1 || layers_ == nullptr || layers_->empty()) return;
    int32_t lowest = INT_MAX;
    for (KVUI_LAYER* layer : *layers_) {
        int32_t low = 0;
        int32_t high = 0;
        layer->GetZRange(&low, &high);
        if (low < lowest) lowest = low;
    }
    // One offset for all keeps the layers' distances: with a lowest z of -3 and target 10, each
    // layer moves up by 13.
    const int32_t offset = targetZ_ - lowest;
    if (offset == 0) return;
    for (KVUI_LAYER* layer : *layers_) layer->SetZ(layer->GetZ() + offset);
}

SHARED_CELL_ARRAY::SHARED_CELL_ARRAY(int32_t count) : cells_(size_t(count > 0 ? count : 0)) {}

SHARED_CELL_ARRAY* SHARED_CELL_ARRAY::FromValues(const VARIANT* values, int32_t count) {
    SHARED_CELL_ARRAY* array = new SHARED_CELL_ARRAY(count);
    // The loop runs to GetCount, not count, because a negative count makes an empty array.
    for (int32_t i = 0; i < array->GetCount(); ++i) array->cells_[size_t(i)].InitCopy(values[i]);
    return array;
}

SHARED_CELL_ARRAY* SHARED_CELL_ARRAY::ModelReferences(const VARIANT* values, int32_t count) {
    SHARED_CELL_ARRAY* array = new SHARED_CELL_ARRAY(count);
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        if (IMODEL* model = values[i].GetModel()) array->cells_[size_t(i)].SetPointer(model);
    }
    return array;
}

SHARED_CELL_ARRAY::~SHARED_CELL_ARRAY() {
    for (VARIANT& cell : cells_) cell.Clear();
}

void SHARED_CELL_ARRAY::ReleaseUser() {
    if (--users_ == 0) delete this;
}

void ReleaseBoundElement(BOUND_ELEMENT& record) {
    if (record.cells != nullptr) {
        SHARED_CELL_ARRAY* cells = record.cells;
        // Cleared before the release, so a second call on the same record does not give up a use
        // twice.
        record.cells = nullptr;
        cells->ReleaseUser();
    }
    record.element.Assign(nullptr);
}
