/*
 * Holds a layer's children by reference and packs its show state and relayout mark into one byte.
 * AddChild and DetachChild move one reference between the caller and the list. The destructor
 * first cuts the elements off from the layer's graphics and only then drops the references.
 */
#include "ui/elements/kvui_layer.h"

#include "graphics/core/kvlayer.h"
#include "graphics/core/sprite_layer.h"
#include "ui/elements/common.h"

KVUI_LAYER::KVUI_LAYER(std::unique_ptr<KVLAYER> graphic) : KVUI_OBJECT(KIND), graphic_(std::move(graphic)) {}

KVUI_LAYER::~KVUI_LAYER() {
    // Elements that outlive the layer (held by scripts) give their sprites
    // back while the sprite layer still exists.
    for (DYNAMIC_OBJECT_REF& child : children_) {
        // Sub-layers are skipped here; the cast below is valid only for this kind.
        if (child.Get()->GetKind() != COMMON::KIND) continue;
        auto* element = static_cast<COMMON*>(child.Get());
        element->ReleaseResources();
        if (element->GetOwnerLayer() == this) element->ForgetOwnerLayer();
    }
    // The local reference keeps the child alive until the list has shrunk, so a dying child never
    // sees itself in it.
    while (!children_.empty()) {
        DYNAMIC_OBJECT_REF last = children_.back();
        children_.pop_back();
    }
}

SPRITE_LAYER* KVUI_LAYER::GetSpriteLayer() const {
    if (graphic_ == nullptr || graphic_->GetKindCode() != SPRITE_LAYER::KIND_CODE) return nullptr;
    return static_cast<SPRITE_LAYER*>(graphic_.get());
}

void KVUI_LAYER::SetShowState(uint32_t state) {
    // Keeps the relayout bit and cuts the state to two bits: 1 is stored as 0x2, and 5 is shifted
    // to 0xA, masked to 0x2 and so reads back as 1.
    showFlags_ = uint8_t((showFlags_ & ~SHOW_STATE_MASK) | ((state << SHOW_STATE_SHIFT) & SHOW_STATE_MASK));
}

void KVUI_LAYER::AddChild(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    children_.emplace_back(object);
    object->Release();   // the list's entry now holds the caller's reference
}

int32_t KVUI_LAYER::IndexOfChild(const DYNAMIC_OBJECT* object) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].Get() == object) return int32_t(i);
    }
    return -1;
}

bool KVUI_LAYER::DetachChild(DYNAMIC_OBJECT* object) {
    const int32_t index = IndexOfChild(object);
    if (index < 0) return false;
    // Taken before the erase, which could otherwise drop the last reference and destroy the
    // object.
    object->AddRef();   // the caller's reference
    children_.erase(children_.begin() + index);
    return true;
}

LAYER_FONT_RECORD& KVUI_LAYER::GetOrMakeFontRecord() {
    if (font_ == nullptr) font_ = std::make_unique<LAYER_FONT_RECORD>();
    return *font_;
}

bool KVUI_LAYER::GetVerticalWrap(int32_t* /*offset*/, bool* /*fixed*/) const { return false; }

void KVUI_LAYER::GetZRange(int32_t* low, int32_t* high) const {
    *low = z_;
    *high = z_;
}
