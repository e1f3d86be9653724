/*
 * Forwards display-settings queries to an installed hook; without one they fail.
 */
#include "platform/display_settings.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<DISPLAY_SETTINGS_HOOK> g_hook{nullptr};

}  // namespace

int32_t ChangeDisplaySettingsEx(DISPLAY_MODE* mode, uint32_t flags) {
    // Loaded once, so the pointer tested is the one called.
    if (DISPLAY_SETTINGS_HOOK hook = g_hook.load()) return hook(mode, flags);
    return DISP_CHANGE_BADMODE;
}

void SetDisplaySettingsHook(DISPLAY_SETTINGS_HOOK hook) { g_hook.store(hook); }

}  // namespace platform
