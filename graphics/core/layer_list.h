// LAYER_LIST: the layers a render into an off-screen target draws, in order.
#pragma once

#include "graphics/core/kvnode.h"

class LAYER_LIST {
public:
    NODE_VECTOR layers;
};
