/*
 * Answers type queries through one name built on first use, and turns a model update into a dirty
 * mark on the storage.
 */
#include "ui/lists/persist/persistent_vars_watcher.h"

#include "basic/type_name.h"
#include "ui/lists/persist/persistent_vars.h"

const TYPE_NAME& PERSISTENT_VARS_WATCHER_BASE::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("PERSISTENT_VARS_WATCHER");
    return name;
}

const TYPE_NAME& PERSISTENT_VARS_WATCHER_BASE::GetTypeName() const { return GetStaticTypeName(); }

// A name that is not the watcher's own is passed on to VIEWER.
bool PERSISTENT_VARS_WATCHER_BASE::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER::IsA(name);
}

void PERSISTENT_VARS_WATCHER::Update() { storage_.MarkDirty(); }
