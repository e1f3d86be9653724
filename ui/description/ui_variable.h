// UI_VARIABLE: a named value of the UI (object kind 3), made by VAR
// definitions and by the script function "new". It is a VALUE_OBJECT whose
// change handler is off until the UI gives it one.
#pragma once

#include "basic/value_object.h"

class UI_VARIABLE : public VALUE_OBJECT {
public:
    static constexpr uint32_t KIND = 3;
    // A new variable carries these control-word flags.
    static constexpr uint32_t INITIAL_FLAGS = 0x600000;

    // A new variable (one reference) holding a copy of the value.
    static UI_VARIABLE* Create(const VARIANT& value);

private:
    UI_VARIABLE();
};
