// The GUI service's choice of the display surface: the GX surface when the
// device library reports a raw frame buffer, else the one that
// "rawdisplay" "driver" names (GX by default), then GDI, then whatever
// the repository offers first for ISURFACE. Each candidate must answer
// IsUsable. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "graphics/core/isurface.h"

constexpr char DEFAULT_DISPLAY_DRIVER[] = "GX";
constexpr char FALLBACK_DISPLAY_DRIVER[] = "GDI";

// A usable surface with one repository reference for the caller, and its
// implementation name in *name ("SURFACE_GDI" and so on, also for the
// repository's default). Null when none
// can be opened: "No display driver available" has then gone to the UI
// error report.
ISURFACE* CreateDisplaySurface(CSTRING* name);
