// The start-up choice of language and voice: the stored choice in
// "regional" through the program's own external regional configuration,
// and a party that imposes LCIDs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/text_types.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_module.h"
#include "regional/std_external_regional_config.h"
#include "tests/regional/regional_packages_fixture.h"

namespace startup_choice_test {

namespace {

using regional_packages::External;
using regional_packages::Narrow;
using regional_packages::Recorded;

class StartupChoiceTest : public regional_packages::PackagesTest {
protected:
    void SetUp() override {
        PackagesTest::SetUp();
        WriteLanguage("de.zip", "german", 1031);
        WriteLanguage("en.zip", "english", 1033);
        WriteLanguage("fr.zip", "french", 1036);
        WriteLuaVoice("v1.zip", "anna", "german", 1031);
        WriteLuaVoice("v2.zip", "bert", "english", 1033);
        WriteLuaVoice("v3.zip", "carl", "english", 1033);
    }
    // A fresh start with the configuration text.
    void Start(const std::string& config) {
        DropModule();
        Restart();
        AddConfig("[folders]\nlang=lang\nvoice=voice\n");
        if (!config.empty()) AddConfig(config);
        ASSERT_TRUE(Module().LoadLanguages());
        ASSERT_TRUE(Module().LoadVoices());
    }
    std::string Stored(const char* key) {
        return Narrow(sysConfig_->GetString(WSTRING::ConstructLiteral(u"regional"), WidenLatin1(key),
                                            WSTRING::ConstructLiteral(u"<unset>")));
    }
};

TEST_F(StartupChoiceTest, TheProgramsOwnImplementationImposesNothing) {
    std::unique_ptr<IEXTERNAL_REGIONAL_CONFIG> external(new STD_EXTERNAL_REGIONAL_CONFIG());
    EXPECT_EQ(external->GetLanguageLcid(), -1);
    EXPECT_EQ(external->GetVoiceLcid(), -1);
    EXPECT_EQ(external->GetExtraValue(), -1);
    external->SetLanguageLcid(1031);
    external->SetVoiceLcid(1031);
    EXPECT_EQ(external->GetLanguageLcid(), -1);
}

TEST_F(StartupChoiceTest, TheStoredLanguageIsFoundByHintThenLcidThenKey) {
    struct Case {
        const char* what;
        std::string stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"hint confirmed by key and lcid", "lang_path_hint=lang\\en.zip\nlanguage_key=english\nlanguage_lcid=1033\n", 1},
        {"hint confirmed by key, no lcid", "lang_path_hint=lang\\en.zip\nlanguage_key=english\n", 1},
        {"hint with another lcid", "lang_path_hint=lang\\en.zip\nlanguage_key=english\nlanguage_lcid=1036\n", 2},
        {"hint with another key, by lcid", "lang_path_hint=lang\\en.zip\nlanguage_key=german\nlanguage_lcid=1031\n", 0},
        {"unknown hint, by key", "lang_path_hint=lang\\xx.zip\nlanguage_key=french\n", 2},
        {"unknown lcid, by key", "language_lcid=1049\nlanguage_key=german\n", 0},
        {"nothing stored", "", -1},
    };
    for (const Case& c : cases) {
        Start(c.stored.empty() ? "" : "[regional]\n" + c.stored);
        EXPECT_EQ(Module().StartupLanguage(), c.expected) << c.what;
    }
}

TEST_F(StartupChoiceTest, AHintWhosePackageNowHasAnotherKeyFallsBack) {
    const std::string stored = "[regional]\nlang_path_hint=lang\\en.zip\nlanguage_key=english\nlanguage_lcid=1033\n";
    Start(stored);
    EXPECT_EQ(Module().StartupLanguage(), 1);
    WriteLanguage("en.zip", "british", 2057);
    WriteLanguage("gb.zip", "english", 1033);
    Start(stored);
    EXPECT_EQ(Module().StartupLanguage(), 3);
}

TEST_F(StartupChoiceTest, TheStoredVoiceIsForcedOnlyWhenHintAndKeyNameIt) {
    struct Case {
        const char* what;
        std::string stored;
        int32_t expected;
        bool forced;
    };
    const Case cases[] = {
        {"hint and key", "voice_path_hint=voice\\v3.zip\nvoice_key=carl\n", 2, true},
        {"hint of another voice", "voice_path_hint=voice\\v3.zip\nvoice_key=bert\n", 1, false},
        {"key only", "voice_key=anna\n", 0, false},
        {"unknown hint", "voice_path_hint=voice\\v9.zip\nvoice_key=carl\n", 2, false},
        {"nothing", "", -1, false},
    };
    for (const Case& c : cases) {
        Start(c.stored.empty() ? "" : "[regional]\n" + c.stored);
        EXPECT_EQ(Module().StartupVoice(), c.expected) << c.what;
        EXPECT_EQ(Module().GetDefaultVoiceIsForced().Get(), c.forced) << c.what;
    }
}

TEST_F(StartupChoiceTest, AnImposedLanguageCountsWhenTheOsLanguageIsTaken) {
    External().active = true;
    External().languageLcid = 1036;
    struct Case {
        const char* what;
        std::string config;
        int32_t expected;
        const char* storedKey;
    };
    const Case cases[] = {
        {"taken and stored", "[regional]\nlanguage_key=german\n", 2, "french"},
        {"ignored", "[regional]\nlanguage_key=german\nget_oslang_at_startup=0\n", 0, "german"},
        {"already the stored one", "[regional]\nlanguage_key=french\n", 2, "french"},
    };
    for (const Case& c : cases) {
        Start(c.config);
        EXPECT_EQ(Module().StartupLanguage(), c.expected) << c.what;
        EXPECT_EQ(Stored("language_key"), c.storedKey) << c.what;
    }
    // An imposed language nobody has: the stored one.
    External().languageLcid = 1049;
    Start("[regional]\nlanguage_key=german\n");
    EXPECT_EQ(Module().StartupLanguage(), 0);
}

TEST_F(StartupChoiceTest, AnImposedVoiceReplacesTheStoredOne) {
    External().active = true;
    struct Case {
        const char* what;
        int32_t imposed;
        std::string config;
        int32_t expected;
    };
    const Case cases[] = {
        {"stored voice of that lcid", 1033, "[regional]\nvoice_key=carl\n", 2},
        {"stored voice of another lcid", 1033, "[regional]\nvoice_key=anna\n", 1},
        {"no voice of that lcid", 1049, "[regional]\nvoice_key=anna\n", -1},
        {"forced: the stored voice is skipped", 1033,
         "[regional]\nvoice_key=carl\nvoice_path_hint=voice\\v3.zip\nforce_external_voice_lcid=1\n", 1},
        {"nothing imposed", -1, "[regional]\nvoice_key=anna\nforce_external_voice_lcid=1\n", 0},
    };
    for (const Case& c : cases) {
        External().voiceLcid = c.imposed;
        Start(c.config);
        EXPECT_EQ(Module().StartupVoice(), c.expected) << c.what;
        EXPECT_FALSE(Module().GetDefaultVoiceIsForced().Get()) << c.what;
    }
    EXPECT_TRUE(Recorded().voiceLcids.empty());
}

}  // namespace

}  // namespace startup_choice_test
