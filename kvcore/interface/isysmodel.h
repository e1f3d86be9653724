// ISYSMODEL: the service that owns the tree of named models through which
// the UI, the scripts and the services share state. Services publish their
// models under fixed groups ("power", "regional", "other" ...); consumers
// find them by dotted path through SYSMODEL_LOOKUP.
//
// Paths whose first segment is "my" or "my@<id>" reach per-id private
// groups. "config/syswrap.txt" renames parts of requested paths;
// "config/sysdrop.txt" and the secondary drop file list models that may be
// missing, for which harmless placeholder models are served.
//
// The registry takes no locks: it belongs to the main thread.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CSTRING;
class IMODEL;
class MEMBER_ENUMERATOR;
class MODEL_NODE;

class ISYSMODEL : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Loads the rename list unless loaded, then the drop list unless loaded.
    virtual void LoadNameLists() = 0;
    // Applies the rename list to the path and looks it up; when nothing is
    // found for kind 3 (int), looks again for kind 2 (bool).
    virtual IMODEL* FindModel(int32_t kind, const char* name, int32_t length, int32_t id) = 0;
    virtual MODEL_NODE* GetRoot() = 0;
    // Attach a model to the root without ownership (an owned model stored
    // under the name before is destroyed).
    virtual void SetChildByName(IMODEL* model, const CSTRING& name) = 0;
    virtual void SetChild(IMODEL* model, const char* name) = 0;
    virtual void RemoveChild(const char* name) = 0;
    // Whether a missing model of that path may be served by a placeholder.
    virtual bool IsDropped(const char* name, int32_t length) = 0;
    // Creates an empty private group for the id when there is none.
    virtual void EnsureMyGroup(int32_t id) = 0;
    // Destroys the id's private group.
    virtual void RemoveMyGroup(int32_t id) = 0;
    // A new enumerator (owned by the caller) over the root's children,
    // followed by the entry "my": the current id's private group (null
    // when there is none).
    virtual MEMBER_ENUMERATOR* EnumerateModels() = 0;
    // The model of kind 0 whose members are the registry's lookups with
    // placeholders.
    virtual IMODEL* GetRootModel() = 0;
    // Stores the model as the root's child "*" (unowned) and answers the
    // one stored there before, or null. Paths beginning with "*" then reach
    // the running handler context.
    virtual IMODEL* SetCatchAllObserver(IMODEL* model) = 0;
};

// The registry, or null while there is none (set by its constructor).
ISYSMODEL* GetSysModel();
