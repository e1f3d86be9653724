/*
 * Sets up the tests of the framework services: it points the device root at a temporary folder,
 * starts the director fixture, takes references to three services and mounts the roots over that
 * folder. TearDown undoes this from the other end. The configuration has one writable layer at a
 * fixed id, which LoadWritableFile can swap for a file, and AddConfig puts read texts at ids from
 * 1000 up.
 */
#include "tests/services/support/services_fixture.h"

#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "platform/device_root.h"

#include <filesystem>

namespace services_test {

std::string Narrow(const CSTRING& text) { return std::string(text.GetText(), static_cast<size_t>(text.GetLength())); }

WSTRING WideFromNarrow(const std::string& text) {
    return WSTRING::ConstructFromNarrow(text.data(), static_cast<int32_t>(text.size()));
}

void ServicesFixture::SetUp() {
    platform::SetDeviceRoot(app_.path());
    DirectorTest::SetUp();
    sysModel_ = static_cast<ISYSMODEL*>(repository_->GetService(ISYSMODEL::NAME()));
    config_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    fileSystem_ = static_cast<IFILESYS*>(repository_->GetService(IFILESYS::NAME()));
    ASSERT_NE(sysModel_, nullptr);
    ASSERT_NE(config_, nullptr);
    ASSERT_NE(fileSystem_, nullptr);
    // Gives the writes of a test a layer to land in. It starts as a new, empty file object until
    // LoadWritableFile replaces it under the same id.
    config_->AddLayer(config_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
    // The folder has to exist on disk before it is mounted as a writable root.
    std::filesystem::create_directories(app_.file("userdata"));
    fileSystem_->GetRoot("userdata")->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\userdata"), true, false), 0);
}

void ServicesFixture::TearDown() {
    // The references go back while the repository still exists, so this precedes the base
    // TearDown. A null repository means that the set-up did not get that far.
    if (repository_) {
        repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
        repository_->ReleaseService(ISYSCONFIG::NAME(), config_);
        repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
    }
    DirectorTest::TearDown();
    // The device root is a setting of the whole process, so it is cleared to keep the next test
    // from seeing this test's folder.
    platform::SetDeviceRoot(std::string());
}

void ServicesFixture::WriteAppFile(const std::string& path, const std::string& bytes) {
    testing_support::WriteFile(app_.file(path), bytes);
}

void ServicesFixture::AddConfig(const std::string& text) {
    FILE_STREAM* stream = fileSystem_->CreateBlockStream(1000);
    ASSERT_NE(stream, nullptr);
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
    stream->Seek(0, 0);
    // Ids count up here, so the first text gets 1000 and the second 1001. Since a lower id takes
    // precedence, the earlier text wins where both have a key.
    config_->AddLayer(config_->LoadStream(stream, nullptr, false), nextLayer_++);
    delete stream;
}

void ServicesFixture::LoadWritableFile() {
    CONFIG_FILE* file = config_->LoadFile(CSTRING::ConstructCopy("userdata"), WSTRING::ConstructLiteral(u"writable.ini"),
                                          true, false, false);
    // The first call in a test may come before writable.ini exists, and LoadFile is still expected
    // to give an object that can later be flushed.
    ASSERT_NE(file, nullptr);
    config_->AddLayer(file, ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
}

void ServicesFixture::FlushConfig() { config_->Flush(); }

}  // namespace services_test
