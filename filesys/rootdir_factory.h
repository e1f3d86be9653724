// ROOTDIR_FACTORY: the service (IROOTDIR_FACTORY) that makes the
// directories mounted into the roots of the file system. It is created at
// phase First (start-up hook of order 5, before the file system service)
// and reachable without a lookup through GetRootDirFactory(). It owns the
// process-wide file cache.
#pragma once

#include "filesys/slots.h"
#include "kvcore/interface/irootdir_factory.h"

class FILECACHE;

class ROOTDIR_FACTORY : public IROOTDIR_FACTORY {
public:
    // Publishes itself as the process-wide factory.
    ROOTDIR_FACTORY();
    // Withdraws itself from the process-wide pointer and destroys the file
    // cache.
    ~ROOTDIR_FACTORY() override;

    ROOTDIR* CreateZipFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath, int32_t limit,
                                   uint32_t extraFlags) override;
    ROOTDIR* CreatePackageFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath,
                                       int32_t limit, uint32_t extraFlags, uint32_t* contentId,
                                       uint32_t* timestamp) override;
    ROOTDIR* CreateZipFromStream(FILE_STREAM* stream, uint32_t base, const WSTRING& subPath) override;
    ROOTDIR* CreateOsRoot(const WSTRING& folder, bool readOnly, bool create, int32_t alternate) override;
    ROOTDIR* CreateRootFolder(FILESYS_ROOT* root, const WSTRING& folder) override;
    ROOTDIR* CreateSaveRoot() override;
    ROOTDIR* CreateNothing() override;
    ROOTDIR* CreateNullRoot() override;
    ROOTDIR* CreatePackedRoot(const CSTRING& group, const WSTRING& name) override;
    ROOTDIR* CreateNestedZipRoot(ROOTDIR* inner) override;
    FILECACHE* GetFileCache() const { return fileCache_; }

private:
    FILECACHE* fileCache_;
};

// The start-up hook of registry 0 (order 5): creates the factory.
void CreateRootDirFactoryAtStart(void* repository);
