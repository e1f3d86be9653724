/*
 * Registers the two screen models and keeps the caller's flag by reference, so that flag must
 * outlive the watcher.
 */
#include "ui/description/styles/css_screen_mode_watcher.h"

CSS_SCREEN_MODE_WATCHER::CSS_SCREEN_MODE_WATCHER(const CSS_MEDIA_SOURCES& sources, bool& requested)
    : requested_(requested) {
    AddModel(sources.orientation);
    AddModel(sources.mode);
}
