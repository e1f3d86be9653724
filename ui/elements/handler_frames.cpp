/*
 * Answers names and values for a running handler and for an element under construction.
 * HANDLER_CALL_CONTEXT hands names to its OWNER_FRAME_NAMES and looks for a value in turn at SELF,
 * the owner and the layer. Both hold the owner pointer, so a change of owner has to go through
 * SetGroup, which keeps them in step and balances the use count.
 */
#include "ui/elements/handler_frames.h"

#include "basic/variant.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/kvui_object.h"

namespace {

// A model reference into the caller's cell; a cell that holds the model
// already is left as it is.
bool AnswerModel(IMODEL* model, VARIANT& out) {
    // No model leaves `out` untouched, and the false result tells the caller that the name is
    // unanswered.
    if (model == nullptr) return false;
    if (!(out.GetType() == VT_MODEL && out.GetModel() == model)) out.SetPointer(model);
    return true;
}

// The layer's property value of that name.
bool LayerValue(KVUI_OBJECT* layer, uint32_t atom, VARIANT& out) {
    return layer != nullptr && AnswerModel(layer->GetPropertyValueModel(atom), out);
}

}  // namespace

HANDLER_CALL_CONTEXT::HANDLER_CALL_CONTEXT(HANDLER_OWNER* owner, KVUI_OBJECT* element, KVUI_OBJECT* layer)
    : owner_(owner), names_(owner, element, layer) {
    if (owner_ != nullptr) owner_->AddUse();
}

HANDLER_CALL_CONTEXT::~HANDLER_CALL_CONTEXT() {
    if (owner_ != nullptr) owner_->ReleaseUse();
}

void HANDLER_CALL_CONTEXT::SetGroup(HANDLER_OWNER* group) {
    if (group == owner_) return;
    if (group != nullptr) group->AddUse();
    HANDLER_OWNER* previous = owner_;
    // Both pointers leave the old owner before it is released, because that release may end it.
    owner_ = group;
    names_.SetOwner(group);
    if (previous != nullptr) previous->ReleaseUse();
}

void OWNER_FRAME_NAMES::SetOwner(HANDLER_OWNER* owner) {
    owner_ = owner;
    // A layer given to the constructor does not depend on the owner, so it survives the change.
    if (layerGiven_) return;
    layer_ = nullptr;
    layerLookedUp_ = false;
}

KVUI_OBJECT* OWNER_FRAME_NAMES::GetLayer() {
    if (!layerLookedUp_) {
        // Set before the lookup, so that a null answer is remembered too and the owner is not
        // asked again.
        layerLookedUp_ = true;
        if (owner_ != nullptr) layer_ = owner_->FindFirstElementLayer();
    }
    return layer_;
}

DYNAMIC_OBJECT* OWNER_FRAME_NAMES::Resolve(uint32_t atom) {
    switch (atom) {
    case ATOM_UI_LAYER:
        return GetLayer();
    case ATOM_UI_SUBLAYER:
        // GetLayer has filled layer_ by the time the second operand reads it.
        return GetLayer() != nullptr ? layer_->GetFirstSubLayer() : nullptr;
    case ATOM_UI_PARENT:
        return element_ != nullptr ? element_->GetParent() : nullptr;
    case ATOM_UI_SELF:
        return element_;
    case ATOM_UI_OWNER:
        return owner_ != nullptr ? owner_->GetContainerObject() : nullptr;
    default:
        return owner_ != nullptr ? owner_->FindGenerated(atom) : nullptr;
    }
}

DYNAMIC_OBJECT* HANDLER_CALL_CONTEXT::ResolveName(uint32_t atom) { return names_.Resolve(atom); }

bool HANDLER_CALL_CONTEXT::GetValue(uint32_t atom, VARIANT& out) {
    // Without a SELF value, SELF goes on to the owner and the layer like other names.
    if (atom == ATOM_UI_SELF && selfValue_ != nullptr) return AnswerModel(selfValue_, out);
    if (owner_ != nullptr && owner_->GetValue(atom, out)) return true;
    return LayerValue(names_.GetLayer(), atom, out);
}

DYNAMIC_OBJECT* ELEMENT_BUILD_FRAME::ResolveName(uint32_t atom) {
    switch (atom) {
    case ATOM_UI_LAYER:
        return layer_;
    case ATOM_UI_PARENT:
        return parent_;
    case ATOM_UI_SUBLAYER:
        return layer_ != nullptr ? layer_->GetFirstSubLayer() : nullptr;
    case ATOM_UI_SELF:
        return element_;
    default:
        return nullptr;
    }
}

bool ELEMENT_BUILD_FRAME::GetValue(uint32_t atom, VARIANT& out) { return LayerValue(layer_, atom, out); }
