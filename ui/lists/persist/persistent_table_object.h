// PERSISTENT_TABLE_OBJECT: the table of the persistent variables, "persistent"
// for scripts: a dictionary (kind 6) whose entries are variables bound by
// PERMANENT, values stored by an earlier run that no variable took yet, and
// nested tables, one per namespace on a variable's path.
//
// Its pointer back to its storage is not counted: scripts may keep the
// table after the storage is gone, which clears it (DetachStorage).
#pragma once

#include "basic/property_object.h"

class PERSISTENT_VARS;
class VALUE_OBJECT;

class PERSISTENT_TABLE_OBJECT : public PROPERTY_OBJECT {
public:
    // The type query: reading it gives the table itself as a raw pointer.
    static constexpr uint32_t TYPE_QUERY = 0xC0504454;
    // The class code of a table in the value stream.
    static constexpr uint32_t CLASS_CODE = 0x504454;

    // Empty; one reference, held by the creator. `storage` is borrowed.
    explicit PERSISTENT_TABLE_OBJECT(PERSISTENT_VARS* storage) : storage_(storage) {}
    // Takes the storage's watcher off every bound variable's model.
    ~PERSISTENT_TABLE_OBJECT() override;

    // TYPE_QUERY gives the table; others as a dictionary.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // Assigns the value into the variable of that name; anything else is
    // ignored. Always handled.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "__serialize" (a writer: the table as a class object; -2 while the
    // writer writes references, -7 without a writer), "save" (force when
    // the first argument is a non-zero int: 1 when written, else 0; 0
    // without a storage); others as a dictionary.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // The variable held under the member, or null.
    VALUE_OBJECT* GetVariable(uint32_t member) const;
    // The nested table held under the member, or null.
    PERSISTENT_TABLE_OBJECT* GetTable(uint32_t member) const;
    // Stores the variable (a reference taken) under the member.
    void PutVariable(uint32_t member, VALUE_OBJECT* variable);

    PERSISTENT_VARS* GetStorage() const { return storage_; }
    // The storage is going: this table and its nested ones forget it.
    void DetachStorage();

    // A table or null for a value.
    static PERSISTENT_TABLE_OBJECT* FromValue(const VARIANT& value);

private:
    int32_t Serialize(CALL_ARGS& frame);
    int32_t CallSave(CALL_ARGS& frame);

    PERSISTENT_VARS* storage_;
};

// The variable (a value object of kind 3) a value holds, or null.
VALUE_OBJECT* VariableOfValue(const VARIANT& value);
