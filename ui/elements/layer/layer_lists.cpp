/*
 * Keeps two sorted vectors of borrowed layer pointers and finds places in them by binary search.
 * The shown order depends on the z stored in each layer, so ResortLayer changes the z and the
 * place together.
 */
#include "ui/elements/layer/layer_lists.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/layer/kvui_layer.h"

#include <algorithm>
#include <functional>

namespace {

// The shown order: the higher z first, then the higher address first.
bool ShownBefore(const KVUI_LAYER* a, const KVUI_LAYER* b) {
    if (a->GetZ() != b->GetZ()) return a->GetZ() > b->GetZ();
    // std::greater orders unrelated pointers, which the plain operator does not promise, so two
    // different layers never tie.
    return std::greater<const KVUI_LAYER*>()(a, b);
}

}  // namespace

void LAYER_LISTS::AddLayer(KVUI_LAYER* layer) {
    auto at = std::lower_bound(all_.begin(), all_.end(), layer, std::less<KVUI_LAYER*>());
    if (at == all_.end() || *at != layer) all_.insert(at, layer);
}

void LAYER_LISTS::RemoveLayer(KVUI_LAYER* layer) {
    auto at = std::lower_bound(all_.begin(), all_.end(), layer, std::less<KVUI_LAYER*>());
    if (at != all_.end() && *at == layer) all_.erase(at);
    // This search can read the layer's z, so the layer must still be alive here.
    RemoveShownLayer(layer);
}

void LAYER_LISTS::AddShownLayer(KVUI_LAYER* layer) {
    // A full search, because a binary one could miss a layer whose z changed while listed and
    // insert it twice.
    if (std::find(shown_.begin(), shown_.end(), layer) != shown_.end()) return;
    shown_.insert(std::upper_bound(shown_.begin(), shown_.end(), layer, ShownBefore), layer);
    KVLAYER* graphic = layer->GetGraphicLayer();
    if (graphic == nullptr) return;
    if (graphic->GetZOrder() != layer->GetZ()) graphic->SetZOrder(layer->GetZ());
    if (graphic->GetParent() == nullptr && root_ != nullptr) {
        root_->AddChild(graphic, 0);
        graphic->Invalidate();
    }
}

void LAYER_LISTS::ResortLayer(KVUI_LAYER* layer, int32_t z) {
    // Taken out while the stored z still matches its place; storing the new z first would
    // misdirect the binary search.
    RemoveShownLayer(layer);
    layer->StoreZ(z);
    shown_.insert(std::upper_bound(shown_.begin(), shown_.end(), layer, ShownBefore), layer);
    if (KVLAYER* graphic = layer->GetGraphicLayer()) graphic->SetZOrder(z);
}

void LAYER_LISTS::RemoveShownLayer(KVUI_LAYER* layer) {
    auto at = std::lower_bound(shown_.begin(), shown_.end(), layer, ShownBefore);
    if (at == shown_.end() || *at != layer) {
        // Not at its sorted place: its z changed while it was listed.
        at = std::find(shown_.begin(), shown_.end(), layer);
    }
    if (at != shown_.end()) shown_.erase(at);
}

void LAYER_LISTS::Clear() {
    all_.clear();
    shown_.clear();
}
