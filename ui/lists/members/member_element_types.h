// The element type of the dynamic element: the tag DYNAMICELEMENT with the
// creator that makes it in a layer, entered into the program's tag table
// by its static entry.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class KVUI_LAYER;

// A new DYNAMICELEMENT (one reference) in the layer, or null when memory
// runs out.
DYNAMIC_OBJECT* CreateDynamicElement(KVUI_LAYER& layer, uint32_t type);
