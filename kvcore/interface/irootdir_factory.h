// IROOTDIR_FACTORY: makes the directories (ROOTDIR) that get mounted into
// the roots of the file system. Mountable directories come wrapped in a
// proxy that adds a mount prefix, its own last error and the stream layers
// of the open flags. The caller owns every result until it mounts it.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;
class FILESYS_ROOT;
class ROOTDIR;

class IROOTDIR_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A mountable directory over the zip archive that the root opens by
    // name (flags extra | 9, open existing, at or above the priority
    // limit), showing its folder subPath (empty: the whole archive); null
    // when the file cannot be opened or is no archive.
    virtual ROOTDIR* CreateZipFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath,
                                           int32_t limit, uint32_t extraFlags) = 0;
    // A package archive (".gro") as CreateZipFromRootFile gives it, opened
    // through the headed-package handler, which also gives the package's
    // content id and timestamp (filesys/package_header.h), and, when that
    // handler fails, through the plain zip handler, which gives 0 for both.
    // Null, with both 0, when neither handler opens it.
    virtual ROOTDIR* CreatePackageFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath,
                                               int32_t limit, uint32_t extraFlags, uint32_t* contentId,
                                               uint32_t* timestamp) = 0;
    // The same over an archive starting base bytes into the stream, which
    // is taken over (and destroyed when no directory results).
    virtual ROOTDIR* CreateZipFromStream(FILE_STREAM* stream, uint32_t base, const WSTRING& subPath) = 0;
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
    // A directory (not wrapped) that opens "archive/path" paths of archives
    // found in the inner directory, which it takes over.
    virtual ROOTDIR* CreateNestedZipRoot(ROOTDIR* inner) = 0;
};
