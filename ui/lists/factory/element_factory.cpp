/*
 * Turns a tree of description nodes into live elements and layers, parents before children.
 * CreateElementFromNode makes and attaches one object and leaves its attributes in the context;
 * ApplyCollected writes them to the object, and BuildChildren goes down into the node. Group
 * contexts send BuildChildren to InstantiateBindingChildren, plain ones to InstantiateChildren.
 * The context carries the attribute set, the parent and the current object from node to node, so a
 * set must be applied before the next node is made. The stack of open definitions and the nesting
 * counter are unlocked statics shared by all walks, which therefore have to run on one thread.
 */
#include "ui/lists/factory/element_factory.h"

#include "basic/atom_table.h"
#include "basic/debug_logger.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/css/style_runs.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/definition_tables.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_node.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/common.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_element.h"
#include "ui/lists/members/binding2.h"
#include "ui/lists/groups/element_group.h"
#include "ui/screen/kvui_screen.h"

#include <algorithm>
#include <vector>

namespace {

struct FACTORY_ATOMS {
    uint32_t implementation = GetGlobalAtomTable()->Intern("IMPLEMENTATION", false);
    uint32_t property = GetGlobalAtomTable()->Intern("PROPERTY", false);
    uint32_t type = GetGlobalAtomTable()->Intern("TYPE", false);
};

const FACTORY_ATOMS& Atoms() {
    // A local static, so the names are interned at the first call, whatever the order in which the
    // program's other statics are set up.
    static const FACTORY_ATOMS atoms;
    return atoms;
}

// The user element definitions whose bodies are being built, innermost
// last: a definition met again inside its own body is not expanded.
std::vector<const PARSE_NODE*>& ExpandingDefinitions() {
    static std::vector<const PARSE_NODE*> definitions;
    return definitions;
}

bool IsExpanding(const PARSE_NODE* definition) {
    const std::vector<const PARSE_NODE*>& expanding = ExpandingDefinitions();
    // The whole stack is searched, not just its top, so a definition A that uses B, which in turn
    // uses A, is caught as well.
    return std::find(expanding.begin(), expanding.end(), definition) != expanding.end();
}

COMMON* AsElement(DYNAMIC_OBJECT* object) {
    // Null goes in and comes out as null, so callers may pass a missing parent without a test.
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

KVUI_OBJECT* AsUiObject(DYNAMIC_OBJECT* object) { return dynamic_cast<KVUI_OBJECT*>(object); }

// Unlike the two casts above, this one needs an object that is not null.
bool IsLayer(const DYNAMIC_OBJECT* object) { return object->GetKind() == KVUI_LAYER::KIND; }

// The working store of attribute application: the running screen's, else
// one of the factory's own.
ATTRIBUTE_APPLY_SCRATCH& ApplyScratch() {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) return screen->GetApplyScratch();
    static ATTRIBUTE_APPLY_SCRATCH scratch;
    return scratch;
}

// The running screen's style sheets, or null.
ICSSPARSER* StyleSheets() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    return link != nullptr ? link->GetParser() : nullptr;
}

// The style rules that match the node join the attribute set ahead of the
// node's own attributes.
void CollectStyleRules(PARSE_NODE& node, DEFINITION_CHAIN& attributes, CSS_STYLE_RESULT& styles) {
    // Emptied before the sheets are looked for: without a screen or a parser, the node must not
    // inherit the rules matched for the one before it.
    styles.entries.clear();
    styles.hasImportant = false;
    styles.level1Start = styles.level2Start = 0;
    ICSSPARSER* sheets = StyleSheets();
    if (sheets == nullptr) return;
    sheets->CollectMatchingRules(node, styles);
    CssAddStyleRuns(attributes, styles);
}

