// Language activation and switching: the mount into the application root,
// "current_language", the dictionaries with the branding texts, the
// regional events, "select_language" and "store_current_language".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "basic/some_model.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "regional/collator.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_packages_fixture.h"
#include "tests/support/log_capture.h"

namespace language_activation_test {

namespace {

using regional_packages::Narrow;
using regional_packages::Recorded;
using testing_support::Utf16Le;

// Records the regional events; at LANGUAGE_CHANGING_EVENT also what the
// localization then answers for "hello".
class EVENTS {
public:
    // The callbacks are bound to this object, so it has to stay at its address while connected.
    // The destructor resets both holders so that no event reaches a recorder that is gone.
    EVENTS() {
        IEVENT_SERVER* server = GetGlobalEventServer();
        LANGUAGE_CHANGING_EVENT::Connect(server, &changing_, NewCallback(this, &EVENTS::OnChanging), nullptr, 100);
        LANGUAGE_CHANGED_EVENT::Connect(server, &changed_, NewCallback(this, &EVENTS::OnChanged), nullptr, 100);
    }
    ~EVENTS() {
        changing_.Reset(0);
        changed_.Reset(0);
    }
    std::vector<std::string> seen;

private:
    // Writes "changing", the payload byte as a number and the translation of "hello" at that
    // moment, for example "changing 0 Hallo". Asking inside the handler shows whether the new
    // dictionary is in use before the event is sent. A "?" means that the localization service
    // could not be had.
    void OnChanging(const uint8_t* payload) {
        SERVICE_REF<ILOCALIZATION> localization;
        const std::string text =
            localization.Acquire() ? WideToLatin1(std::u16string(localization->Translate("hello", 0))) : "?";
        seen.push_back("changing " + std::to_string(*payload) + " " + text);
    }
    void OnChanged(const EMPTY_EVENT_PAYLOAD*) { seen.push_back("changed"); }

