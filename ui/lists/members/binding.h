// BINDING: the base of the elements whose visible content is an element
// group instantiated from a template (the mark-up-defined elements and the
// dynamic element). The group follows the element: it moves with it, is
// re-anchored when the element is resized, is torn down when the element
// hides and rebuilt when it shows again. The element passes the focus on
// to the first child of its group that takes it, and its size is that of
// the group's first element. It is also the group's owner.
// Main thread only.
#pragma once

#include "ui/elements/common.h"
#include "ui/lists/groups/element_group.h"

#include <cstdint>

class BINDING : public COMMON, public ELEMENT_GROUP_OWNER {
public:
    // Marked as an element with generated content (DEFINED_ELEMENT); no
    // group.
    explicit BINDING(KVUI_LAYER* ownerLayer);
    // Releases the group.
    ~BINDING() override;

    // Takes over the group's one reference (a former group is released)
    // and moves its origin, with its members, to the element's X, Y, Z.
    void SetGroup(ELEMENT_GROUP* group);
    ELEMENT_GROUP* GetGroup() const { return group_; }

    // True when an element of the group is marked for redraw or relayout,
    // or is itself a binding element whose group needs an update. False
    // without a group.
    bool GroupNeedsUpdate() const;

    // --- Element operations ---
    // Own bindings; a visible element then builds its group (index 0,
    // running; a built and shown group is only subscribed).
    void SubscribeBindings() override;
    // The group's bindings, then the own.
    void UnsubscribeBindings() override;
    // The group's children released, unsubscribed, own bindings deleted.
    void RemoveAllBindings() override;
    // The group's origin takes the element's X, Y, Z; each of its elements
    // moves by the same difference.
    void OnMoved(int32_t dx, int32_t dy, bool noFollow) override;
    void OnResized(int32_t dw, int32_t dh) override;
    // The focus goes on to the first element of the group that uses focus
    // and can take it; without one the element gives the focus up.
    void ShowFocus() override;
    bool UsesFocus() override;
    // The first child of the group answers when it is an element.
    void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) override;
    // Builds or tears down the group when the element's visibility no
    // longer matches it.
    void DropFocusIfUnavailable() override;
    const char* GetClassName() override { return "BINDING"; }
    STYLED_GROUP* GetStyledGroup() override { return group_; }

    // --- As the group's owner ---
    COMMON* GetOwnerElement() override { return this; }
    SIZE GetGroupSize(ELEMENT_GROUP& group) override;

protected:
    // The first element of the group that uses focus, is enabled and
    // visible, or null.
    COMMON* FirstFocusableChild() const;

private:
    ELEMENT_GROUP* group_ = nullptr;   // one reference
};

// The element as a binding element, or null.
BINDING* AsBindingElement(DYNAMIC_OBJECT* object);
