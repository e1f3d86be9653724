// The element types of the layout containers: the tags GRID and TABLE,
// BOX, HBOX and VBOX, ALIGNER and DIRDISTALIGNER, USE_LAYER, and the value
// element's HSMARTSCROLL and VSMARTSCROLL, each with
// the creator that makes its element in a layer. Each tag has its static
// entry in the program's tag table.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class ELEMENT_TYPE_TABLE;
class KVUI_LAYER;

// The creators: a new element (one reference) in the layer, or null when
// memory runs out. The box's creator makes VBOX vertical, the other box
// tags horizontal.
DYNAMIC_OBJECT* CreateGridElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateBoxElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateAlignerElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateDirDistAlignerElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateUseLayerElement(KVUI_LAYER& layer, uint32_t type);
// VSMARTSCROLL makes a vertical element, HSMARTSCROLL a horizontal one.
DYNAMIC_OBJECT* CreateSmartScrollElement(KVUI_LAYER& layer, uint32_t type);

// Enters the containers' tags into a table of its own.
void RegisterContainerElementTypes(ELEMENT_TYPE_TABLE& table);
// The UI set-up's hook (PHASE_PREPARE_FOR_UI): enters the containers'
// attribute names into the atom table.
void EnterContainerElementTypes(void* argument);
