/*
 * Supplies the shared defaults of the list interfaces: the type id, the type names and the calls
 * that reduce to another virtual call. A concrete list fills in GetItemModel or GetItem, and the
 * helpers here build on it.
 */
#include "databind/ilist_model.h"

#include "basic/type_name.h"
#include "basic/variant.h"

namespace {
int32_t g_listTypeId = 0;
// The id is fixed at start-up, before any other thread exists.
const int32_t g_listTypeIdAtStart = ILIST_MODEL::GetStaticTypeId();
}  // namespace

// The bound -1 counts from the end, so this range runs from the first item to the last at whatever
// size the list has.
void ILIST_MODEL::NotifyAllItemsChanged() { NotifyItemsChanged(0, -1); }

DYNAMIC_OBJECT* ILIST_MODEL::GetListObject() { return nullptr; }

const TYPE_NAME& ILIST_MODEL::GetTypeName() const { return GetStaticTypeName(); }

bool ILIST_MODEL::IsA(const TYPE_NAME& name) const { return name.Equals(GetStaticTypeName()); }

IMODEL* ILIST_MODEL::GetOwnMember(int32_t, const char*, int32_t) { return nullptr; }

void* ILIST_MODEL::GetCurrentItem() { return GetItem(GetCurrentIndex()); }

int32_t ILIST_MODEL::GetStaticTypeId() { return AssignTypeId(g_listTypeId); }

const TYPE_NAME& ILIST_MODEL::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("ILIST_MODEL");
    return name;
}

void IMODELLIST_MODEL::GetItemVariant(VARIANT& out, int32_t index) {
    IMODEL* item = GetItemModel(index);
    if (item != nullptr) {
        out.SetPointer(item);
    } else {
        out.SetNil();
    }
}

void* IMODELLIST_MODEL::GetItem(int32_t index) { return GetItemModel(index); }

const TYPE_NAME& IMODELLIST_MODEL::GetTypeName() const { return GetStaticTypeName(); }

bool IMODELLIST_MODEL::IsA(const TYPE_NAME& name) const {
    // Own name first, then the base's test, so a model list also answers to the plain list's name.
    return name.Equals(GetStaticTypeName()) || ILIST_MODEL::IsA(name);
}

const TYPE_NAME& IMODELLIST_MODEL::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("IMODELLIST_MODEL");
    return name;
}
