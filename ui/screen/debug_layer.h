// The debug layer's helpers; the set-up itself is
// KVUI_SCREEN::SetUpDebugLayer (debug_layer.cpp).
#pragma once

#include <cstdint>

class KVUI_LAYER;
class KVUI_NAMESPACE;

// The name of the debug layer in the global namespace.
constexpr const char* DEBUG_LAYER_NAME = "zep_dbglayer";

// The layer of that name in the namespace (its children, then its own
// find), or null when there is none or it is no layer.
KVUI_LAYER* FindLayerByName(KVUI_NAMESPACE* space, uint32_t atom);

// A 0xRRGGBB colour as RGB565.
uint16_t DebugLayerColor565(uint32_t rgb);
