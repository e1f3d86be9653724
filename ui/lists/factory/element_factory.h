// The element factory: turns description trees into element trees. Every
// child tag of a layer becomes an element made by its creator in the
// element type table, its child tags its children; a LAYER child becomes
// a sub-layer; a tag (or a BINDING attribute) naming a user-defined
// element (DEFINE_ELEMENT) becomes a BINDING2 whose group is built
// from the definition. A tag nothing makes becomes a TEXT element showing
// "Unknown object type: <tag>", and building goes on.
//
// ELEMENT_BUILD_CONTEXT is the frame of one layer's tree while it is
// built: LAYER, PARENT, SUBLAYER and SELF name the owning layer, the
// current parent, the layer's first sub-layer and the element being made;
// other names find the owning layer's declared values. BINDING_BUILD_CONTEXT
// is the frame of one body: OWNER names the BINDING element, other names
// the body's generated elements first. Both live on the stack of their
// builder, on the stack of scope frames. Main thread only.
#pragma once

#include "ui/description/markup/definition_chain.h"
#include "ui/description/scope_frame.h"
#include "ui/description/styles/css_rule_index.h"

#include <cstdint>

class BINDING2;
class DYNAMIC_OBJECT;
class ELEMENT_GROUP;
class ELEMENT_GROUP_OWNER;
class ELEMENT_TYPE_TABLE;
class KVUI_LAYER;
class KVUI_NAMESPACE;
class KVUI_OBJECT;
struct PARSE_NODE;

class ELEMENT_BUILD_CONTEXT : public SCOPE_FRAME {
public:
    // Both borrowed; they outlive the context.
    ELEMENT_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer);

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;
    bool GetValue(uint32_t atom, VARIANT& out) override;

    // Builds the node's children under the parent (InstantiateChildren).
    virtual void BuildChildren(KVUI_OBJECT* parent, PARSE_NODE& node);

    KVUI_NAMESPACE& GetNamespace() const { return space_; }
    KVUI_LAYER& GetLayer() const { return layer_; }
    KVUI_OBJECT* GetParent() const { return parent_; }
    void SetParent(KVUI_OBJECT* parent) { parent_ = parent; }
    DYNAMIC_OBJECT* GetSelf() const { return self_; }
    void SetSelf(DYNAMIC_OBJECT* self) { self_ = self; }
    // The attribute set collected for the current node.
    DEFINITION_CHAIN& GetAttributeSet() { return attributes_; }
    // The style rules that match the current node; their cells stand in
    // the attribute set.
    CSS_STYLE_RESULT& GetStyleRules() { return styles_; }

private:
    KVUI_NAMESPACE& space_;
    KVUI_LAYER& layer_;
    KVUI_OBJECT* parent_ = nullptr;
    DYNAMIC_OBJECT* self_ = nullptr;
    DEFINITION_CHAIN attributes_;
    CSS_STYLE_RESULT styles_;
};

// The frame of one element group's children: OWNER names the group's
// owner, other names the group's generated elements first.
class GROUP_BUILD_CONTEXT : public ELEMENT_BUILD_CONTEXT {
public:
    // All borrowed; they outlive the context. The owner may be null.
    GROUP_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer, DYNAMIC_OBJECT* owner, ELEMENT_GROUP& body);

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;
    bool GetValue(uint32_t atom, VARIANT& out) override;
    // InstantiateBindingChildren below the first level.
    void BuildChildren(KVUI_OBJECT* parent, PARSE_NODE& node) override;

    ELEMENT_GROUP& GetBody() const { return body_; }

private:
    DYNAMIC_OBJECT* owner_;
    ELEMENT_GROUP& body_;
};

class BINDING_BUILD_CONTEXT : public GROUP_BUILD_CONTEXT {
public:
    // All borrowed; they outlive the context.
    BINDING_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer, BINDING2& owner, ELEMENT_GROUP& body);

    BINDING2& GetOwner() const { return owner_; }

private:
    BINDING2& owner_;
};

// A new element of the tag in the layer (one reference), or null when the
// layer holds no elements or no creator makes the tag.
DYNAMIC_OBJECT* CreateElementByTag(const ELEMENT_TYPE_TABLE& table, uint32_t tag, KVUI_LAYER& layer);

// Makes the object of one node (never null): a BINDING2, what the
// tag's creator makes, or the unknown-type TEXT element. It is listed in
// the context's layer (which holds its reference), becomes the context's
// SELF, gets the node's name (registered in the namespace unless
// noRegister is set or the name is private) and its parent. The node's
// attributes are left in the context's attribute set for the caller.
DYNAMIC_OBJECT* CreateElementFromNode(ELEMENT_BUILD_CONTEXT& context, PARSE_NODE& node, bool noRegister);

// Element trees nest at most this deep, counted over every child walk
// under way: user element bodies, sub-layers and layers built on a first
// lookup inside another build add to it. Deeper children are not made; the
// first refusal of a build is logged, further ones are counted. Far above
// any real skin; a description alone nests no deeper than this.
constexpr int32_t MAX_ELEMENT_DEPTH = 256;

// Builds the node's children under the parent: consumed nodes skipped,
// IMPLEMENTATION declaring the layer's values, LAYER making sub-layers,
// any other tag an element with its attributes applied and its children.
void InstantiateChildren(ELEMENT_BUILD_CONTEXT& context, KVUI_OBJECT* parent, PARSE_NODE& node);

// The layer type of a LAYER node: its TYPE attribute as an atom, or as a
// text upper-cased; VECTOR without one; 0 (no layer) for another value.
uint32_t LayerTypeOfNode(const PARSE_NODE& node);

// The layer of a LAYER node: the namespace's layer of that name, else a
// new one of its type made by the running screen and added to the
// namespace under the node's name; its attributes applied (the first TYPE
// skipped) and its tree built. The caller receives a reference of its own
// (the namespace holds another for a named layer), or null when no layer
// could be made.
KVUI_LAYER* InstantiateLayer(KVUI_NAMESPACE& space, PARSE_NODE& node);

// Builds the body of the element from the definition: a new group (given
// to the element) whose children are the definition's, made without
// registering their names. The body (borrowed from the element).
ELEMENT_GROUP* InstantiateBindingBody(KVUI_NAMESPACE& space, PARSE_NODE& definition, KVUI_LAYER& layer,
                                      BINDING2& element);

// A new element group (one reference, the caller's) of the definition's
// children, made in the layer below `owner` (the layer when null) as a
// body is; the group owner is borrowed and may be null.
ELEMENT_GROUP* InstantiateElementGroup(KVUI_NAMESPACE& space, PARSE_NODE& definition, KVUI_LAYER& layer,
                                       KVUI_OBJECT* owner, ELEMENT_GROUP_OWNER* groupOwner);

// Like InstantiateChildren within a body: IMPLEMENTATION declares the
// body's values, LAYER is an element like any other tag, names are not
// registered, and each made element joins the body with its first-level
// mark set to `firstLevel` and z 0.
void InstantiateBindingChildren(GROUP_BUILD_CONTEXT& context, KVUI_OBJECT* parent, PARSE_NODE& node,
                                bool firstLevel);