// The attribute set, then the important style declarations over it.
void ApplyWithStyles(ATTRIBUTE_APPLIER& applier, DEFINITION_CHAIN& attributes, CSS_STYLE_RESULT& styles) {
    applier.ApplyAttributeSet(attributes, ApplyScratch());
    CssApplyImportant(applier, styles);
    // Cleared only now, because CssApplyImportant still reads the result after the normal
    // attributes are in place.
    styles.entries.clear();
    styles.hasImportant = false;
}

// Applies the collected attribute set to the object and empties the set.
void ApplyCollected(ELEMENT_BUILD_CONTEXT& context, DYNAMIC_OBJECT* object) {
    DEFINITION_CHAIN& attributes = context.GetAttributeSet();
    if (KVUI_OBJECT* target = AsUiObject(object)) {
        ELEMENT_ATTRIBUTE_APPLIER applier(&context.GetNamespace(), target);
        ApplyWithStyles(applier, attributes, context.GetStyleRules());
    } else {
        ATTRIBUTE_APPLIER applier(&context.GetNamespace(), object);
        ApplyWithStyles(applier, attributes, context.GetStyleRules());
    }
    // Leaves nothing behind that a later application through this context could write to another
    // object.
    attributes = DEFINITION_CHAIN();
}

// The user element definition of the class, in the namespace or an outer
// one, or null.
DEFINITION_MAP::ENTRY* FindUserElement(KVUI_NAMESPACE* space, uint32_t classAtom) {
    // The search goes from the inside out, so a definition in an inner namespace hides one of the
    // same class further out.
    for (; space != nullptr; space = space->GetParent()) {
        if (DEFINITION_MAP::ENTRY* entry = space->GetDefinitions().tables.elements.Find(classAtom)) return entry;
    }
    return nullptr;
}

template <typename FUNCTION>
void ForEachChild(PARSE_NODE& node, FUNCTION function) {
    // The next sibling is read after the function returns, so the function must not remove or
    // delete the child it is given.
    for (PARSE_NODE* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) function(*child);
}

// Restores the context's parent when a child walk ends.
class PARENT_SCOPE {
public:
    PARENT_SCOPE(ELEMENT_BUILD_CONTEXT& context, KVUI_OBJECT* parent)
        : context_(context), saved_(context.GetParent()) {
        context_.SetParent(parent);
    }
    // Walks nest, and each puts back the parent it found, so after a child's subtree the outer
    // walk goes on with its own parent.
    ~PARENT_SCOPE() { context_.SetParent(saved_); }
    PARENT_SCOPE(const PARENT_SCOPE&) = delete;
    PARENT_SCOPE& operator=(const PARENT_SCOPE&) = delete;

private:
    ELEMENT_BUILD_CONTEXT& context_;
    KVUI_OBJECT* saved_;
};

// One level of child walks while it lives; a walk beyond the depth limit
// must build nothing. The outermost walk logs how many were refused.
class CHILD_WALK_LEVEL {
public:
    explicit CHILD_WALK_LEVEL(const PARSE_NODE& node) {
        NESTING& nesting = Current();
        // The depth is raised even for a refused walk, because the destructor lowers it in either
        // case.
        allowed_ = ++nesting.depth <= MAX_ELEMENT_DEPTH;
        if (allowed_) return;
        if (nesting.refused++ == 0) {
            LOG(kvui, 1, "Elements nested more than %d levels deep are not made (the children of %s)",
                MAX_ELEMENT_DEPTH, GetGlobalAtomTable()->GetName(node.tag));
        }
    }
    ~CHILD_WALK_LEVEL() {
        NESTING& nesting = Current();
        if (--nesting.depth > 0) return;
        // The constructor has already logged the first refusal, so five refusals are reported here
        // as four more, and a single one adds no second message.
        if (nesting.refused > 1) {
            LOG(kvui, 1, "Elements nested more than %d levels deep were not made under %d more elements",
                MAX_ELEMENT_DEPTH, nesting.refused - 1);
        }
        nesting.refused = 0;
    }
    CHILD_WALK_LEVEL(const CHILD_WALK_LEVEL&) = delete;
    CHILD_WALK_LEVEL& operator=(const CHILD_WALK_LEVEL&) = delete;
    bool Allowed() const { return allowed_; }

private:
    struct NESTING {
        int32_t depth = 0;
        int32_t refused = 0;
    };
    static NESTING& Current() {
        static NESTING nesting;
        return nesting;
    }
    bool allowed_;
};

