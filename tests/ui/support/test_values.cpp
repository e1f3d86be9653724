/*
 * Turns plain test inputs into VARIANTs through the setter of each kind, and passes such values to
 * an element's SetProperty.
 */
#include "tests/ui/support/test_values.h"

#include "basic/variant_array.h"
#include "ui/elements/common.h"

namespace ui_test {

VARIANT Int(int32_t value) {
    VARIANT v;
    v.SetInt(value);
    return v;
}

VARIANT Double(double value) {
    VARIANT v;
    v.SetDouble(value);
    return v;
}

VARIANT Narrow(const char* text) {
    VARIANT v;
    v.SetString(text);
    return v;
}

VARIANT Wide(const char16_t* text) {
    VARIANT v;
    v.SetWString(text);
    return v;
}

VARIANT Object(DYNAMIC_OBJECT* object) {
    VARIANT v;
    v.SetObject(object);
    return v;
}

VARIANT AtomValue(uint32_t atom) {
    VARIANT v;
    v.SetAtom(atom);
    return v;
}

VARIANT List(VARIANT_ARRAY& items) {
    VARIANT v;
    v.Reset(VT_LIST);
    // The payload is the address of the list that ToList answers, stored as an integer.
    v.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    return v;
}

bool Set(COMMON& element, uint32_t atom, VARIANT value) {
    const bool handled = element.SetProperty(atom, value);
    // Cleared whether or not the element took it, so a test can pass a temporary such as Int(5).
    value.Clear();
    return handled;
}

}  // namespace ui_test
