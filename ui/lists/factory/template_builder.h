// FACTORY_TEMPLATE_BUILDER: what the screen's CSS_LINK instantiates
// templates with. A layer template becomes a layer of the running screen
// named as asked, placed below its parent with the given size and z, its
// attributes applied and its children built into the element group it
// keeps; an element template becomes an element group made in its parent
// layer. Installed by the program's UI set-up. Main thread only.
#pragma once

#include "ui/description/markup/css_link.h"

class FACTORY_TEMPLATE_BUILDER : public TEMPLATE_BUILDER {
public:
    KVUI_NAMESPACE* GetCurrentNamespace() override;
    KVUI_OBJECT* BuildLayer(KVUI_NAMESPACE& space, PARSE_NODE& definition, const LAYER_TEMPLATE_PLACE& place) override;
    ELEMENT_GROUP* BuildElementGroup(KVUI_NAMESPACE& space, PARSE_NODE* definition, KVUI_OBJECT* parent,
                                     DYNAMIC_OBJECT* owner, ELEMENT_GROUP_OWNER* groupOwner) override;
    void ReleaseGenerated(KVUI_OBJECT& layer) override;
    void DetachGroupOwner(KVUI_OBJECT& layer, const ELEMENT_GROUP_OWNER& owner) override;
};
