// Re-applying the style sheets after a state change of an element: the
// element and every element after it in the owner layer's list that lies
// inside it are written through a style session of the running screen.
#include "ui/elements/common.h"

#include "ui/description/parse_node.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <memory>

namespace {

// True when the element is the root or its chain of parents reaches it.
bool LiesInside(const COMMON* element, const COMMON* root) {
    for (const COMMON* walk = element; walk != nullptr; walk = walk->GetParentElement()) {
        if (walk == root) return true;
    }
    return false;
}

void StyleOne(ELEMENT_STYLE_SESSION& session, COMMON& element) {
    // The session writes a row member through its row group, every other
    // element through its own set-property.
    if (PARSE_NODE* node = element.GetDescriptionNode()) session.ApplyMerged(*node, element);
    element.OnStyled();
}

}  // namespace

void COMMON::RestyleElementTree(uint32_t stateChange) {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen == nullptr) return;
    std::unique_ptr<ELEMENT_STYLE_SESSION> session(screen->OpenStyleSession(stateChange));
    if (session == nullptr) return;
    if (description_ != nullptr) description_->state = uint16_t(stateChange);
    const int32_t first = ownerLayer_ != nullptr ? ownerLayer_->IndexOfChild(this) : -1;
    if (first >= 0) {
        // Hold the walked element while it is styled: a write may drop it
        // from the list.
        for (int32_t i = first; i < ownerLayer_->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* object = ownerLayer_->GetChild(i);
            if (object->GetKind() != KIND) continue;
            auto* element = static_cast<COMMON*>(object);
            if (!LiesInside(element, this)) break;
            DYNAMIC_OBJECT_REF hold(element);
            StyleOne(*session, *element);
        }
    }
    if (description_ != nullptr) description_->state = 0;
}
