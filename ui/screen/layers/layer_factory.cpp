// The screen's layer factory: the layer types by their type atoms.
#include "ui/screen/kvui_screen.h"

#include "basic/atom_table.h"
#include "ui/screen/layers/menu_layer.h"
#include "ui/screen/layers/simple_layers.h"
#include "ui/screen/layers/uieffect_layer.h"
#include "ui/screen/layers/vector_layer.h"

namespace {

// The type atoms with their fixed ids; linking writes the effective id
// back.
STATIC_ATOM g_layerTypeAtoms[] = {
    {"DISABLE", 184},
    {"SOLID", 882},
    {"PIXEL", 883},
    {"VECTOR", 884},
    {"MENU", 885},
    {"COMPOSITE", 886},
    {nullptr, 0},
};
constexpr int32_t DISABLE_TYPE = 0;
constexpr int32_t SOLID_TYPE = 1;
constexpr int32_t PIXEL_TYPE = 2;
constexpr int32_t VECTOR_TYPE = 3;
constexpr int32_t MENU_TYPE = 4;
constexpr int32_t COMPOSITE_TYPE = 5;

STATIC_ATOM_TABLE g_layerTypeAtomList = {nullptr, g_layerTypeAtoms};

struct LAYER_TYPE_ATOM_REGISTRATION {
    LAYER_TYPE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_layerTypeAtomList); }
} g_layerTypeAtomRegistration;

}  // namespace

KVUI_OBJECT* KVUI_SCREEN::CreateLayer(uint32_t type, uint32_t /*name*/, KVUI_NAMESPACE* /*space*/) {
    // Makes sure the ids are those of the table the screen uses.
    GetGlobalAtomTable()->LinkStaticTable(g_layerTypeAtoms);
    if (type == 0) return nullptr;
    if (type == g_layerTypeAtoms[SOLID_TYPE].id) return new SOLID_UI_LAYER();
    if (type == g_layerTypeAtoms[VECTOR_TYPE].id) return new VECTOR_LAYER();
    if (type == g_layerTypeAtoms[PIXEL_TYPE].id) return new UIEFFECT_LAYER();
    if (type == g_layerTypeAtoms[DISABLE_TYPE].id) return new DISABLE_LAYER();
    if (type == g_layerTypeAtoms[MENU_TYPE].id) return new MENU_LAYER(false);
    if (type == g_layerTypeAtoms[COMPOSITE_TYPE].id) return new MENU_LAYER(true);
    return nullptr;
}
