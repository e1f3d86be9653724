/*
 * Builds the surroundings of the service tests on top of the gated roots fixture. Boot starts the
 * director, takes references to the services in turn and mounts the app folder; Shutdown gives
 * back the references in the opposite order before the base class goes on. The two can be run
 * again in that order over the same folders. Configuration texts enter as layers by way of a
 * memory stream.
 */
#include "tests/services/support/service_fixture.h"

#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"

#include <cstring>

namespace services_test {

std::u16string U16(const std::string& text) {
    std::u16string wide;
    // Going through unsigned char keeps bytes from 0x80 up as U+0080 to U+00FF; a signed char
    // would be extended to 0xFFxx.
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

std::string U8(const std::u16string& text) {
    std::string narrow;
    // Units outside ASCII become one '?' each, so a surrogate pair shows as two.
    for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

void ServiceTest::SetUp() {
    // The folder is made before the base set-up so that it is there when Boot mounts "/app".
    device_.MakeFolder("/app");
    GatedRootsTest::SetUp();
}

void ServiceTest::Boot() {
    SetUpDirector(withStartupJob_);
    fileSystem_ = repository_->GetService(IFILESYS::NAME());
    ASSERT_NE(fileSystem_, nullptr);
    MountRoots();
    persistency_ = repository_->GetService(IPERSISTENCYMANAGER::NAME());
    ASSERT_NE(persistency_, nullptr);
    // The manager's writer registers with the director when its loop
    // starts: wait for that before a short test takes the director away.
    WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
    sysModel_ = repository_->GetService(ISYSMODEL::NAME());
    ASSERT_NE(sysModel_, nullptr);
    sysConfig_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    ASSERT_NE(sysConfig_, nullptr);
    app_ = new gated_roots_test::GATED_DIR("/app");
    static_cast<IFILESYS*>(fileSystem_)->GetRoot("app")->Mount(app_, 100);
}

void ServiceTest::Shutdown() {
    // A failed ASSERT in Boot only leaves Boot, so later pointers may still be null here. Setting
    // them to null afterwards keeps a second Shutdown from releasing twice.
    if (sysConfig_) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
    sysConfig_ = nullptr;
    if (sysModel_) repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
    sysModel_ = nullptr;
    if (persistency_) repository_->ReleaseService(IPERSISTENCYMANAGER::NAME(), persistency_);
    persistency_ = nullptr;
    // The root owns the directory since Mount, so the pointer is only dropped.
    app_ = nullptr;
    GatedRootsTest::Shutdown();
}

void ServiceTest::AddConfig(const std::string& text) {
    FILE_STREAM* stream = static_cast<IFILESYS*>(fileSystem_)->CreateBlockStream(1000);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Write(text.data(), static_cast<uint32_t>(text.size())), static_cast<int32_t>(text.size()));
    // Writing leaves the position at the end of the text, and the loader has to read from the
    // start.
    stream->Seek(0, 0);
    // The first text gets id 1000 and the next 999; the lower id takes precedence.
    sysConfig_->AddLayer(sysConfig_->LoadStream(stream, nullptr, false), nextLayer_--);
    delete stream;
}

IMODEL* ServiceTest::FindModel(int32_t kind, const char* path) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    return lookup ? lookup->TryGetModel(kind, path, static_cast<int32_t>(std::strlen(path)), false, 0) : nullptr;
}

}  // namespace services_test
