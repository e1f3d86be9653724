// The folders fonts are read from: the theme's font folder (setting
// "folders"."font", by default the skin's "fonts" folder), mounted into
// root "fonts" with the application root and the device's font folders.
#pragma once

#include "basic/kvstring.h"

// "folders"."font", defaulting to the theme manager's "fonts" folder.
WSTRING GetThemeFontFolder();
// Mounts the font folders into root "fonts": "folders"."osfont" at 100,
// the theme's font folder of root "app" at 89, root "app" itself at 90.
void MountFontFolders();
