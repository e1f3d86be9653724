// CSS_SCREEN_MODE_WATCHER: watches the screen's orientation model and,
// when the screen can turn at run time, its mode model. A change only
// marks that the style conditions are to be decided again; nothing is
// re-evaluated at that moment.
#pragma once

#include "databind/multi_viewer.h"
#include "ui/description/styles/css_media_values.h"

class CSS_SCREEN_MODE_WATCHER final : public MULTI_VIEWER {
public:
    // Watches the sources' models (absent ones are left out); `requested`
    // is set on every change. Not attached yet.
    CSS_SCREEN_MODE_WATCHER(const CSS_MEDIA_SOURCES& sources, bool& requested);

    void Update() override { requested_ = true; }

private:
    bool& requested_;
};
