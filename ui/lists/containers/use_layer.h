// USE_LAYER: an element that shows a whole UI layer as one of the
// elements of its owner layer. The used layer becomes a sub-layer of the
// owner; its graphic layer joins the owner's without being owned by it,
// follows the element's place (through the owner's scroll) and size, and
// is shown while the element is visible. The element keeps the used layer
// by counted reference, so the element and the owner layer each release
// their own reference once. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/common.h"

#include <cstdint>

template <class KIND>
class PROPERTY_TABLE;

class USE_LAYER : public COMMON {
public:
    explicit USE_LAYER(KVUI_LAYER* ownerLayer);
    ~USE_LAYER() override;

    // Attaches the used layer to the owner layer when it is elsewhere,
    // shows or hides it with the element, places and sizes it. Nothing
    // without a used layer.
    void SyncGraphicNode() override;
    // "LAYER_Z".
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // LAYER (a UI layer; other values change nothing), LAYER_Z; the place
    // and size properties of the element base move and size the used
    // layer with the element.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before COMMON.
    static const PROPERTY_TABLE<USE_LAYER>& Properties();

    // Takes a layer into the owner layer: out of the layer that holds it,
    // into the owner's children, its graphic layer (not owned) under the
    // owner's. Nothing for null, for a layer the owner already holds, or
    // for an object that is not a layer (an element stays in the layer it
    // was made in).
    void AdoptElement(DYNAMIC_OBJECT* object);
    // Moves the used layer's graphic layer to the element's layout place
    // through the owner's scroll and position; its z becomes LAYER_Z.
    void PlaceLayer();
    // Holds the layer (null: none). The caller's reference stays its own.
    void SetUsedLayer(KVUI_LAYER* layer);
    // LAYER: the owner drops the old layer when it holds it; the new one
    // is adopted, held, placed and sized. Nothing for the layer in use.
    void UseLayer(KVUI_LAYER* layer);
    // The used layer's graphic layer takes the element's size.
    void SizeLayer();
    KVUI_LAYER* GetUsedLayer() const;
    // LAYER_Z: also the used layer's z.
    void SetLayerZ(int32_t z);
    int32_t GetLayerZ() const { return layerZ_; }

private:
    DYNAMIC_OBJECT_REF layer_;
    int32_t layerZ_ = 0;
};

// Enters the element's property names into the atom table (before the UI
// files are read).
void EnterUseLayerWords();