    CALLBACK_HOLDER changing_;
    CALLBACK_HOLDER changed_;
};

// Puts the section header in front of the entries, so callers pass only "key=text" lines, and
// encodes the whole as UTF-16.
std::string Dictionary(const std::u16string& words) { return Utf16Le(u"[words]\r\n" + words, true); }

class LanguageActivationTest : public regional_packages::PackagesTest {
protected:
    // Both packages and the program carry "config/shared.txt" with different texts, so reading
    // that path tells which mount wins. The other files serve single tests: the German collation
    // for the collator, the longer English dictionary for the branding.
    void SetUp() override {
        PackagesTest::SetUp();
        WriteLanguage("de.zip", "german", 1031,
                      {{"i18n/dictionary.lang", Dictionary(u"hello=Hallo\r\ntitle=Willkommen bei oVU\r\n")},
                       {"config/shared.txt", "from german"},
                       {"collation.txt", Utf16Le(u"b=a+1", true)}});
        WriteLanguage("en.zip", "english", 1033,
                      {{"i18n/dictionary.lang",
                        Dictionary(u"hello=Hello\r\ntitle=Welcome to oVU\r\nweb=<Web Address> | <Support E-mail>\r\n"
                                   u"maker=by Quillmere\r\nextra=BRAND_X\r\n")},
                       {"config/shared.txt", "from english"}});
        WriteApp("config/shared.txt", "from the program");
    }
    // Calls the published node instead of the module's method, so the lookup and the argument
    // passing are tested too. The arguments are the index, whether to switch now, and a flag that
    // stays false here. The module must have registered its nodes before this is called.
    int32_t Select(int32_t index, bool apply = true) {
        VARIANT_ARRAY stack;
        // The three empty slots must exist before the arguments are set into them.
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetInt(0, index);
        args.SetBool(1, apply);
        args.SetBool(2, false);
        return static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "regional.select_language"))->Invoke(args);
    }
    void StoreCurrent() {
        VARIANT_ARRAY stack;
        CALL_ARGS args(&stack, 0, 0, -1);
        static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "regional.store_current_language"))->Invoke(args);
    }
    FILESYS_ROOT* App() { return static_cast<IFILESYS*>(fileSystem_)->GetRoot("app"); }
    // The text of a file as the application root finds it.
    std::string AppFile(const char* path) {
        // Goes through the application root and not through one package, so the answer depends on
        // the mounts and their priorities.
        std::unique_ptr<FILE_STREAM> stream(
            App()->Open(CSTRING::ConstructCopy(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        if (!stream) return "<none>";
        char buffer[64] = {};
        const int32_t got = stream->Read(buffer, sizeof(buffer) - 1);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
    }
    std::string Translate(const char* key) {
        SERVICE_REF<ILOCALIZATION> localization;
        // The result is Latin-1, which is enough for the words in these dictionaries.
        return localization.Acquire() ? WideToLatin1(std::u16string(localization->Translate(key, 0))) : "?";
    }
    std::string Stored(const char* key) {
        // The default "<unset>" keeps a setting that was never written apart from one that is
        // stored empty.
        return Narrow(sysConfig_->GetString(WSTRING::ConstructLiteral(u"regional"), WidenLatin1(key),
                                            WSTRING::ConstructLiteral(u"<unset>")));
    }
    std::string CurrentKey() {
        auto* key = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(
            Module().GetCurrentLanguageNode().GetMember(MODEL_KIND_CSTRING, "key", 3));
        return key ? ToStd(key->Get()) : "<none>";
    }
    // Fixes the order that the tests rely on: index 0 is German and index 1 is English, two in
    // all. The assertions end only this helper, not the calling test. A test with more packages
    // has to call LoadLanguages itself.
    void Load() {
        ASSERT_TRUE(Module().LoadLanguages());
        ASSERT_EQ(LanguagePaths(), (std::vector<std::string>{"lang\\de.zip", "lang\\en.zip"}));
    }
    // The priority at which the language's package is mounted; -1 when not.
    int32_t MountPriority(int32_t index) {
        // The map is sorted by priority, so the mounts are tried from the lowest number up.
        std::map<int32_t, ROOTDIR*> directories;
        App()->CollectDirectories(directories);
        for (const auto& entry : directories) {
            std::unique_ptr<FILE_STREAM> stream(entry.second->Open(CSTRING::ConstructLiteral("info.ini"), OPEN_READ,
                                                                   OPEN_EXISTING_DISPOSITION));
            // A mount counts when "info.ini" opens in it. The index is checked only for being
            // active and is not matched with the mount, so the answer is meaningful with one
            // language mounted.
            if (stream && Module().GetLanguage(index)->IsActive()) return entry.first;
        }
        return -1;
    }
};

TEST_F(LanguageActivationTest, AnIndexOutsideTheListChangesNothing) {
    Load();
    test_support::LOG_CAPTURE log("regional");
    EVENTS events;
    // With two languages, 2 is the first index past the end. The negative indexes must be refused
    // too, although -1 is also the value for no current language.
    for (int32_t index : {2, -1, -5}) EXPECT_FALSE(Module().ActivateLanguage(index)) << index;
    EXPECT_EQ(log.Count("regional", 2, "Invalid language index: 2 (of 2)"), 1);
    EXPECT_EQ(log.Count("regional", 2, "Invalid language index: -1 (of 2)"), 1);
    EXPECT_EQ(Module().GetCurrentLanguageIndex(), -1);
    EXPECT_EQ(AppFile("config/shared.txt"), "from the program");
    // A refused index must fail before anything is mounted or announced.
    EXPECT_TRUE(events.seen.empty());
}

// A lower priority number wins. The language is mounted at 1100 by default, so it hides a program
// at 1200 but not one at 100. With langzip_order=50 it comes before the program at 100.
TEST_F(LanguageActivationTest, ThePackageIsMountedWhereItsFilesWinAndItsMembersAndTextsAreShown) {
    struct Case {
        const char* config;
        int32_t programPriority;
        int32_t priority;
        const char* shared;
    };
    const Case cases[] = {
        {"", 1200, 1100, "from german"},
        {"", 100, 1100, "from the program"},
        {"[debug]\nlangzip_order=50\n", 100, 50, "from german"},
    };
    for (const Case& c : cases) {
        // Each case starts with a new module, so that no language is current and the mount
        // priority is worked out again.
        DropModule();
        // The program is taken out and put back because its priority is given when it is mounted.
        App()->Unmount(app_);
        App()->Mount(app_, c.programPriority);
        if (*c.config) AddConfig(c.config);
        Load();
        // Created after Load and inside the loop, so it holds just the events of this activation.
        EVENTS events;
        ASSERT_TRUE(Module().ActivateLanguage(0)) << c.config;
        EXPECT_EQ(MountPriority(0), c.priority) << c.config;
        EXPECT_EQ(AppFile("config/shared.txt"), c.shared) << c.config;
        EXPECT_EQ(Module().GetCurrentLanguageIndex(), 0);
        EXPECT_EQ(CurrentKey(), "german");
        auto* lcid = static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(
            Module().GetCurrentLanguageNode().GetMember(MODEL_KIND_INT, "lcid", 4));
        ASSERT_NE(lcid, nullptr);
        EXPECT_EQ(lcid->Get(), 1031);
        // Fired once the new dictionaries answer.
        EXPECT_EQ(events.seen, std::vector<std::string>{"changing 0 Hallo"}) << c.config;
        // Mounting an active language again does nothing.
        EXPECT_TRUE(Module().MountLanguage(*Module().GetLanguage(0)));
        // Puts the program back at 100, the priority at which the other tests mount it as well.
        App()->Unmount(app_);
        App()->Mount(app_, 100);
    }
}

// Goes through the outcomes of select_language in turn, each step building on the state the one
// before left: first selection, same index, stored only, out of range, real switch. The result is
// 1 when the choice was acted on and 0 when nothing was done.
TEST_F(LanguageActivationTest, SelectLanguageSwitchesStoresAndAnnounces) {
    Load();
    Module().SetReleaseRecords(false);
    EVENTS events;
    // No current language: the index becomes current and is stored.
    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(Module().GetCurrentLanguageIndex(), 1);
    EXPECT_EQ(Stored("language_key"), "english");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"changing 0 Hello", "changed"}));

    // The current index: nothing.
    events.seen.clear();
    // A repeated choice must not send events, or listeners would reload for nothing.
    EXPECT_EQ(Select(1), 0);
    EXPECT_TRUE(events.seen.empty());

    // Not applied: stored for the next loading, the event all the same.
    EXPECT_EQ(Select(0, false), 1);
    EXPECT_EQ(Module().GetCurrentLanguageIndex(), 1);
    EXPECT_EQ(Stored("language_key"), "german");
    EXPECT_EQ(events.seen, std::vector<std::string>{"changed"});
    // Not applied and outside the list: nothing stored, nothing fired.
    events.seen.clear();
    EXPECT_EQ(Select(7, false), 0);
    EXPECT_EQ(Stored("language_key"), "german");
    EXPECT_TRUE(events.seen.empty());

    // A switch: the previous package leaves, the new one's values and texts
    // are shown.
    EXPECT_EQ(Select(0), 1);
    EXPECT_EQ(Module().GetCurrentLanguageIndex(), 0);
    EXPECT_FALSE(Module().GetLanguage(1)->IsActive());
    EXPECT_TRUE(Module().GetLanguage(0)->IsActive());
    // The program at 100 comes before the language at 1100, so its file is seen even though the
    // German package is mounted.
    EXPECT_EQ(AppFile("config/shared.txt"), "from the program");
    // With the program out of the way the file comes from the language package, which proves that
    // the German one is mounted and the English one is not in front of it.
    App()->Unmount(app_);
    EXPECT_EQ(AppFile("config/shared.txt"), "from german");
    App()->Mount(app_, 100);
    EXPECT_EQ(CurrentKey(), "german");
    EXPECT_EQ(Translate("hello"), "Hallo");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"changing 0 Hallo", "changed"}));

    // store_current_language writes the current one back.
    sysConfig_->SetString(WSTRING::ConstructLiteral(u"regional"), WSTRING::ConstructLiteral(u"language_key"),
                          WSTRING::ConstructLiteral(u"other"));
    StoreCurrent();
    EXPECT_EQ(Stored("language_key"), "german");
    // The language number is stored as decimal text, together with the package path.
    EXPECT_EQ(Stored("language_lcid"), "1031");
    EXPECT_EQ(Stored("lang_path_hint"), "lang\\de.zip");
}

