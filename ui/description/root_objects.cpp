/*
 * Looks up objects by text name in the global namespace: one function can create a missing object,
 * the other only finds existing variables.
 */
#include "ui/description/root_objects.h"

#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"

DYNAMIC_OBJECT* FindRootObjectByName(const char* name) {
    KVUI_NAMESPACE* global = GetGlobalUiNamespace();
    if (global == nullptr || name == nullptr || name[0] == 0) return nullptr;
    const uint32_t atom = GetGlobalAtomTable()->Find(name);
    if (atom != 0) return global->Resolve(atom, true);
    // A name without an atom skips the lookup and goes straight to creation.
    return global->CreateChild(name, 0);
}

VALUE_OBJECT* FindRootVariableByName(const char* name) {
    KVUI_NAMESPACE* global = GetGlobalUiNamespace();
    if (global == nullptr || name == nullptr || name[0] == 0) return nullptr;
    const uint32_t atom = GetGlobalAtomTable()->Find(name);
    // Here an unknown name gives null, so asking adds no child.
    if (atom == 0) return nullptr;
    DYNAMIC_OBJECT* object = global->FindChild(atom, false);
    if (object == nullptr || object->GetKind() != 3) return nullptr;
    return dynamic_cast<VALUE_OBJECT*>(object);
}
