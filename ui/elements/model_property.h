// The model that a model property's value names (VALUEMODEL, INDEXMODEL,
// GROUPMODEL and the like): one reading for every element kind, each kind
// saying which forms of the value it takes.
#pragma once

#include <cstdint>

class IMODEL;
class VARIANT;

// The forms a model property's value may take, as bits.
enum MODEL_VALUE_FORM : uint8_t {
    MODEL_BY_NARROW_PATH = 0x01,   // a narrow text: the model path
    MODEL_BY_WIDE_PATH = 0x02,     // a wide text: the model path
    MODEL_BY_REFERENCE = 0x04,     // a model or a model path value: that model
    MODEL_EMPTY_PATH_NONE = 0x08,  // an empty text names no model (else it is looked up)
};

// The model the value names in one of the forms given, looked up with
// FindModelByPath(path, kind, 1) for a path; null for any other value.
IMODEL* ModelOfPropertyValue(const VARIANT& value, uint8_t forms, int32_t kind = 0);