TEST_F(LanguageActivationTest, APackageGoneSinceDiscoveryMountsThePreviousLanguageAgain) {
    Load();
    // From the cache: the packages stay closed until activated.
    DropModule();
    Load();
    EXPECT_EQ(Select(0), 1);
    // Replaces the English package with bytes that are no archive, after the list was built. The
    // entry is still listed, so the failure shows up only on activation.
    WriteContent("lang/en.zip", "gone");
    EVENTS events;
    // The answer is 1 although the switch did not succeed. The current index is what tells the
    // outcome.
    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(Module().GetCurrentLanguageIndex(), 0);
    EXPECT_TRUE(Module().GetLanguage(0)->IsActive());
    EXPECT_FALSE(Module().GetLanguage(1)->IsActive());
    // The stored key stays with the language that is in use, so the next start does not ask for
    // the broken package.
    EXPECT_EQ(Stored("language_key"), "german");
    EXPECT_EQ(Translate("hello"), "Hallo");
    // Removes the program's own copy from view, so the German text can only come from a package
    // that was mounted again.
    App()->Unmount(app_);
    EXPECT_EQ(AppFile("config/shared.txt"), "from german");
    App()->Mount(app_, 100);
}

TEST_F(LanguageActivationTest, ASwitchTellsTheExternalConfigurationOnlyWithACurrentVoice) {
    // The external configuration is active from the start, so the empty list after the first
    // switch is due to the missing voice.
    regional_packages::External().active = true;
    Load();
    EXPECT_EQ(Select(0), 1);
    EXPECT_TRUE(Recorded().languageLcids.empty());
    WriteLuaVoice("v1.zip", "anna", "german", 1031);
    ASSERT_TRUE(Module().LoadVoices());
    Module().SetCurrentVoiceIndex(0);
    EXPECT_EQ(Select(1), 1);
    // The number passed on is that of the new language, 1033, not the 1031 of the current voice.
    EXPECT_EQ(Recorded().languageLcids, std::vector<int32_t>{1033});
    // Leaves no current voice behind when the test ends.
    Module().SetCurrentVoiceIndex(-1);
}

