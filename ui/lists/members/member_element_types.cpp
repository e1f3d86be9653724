#include "ui/lists/members/member_element_types.h"

#include "basic/implementation_registry.h"
#include "basic/static_atom.h"
#include "kvcore/interface/director_phase.h"
#include "ui/elements/element_type_table.h"
#include "ui/lists/members/dynamic_element.h"

#include <new>

namespace {

// Before the UI's layers make their first elements.
HOOK_REGISTRATION g_memberTypesHook(PHASE_PREPARE_FOR_UI, &EnterMemberElementTypes, nullptr, 100);

}  // namespace

DYNAMIC_OBJECT* CreateDynamicElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    return new (std::nothrow) DYNAMICELEMENT(&layer);
}

void RegisterMemberElementTypes(ELEMENT_TYPE_TABLE& table) {
    table.Register(InternStatic("DYNAMICELEMENT"), &CreateDynamicElement);
}

void EnterMemberElementTypes(void* /*argument*/) { RegisterMemberElementTypes(GetElementTypeTable()); }
