/*
 * Mounts the device folder "/app" as root "app" on top of the gated roots and feeds ini text to
 * the configuration service. Boot has to come before Configure, which needs the base fixture's
 * repository and file system; Shutdown undoes both before the base goes down.
 */
#include "tests/script/bindings/app_root_fixture.h"

#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysconfig.h"

#include <memory>

namespace script_bindings_test {

void AppRootTest::Boot() {
    device_.MakeFolder("/app");
    GatedRootsTest::Boot();
    app_ = new gated_roots_test::GATED_DIR("/app");
    GetStandardRootSlots().app->Mount(app_, 100);
    SetAppFolder(CSTRING::ConstructCopy(device_.Host("/app").c_str()));
}

void AppRootTest::Configure(const std::string& text) {
    // Fetched on first use and kept, so repeated calls need just one release in Shutdown.
    if (sysConfig_ == nullptr) sysConfig_ = repository_->GetService(ISYSCONFIG::NAME());
    ASSERT_NE(sysConfig_, nullptr);
    ISYSCONFIG* config = static_cast<ISYSCONFIG*>(sysConfig_);
    const std::unique_ptr<FILE_STREAM> stream(static_cast<IFILESYS*>(fileSystem_)->CreateBlockStream(1000));
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
    // Writing leaves the position at the end; loading has to start from the first byte.
    stream->Seek(0, 0);
    config->AddLayer(config->LoadStream(stream.get(), nullptr, false), 10);
}

void AppRootTest::Shutdown() {
    if (sysConfig_ != nullptr) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
    sysConfig_ = nullptr;
    SetAppFolder(CSTRING());
    app_ = nullptr;
    GatedRootsTest::Shutdown();
}

}  // namespace script_bindings_test
