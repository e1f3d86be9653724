/*
 * Acquires the parser reference during construction, without reporting a failed acquire.
 */
#include "ui/description/css_link.h"

CSS_LINK::CSS_LINK(KVUI_SCREEN* screen) : screen_(screen) { parser_.Acquire(); }
