/*
 * Builds the surroundings of the localization tests and turns texts into a printable form. SetUp
 * creates the repository, then a writable configuration layer and the "app" root; the localization
 * service follows on the first Localization() call. TearDown runs the other way round, releasing
 * the service before the repository is destroyed.
 */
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
    CreateRepository();
    AcquireCoreServices();
    // A fatal failure ends just the function it occurs in, so SetUp must stop here itself before
    // using config_.
    if (HasFatalFailure()) return;
    // The layer that takes the writes of the configuration-bound models.
    config_->AddLayer(config_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
}

void LocalizationFixture::TearDown() {
    if (repository_ && localization_) repository_->ReleaseService(ILOCALIZATION::NAME(), localization_);
    // Lets a test run SetUp again and get a new service.
    localization_ = nullptr;
    DestroyRepository();
}

void LocalizationFixture::WriteAppFile(const std::string& path, const std::string& text) {
    app_.Write(path, text);
}

void LocalizationFixture::AddConfig(const std::string& text) { AddConfigText(text, nextLayer_++); }

LOCALIZATION* LocalizationFixture::Localization() {
    if (localization_ == nullptr) localization_ = repository_->GetService(ILOCALIZATION::NAME());
    return static_cast<LOCALIZATION*>(localization_);
}

}  // namespace localization_test
