// The display modules that LoadLibrary serves from within the program
// ("gx.dll", "ddraw.dll"). Not for use above platform/.
#pragma once

#include "platform/dynamic_library.h"

namespace platform {

// The built-in module of that name (compared without regard to ASCII case),
// or null when there is none or the screen set-up leaves it out.
MODULE_HANDLE LoadBuiltinModule(const char* name);
bool IsBuiltinModule(MODULE_HANDLE module);
// The address of a built-in module's function, or null.
void* GetBuiltinProcAddress(MODULE_HANDLE module, const char* name);

}  // namespace platform
