/*
 * Ties the tag DYNAMICELEMENT to its creator function through an entry object constructed during
 * static initialisation.
 */
#include "ui/lists/members/member_element_types.h"

#include "ui/elements/element_type_table.h"
#include "ui/lists/members/dynamic_element.h"

#include <new>

DYNAMIC_OBJECT* CreateDynamicElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    return new (std::nothrow) DYNAMICELEMENT(&layer);
}

namespace {

ELEMENT_TYPE_ENTRY g_dynamicElementEntry("DYNAMICELEMENT", &CreateDynamicElement);

}  // namespace
