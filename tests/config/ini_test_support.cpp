/*
 * Points the device root at dir_ and builds a repository whose file system has a directory mounted
 * at the "app" root. The destructor releases the file system before deleting the repository it
 * came from, then sets the device root again so that dir_'s path does not outlast this object.
 */
#include "tests/config/ini_test_support.h"

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "platform/device_root.h"

namespace ini_test {

APP_FOLDER::APP_FOLDER() {
    platform::SetDeviceRoot(dir_.path());
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_ = new REPOSITORY(&executable_);
    fileSystem_ = repository_->GetService(IFILESYS::NAME());
    auto* fileSystem = static_cast<IFILESYS*>(fileSystem_);
    app_ = fileSystem->GetRoot("app");
    app_->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
}

APP_FOLDER::~APP_FOLDER() {
    repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
    delete repository_;
    platform::SetDeviceRoot("");
}

}  // namespace ini_test
