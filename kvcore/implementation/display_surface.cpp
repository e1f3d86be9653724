/*
 * Holds the process-wide display surface, scene renderer and key translator as separate atomic
 * pointers, null until set; nothing here deletes them.
 */
#include "kvcore/interface/display_surface.h"

#include <atomic>

namespace {

std::atomic<IDISPLAY_SURFACE*> g_surface{nullptr};
std::atomic<ISCENE_RENDERER*> g_renderer{nullptr};
std::atomic<VIRTUAL_KEY_TRANSLATOR> g_translator{nullptr};

}  // namespace

void SetCurrentDisplaySurface(IDISPLAY_SURFACE* surface) { g_surface.store(surface); }
IDISPLAY_SURFACE* GetCurrentDisplaySurface() { return g_surface.load(); }
void SetSceneRenderer(ISCENE_RENDERER* renderer) { g_renderer.store(renderer); }
ISCENE_RENDERER* GetSceneRenderer() { return g_renderer.load(); }
void SetVirtualKeyTranslator(VIRTUAL_KEY_TRANSLATOR translator) { g_translator.store(translator); }

uint32_t TranslateVirtualKey(uint32_t virtualKey) {
    // One load serves both test and call, so a concurrent reset cannot slip in between.
    VIRTUAL_KEY_TRANSLATOR translator = g_translator.load();
    return translator ? translator(virtualKey) : 0xFFFF;
}
