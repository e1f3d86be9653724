/*
 * Answers by ordered early returns: a forced lock beats being minimised, which in turn beats a
 * pending or forced render.
 */
#include "graphics/render_decision.h"

bool ShouldRenderFrame(const RENDER_DECISION& d) {
    if (d.lockForced) return true;
    if (d.renderWithoutFocus == 2 || d.minimized) return false;
    if (d.renderWithoutFocus == 1 || d.renderOnce) return true;
    if (d.pendingRender || d.force) return true;
    if (!d.hasMainWindowService || !d.foregroundIsMainWindow) return false;
    return d.windowShown && d.applicationActive;
}
