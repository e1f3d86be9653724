/*
 * Keeps the single FOCUS_MANAGER behind a plain pointer: the first GetFocusManager creates it, and
 * the shutdown hook deletes it and clears the pointer, so a later GetFocusManager makes a fresh
 * one.
 */
#include "ui/elements/focus_manager.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"

namespace {

FOCUS_MANAGER* g_focusManager = nullptr;

void DestroyFocusManagerHook() { (void)DestroyFocusManager(); }

HOOK_REGISTRATION g_focusManagerHook(PHASE_FIRST, nullptr, &DestroyFocusManagerHook, 100);

}  // namespace

FOCUS_MANAGER& GetFocusManager() {
    if (g_focusManager == nullptr) g_focusManager = new FOCUS_MANAGER();
    return *g_focusManager;
}

int DestroyFocusManager() {
    if (g_focusManager == nullptr) return 0;
    delete g_focusManager;
    g_focusManager = nullptr;
    return 1;
}
