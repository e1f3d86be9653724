// The screen's layer factory: the layer types by their type atoms, found in
// the tag table.
#include "ui/screen/kvui_screen.h"

#include "basic/atom_table.h"
#include "ui/elements/element_type_table.h"
#include "ui/screen/layers/layer_type_atoms.h"

namespace {

// The type names with their fixed ids. Registered, the list is linked into
// the atom table there is and into every one built later, so a UI file
// read at any time finds the types under these ids.
STATIC_ATOM g_layerTypeAtoms[] = {
    {"DISABLE", ATOM_LAYER_DISABLE},
    {"SOLID", ATOM_LAYER_SOLID},
    {"PIXEL", ATOM_LAYER_PIXEL},
    {"VECTOR", ATOM_LAYER_VECTOR},
    {"MENU", ATOM_LAYER_MENU},
    {"COMPOSITE", ATOM_LAYER_COMPOSITE},
    {nullptr, 0},
};
STATIC_ATOM_TABLE g_layerTypeAtomList = {nullptr, g_layerTypeAtoms};

struct LAYER_TYPE_ATOM_REGISTRATION {
    LAYER_TYPE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_layerTypeAtomList); }
} g_layerTypeAtomRegistration;

}  // namespace

KVUI_OBJECT* KVUI_SCREEN::CreateLayer(uint32_t type, uint32_t /*name*/, KVUI_NAMESPACE* /*space*/) {
    if (type == 0) return nullptr;
    // Each layer class enters its types into the tag table beside its code.
    LAYER_CREATOR creator = GetElementTypeTable().FindLayer(type);
    return creator != nullptr ? creator(type) : nullptr;
}
