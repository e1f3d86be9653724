#include "ui/screen/layers/simple_layers.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/ui_event.h"

#include <memory>

namespace {

uint32_t ColorAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("COLOR", false);
    return atom;
}

}  // namespace

SOLID_UI_LAYER::SOLID_UI_LAYER() : KVUI_LAYER(std::make_unique<SOLID_LAYER>()) {}

SOLID_LAYER& SOLID_UI_LAYER::GetSolidLayer() const { return *static_cast<SOLID_LAYER*>(GetGraphicLayer()); }

bool SOLID_UI_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    if (member != ColorAtom()) return KVUI_LAYER::SetProperty(member, value);
    GetSolidLayer().SetColor(uint16_t(value.AsInt() & 0xFFFF));
    return true;
}

DISABLE_LAYER::DISABLE_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}

void DISABLE_LAYER::HandleEvent(UI_EVENT& event) { event.StopPropagation(); }

namespace {

// The layer types of the two classes.
KVUI_OBJECT* MakeSolidLayer(uint32_t) { return new SOLID_UI_LAYER(); }
KVUI_OBJECT* MakeDisableLayer(uint32_t) { return new DISABLE_LAYER(); }

ELEMENT_TYPE_ENTRY g_solidLayerEntry("SOLID", &MakeSolidLayer);
ELEMENT_TYPE_ENTRY g_disableLayerEntry("DISABLE", &MakeDisableLayer);

}  // namespace
