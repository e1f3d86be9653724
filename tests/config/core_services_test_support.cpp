/*
 * Brings up a repository with four of its services for a test, feeds configuration text into it
 * and takes it down again. The methods share the repository and service pointers and depend on
 * their order: CreateRepository, then AcquireCoreServices, then AddConfigText as often as needed,
 * and DestroyRepository last.
 */
#include "tests/config/core_services_test_support.h"

#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"

namespace config_test {

void CORE_SERVICES_TEST::CreateRepository() { repository_ = new REPOSITORY(&executable_); }

void CORE_SERVICES_TEST::AcquireCoreServices() {
    // The cast is not checked, so the name asked for and the type cast to must belong together.
    events_ = static_cast<IEVENT_SERVER*>(repository_->GetService(IEVENT_SERVER::NAME()));
    sysModel_ = static_cast<ISYSMODEL*>(repository_->GetService(ISYSMODEL::NAME()));
    config_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    fileSystem_ = static_cast<IFILESYS*>(repository_->GetService(IFILESYS::NAME()));
    ASSERT_NE(events_, nullptr);
    ASSERT_NE(sysModel_, nullptr);
    ASSERT_NE(config_, nullptr);
    ASSERT_NE(fileSystem_, nullptr);
}

void CORE_SERVICES_TEST::DestroyRepository() {
    if (!repository_) return;
    // References go back in the reverse order of taking them, and before Destroy, while the
    // repository can still accept them.
    repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
    repository_->ReleaseService(ISYSCONFIG::NAME(), config_);
    repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
    repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
    fileSystem_ = nullptr;
    config_ = nullptr;
    sysModel_ = nullptr;
    events_ = nullptr;
    repository_->Destroy();
    repository_ = nullptr;
}

void CORE_SERVICES_TEST::AddConfigText(const std::string& text, int32_t id) {
    FILE_STREAM* stream = fileSystem_->CreateBlockStream(1000);
    ASSERT_NE(stream, nullptr);
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
    // Writing leaves the position at the end, so without this the loader would find nothing to
    // read.
    stream->Seek(0, 0);
    config_->AddLayer(config_->LoadStream(stream, nullptr, false), id);
    delete stream;
}

}  // namespace config_test
