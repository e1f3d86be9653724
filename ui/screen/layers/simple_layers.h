// The two simple layer types: SOLID_UI_LAYER, one colour over its whole
// rectangle, and DISABLE_LAYER, which draws nothing and swallows every
// event handed to it (shielding the layers below while it is MODAL).
#pragma once

#include "ui/elements/layer/kvui_layer.h"

class SOLID_LAYER;
template <class KIND>
class PROPERTY_TABLE;

class SOLID_UI_LAYER : public KVUI_LAYER {
public:
    SOLID_UI_LAYER();
    // COLOR sets the fill colour (its low 16 bits); the rest as any layer.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties SetProperty answers before KVUI_LAYER.
    static const PROPERTY_TABLE<SOLID_UI_LAYER>& Properties();
    SOLID_LAYER& GetSolidLayer() const;
};

class DISABLE_LAYER : public KVUI_LAYER {
public:
    DISABLE_LAYER();
    // Stops the event's propagation and runs nothing.
    void HandleEvent(UI_EVENT& event) override;
    bool SwallowsEvents() const override { return true; }
};
