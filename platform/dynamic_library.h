// Dynamic libraries: load a shared object by path, look up its exported
// symbols by name, unload it. The display modules "gx.dll" (gapi.h) and
// "ddraw.dll" (ddraw.h) are built into the program and served by name.
#pragma once

#include <string>

namespace platform {

struct MODULE_TAG;
typedef MODULE_TAG* MODULE_HANDLE;  // nullptr is "no library"

// Loads the library at `path` (UTF-8; a name without '/' is searched in the
// system's library folders, after the built-in modules) with all its symbols bound now. nullptr on
// failure, with the system's reason in `error` when given.
MODULE_HANDLE LoadLibrary(const char* path, std::string* error = nullptr);

// The address of the exported symbol `name`, nullptr when absent.
void* GetProcAddress(MODULE_HANDLE module, const char* name);

// Drops one load of the library. False for nullptr or when the system refuses.
bool FreeLibrary(MODULE_HANDLE module);

}  // namespace platform