bool ConsumedByParent(ELEMENT_BUILD_CONTEXT& context, KVUI_OBJECT* parent, PARSE_NODE& child) {
    COMMON* element = AsElement(parent);
    // True means the parent has dealt with the node itself, and the walks then make no object for
    // it.
    return element != nullptr && element->ConsumeChildNode(context, child);
}

}  // namespace

// --- Build contexts ---

ELEMENT_BUILD_CONTEXT::ELEMENT_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer)
    : space_(space), layer_(layer) {}

DYNAMIC_OBJECT* ELEMENT_BUILD_CONTEXT::ResolveName(uint32_t atom) {
    switch (atom) {
    case ATOM_UI_LAYER:
        return &layer_;
    case ATOM_UI_PARENT:
        return parent_;
    case ATOM_UI_SUBLAYER:
        return layer_.GetFirstSubLayer();
    case ATOM_UI_SELF:
        return self_;
    default:
        return nullptr;
    }
}

bool ELEMENT_BUILD_CONTEXT::GetValue(uint32_t atom, VARIANT& out) {
    IMODEL* model = layer_.GetPropertyValueModel(atom);
    if (model == nullptr) return false;
    // When out already holds this very model it is left as it is, so that asking again does not
    // set the same pointer anew.
    if (!(out.GetType() == VT_MODEL && out.GetModel() == model)) out.SetPointer(model);
    return true;
}

void ELEMENT_BUILD_CONTEXT::BuildChildren(KVUI_OBJECT* parent, PARSE_NODE& node) {
    InstantiateChildren(*this, parent, node);
}

GROUP_BUILD_CONTEXT::GROUP_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer, DYNAMIC_OBJECT* owner,
                                         ELEMENT_GROUP& body)
    : ELEMENT_BUILD_CONTEXT(space, layer), owner_(owner), body_(body) {}

DYNAMIC_OBJECT* GROUP_BUILD_CONTEXT::ResolveName(uint32_t atom) {
    if (atom == ATOM_UI_OWNER) return owner_;
    // The fixed names come before the body's objects. One that resolves to null, such as the
    // sublayer of a layer without any, still falls through to the body.
    if (DYNAMIC_OBJECT* object = ELEMENT_BUILD_CONTEXT::ResolveName(atom)) return object;
    return body_.FindGenerated(atom);
}

bool GROUP_BUILD_CONTEXT::GetValue(uint32_t atom, VARIANT& out) {
    // A value of the body hides a property value of the layer with the same atom.
    return body_.GetValue(atom, out) || ELEMENT_BUILD_CONTEXT::GetValue(atom, out);
}

void GROUP_BUILD_CONTEXT::BuildChildren(KVUI_OBJECT* parent, PARSE_NODE& node) {
    // False, because whatever is built below a member is no longer on the group's first level.
    InstantiateBindingChildren(*this, parent, node, false);
}

BINDING_BUILD_CONTEXT::BINDING_BUILD_CONTEXT(KVUI_NAMESPACE& space, KVUI_LAYER& layer, BINDING2& owner,
                                             ELEMENT_GROUP& body)
    : GROUP_BUILD_CONTEXT(space, layer, &owner, body), owner_(owner) {}

// --- Elements ---

