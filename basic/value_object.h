// VALUE_OBJECT: a dynamic object (kind 3) that holds one VARIANT: the
// variables of the UI description language.
//
// A value object can be bound both ways to a model (a viewer in its watch
// record ties it to the model: changes of the value are stored into the
// model, and the UI loads model changes with LoadFromModel), presented as a
// model itself (GetModel), and given a change callback. All of that lives
// in the process-wide WATCH_TABLE; the variant's watched bit routes every
// setter to NotifyChanged. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant.h"

class VALUE_OBJECT : public DYNAMIC_OBJECT {
public:
    // Control-word flags.
    static constexpr uint32_t INVERTED = 0x100000;          // a bool model holds the negated truth
    static constexpr uint32_t NOTIFYING = 0x200000;         // the change callback is running
    static constexpr uint32_t LOADING = 0x800000;           // the value comes from the bound model
    static constexpr uint32_t TEXT_WIDTH_SWAP = 0x1000000;  // narrow model text loads wide and back

    // A nil value; kind 3 unless the UI asks for another.
    explicit VALUE_OBJECT(uint32_t kind = 3) : DYNAMIC_OBJECT(kind) {}
    // Removes the watch record when watched, then clears the value.
    ~VALUE_OBJECT() override;

    // The object's own generic model, created on first request (this
    // watches the object).
    IMODEL* GetModel() override;
    // "VALUE" and "value" read a copy of the value.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "VALUE" and "value" assign the value.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "SET" and "__assign" assign the first argument (none: nothing);
    // no results.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    VARIANT& GetValue() { return value_; }

    // After the value changed: stores it into the bound model (unless it
    // came from there), tells the object's model's viewers, and calls the
    // callback unless it is running already.
    static void NotifyChanged(VALUE_OBJECT* object);
    // Loads the value from the model without writing it back; the flag is
    // the inverted bit for a bool model, the text width swap bit otherwise.
    static void LoadFromModel(VALUE_OBJECT* object, IMODEL* model);

private:
    friend class WATCH_TABLE;   // finds the owner of a watched variant

    VARIANT value_;
};
