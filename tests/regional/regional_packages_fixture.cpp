#include "tests/regional/regional_packages_fixture.h"

#include <new>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ifile_problem_reporter.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"
#include "platform/slots.h"

namespace regional_packages {

RECORDED& Recorded() {
    static RECORDED recorded;
    return recorded;
}

EXTERNAL_SETTINGS& External() {
    static EXTERNAL_SETTINGS settings;
    return settings;
}

std::string Narrow(const WSTRING& text) { return WideToLatin1(ToStd(text)); }

namespace {

class RECORDING_REPORTER : public IFILE_PROBLEM_REPORTER {
public:
    void OnFileReadError(const CSTRING&) override {}
    void MissingSet(int32_t set) override { Recorded().missingSets.push_back(set); }
    void OnFileChecksumError(const CSTRING&) override {}
    void OnFileRenameError(const CSTRING&) override {}
    void OnFileDisappearedError(const CSTRING&) override {}
};

class REPORTER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) RECORDING_REPORTER(); }
};
REPORTER_FACTORY g_reporterFactory;
IMPL_REGISTRATION g_reporterRegistration(&g_reporterFactory, &IFILE_PROBLEM_REPORTER::NAME(),
                                         "TEST_RECORDING_REPORTER", 2);

class RECORDING_EXTERNAL : public IEXTERNAL_REGIONAL_CONFIG {
public:
    int32_t GetLanguageLcid() override { return External().active ? External().languageLcid : -1; }
    void SetLanguageLcid(int32_t lcid) override {
        if (External().active) Recorded().languageLcids.push_back(lcid);
    }
    int32_t GetVoiceLcid() override { return External().active ? External().voiceLcid : -1; }
    void SetVoiceLcid(int32_t lcid) override {
        if (External().active) Recorded().voiceLcids.push_back(lcid);
    }
    int32_t GetExtraValue() override { return -1; }
    void SetExtraValue(int32_t) override {}
};

class EXTERNAL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) RECORDING_EXTERNAL(); }
};
EXTERNAL_FACTORY g_externalFactory;
IMPL_REGISTRATION g_externalRegistration(&g_externalFactory, &IEXTERNAL_REGIONAL_CONFIG::NAME(),
                                         "TEST_RECORDING_EXTERNAL", 2);

int32_t RecordBox(const char16_t* text, const char16_t* caption, uint32_t) {
    Recorded().boxes.push_back(WideToLatin1(std::u16string(text ? text : u"")) + "|" +
                               WideToLatin1(std::u16string(caption ? caption : u"")));
    return 0;
}

platform::MESSAGE_BOX_HOOK g_previousHook = nullptr;

std::u16string Wide(const std::string& text) { return WidenLatin1(text); }

}  // namespace

void PackagesTest::SetUp() {
    Recorded() = RECORDED();
    External() = EXTERNAL_SETTINGS();
    regional_test::RegionalTest::SetUp();
    g_previousHook = platform::SetMessageBoxHook(&RecordBox);
    AddConfig("[folders]\nlang=lang\nvoice=voice\ncontent=\\content\n");
}

void PackagesTest::TearDown() {
    module_.reset();
    platform::SetMessageBoxHook(g_previousHook);
    regional_test::RegionalTest::TearDown();
}

REGIONAL_MODULE& PackagesTest::Module() {
    if (!module_) {
        module_ = std::make_unique<REGIONAL_MODULE>();
        module_->PublishNodes();
    }
    return *module_;
}

std::string PackagesTest::WriteLanguage(const std::string& name, const std::string& key, int32_t lcid,
                                        std::vector<std::pair<std::string, std::string>> more) {
    const std::u16string info =
        u"[info]\r\nlanguagekey=" + Wide(key) + u"\r\nlcid=" + Wide(std::to_string(lcid)) + u"\r\n";
    more.insert(more.begin(), {"info.ini", testing_support::Utf16Le(info, true)});
    WriteContent("lang/" + name, testing_support::StoredZip(more));
    return "lang\\" + name;
}

std::string PackagesTest::WriteVoice(const std::string& name, const VOICE_INFO& voice) {
    const std::u16string info = u"[info]\r\nvoicekey=" + Wide(voice.key) + u"\r\nlanguagekey=" +
                                Wide(voice.langKey) + u"\r\nlcid=" + Wide(std::to_string(voice.lcid)) + u"\r\n" +
                                Wide(voice.more);
    const std::string bytes = testing_support::Utf16Le(info, true);
    if (name.find('.') == std::string::npos) {
        device_.Write("/content/voice/" + name + "/info.ini", bytes);
    } else {
        WriteContent("voice/" + name, testing_support::StoredZip({{"info.ini", bytes}}));
    }
    return "voice\\" + name;
}

std::string PackagesTest::WriteLuaVoice(const std::string& name, const std::string& key, const std::string& langKey,
                                        int32_t lcid) {
    return WriteVoice(name, {key, langKey, lcid, "luavoice=1\r\n"});
}

bool PackagesTest::AppHasFile(const char* path) {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* app = fileSystem.Acquire() ? fileSystem->GetRoot("app") : nullptr;
    std::unique_ptr<FILE_STREAM> stream(
        app ? app->Open(CSTRING::ConstructCopy(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false) : nullptr);
    return stream != nullptr;
}

std::vector<std::string> PackagesTest::LanguagePaths() {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < Module().GetLanguageCount(); ++i) paths.push_back(Narrow(Module().GetLanguage(i)->GetPath()));
    return paths;
}

std::vector<std::string> PackagesTest::VoicePaths() {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < Module().GetVoiceCount(); ++i) paths.push_back(Narrow(Module().GetVoice(i)->GetPath()));
    return paths;
}

namespace {

std::string CacheDevicePath(const char* name) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    WSTRING path;
    if (preload.Acquire()) preload->GetPath(&path, CSTRING::ConstructCopy(name));
    std::string text = Narrow(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return "/cache/" + text;
}

constexpr size_t HEADER = 20;

}  // namespace

std::string PackagesTest::CachePayload(const char* name) {
    const std::string path = CacheDevicePath(name);
    if (!device_.Exists(path)) return "<none>";
    const std::string bytes = device_.Read(path);
    return bytes.size() < HEADER ? "<short>" : bytes.substr(HEADER);
}

void PackagesTest::WriteCachePayload(const char* name, const std::string& payload) {
    const std::string path = CacheDevicePath(name);
    const std::string bytes = device_.Read(path);
    device_.Write(path, bytes.substr(0, HEADER) + payload);
}

}  // namespace regional_packages