uint32_t LayerTypeOfNode(const PARSE_NODE& node) {
    // Without a TYPE attribute the layer is a VECTOR. An atom is taken as it is, a text is looked
    // up in the atom table, and a value of another kind gives 0.
    const ATTRIBUTE_CELL* cell = AttributeList_Find(node.cells, int32_t(node.cellCount), Atoms().type);
    if (cell == nullptr) return GetGlobalAtomTable()->Intern("VECTOR", false);
    if (cell->value.GetType() == VT_ATOM) return cell->value.GetAtom();
    if (cell->value.GetType() != VT_TEXT && cell->value.GetType() != VT_WTEXT) return 0;
    CSTRING text;
    cell->value.ToString(text);
    return GetGlobalAtomTable()->GetId(text.GetText(), text.GetLength(), true, true);
}


DYNAMIC_OBJECT* CreateElementByTag(const ELEMENT_TYPE_TABLE& table, uint32_t tag, KVUI_LAYER& layer) {
    return InvokeTableMethod(table, tag, layer);
}

// The attributes are only collected here; the caller must run ApplyCollected before it makes the
// next object. With noRegister the object still gets its name, but the namespace does not learn of
// it. The result may be used without releasing it, as the layer holds the reference.
DYNAMIC_OBJECT* CreateElementFromNode(ELEMENT_BUILD_CONTEXT& context, PARSE_NODE& node, bool noRegister) {
    DEFINITION_CHAIN& attributes = context.GetAttributeSet();
    attributes = DEFINITION_CHAIN();
    attributes.SetOwn(node.cells, node.cellCount);

    uint32_t classAtom = node.tag;
    const ATTRIBUTE_CELL* binding =
        AttributeList_Find(node.cells, int32_t(node.cellCount), GetDescriptionAtoms().binding);
    // An atom in the binding attribute replaces the tag: a node tagged A with the atom B there is
    // made as class B. A value of another type leaves the tag in force.
    if (binding != nullptr && binding->value.GetType() == VT_ATOM) classAtom = binding->value.GetAtom();

    KVUI_NAMESPACE& space = context.GetNamespace();
    KVUI_LAYER& layer = context.GetLayer();
    DYNAMIC_OBJECT* made = nullptr;
    DEFINITION_MAP::ENTRY* definition = FindUserElement(&space, classAtom);
    // A definition that is not yet open is expanded. One met inside its own body takes the other
    // branch, where it skips the type table and becomes an unknown element, which ends the
    // recursion.
    if (definition != nullptr && !IsExpanding(DEFINITION_MAP::Root(*definition))) {
        DEFINITION_MAP::MarkUsed(*definition);
        auto* element = new BINDING2(&layer, DEFINITION_MAP::Root(*definition));
        layer.AddChild(element);   // the layer holds the one reference
        ELEMENT_GROUP* body = InstantiateBindingBody(space, *DEFINITION_MAP::Root(*definition), layer, *element);
        body->SetPosition(element->x, element->y, element->z);
        made = element;
        // The body's walk used the set: the node's attributes again.
        attributes = DEFINITION_CHAIN();
        attributes.SetOwn(node.cells, node.cellCount);
    } else {
        if (definition == nullptr) made = CreateElementByTag(GetElementTypeTable(), classAtom, layer);
        // Also reached when the type table makes nothing for the class, so the code below has an
        // object for every node.
        if (made == nullptr) made = CreateUnknownElement(layer, classAtom);
        layer.AddChild(made);
    }
    CollectStyleRules(node, attributes, context.GetStyleRules());

    context.SetSelf(made);
    COMMON* element = AsElement(made);
    if (element != nullptr) element->SetDescriptionNode(&node);
    if (node.name != 0) {
        made->SetNameAtom(node.name);
        if (!noRegister && !node.IsPrivateName()) {
            // The namespace gets a reference of its own, beside the layer's. Body walks pass
            // noRegister; otherwise every further use of a definition would add the same names to
            // the namespace again.
            made->AddRef();
            space.AddChild(made);
        }
    }
    KVUI_OBJECT* parent = context.GetParent();
    if (element != nullptr) {
        element->SetParent(parent);
        element->AttachToElement(parent);
        // Told last, so that the parent meets a child that already has its parent set and is
        // attached.
        if (COMMON* parentElement = AsElement(parent)) parentElement->OnChildAdded(element);
    } else if (KVUI_OBJECT* object = AsUiObject(made); object != nullptr && object != parent) {
        // A layer made through a tag keeps the parent it has; other UI objects that are not
        // elements just get the parent, without attaching.
        if (!IsLayer(object)) object->SetParent(parent);
    }
    return made;
}

