/*
 * Implements a layer that fills itself with one colour and a layer that stops events, and ties
 * each to a type name through a static entry holding the function that creates it.
 */
#include "ui/screen/layers/simple_layers.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"

#include <memory>

SOLID_UI_LAYER::SOLID_UI_LAYER() : KVUI_LAYER(std::make_unique<SOLID_LAYER>()) {}

// The cast relies on the constructor, which hands KVUI_LAYER a SOLID_LAYER as its graphic layer.
SOLID_LAYER& SOLID_UI_LAYER::GetSolidLayer() const { return *static_cast<SOLID_LAYER*>(GetGraphicLayer()); }

bool SOLID_UI_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    // The base class is asked only when the table does not take the member.
    return Properties().Set(*this, member, value) || KVUI_LAYER::SetProperty(member, value);
}

const PROPERTY_TABLE<SOLID_UI_LAYER>& SOLID_UI_LAYER::Properties() {
    using L = SOLID_UI_LAYER;
    static const PROPERTY<L> entries[] = {
        // The low 16 bits are the colour.
        {"COLOR", ATOM_EL_COLOR, PROPERTY_TYPE::INT, nullptr,
         [](L& e, uint32_t, const VARIANT& v) {
             e.GetSolidLayer().SetColor(uint16_t(v.AsInt() & 0xFFFF));
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<L> table(entries);
    return table;
}

DISABLE_LAYER::DISABLE_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}

void DISABLE_LAYER::HandleEvent(UI_EVENT& event) { event.StopPropagation(); }

namespace {

// The layer types of the two classes.
KVUI_OBJECT* MakeSolidLayer(uint32_t) { return new SOLID_UI_LAYER(); }
KVUI_OBJECT* MakeDisableLayer(uint32_t) { return new DISABLE_LAYER(); }

// These are built during static initialisation, so the make functions must not be needed before
// that.
ELEMENT_TYPE_ENTRY g_solidLayerEntry("SOLID", &MakeSolidLayer);
ELEMENT_TYPE_ENTRY g_disableLayerEntry("DISABLE", &MakeDisableLayer);

}  // namespace
