// ROOTDIR_FACTORY: the service (IROOTDIR_FACTORY) that makes the
// directories mounted into the roots of the file system. It is created at
// phase First (start-up hook of order 5, before the file system service)
// and reachable without a lookup through GetRootDirFactory().
#pragma once

#include "kvcore/interface/irootdir_factory.h"

class ROOTDIR_FACTORY : public IROOTDIR_FACTORY {
public:
    // Publishes itself as the process-wide factory.
    ROOTDIR_FACTORY();
    // Withdraws itself from the process-wide pointer.
    ~ROOTDIR_FACTORY() override;

    ROOTDIR* CreateOsRoot(const WSTRING& folder, bool readOnly, bool create, int32_t alternate) override;
    ROOTDIR* CreateRootFolder(FILESYS_ROOT* root, const WSTRING& folder) override;
    ROOTDIR* CreateSaveRoot() override;
    ROOTDIR* CreateNothing() override;
    ROOTDIR* CreateNullRoot() override;
    ROOTDIR* CreatePackedRoot(const CSTRING& group, const WSTRING& name) override;
};

// The factory while it exists, else null.
ROOTDIR_FACTORY* GetRootDirFactory();

// The start-up hook of registry 0 (order 5): creates the factory.
void CreateRootDirFactoryAtStart(void* repository);
