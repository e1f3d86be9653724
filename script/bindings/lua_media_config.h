// The "media" configuration tree, filled at start-up from the media
// description files: "config\media.xml" of the program's root, the current
// theme's "media.xml", and the file named by "sound" / "media_config".
// The sound system reads its media settings from that tree.
#pragma once

#include "basic/kvstring.h"

class HIERARCHICAL_CONFIG;

// Loads the file of the "app" root into the tree; a file that does not
// open is logged when report is set.
void LoadMediaFile(HIERARCHICAL_CONFIG* tree, const WSTRING& path, bool report);
// The start-up hook (registered to run when the director enters Startup).
void LoadMediaConfiguration(void* argument);
