// PERSISTENT_VARS: the store of the persistent UI variables. It keeps the
// table of bound variables, is marked dirty by every change of one, and
// writes the table as the value stream "persistent_vars" through the
// persistence manager (".sav" appended): on every save timer period when
// dirty, on request, and when dirty at its end. A first start imports the
// older "PERMANENT_V1" record once.
//
// The file: an int (tag 1) with the version 1, then the table as a class
// object (tag 16, class code 0x504454, the entry count, per entry its key
// atom and its value; nested tables alike). A file of another version or
// class, or one that does not read, disables the store for the run and is
// left untouched. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/owner_ptr.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/description/expressions/value_stream.h"
#include "ui/lists/persist/persistent_storage.h"
#include "ui/lists/persist/persistent_vars_watcher.h"

#include <cstdint>
#include <memory>
#include <vector>

class IPERSISTENCYMANAGER;
class PERSISTENT_TABLE_OBJECT;
class SAVE_TIMER_HOST;

class PERSISTENT_VARS : public PERSISTENT_STORAGE, private VALUE_STREAM_CLASS_READER {
public:
    static constexpr uint32_t FORMAT_VERSION = 1;
    static constexpr uint32_t SAVE_TIMER_FLAGS = 35;
    // The save period's bounds in seconds; longer periods overflow the
    // timer's milliseconds.
    static constexpr int32_t MIN_SAVE_INTERVAL = 1;
    static constexpr int32_t MAX_SAVE_INTERVAL = 2147483;

    // `manager` and `timers` are borrowed and outlive the store;
    // `intervalSeconds` is "interface"/"save_persistent_interval".
    PERSISTENT_VARS(IPERSISTENCYMANAGER* manager, SAVE_TIMER_HOST* timers, int32_t intervalSeconds);
    // Cancels the timer, saves when dirty, takes the watcher off every
    // bound model and leaves a table that scripts still hold without its
    // storage.
    ~PERSISTENT_VARS() override;

    // Once: the saved table (true), or without a file a new empty table,
    // dirty, with the old record imported (true only when there was one).
    // False without a table for a file that does not read.
    bool Load() override;
    bool Save(bool force) override;
    // Fails without a variable or a table, when a path step holds something
    // other than a table, and when the name holds a variable already. A
    // value stored under the name becomes the variable's value.
    bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) override;
    // Names the table and adds it to the namespace (a reference taken);
    // false without a table.
    bool Publish(KVUI_NAMESPACE* space, uint32_t name) override;

    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    PERSISTENT_TABLE_OBJECT* GetTable() const { return table_.get(); }
    // The save period the store asks for, in ms (the interval clamped).
    uint32_t GetSavePeriod() const;
    // Takes the watcher off the variable's model (when it has one).
    void DetachWatcher(VALUE_OBJECT* variable);

    // The saved-state names.
    static const char* const FILE_NAME;
    static const char* const LEGACY_FILE_NAME;

private:
    // Tables (class code 0x504454) of this store, nested at most so deep.
    bool ReadClassObject(uint32_t code, VALUE_STREAM_READER& reader, VARIANT& out) override;
    bool ReadSaved(const uint8_t* data, size_t size);
    bool ImportLegacy();
    void StartSaveTimer();

    CSTRING name_;
    bool dirty_ = false;
    RELEASE_PTR<PERSISTENT_TABLE_OBJECT> table_;
    IPERSISTENCYMANAGER* manager_;
    SAVE_TIMER_HOST* timers_;
    int32_t intervalSeconds_;
    CALLBACK_HOLDER saveTimer_;
    PERSISTENT_VARS_WATCHER watcher_;
    // Every variable the watcher watches, kept until the watcher leaves
    // them: scripts may take variables out of the table.
    std::vector<DYNAMIC_OBJECT_REF> watched_;
    int32_t readDepth_ = 0;
};
