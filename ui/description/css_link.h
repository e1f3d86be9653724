// CSS_LINK: the UI screen's link to the style-sheet parser. It holds one
// reference to the ICSSPARSER service for as long as the screen owns it.
#pragma once

#include "kvcore/interface/service_ref.h"
#include "ui/description/icss_parser.h"

class KVUI_SCREEN;

class CSS_LINK {
public:
    // Acquires ICSSPARSER through the service registry; GetParser() is
    // null when no implementation is available.
    explicit CSS_LINK(KVUI_SCREEN* screen);
    CSS_LINK(const CSS_LINK&) = delete;
    CSS_LINK& operator=(const CSS_LINK&) = delete;

    ICSSPARSER* GetParser() const { return parser_.Get(); }
    KVUI_SCREEN* GetScreen() const { return screen_; }

private:
    SERVICE_REF<ICSSPARSER> parser_;
    KVUI_SCREEN* screen_;   // the owner, not owned
};
