/*
 * Passes what happens to an element on to the one group held in group_; while that is null, only
 * the element base acts. The group's index tells whether it is built: DropFocusIfUnavailable
 * compares it with the element's visibility and builds through the same Rebuild call as
 * SubscribeBindings. The focus and update queries walk the group's children and descend into
 * nested binding elements.
 */
#include "ui/lists/members/binding.h"

#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/slots.h"

namespace {

// The kind is checked before the static_cast, so an empty slot or a child that is no element gives
// null, and the loops below skip it.
COMMON* ElementOf(const ELEMENT_GROUP::CHILD& child) {
    DYNAMIC_OBJECT* object = child.object;
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

}  // namespace

// The flag is a cheap first filter; the dynamic_cast still decides, so an element that carries the
// flag without being a BINDING gives null.
BINDING* AsBindingElement(DYNAMIC_OBJECT* object) {
    if (object == nullptr || object->GetKind() != COMMON::KIND || !object->HasFlags(COMMON::DEFINED_ELEMENT)) {
        return nullptr;
    }
    return dynamic_cast<BINDING*>(object);
}

BINDING::BINDING(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) { SetFlags(DEFINED_ELEMENT); }

BINDING::~BINDING() { SetGroup(nullptr); }

void BINDING::SetGroup(ELEMENT_GROUP* group) {
    // The member is replaced before the old group is released, so GetGroup never returns a group
    // that is already given up. Setting the group already held releases nothing and only places
    // its origin again.
    ELEMENT_GROUP* old = group_;
    group_ = group;
    if (old != nullptr && old != group) old->Release();
    // The members stand relative to the element from now on.
    if (group != nullptr) group->MoveOrigin(x, y, z);
}

bool BINDING::GroupNeedsUpdate() const {
    if (group_ == nullptr) return false;
    for (int32_t i = 0; i < group_->GetChildCount(); ++i) {
        COMMON* element = ElementOf(group_->GetChild(i));
        if (element == nullptr) continue;
        if ((element->GetState() & (DIRTY | LAYOUT_DIRTY)) != 0) return true;
        if (BINDING* nested = AsBindingElement(element); nested != nullptr && nested->GroupNeedsUpdate()) return true;
    }
    return false;
}

void BINDING::SubscribeBindings() {
    KVUI_OBJECT::SubscribeBindings();
    // A hidden element leaves its group unbuilt here; DropFocusIfUnavailable builds it once the
    // element is visible.
    if (group_ != nullptr && IsVisible()) group_->Rebuild(0, false, true);
}

void BINDING::UnsubscribeBindings() {
    if (group_ != nullptr) group_->UnsubscribeBindings();
    KVUI_OBJECT::UnsubscribeBindings();
}

void BINDING::RemoveAllBindings() {
    if (group_ != nullptr) group_->ReleaseChildren();
    UnsubscribeBindings();
    if (HasFlags(HAS_BINDINGS)) GetPropertyBindings()->RemoveElement(this);
}

void BINDING::OnMoved(int32_t dx, int32_t dy, bool noFollow) {
    if (group_ != nullptr) group_->MoveOrigin(x, y, z);
    COMMON::OnMoved(dx, dy, noFollow);
    Invalidate();
}

void BINDING::OnResized(int32_t dw, int32_t dh) {
    // A call with both differences zero, or a group without the ANCHORED_TO_OWNER bit, goes
    // straight to the base.
    if ((dw != 0 || dh != 0) && group_ != nullptr && (group_->GetState() & ELEMENT_GROUP::ANCHORED_TO_OWNER) != 0) {
        group_->ApplyLayerAnchors(w, h, dw, dh);
    }
    COMMON::OnResized(dw, dh);
}

COMMON* BINDING::FirstFocusableChild() const {
    if (group_ == nullptr) return nullptr;
    for (int32_t i = 0; i < group_->GetChildCount(); ++i) {
        COMMON* element = ElementOf(group_->GetChild(i));
        if (element != nullptr && element->IsEnabled() && element->IsVisible() && element->UsesFocus()) return element;
    }
    return nullptr;
}

void BINDING::ShowFocus() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen == nullptr || GetOwnerLayer() == nullptr) {
        COMMON::ShowFocus();
        return;
    }
    // Holds a reference until the focus call has returned, in case that call leads to others being
    // dropped.
    DYNAMIC_OBJECT_REF keepSelf(this);
    if (COMMON* child = FirstFocusableChild()) {
        screen->SetFocusTo(*child);
    } else {
        screen->TakeFocusFrom(*this);
    }
}

// FirstFocusableChild asks each candidate's own UsesFocus, so a nested binding element counts only
// if its group has a taker too.
bool BINDING::UsesFocus() { return (GetDisplay() & USEFOCUS) != 0 && FirstFocusableChild() != nullptr; }

void BINDING::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
    // Only child 0 is asked; later children have no influence, even when the first is no element.
    COMMON* first = group_ != nullptr && group_->GetChildCount() > 0 ? ElementOf(group_->GetChild(0)) : nullptr;
    if (first != nullptr) {
        first->Measure(result, availableW, availableH, maxW, maxH);
        return;
    }
    result[0] = 0;
    result[1] = 0;
    result[2] = -1;
    result[3] = -1;
    result[4] = -1;
}

void BINDING::DropFocusIfUnavailable() {
    if (group_ != nullptr) {
        const bool visible = IsVisible();
        // A visible element with group index -1 builds; a hidden one with index 0 tears down; when
        // both agree nothing happens.
        if (visible != (group_->GetIndex() >= 0)) {
            if (visible) {
                group_->Rebuild(0, false, true);
            } else {
                group_->ReleaseChildren();
                group_->SetShown(false);
            }
        }
    }
    COMMON::DropFocusIfUnavailable();
}

ELEMENT_GROUP_OWNER::SIZE BINDING::GetGroupSize(ELEMENT_GROUP& /*group*/) { return {w, h}; }
