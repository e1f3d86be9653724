// CSS_LINK: the UI screen's link to the style-sheet parser. It holds one
// reference to the ICSSPARSER service for as long as the screen owns it.
//
// It also instantiates the layer and element templates a UI file files
// (LAYER_TEMPLATE, ELEMENT_TEMPLATE): it finds the template, marks it used
// and lets its TEMPLATE_BUILDER make the objects. The builder, which knows
// the layers and the element factory, is installed by the program's UI
// set-up; without one nothing is instantiated. Main thread only.
#pragma once

#include "kvcore/interface/service_ref.h"
#include "ui/description/styles/icss_parser.h"

#include <cstdint>
#include <memory>

class DYNAMIC_OBJECT;
class ELEMENT_GROUP;
class ELEMENT_GROUP_OWNER;
class KVUI_NAMESPACE;
class KVUI_OBJECT;
class KVUI_SCREEN;
struct PARSE_NODE;

// Where a layer made from a template goes.
struct LAYER_TEMPLATE_PLACE {
    uint32_t name;              // the new layer's name atom
    KVUI_OBJECT* parent;        // borrowed, may be null
    int32_t z;
    int32_t width;
    int32_t height;
    ELEMENT_GROUP_OWNER* owner;   // the owner of the layer's element group, borrowed, may be null
};

class TEMPLATE_BUILDER {
public:
    virtual ~TEMPLATE_BUILDER() = default;
    // The namespace templates are instantiated in (the screen's current
    // one), or null.
    virtual KVUI_NAMESPACE* GetCurrentNamespace() = 0;
    // A layer made from the definition (its tag reads LAYER meanwhile) and
    // added to the namespace under place.name, which holds it: borrowed,
    // or null when no layer could be made.
    virtual KVUI_OBJECT* BuildLayer(KVUI_NAMESPACE& space, PARSE_NODE& definition,
                                    const LAYER_TEMPLATE_PLACE& place) = 0;
    // A new element group (one reference, the caller's) of the
    // definition's children, made in the parent layer with `owner` as
    // their OWNER; a null definition, or a parent that is no layer, gives
    // an empty group.
    virtual ELEMENT_GROUP* BuildElementGroup(KVUI_NAMESPACE& space, PARSE_NODE* definition, KVUI_OBJECT* parent,
                                             DYNAMIC_OBJECT* owner, ELEMENT_GROUP_OWNER* groupOwner) = 0;
    // Releases what the element group the layer was made with generated
    // (nothing for a layer without one).
    virtual void ReleaseGenerated(KVUI_OBJECT& layer) = 0;
    // The layer's element group forgets `owner` when that is its owner
    // (an owner that goes before the layer).
    virtual void DetachGroupOwner(KVUI_OBJECT& layer, const ELEMENT_GROUP_OWNER& owner) = 0;
};

class CSS_LINK {
public:
    // Acquires ICSSPARSER through the service registry; GetParser() is
    // null when no implementation is available.
    explicit CSS_LINK(KVUI_SCREEN* screen);
    ~CSS_LINK();
    CSS_LINK(const CSS_LINK&) = delete;
    CSS_LINK& operator=(const CSS_LINK&) = delete;

    ICSSPARSER* GetParser() const { return parser_.Get(); }
    KVUI_SCREEN* GetScreen() const { return screen_; }

    void SetTemplateBuilder(std::unique_ptr<TEMPLATE_BUILDER> builder) { builder_ = std::move(builder); }
    TEMPLATE_BUILDER* GetTemplateBuilder() const { return builder_.get(); }

    // The layer made from the layer template of that name in the current
    // namespace (or an outer one), which holds it: borrowed, or null when
    // there is no such template or no builder.
    KVUI_OBJECT* InstantiateLayerTemplate(uint32_t templateName, uint32_t name, KVUI_OBJECT* parent, int32_t z,
                                          int32_t width, int32_t height, ELEMENT_GROUP_OWNER* owner);
    // A new element group (one reference, the caller's) of the element
    // template's children; an empty one when there is no such template.
    // Null only without a builder.
    // Whether the current namespace (or an outer one) files an element
    // template of that name; false without a builder.
    bool HasElementTemplate(uint32_t templateName) const;
    // The builder's ReleaseGenerated; nothing without a builder.
    void ReleaseGenerated(KVUI_OBJECT& layer);
    // The builder's DetachGroupOwner; nothing without a builder.
    void DetachGroupOwner(KVUI_OBJECT& layer, const ELEMENT_GROUP_OWNER& owner);
    ELEMENT_GROUP* InstantiateElementTemplate(uint32_t templateName, KVUI_OBJECT* parent, DYNAMIC_OBJECT* owner,
                                              ELEMENT_GROUP_OWNER* groupOwner);

private:
    SERVICE_REF<ICSSPARSER> parser_;
    KVUI_SCREEN* screen_;   // the owner, not owned
    std::unique_ptr<TEMPLATE_BUILDER> builder_;
};
