/*
 * Keeps one unowned pointer that the setter overwrites and the getter returns.
 */
#include "ui/screen/current_namespace.h"

namespace {

KVUI_NAMESPACE* g_currentNamespace = nullptr;

}  // namespace

KVUI_NAMESPACE* GetCurrentUiNamespace() { return g_currentNamespace; }

void SetCurrentUiNamespace(KVUI_NAMESPACE* space) { g_currentNamespace = space; }