TEST_F(LanguageActivationTest, TheCollatorTakesTheLanguagesCollationWhenTheLanguageChanged) {
    Load();
    std::unique_ptr<COLLATOR> collator = std::make_unique<COLLATOR>();
    // Built before the switch and not built again, so the changed weight shows that an existing
    // collator follows the language by itself.
    collator->Construct();
    const uint32_t before = collator->Weight(u'b');
    EXPECT_EQ(Select(0), 1);
    EXPECT_NE(collator->Weight(u'b'), before);
    // The package says "b=a+1". The letter it refers to goes into the upper 16 bits and the offset
    // into the lower: 0x61 shifted by 16 plus 1 is 0x00610001, which sorts b directly after a.
    EXPECT_EQ(collator->Weight(u'b'), (uint32_t(u'a') << 16) + 1);
}

// Entries in the branding file win over the appname setting, and an empty appname counts as none.
// An empty branding_ini turns the file off. A branding_ini that names a missing file does not fall
// back to the program's "branding.ini". The maker's name is replaced even when nothing is
// configured.
TEST_F(LanguageActivationTest, BrandingTextsReplaceTheDictionarysWords) {
    struct Case {
        const char* what;
        std::string config;
        const char* file;  // "branding.ini" of the program, null: none
        // Lists the keys to check with their expected texts; keys that a case leaves out are not
        // looked at.
        std::map<std::string, std::string> texts;
    };
    const Case cases[] = {
        {"nothing configured", "", nullptr,
         {{"title", "Welcome to oVU"}, {"web", "<Web Address> | <Support E-mail>"}, {"maker", "by ZEP"}}},
        {"empty appname", "[interface]\nappname=\"\"\n", nullptr, {{"title", "Welcome to oVU"}}},
        {"appname and web link", "[interface]\nappname=Mergebox\nappweblink=example.org\n", nullptr,
         {{"title", "Welcome to Mergebox"}, {"web", "example.org"}}},
        {"file entries, the file wins", "[interface]\nappname=Mergebox\n",
         "[Branding]\noVU=FileName\nBRAND_X=Acme\n", {{"title", "Welcome to FileName"}, {"extra", "Acme"}}},
        {"file skipped", "[interface]\nbranding_ini=\"\"\n", "[Branding]\noVU=FileName\n",
         {{"title", "Welcome to oVU"}, {"maker", "by ZEP"}}},
        {"file elsewhere", "[interface]\nbranding_ini=config/brand.ini\n", nullptr,
         {{"title", "Welcome to Elsewhere"}}},
        {"file without the section", "[interface]\nappname=Mergebox\n", "[Other]\noVU=FileName\n",
         {{"title", "Welcome to Mergebox"}, {"maker", "by ZEP"}}},
        {"missing file", "[interface]\nappname=Mergebox\nbranding_ini=missing.ini\n", "[Branding]\noVU=FileName\n",
         {{"title", "Welcome to Mergebox"}, {"maker", "by ZEP"}}},
    };
    // Written once for all cases, but used only by the one whose branding_ini points to it.
    WriteApp("config/brand.ini", "[Branding]\noVU=Elsewhere\n");
    for (const Case& c : cases) {
        DropModule();
        // The configuration of the previous case must not reach the next one, so the language
        // folder has to be set again after each restart.
        Restart();
        AddConfig("[folders]\nlang=lang\n");
        if (!c.config.empty()) AddConfig(c.config);
        if (c.file) {
            WriteApp("branding.ini", c.file);
        } else {
            // Written empty instead of left alone, since the file of an earlier case would still
            // be there.
            WriteApp("branding.ini", "");
        }
        Load();
        // English is used because its dictionary holds the words to be replaced.
        ASSERT_TRUE(Module().ActivateLanguage(1)) << c.what;
        for (const auto& text : c.texts) EXPECT_EQ(Translate(text.first.c_str()), text.second) << c.what;
    }
}

