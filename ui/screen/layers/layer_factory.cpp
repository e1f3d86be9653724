// The screen's layer factory: the layer types by their type atoms, found in
// the tag table.
#include "ui/screen/kvui_screen.h"

#include "basic/atom_table.h"
#include "ui/elements/element_type_table.h"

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
STATIC_ATOM_TABLE g_layerTypeAtomList = {nullptr, g_layerTypeAtoms};

struct LAYER_TYPE_ATOM_REGISTRATION {
    LAYER_TYPE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_layerTypeAtomList); }
} g_layerTypeAtomRegistration;

}  // namespace

KVUI_OBJECT* KVUI_SCREEN::CreateLayer(uint32_t type, uint32_t /*name*/, KVUI_NAMESPACE* /*space*/) {
    // Makes sure the ids are those of the table the screen uses.
    GetGlobalAtomTable()->LinkStaticTable(g_layerTypeAtoms);
    if (type == 0) return nullptr;
    // Each layer class enters its types into the tag table beside its code.
    LAYER_CREATOR creator = GetElementTypeTable().FindLayer(type);
    return creator != nullptr ? creator(type) : nullptr;
}
