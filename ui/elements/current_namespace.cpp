/*
 * Holds one process-wide namespace pointer, without owning it, and looks handler names up through
 * it; a callable object skips that lookup, so it resolves even while no namespace is set.
 */
#include "ui/elements/current_namespace.h"

#include "basic/variant.h"
#include "ui/description/kvui_namespace.h"

namespace {

KVUI_NAMESPACE* g_currentNamespace = nullptr;

}  // namespace

KVUI_NAMESPACE* GetCurrentUiNamespace() { return g_currentNamespace; }

void SetCurrentUiNamespace(KVUI_NAMESPACE* space) { g_currentNamespace = space; }

DYNAMIC_OBJECT* ResolveHandlerValue(const VARIANT& value) {
    if (value.IsCallableObject()) return value.GetObject();
    if (value.GetType() != VT_ATOM || g_currentNamespace == nullptr) return nullptr;
    return g_currentNamespace->Resolve(value.GetAtom(), true);
}
