// SYSMODEL_LOOKUP: how models are found by path in the system model
// registry. The data-binding layer's path lookup goes through the
// process-wide pointer below.
//
// A lookup first tries the private groups ("my", "my@<id>"), then the path
// through the rename list; a model still missing whose path is dropped is
// served as a placeholder of the requested kind. A found model of kind 0
// is asked for the requested kind.
#pragma once

#include <cstdint>

class IMODEL;

class SYSMODEL_LOOKUP {
public:
    virtual ~SYSMODEL_LOOKUP() = default;

    // Whether a model (not a placeholder) is found. A path ending in ".*"
    // is looked up without those two characters and counts only when it is
    // not a node or a node with at least one child.
    virtual bool ModelExists(int32_t kind, const char* name, int32_t length, int32_t id) = 0;
    // GetModel with the zero-terminated name's length and id 0.
    virtual IMODEL* GetModelByName(int32_t kind, const char* name) = 0;
    // Lookup with placeholders; logs "Model not Found: %s" when nothing is
    // found and answers null.
    virtual IMODEL* GetModel(int32_t kind, const char* name, int32_t length, int32_t id) = 0;
    // The same without the log; placeholders only when allowed.
    virtual IMODEL* TryGetModel(int32_t kind, const char* name, int32_t length, bool placeholdersAllowed,
                                int32_t id) = 0;
};

// The registry's lookup, or null while there is no registry.
SYSMODEL_LOOKUP* GetSysModelLookup();
