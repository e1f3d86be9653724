// The names of the hardware keys that key properties of elements accept.
#pragma once

#include <cstdint>

// The key code of the name (exact spelling), 0 for an unknown name.
int32_t KeyCodeFromName(const char* name);
