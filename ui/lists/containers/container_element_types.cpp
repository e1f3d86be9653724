/*
 * Makes the layout containers from their tags. A static table pairs each tag with a creator, and
 * RegisterContainerElementTypes hands it to an ELEMENT_TYPE_TABLE; a creator gets the layer and
 * the type atom of the tag. Tags that differ only in name or direction share a creator, and the
 * box and smart scroll creators read the direction from the type. A static hook runs
 * EnterContainerElementTypes in PHASE_PREPARE_FOR_UI, which enters the attribute names.
 */
#include "ui/lists/containers/container_element_types.h"

#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"
#include "ui/elements/element_type_table.h"
#include "ui/lists/containers/aligner.h"
#include "ui/lists/containers/box.h"
#include "ui/lists/containers/grid.h"
#include "ui/lists/containers/smartscroll.h"
#include "ui/lists/containers/use_layer.h"
#include "ui/lists/containers/wheel.h"

#include <cstring>
#include <new>

namespace {

uint32_t TagWord(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

// Before the UI's layers make their first elements.
HOOK_REGISTRATION g_containerTypesHook(PHASE_PREPARE_FOR_UI, &EnterContainerElementTypes, nullptr, 100);

}  // namespace

DYNAMIC_OBJECT* CreateGridElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) GRID(&layer); }

DYNAMIC_OBJECT* CreateBoxElement(KVUI_LAYER& layer, uint32_t type) {
    // The word is looked up on the first call and kept, so later boxes cost only a comparison.
    static const uint32_t vbox = TagWord("VBOX");
    return new (std::nothrow) BOX(&layer, type == vbox ? BOX::VERTICAL : BOX::HORIZONTAL);
}

DYNAMIC_OBJECT* CreateAlignerElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    return new (std::nothrow) ALIGNER(&layer);
}

DYNAMIC_OBJECT* CreateDirDistAlignerElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    return new (std::nothrow) DIRDISTALIGNER(&layer);
}

DYNAMIC_OBJECT* CreateUseLayerElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    return new (std::nothrow) USE_LAYER(&layer);
}

DYNAMIC_OBJECT* CreateSmartScrollElement(KVUI_LAYER& layer, uint32_t type) {
    // Looked up once, like the box's word; a type other than VSMARTSCROLL passes false.
    static const uint32_t vertical = TagWord("VSMARTSCROLL");
    return new (std::nothrow) SMARTSCROLL(&layer, type == vertical);
}

namespace {

// The containers' tags.
ELEMENT_TYPE_ENTRY g_containerEntries[] = {
    {"GRID", &CreateGridElement},
    {"TABLE", &CreateGridElement},
    {"BOX", &CreateBoxElement},
    {"HBOX", &CreateBoxElement},
    {"VBOX", &CreateBoxElement},
    {"ALIGNER", &CreateAlignerElement},
    {"DIRDISTALIGNER", &CreateDirDistAlignerElement},
    {"USE_LAYER", &CreateUseLayerElement},
    {"HSMARTSCROLL", &CreateSmartScrollElement},
    {"VSMARTSCROLL", &CreateSmartScrollElement},
    {"WHEEL", &CreateWheelElement},
};

}  // namespace

void RegisterContainerElementTypes(ELEMENT_TYPE_TABLE& table) {
    // The count comes from the array itself, so a new tag needs only its row in
    // g_containerEntries.
    RegisterElementEntries(table, g_containerEntries, sizeof(g_containerEntries) / sizeof(g_containerEntries[0]));
}

void EnterContainerElementTypes(void* /*argument*/) {
    // The attribute names first: the UI files are read after this phase.
    EnterSmartScrollWords();
    EnterWheelAtoms();
    EnterGridWords();
    EnterBoxWords();
    EnterAlignerWords();
    EnterUseLayerWords();
}
