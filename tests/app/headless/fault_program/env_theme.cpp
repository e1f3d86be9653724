// Built into the program variant that the end-to-end tests run: switches
// the theme once the program runs, as the theme list of a UI would.
//
//   MERGEBOX_TEST_THEME_AT_RUNNING=night   at Running, once the first state
//                                          shows and before the first frame,
//                                          the day theme becomes the theme
//                                          of that folder
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basic/implementation_registry.h"
#include "basic/kvstring.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

void ChangeThemeAtRunning(void*) {
    const char* folder = std::getenv("MERGEBOX_TEST_THEME_AT_RUNNING");
    if (folder == nullptr || *folder == '\0') return;
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (!themes.Acquire()) return;
    themes->SetDayNightTheme(WSTRING::ConstructFromNarrow(folder, int32_t(std::strlen(folder))), false);
}

// After the keys of env_keys.cpp.
HOOK_REGISTRATION g_changeTheme(PHASE_RUNNING, &ChangeThemeAtRunning, nullptr, 910);

}  // namespace
