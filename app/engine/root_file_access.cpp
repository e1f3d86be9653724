#include "app/engine/root_file_access.h"

#include <map>

#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

ROOT_FILE_ACCESS& ROOT_FILE_ACCESS::Get() {
    static ROOT_FILE_ACCESS access;
    access.Refresh();
    return access;
}

void ROOT_FILE_ACCESS::Refresh() {
    root_ = nullptr;
    directory_ = nullptr;
    // The root stays at its address while the service lives; the reference
    // is only needed for the lookup.
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return;
    root_ = fileSystem->GetRoot("root");
    if (!root_) return;
    std::map<int32_t, ROOTDIR*> directories;
    root_->CollectDirectories(directories);
    if (!directories.empty()) directory_ = directories.begin()->second;
}
