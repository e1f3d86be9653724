// BINDING_ELEMENT: an element of a user-defined tag (DEFINE_ELEMENT). It
// is a plain element marked as having dynamic content whose body, the
// elements of its definition, is one element group it owns. The body's
// declared values are the element's properties of their names.
// Main thread only.
#pragma once

#include "ui/elements/common.h"
#include "ui/lists/groups/element_group.h"

#include <cstdint>

class BINDING_ELEMENT : public COMMON, public ELEMENT_GROUP_OWNER {
public:
    // The definition (borrowed) outlives the element.
    BINDING_ELEMENT(KVUI_LAYER* ownerLayer, const PARSE_NODE* definition);
    // Drops the body.
    ~BINDING_ELEMENT() override;

    const PARSE_NODE* GetDefinition() const { return definition_; }
    // Takes over the body's one reference (a former body is released).
    void SetBody(ELEMENT_GROUP* body);
    ELEMENT_GROUP* GetBody() const { return body_; }

    // A declared value of the body answers its name; else as any element.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    const char* GetClassName() override { return "BINDING"; }
    STYLED_GROUP* GetStyledGroup() override { return body_; }

    // --- As the body's owner ---
    COMMON* GetOwnerElement() override { return this; }

private:
    const PARSE_NODE* definition_;
    ELEMENT_GROUP* body_ = nullptr;   // one reference
};
