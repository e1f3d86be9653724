// IROOTDIR_FACTORY: makes the directories (ROOTDIR) that get mounted into
// the roots of the file system. Mountable directories come wrapped in a
// proxy that adds a mount prefix, its own last error and the stream layers
// of the open flags. The caller owns every result until it mounts it.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILESYS_ROOT;
class ROOTDIR;

class IROOTDIR_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A mountable directory over a device folder; "%SDCARD%" in the folder
    // stands for the setting folders.sdcardpath. Read-only, or writable
    // with the folder created (with its parents) when create is set.
    virtual ROOTDIR* CreateOsRoot(const WSTRING& folder, bool readOnly, bool create, int32_t alternate) = 0;
    // A mountable directory over a folder of another root, which must
    // outlive it.
    virtual ROOTDIR* CreateRootFolder(FILESYS_ROOT* root, const WSTRING& folder) = 0;
    // The persistence manager's saved-state files as a directory (not
    // wrapped).
    virtual ROOTDIR* CreateSaveRoot() = 0;
    // No directory kind answers here: null.
    virtual ROOTDIR* CreateNothing() = 0;
    // A writable directory that keeps nothing (not wrapped).
    virtual ROOTDIR* CreateNullRoot() = 0;
    // A mountable in-memory directory stored as the saved-state file name
    // of the root group.
    virtual ROOTDIR* CreatePackedRoot(const CSTRING& group, const WSTRING& name) = 0;
};
