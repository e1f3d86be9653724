// UI_VARIABLE: a named value of the UI (object kind 3), made by VAR
// definitions and by the script function "new". It is a VALUE_OBJECT whose
// change handler is off until the UI gives it one.
#pragma once

#include "basic/value_object.h"

struct VARIANT_LIST;

class UI_VARIABLE : public VALUE_OBJECT {
public:
    static constexpr uint32_t KIND = 3;
    // A new variable carries these control-word flags.
    static constexpr uint32_t INITIAL_FLAGS = 0x600000;

    // Set while the variable has no change handler (and while an
    // assignment must not call it).
    static constexpr uint32_t NO_CHANGE_HANDLER = 0x200000;
    // Set by PERMANENT: the variable keeps its value across runs.
    static constexpr uint32_t PERSISTENT = 0x80000;

    // A new variable (one reference) holding a copy of the value.
    static UI_VARIABLE* Create(const VARIANT& value);

    // The names of the properties below, null-terminated. A VAR head keeps
    // only attributes whose names are atoms, so the description words
    // intern these before any file is read.
    static const char* const PROPERTY_WORDS[];

    // "ONCHANGE": an object, or the object a non-empty narrow text names in
    // the global namespace, becomes the change handler, called with the
    // variable after each change; any other value, or a name that finds
    // nothing, removes the handler.
    // "VALUE_NO_ONCHANGE": the value's truth as the int 0 or 1, without
    // calling the handler. "BOOLEXPR": a condition text that the value
    // follows as by VALUE_NO_ONCHANGE, as the variable's binding (in place
    // of a model, a combined text or an earlier condition). The
    // model properties bind the variable (below). "PERMANENT": nil or
    // non-zero marks the variable persistent and, when it was not,
    // enters it by name into the persistent store (under the path of the
    // namespace being loaded); zero clears the mark. "DEFINELISTMODEL":
    // unless the variable is bound or has its own model, the list model the
    // user-list service builds from the text becomes its own model.
    // "FILENAME" and "ADDLISTENTRY": call the own model's command "load" or
    // "add" with the value (nothing without an own model).
    // Others: as a value object.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "GET" (result variable), "CLEAR", "DROPMODEL" (deletes the bound
    // viewer), "ADD" (adds to an int, appends to a text, notifies) and, on
    // a list value, "VECTOR_ISEMPTY", "VECTOR_TOP", "VECTOR_COUNT" (result
    // variable) and "VECTOR_AT" (index, result variable; an index outside
    // the list changes nothing), "VECTOR_FOREACH" (callable, further
    // arguments: for each item in order the global variable
    // "vVectorForEachItem" takes the item and the callable is called with
    // the further arguments). Results go into the value of the variable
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
    // The ONCHANGE handler: an object, or an object found by name.
    void SetChangeHandler(const VARIANT& value);
    // PERMANENT.
    void SetPermanent(const VARIANT& value);
    // DEFINELISTMODEL.
    void DefineListModel(const VARIANT& value);
    // Calls the own model's command of that name with the value.
    void CallOwnModelCommand(const char* command, const VARIANT& value);
    // VECTOR_FOREACH over the items of the list held.
    void ForEachItem(const VARIANT_LIST* items, CALL_ARGS& frame);
};
