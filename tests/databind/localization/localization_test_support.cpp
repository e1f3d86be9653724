#include "tests/databind/localization/localization_test_support.h"

#include "databind/localization/localization.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "platform/device_root.h"

namespace localization_test {

std::string Narrow(const char16_t* text) {
    std::string out;
    if (text == nullptr) return "<null>";
    for (; *text; ++text) {
        if (*text < 0x80) {
            out.push_back(static_cast<char>(*text));
        } else {
            out += "\\u" + std::to_string(static_cast<int>(*text));
        }
    }
    return out;
}

std::string Narrow(const WSTRING& text) { return Narrow(text.GetText()); }

WSTRING Wide(const std::string& text) { return WSTRING::ConstructFromNarrow(text.data(), static_cast<int32_t>(text.size())); }

void LocalizationFixture::SetUp() {
    platform::SetDeviceRoot(app_.path());
    repository_ = new REPOSITORY(&executable_);
    events_ = static_cast<IEVENT_SERVER*>(repository_->GetService(IEVENT_SERVER::NAME()));
    sysModel_ = static_cast<ISYSMODEL*>(repository_->GetService(ISYSMODEL::NAME()));
    config_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    fileSystem_ = static_cast<IFILESYS*>(repository_->GetService(IFILESYS::NAME()));
    ASSERT_NE(events_, nullptr);
    ASSERT_NE(sysModel_, nullptr);
    ASSERT_NE(config_, nullptr);
    ASSERT_NE(fileSystem_, nullptr);
    // The layer that takes the writes of the configuration-bound models.
    config_->AddLayer(config_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
}

void LocalizationFixture::TearDown() {
    if (repository_) {
        if (localization_) repository_->ReleaseService(ILOCALIZATION::NAME(), localization_);
        localization_ = nullptr;
        repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
        repository_->ReleaseService(ISYSCONFIG::NAME(), config_);
        repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
        repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
        repository_->Destroy();
        repository_ = nullptr;
    }
    platform::SetDeviceRoot(std::string());
}

void LocalizationFixture::WriteAppFile(const std::string& path, const std::string& text) {
    testing_support::WriteFile(app_.file(path), text);
}

void LocalizationFixture::AddConfig(const std::string& text) {
    FILE_STREAM* stream = fileSystem_->CreateBlockStream(1000);
    ASSERT_NE(stream, nullptr);
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
    stream->Seek(0, 0);
    config_->AddLayer(config_->LoadStream(stream, nullptr, false), nextLayer_++);
    delete stream;
}

LOCALIZATION* LocalizationFixture::Localization() {
    if (localization_ == nullptr) localization_ = repository_->GetService(ILOCALIZATION::NAME());
    return static_cast<LOCALIZATION*>(localization_);
}

}  // namespace localization_test
