// The fixed ids the UI language gives the layer types.
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_LAYER_DISABLE = 184;
constexpr uint32_t ATOM_LAYER_SOLID = 882;
constexpr uint32_t ATOM_LAYER_PIXEL = 883;
constexpr uint32_t ATOM_LAYER_VECTOR = 884;
constexpr uint32_t ATOM_LAYER_MENU = 885;
constexpr uint32_t ATOM_LAYER_COMPOSITE = 886;
