// Image names: how a text names a bitmap. A name that starts with "*" or
// contains ":" is a resource ("*proto://x" opens "proto://x" through the
// resource manager); any other is a file, "%root%/path" or a path in the
// "app" root. Decorations: "#n" a frame count, "@WxH" before the extension
// a size. ThemeSearch tries a name in the theme's folders.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILESYS_ROOT;
class LAYER_SPRITE;

// A parsed name (ParseImageName).
struct IMAGE_NAME {
    WSTRING name;
    WSTRING second;
    uint8_t literal = 0;
    int32_t frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// True for a resource name, with path = the name without its leading "*"
// (root stays null). False for a file name: root and path of the file
// (the "app" root unless the name names one; the path normalised and cut
// before its first "#"). A file name whose root cannot be made, or whose
// path has a ".." component, logs "Could not resolve path for '%s'" and
// leaves root null.
bool ResolveImagePath(const WSTRING& name, FILESYS_ROOT** root, WSTRING& path);

// The name without its decorations; with extract also the literal mark,
// the frame count of "#n" and the size of "@WxH". An undecorated name is
// kept whole.
IMAGE_NAME ParseImageName(const WSTRING& name, bool extract);

typedef bool (*IMAGE_TRY_FUNCTION)(IMAGE_NAME& name, LAYER_SPRITE* sprite);
// Rewrites the name through the theme manager's path kinds 7, 8 and 1 in
// turn and tries each; the first true ends the search. Without a theme
// manager the name is tried once as it is.
bool ThemeSearch(LAYER_SPRITE* sprite, IMAGE_NAME& name, IMAGE_TRY_FUNCTION tryName);
// Whether the name exists as a file or resource in one of the theme's
// folders.
bool ThemeFileExists(const WSTRING& name);
