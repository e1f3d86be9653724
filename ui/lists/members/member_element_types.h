// The element type of the dynamic element: the tag DYNAMICELEMENT with the
// creator that makes it in a layer. The UI set-up enters it into the
// program's element type table.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class ELEMENT_TYPE_TABLE;
class KVUI_LAYER;

// A new DYNAMICELEMENT (one reference) in the layer, or null when memory
// runs out.
DYNAMIC_OBJECT* CreateDynamicElement(KVUI_LAYER& layer, uint32_t type);
void RegisterMemberElementTypes(ELEMENT_TYPE_TABLE& table);
// The UI set-up's hook (PHASE_PREPARE_FOR_UI).
void EnterMemberElementTypes(void* argument);
