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

    // Set while the variable has no change handler (and while an
    // assignment must not call it).
    static constexpr uint32_t NO_CHANGE_HANDLER = 0x200000;

    // A new variable (one reference) holding a copy of the value.
    static UI_VARIABLE* Create(const VARIANT& value);

    // "ONCHANGE": an object becomes the change handler, called with the
    // variable after each change; any other value removes the handler.
    // "VALUE_NO_ONCHANGE": the value's truth as the int 0 or 1, without
    // calling the handler. "BOOLEXPR": a condition text that the value
    // follows as by VALUE_NO_ONCHANGE, replacing an earlier condition. The
    // model properties bind the variable (below).
    // Others: as a value object.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "GET" (result variable), "CLEAR", "DROPMODEL" (deletes the bound
    // viewer), "ADD" (adds to an int, appends to a text, notifies) and, on
    // a list value, "VECTOR_ISEMPTY", "VECTOR_TOP", "VECTOR_COUNT" (result
    // variable) and "VECTOR_AT" (index, result variable; an index outside
    // the list changes nothing). Results go into the value of the variable
    // passed; arguments of the wrong kind do nothing. No results.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

private:
    UI_VARIABLE();
    // The model properties: TEXTMODEL_WSTR, TEXTMODEL_STR, TEXTMODEL_GCOOR,
    // VALUEMODEL and BOOLMODEL (a leading "!" reads the bool negated) bind
    // the variable to the model at the path; COMBINED_TEXTMODEL to a text
    // with placeholders. False for other properties.
    bool BindModelProperty(uint32_t member, const VARIANT& value);
    // A text that does not parse removes the binding; other values are
    // ignored.
    void BindCombinedText(const VARIANT& value);
    // Appends to a text value or adds to an int value.
    void Add(const VARIANT& amount);
};
