// Values for the UI's tests: VARIANTs of the common kinds made in one call,
// and a property set through an element's entrance with the value released
// after.
#pragma once

#include "basic/variant.h"

#include <cstdint>

class COMMON;
class DYNAMIC_OBJECT;
class VARIANT_ARRAY;

namespace ui_test {

VARIANT Int(int32_t value);
VARIANT Double(double value);
// A narrow text, copied into the value.
VARIANT Narrow(const char* text);
// A wide text, copied into the value.
VARIANT Wide(const char16_t* text);
// The object, referenced by the value.
VARIANT Object(DYNAMIC_OBJECT* object);
// The atom as an atom value.
VARIANT AtomValue(uint32_t atom);
// A list value that takes the array's items (the array is left empty).
VARIANT List(VARIANT_ARRAY& items);

// Sets the element's property and releases the value; whether the element
// took it.
bool Set(COMMON& element, uint32_t atom, VARIANT value);

}  // namespace ui_test
