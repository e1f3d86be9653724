/*
 * Builds a repository around a module record for the executable, takes the file system service
 * from it and mounts an OS directory at the "app" root.
 */
#include "tests/filesys/app_root_test_support.h"

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"

namespace filesys_test {

APP_ROOT::APP_ROOT() {
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_.reset(new REPOSITORY(&executable_));
    fileSystem_ = repository_->GetService(IFILESYS::NAME());
    app_ = FileSystem()->GetRoot("app");
    app_->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
}

APP_ROOT::~APP_ROOT() {
    // The service goes back while the repository that handed it out still exists; after the reset
    // there would be nothing to release it through.
    repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
    repository_.reset();
}

void APP_ROOT::Register(const IMPL_ENTRY* entries, uint32_t count) {
    repository_->RegisterImplementations(&executable_, entries, count);
    repository_->RegisterFactories(entries, count);
}

IFILESYS* APP_ROOT::FileSystem() const { return static_cast<IFILESYS*>(fileSystem_); }

}  // namespace filesys_test