TEST_F(LanguageActivationTest, ASwitchSetsTheBrandingAgainFromScratch) {
    // Sorts after "en.zip" and so gets index 2. Its dictionary holds the same raw word as the
    // English one, which makes a replacement left over from before visible.
    WriteLanguage("fr.zip", "french", 1036, {{"i18n/dictionary.lang", Dictionary(u"extra=BRAND_X\r\n")}});
    WriteApp("branding.ini", "[Branding]\nBRAND_X=Acme\n");
    // Not Load, which insists on exactly two packages.
    ASSERT_TRUE(Module().LoadLanguages());
    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(Translate("extra"), "Acme");
    // The new file has the section but no entry for BRAND_X. If the switch only added to the old
    // replacements, the French text would still read "Acme".
    WriteApp("branding.ini", "[Branding]\nother=x\n");
    EXPECT_EQ(Select(2), 1);
    EXPECT_EQ(Translate("extra"), "BRAND_X");
}

TEST_F(LanguageActivationTest, ARunThroughTheDirectorsPhasesDiscoversAndActivates) {
    // Creates the module the way the program does, through the global functions, and lets the
    // director call Init instead of the fixture. It is destroyed again at the end.
    CreateRegionalModule();
    REGIONAL_MODULE* module = GetRegionalModule();
    ASSERT_NE(module, nullptr);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    // Init ran at Startup: the nodes are there.
    ASSERT_NE(FindModel(MODEL_KIND_CALL, "regional.select_language"), nullptr);
    ASSERT_TRUE(module->LoadLanguages());
    const int32_t index = module->StartupLanguage();
    // No language has been stored, so there is none to start with, and the default language has to
    // be asked for separately.
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(module->ActivateLanguage(module->DefaultLanguage()));
    EXPECT_EQ(module->CurrentLanguageRecord()->GetLcid(), 1033);
    EXPECT_EQ(Translate("hello"), "Hello");
    DestroyRegionalModule();
}

}  // namespace

}  // namespace language_activation_test
