#include "ui/lists/containers/use_layer.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/kvui_layer.h"

#include <cstring>

namespace {

uint32_t LayerZWord() {
    static const uint32_t atom = GetGlobalAtomTable()->GetId("LAYER_Z", int32_t(std::strlen("LAYER_Z")), true, false);
    return atom;
}

}  // namespace

USE_LAYER::USE_LAYER(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) {}

USE_LAYER::~USE_LAYER() = default;

KVUI_LAYER* USE_LAYER::GetUsedLayer() const { return static_cast<KVUI_LAYER*>(layer_.Get()); }

void USE_LAYER::SetUsedLayer(KVUI_LAYER* layer) { layer_.Assign(layer); }

void USE_LAYER::SyncGraphicNode() {
    KVUI_LAYER* used = GetUsedLayer();
    if (used == nullptr) return;
    DYNAMIC_OBJECT_REF hold(used);
    AdoptElement(used);
    used->OnActiveChanged(IsVisible());
    PlaceLayer();
    int32_t rect[4];
    GetLayoutRect(rect);
    if (KVLAYER* graphic = used->GetGraphicLayer()) graphic->SetSize(rect[2], rect[3]);
}

void USE_LAYER::AdoptElement(DYNAMIC_OBJECT* object) {
    KVUI_LAYER* owner = GetOwnerLayer();
    if (object == nullptr || owner == nullptr || object->GetKind() != KVUI_LAYER::KIND) return;
    auto* layer = static_cast<KVUI_LAYER*>(object);
    DYNAMIC_OBJECT* former = layer->GetParent();
    if (former == owner) return;
    DYNAMIC_OBJECT_REF hold(layer);
    if (former != nullptr && former->GetKind() == KVUI_LAYER::KIND) {
        RemoveElementFromLayer(*static_cast<KVUI_LAYER*>(former), layer);
    }
    // The owner's list takes a reference of its own; adding the layer also
    // hangs its graphic layer, not owned, under the owner's.
    layer->AddRef();
    owner->AddChild(layer);
}

void USE_LAYER::PlaceLayer() {
    KVUI_LAYER* used = GetUsedLayer();
    if (used == nullptr) return;
    int32_t rect[4];
    GetLayoutRect(rect);
    int32_t px = rect[0];
    int32_t py = rect[1];
    const KVUI_LAYER* owner = GetOwnerLayer();
    if (const KVLAYER* ownerGraphic = owner != nullptr ? owner->GetGraphicLayer() : nullptr) {
        px += ownerGraphic->GetPosition().x - ownerGraphic->GetOffsetX();
        py += ownerGraphic->GetPosition().y - ownerGraphic->GetOffsetY();
    }
    if (KVLAYER* graphic = used->GetGraphicLayer()) graphic->SetPosition(px, py);
    used->SetZ(layerZ_);
}

bool USE_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    if (member == LayerZWord()) {
        out.SetInt(layerZ_);
        return true;
    }
    return COMMON::GetProperty(member, out);
}