void InstantiateChildren(ELEMENT_BUILD_CONTEXT& context, KVUI_OBJECT* parent, PARSE_NODE& node) {
    const CHILD_WALK_LEVEL level(node);
    if (!level.Allowed()) return;
    PARENT_SCOPE scope(context, parent);
    KVUI_NAMESPACE& space = context.GetNamespace();
    KVUI_LAYER& layer = context.GetLayer();
    ForEachChild(node, [&](PARSE_NODE& child) {
        // The parent is asked before the tag is looked at, so it can claim even an IMPLEMENTATION
        // or a layer node.
        if (ConsumedByParent(context, parent, child)) return;
        // Such a node makes no object: its PROPERTY children declare values on the layer, and its
        // other children are passed over.
        if (child.tag == Atoms().implementation) {
            ForEachChild(child, [&](PARSE_NODE& declaration) {
                if (declaration.tag == Atoms().property) layer.DeclarePropertyValue(declaration, &space);
            });
            return;
        }
        if (child.tag == GetDescriptionAtoms().layer) {
            // InstantiateLayer builds the sublayer's whole subtree under a context of its own, so
            // the node's children must not be walked again here. A null result skips just this
            // node.
            KVUI_LAYER* sublayer = InstantiateLayer(space, child);
            if (sublayer == nullptr) return;
            sublayer->SetContainerElement(AsElement(parent));
            layer.AddChild(sublayer);   // takes the caller's reference
            return;
        }
        DYNAMIC_OBJECT* made = CreateElementFromNode(context, child, false);
        // Has to come before the children, because making the first of them overwrites the
        // attribute set in the context.
        ApplyCollected(context, made);
        if (KVUI_OBJECT* object = AsUiObject(made)) context.BuildChildren(object, child);
    });
}

KVUI_LAYER* InstantiateLayer(KVUI_NAMESPACE& space, PARSE_NODE& node) {
    KVUI_LAYER* layer = nullptr;
    // Only this namespace is searched, not the outer ones. A layer found under the name is used
    // again, and the node's attributes and children are added to it.
    DYNAMIC_OBJECT* existing = node.name != 0 ? space.FindOwnChild(node.name) : nullptr;
    if (existing != nullptr && IsLayer(existing)) {
        layer = static_cast<KVUI_LAYER*>(existing);
        // The caller gets one reference on either path, so a layer that already exists needs an
        // extra one here.
        layer->AddRef();
    } else {
        KVUI_SCREEN* screen = GetCurrentScreen();
        KVUI_OBJECT* made = screen != nullptr ? screen->CreateAndAttachLayer(LayerTypeOfNode(node), node.name, &space) : nullptr;
        if (made == nullptr) return nullptr;
        layer = static_cast<KVUI_LAYER*>(made);
        if (node.name != 0) {
            // One reference goes to the namespace, which leaves the other for the caller.
            layer->AddRef();
            space.AddChild(layer);
        }
    }
    // A layer used again keeps the namespace it was first given.
    if (layer->GetNamespace() == nullptr) layer->SetNamespace(&space);
    layer->SetDescriptionNode(&node);
    ELEMENT_BUILD_CONTEXT context(space, *layer);
    context.SetSelf(layer);
    {
        // The layer's attributes go into a local set that ends with this block, so the context
        // starts the child walk without them.
        DEFINITION_CHAIN attributes;
        attributes.SetOwn(node.cells, node.cellCount);
        CSS_STYLE_RESULT styles;
        CollectStyleRules(node, attributes, styles);
        LAYER_ATTRIBUTE_APPLIER applier(&space, layer);
        ApplyWithStyles(applier, attributes, styles);
    }
    InstantiateChildren(context, layer, node);
    return layer;
}

