/*
 * Switches a list of layers around a pair of script handlers of a state. On and Off share one
 * walk, which skips excluded layers, resolves the others and calls the virtual show or hide step.
 * The derived groups change only those steps, so the order of layers and handler stays here.
 */
#include "ui/screen/states/state_layer_group.h"

#include "basic/dynamic_object.h"
#include "ui/elements/layer/kvui_layer.h"

#include <algorithm>
#include <utility>

STATE_LAYER_GROUP::STATE_LAYER_GROUP(LAYER_LIST layers, uint32_t onHandler, uint32_t offHandler)
    : layers_(std::move(layers)), onHandler_(onHandler), offHandler_(offHandler) {}

STATE_LAYER_GROUP::~STATE_LAYER_GROUP() = default;

void STATE_LAYER_GROUP::On(KVUI_STATE& state, const LAYER_LIST& excluded) {
    // A handler may drop the last outside reference to the state; this one keeps it alive to the
    // end.
    DYNAMIC_OBJECT_REF held(&state);
    Walk(excluded, true);
    RunHandler(state, onHandler_);
}

void STATE_LAYER_GROUP::Off(KVUI_STATE& state, const LAYER_LIST& excluded) {
    DYNAMIC_OBJECT_REF held(&state);
    RunHandler(state, offHandler_);
    Walk(excluded, false);
}

void STATE_LAYER_GROUP::ShowLayer(KVUI_LAYER&) {}

void STATE_LAYER_GROUP::HideLayer(KVUI_LAYER&) {}

void STATE_LAYER_GROUP::Walk(const LAYER_LIST& excluded, bool show) {
    // The group's own list: a layer's handlers may change the state's, not
    // this one.
    for (const KVUI_STATE::LAYER_REF& ref : layers_) {
        if (Excludes(excluded, ref)) continue;
        KVUI_LAYER* layer = KVUI_STATE::ResolveLayer(ref);
        // A reference that denotes no layer at present is passed over, and the walk goes on.
        if (layer == nullptr) continue;
        DYNAMIC_OBJECT_REF heldLayer(layer);
        if (show) {
            ShowLayer(*layer);
        } else {
            HideLayer(*layer);
        }
    }
}

bool STATE_LAYER_GROUP::Excludes(const LAYER_LIST& excluded, const KVUI_STATE::LAYER_REF& ref) {
    return std::any_of(excluded.begin(), excluded.end(),
                       [&ref](const KVUI_STATE::LAYER_REF& other) { return KVUI_STATE::SameLayer(ref, other); });
}

void STATE_LAYER_GROUP::RunHandler(KVUI_STATE& state, uint32_t atom) {
    // Atom 0 stands for "no handler", which lets a group be built for one direction only.
    if (atom == 0) return;
    if (DYNAMIC_OBJECT* handler = state.GetHandler(atom)) {
        // The handler may replace its own attribute on the state while it runs, so it is held
        // during the call.
        DYNAMIC_OBJECT_REF held(handler);
        DYNAMIC_OBJECT::InvokeNoArgs(handler);
    }
}

void SHOW_ON_ENTRY_LAYER_GROUP::ShowLayer(KVUI_LAYER& layer) { layer.SetVisible(true); }

void SHOW_HIDE_LAYER_GROUP::ShowLayer(KVUI_LAYER& layer) { layer.OnActiveChanged(true); }

void SHOW_HIDE_LAYER_GROUP::HideLayer(KVUI_LAYER& layer) { layer.OnActiveChanged(false); }
