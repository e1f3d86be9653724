// The object a script value holds, for the screen's readers of script
// objects (states, message boxes).
#pragma once

#include "basic/variant.h"

// The object of an object or host-object value; null for any other value.
inline DYNAMIC_OBJECT* ObjectOf(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT && value.GetType() != VT_HOST_OBJECT) return nullptr;
    return value.GetObject();
}