// --- Bodies of user elements ---

ELEMENT_GROUP* InstantiateBindingBody(KVUI_NAMESPACE& space, PARSE_NODE& definition, KVUI_LAYER& layer,
                                      BINDING2& element) {
    auto* body = new ELEMENT_GROUP(&definition, &element);
    // The element knows its group before the walk, so the body is already in place while its
    // members are made.
    element.SetGroup(body);
    // Push and pop must enclose the whole walk: the entry is what CreateElementFromNode checks
    // when the class turns up again inside.
    ExpandingDefinitions().push_back(&definition);
    {
        BINDING_BUILD_CONTEXT context(space, layer, element, *body);
        InstantiateBindingChildren(context, &element, definition, true);
    }
    ExpandingDefinitions().pop_back();
    return body;
}

ELEMENT_GROUP* InstantiateElementGroup(KVUI_NAMESPACE& space, PARSE_NODE& definition, KVUI_LAYER& layer,
                                       KVUI_OBJECT* owner, ELEMENT_GROUP_OWNER* groupOwner) {
    auto* group = new ELEMENT_GROUP(&definition, groupOwner);
    // Without an owner the members hang under the layer. The context still gets the null owner, so
    // ATOM_UI_PARENT leads to the layer and ATOM_UI_OWNER to nothing.
    KVUI_OBJECT* parent = owner != nullptr ? owner : &layer;
    GROUP_BUILD_CONTEXT context(space, layer, owner, *group);
    context.SetSelf(parent);
    InstantiateBindingChildren(context, parent, definition, true);
    return group;
}

// The walk for bodies differs from InstantiateChildren in three ways: declared values go to the
// body instead of the layer, names stay out of the namespace, and each object made is entered in
// the body.
void InstantiateBindingChildren(GROUP_BUILD_CONTEXT& context, KVUI_OBJECT* parent, PARSE_NODE& node,
                                bool firstLevel) {
    const CHILD_WALK_LEVEL level(node);
    if (!level.Allowed()) return;
    PARENT_SCOPE scope(context, parent);
    ELEMENT_GROUP& body = context.GetBody();
    const uint32_t valueAtom = GetDescriptionAtoms().value;
    ForEachChild(node, [&](PARSE_NODE& child) {
        if (ConsumedByParent(context, parent, child)) return;
        if (child.tag == Atoms().implementation) {
            ForEachChild(child, [&](PARSE_NODE& declaration) {
                if (declaration.tag != Atoms().property) return;
                const ATTRIBUTE_CELL* value =
                    AttributeList_Find(declaration.cells, int32_t(declaration.cellCount), valueAtom);
                // The cell is null when the declaration has no value attribute; the property is
                // declared all the same.
                body.AddDeclaredProperty(declaration.name, value, declaration);
            });
            return;
        }
        DYNAMIC_OBJECT* made = CreateElementFromNode(context, child, true);
        if (COMMON* element = AsElement(made)) {
            // Only the direct members of the group carry the bit. Deeper elements arrive here
            // through BuildChildren with firstLevel false and have it cleared.
            if (firstLevel) {
                element->SetDisplayBits(COMMON::GROUP_MEMBER);
            } else {
                element->ClearDisplayBits(COMMON::GROUP_MEMBER);
            }
            // Reset before ApplyCollected runs, so a depth given among the node's attributes can
            // still replace the zero.
            element->z = 0;
        }
        // Entered before its own children are made, so the body receives a parent ahead of its
        // descendants.
        body.AddChild(made, 0);
        ApplyCollected(context, made);
        if (KVUI_OBJECT* object = AsUiObject(made)) context.BuildChildren(object, child);
    });
}
