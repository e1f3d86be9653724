// The built-ins that do their work at run time, by group. Each factory
// answers the built-in of a name of its group, or null for another name.
#pragma once

#include "ui/description/expressions/builtin_functions.h"

#include <memory>

class MODEL_NODE;

// defined, min, max, abs, qword, double, int, len, Dict, get_slice, lower,
// upper.
std::unique_ptr<BUILTIN_FUNCTION> NewValueBuiltin(const char* name);
// invert, observe, exists.
std::unique_ptr<BUILTIN_FUNCTION> NewReferenceBuiltin(const char* name);
// gcoor, direction, spheric_bearing.
std::unique_ptr<BUILTIN_FUNCTION> NewPositionBuiltin(const char* name);
// distance; with a node, it also publishes its command "calc_distance"
// there (owned by the node).
std::unique_ptr<BUILTIN_FUNCTION> NewDistanceBuiltin(MODEL_NODE* other);

// The length rule of len: a narrow text's bytes, a wide text's 16-bit
// units, an object's "__len", a list value's count, a list model's size.
// Writes the result cell, or leaves it unchanged for any other value.
void ValueLength(const VARIANT& value, VARIANT& result);
