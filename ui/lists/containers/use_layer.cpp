/*
 * Keeps one UI layer attached to an element and in step with its place, size and visibility.
 * UseLayer swaps the layer: it detaches the old one from the owner, adopts and stores the new one,
 * then places and sizes it. SyncGraphicNode repeats the adoption, so a layer that has moved to
 * another parent is brought back at the next sync. Placing and sizing read the stored layer and do
 * nothing without one, which is why it must be stored first.
 */
#include "ui/lists/containers/use_layer.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"

void EnterUseLayerWords() { USE_LAYER::Properties().Link(); }

USE_LAYER::USE_LAYER(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) {}

USE_LAYER::~USE_LAYER() = default;

KVUI_LAYER* USE_LAYER::GetUsedLayer() const { return static_cast<KVUI_LAYER*>(layer_.Get()); }

void USE_LAYER::SetUsedLayer(KVUI_LAYER* layer) { layer_.Assign(layer); }

void USE_LAYER::SyncGraphicNode() {
    KVUI_LAYER* used = GetUsedLayer();
    if (used == nullptr) return;
    // Adoption may take the layer out of another parent, which can release references, so one is
    // held until the last use here.
    DYNAMIC_OBJECT_REF hold(used);
    AdoptElement(used);
    used->OnActiveChanged(IsVisible());
    PlaceLayer();
    SizeLayer();
}

void USE_LAYER::SizeLayer() {
    KVUI_LAYER* used = GetUsedLayer();
    if (used == nullptr) return;
    int32_t rect[4];
    GetLayoutRect(rect);
    if (KVLAYER* graphic = used->GetGraphicLayer()) graphic->SetSize(rect[2], rect[3]);
}

void USE_LAYER::SetLayerZ(int32_t z) {
    layerZ_ = z;
    if (KVUI_LAYER* used = GetUsedLayer()) used->SetZ(z);
}

void USE_LAYER::UseLayer(KVUI_LAYER* layer) {
    KVUI_LAYER* old = GetUsedLayer();
    if (layer == old) return;
    KVUI_LAYER* owner = GetOwnerLayer();
    // A layer that has since moved to another parent is not the owner's to remove and is left
    // alone.
    if (old != nullptr && owner != nullptr && old->GetParent() == owner) {
        DYNAMIC_OBJECT_REF hold(old);
        RemoveElementFromLayer(*owner, old);
        // Taken out of the owner's children only: its graphic layer would
        // still be drawn with the owner's.
        KVLAYER* graphic = old->GetGraphicLayer();
        KVLAYER* ownerGraphic = owner->GetGraphicLayer();
        if (graphic != nullptr && ownerGraphic != nullptr && graphic->GetParent() == ownerGraphic) {
            ownerGraphic->RemoveChild(graphic);
        }
        // AdoptElement returns early when the parent is already the owner, so a parent left set
        // here would keep this layer from being attached again later.
        old->SetParent(nullptr);
    }
    AdoptElement(layer);
    SetUsedLayer(layer);
    PlaceLayer();
    SizeLayer();
}

bool USE_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    if (Properties().Set(*this, member, value)) return true;
    // COMMON takes the value first, so that PlaceLayer and SizeLayer below read a layout rectangle
    // that already includes it.
    const bool handled = COMMON::SetProperty(member, value);
    switch (member) {
    case ATOM_EL_X:
    case ATOM_EL_Y:
    case ATOM_EL_LEFT:
    case ATOM_EL_RIGHT:
    case ATOM_EL_TOP:
    case ATOM_EL_BOTTOM: PlaceLayer(); break;
    case ATOM_EL_W:
    case ATOM_EL_H: SizeLayer(); break;
    default: break;
    }
    return handled;
}

void USE_LAYER::AdoptElement(DYNAMIC_OBJECT* object) {
    KVUI_LAYER* owner = GetOwnerLayer();
    if (object == nullptr || owner == nullptr || object->GetKind() != KVUI_LAYER::KIND) return;
    auto* layer = static_cast<KVUI_LAYER*>(object);
    DYNAMIC_OBJECT* former = layer->GetParent();
    if (former == owner) return;
    // The former parent's list may hold the last reference; without this one the layer could be
    // gone before AddRef.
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
        // Turns the element's place into the owner's outer coordinates: place 30, owner graphic at
        // 100 and scrolled by 20 gives 30 + 100 - 20 = 110.
        px += ownerGraphic->GetPosition().x - ownerGraphic->GetOffsetX();
        py += ownerGraphic->GetPosition().y - ownerGraphic->GetOffsetY();
    }
    if (KVLAYER* graphic = used->GetGraphicLayer()) graphic->SetPosition(px, py);
    used->SetZ(layerZ_);
}

bool USE_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

const PROPERTY_TABLE<USE_LAYER>& USE_LAYER::Properties() {
    using U = USE_LAYER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<U> entries[] = {
        // A layer object; any other value is taken and leaves the layer.
        {"LAYER", ATOM_UI_LAYER, T::OBJECT, nullptr,
         [](U& e, uint32_t, V v) {
             DYNAMIC_OBJECT* object = v.GetType() == VT_OBJECT ? v.GetObject() : nullptr;
             if (object != nullptr && object->GetKind() == KVUI_LAYER::KIND) e.UseLayer(static_cast<KVUI_LAYER*>(object));
             return true;
         },
         nullptr},
        {"LAYER_Z", 0, T::INT, [](U& e, VARIANT& out) { out.SetInt(e.layerZ_); },
         [](U& e, uint32_t, V v) {
             int32_t z = 0;
             // A value that does not convert leaves the z as it was but still counts as handled,
             // so COMMON is not asked.
             if (v.ToInt(z)) e.SetLayerZ(z);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<U> table(entries);
    return table;
}
