/*
 * Answers script lookups from two sources: the built-in function table, searched by atom, and the
 * root namespace, searched by name. Both name lookups ask the atom table first and differ in what
 * happens to a name without an atom.
 */
#include "ui/screen/screen_lookups.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/screen/lua_call_native.h"

#include <cstring>

BUILTIN_OBJECT::BUILTIN_OBJECT() : DYNAMIC_OBJECT(6) {
    SetName("builtin");
    InstallNativeCallBridge();
}

bool BUILTIN_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    BUILTIN_FUNCTION* function = BuildBuiltinFunctionTable().FindFunction(member);
    // On an unknown atom, out is left untouched.
    if (function == nullptr) return false;
    out.Reset(VT_FUNCTION);
    // The value carries the function's address as its payload, not a copy of the function.
    out.SetPayload(reinterpret_cast<uintptr_t>(function));
    return true;
}

DYNAMIC_OBJECT* FindRootObjectByName(KVUI_NAMESPACE& root, const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const uint32_t atom = GetGlobalAtomTable()->Find(name);
    if (atom != 0) return root.Resolve(atom, true);
    return root.CreateChild(name, 0);
}

UI_VARIABLE* FindRootVariableByName(KVUI_NAMESPACE& root, const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const uint32_t atom = GetGlobalAtomTable()->Find(name);
    if (atom == 0) return nullptr;
    DYNAMIC_OBJECT* found = root.FindChild(atom, false);
    // The kind is checked before the cast, because a child of another kind may bear the name.
    if (found == nullptr || found->GetKind() != UI_VARIABLE::KIND) return nullptr;
    return static_cast<UI_VARIABLE*>(found);
}
