// Built into the program variant that the end-to-end tests run: keeps the
// picture the screen showed last.
//
//   MERGEBOX_TEST_LAST_FRAME=FILE   at CloseSignal, before the UI goes, the
//                                   display's picture is written to the
//                                   host file FILE as a BMP;
//                                   "last frame: not written" goes to the
//                                   error stream when it fails
#include <cstdio>
#include <cstdlib>

#include "app/shell/first_frame_screenshot.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"

namespace {

void WriteLastFrame(void*) {
    const char* path = std::getenv("MERGEBOX_TEST_LAST_FRAME");
    if (path == nullptr || *path == '\0') return;
    SERVICE_REF<IGUI> gui;
    if (!gui.AcquireExisting() || !WriteScreenshotFile(gui.Get(), path)) {
        std::fputs("last frame: not written\n", stderr);
    }
}

// At CloseSignal ahead of the screen, which lets its UI go then (priority
// 100).
void RegisterLastFrame(void*) { RegisterPhaseCall(PHASE_CLOSE_SIGNAL, static_cast<void*>(nullptr), &WriteLastFrame, 50); }

HOOK_REGISTRATION g_lastFrame(PHASE_RUNNING, &RegisterLastFrame, nullptr, 100);

}  // namespace
