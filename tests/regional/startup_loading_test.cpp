// The loading of the language and the voice at Startup: the sources of the
// language (command line on the first run, stored choice, default), the
// voice fall-backs, the last errors, the "Initialization error" box with
// the director's close, and the speech scheduler's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/some_model.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_packages_fixture.h"

namespace startup_loading_test {

namespace {

using regional_packages::External;
using regional_packages::Narrow;
using regional_packages::Recorded;
using regional_test::FirstRun;
using regional_test::Scheduler;

// Counts VOICE_CHANGED_EVENT while it lives.
class VOICE_EVENTS {
public:
    VOICE_EVENTS() {
        VOICE_CHANGED_EVENT::Connect(GetGlobalEventServer(), &holder_, NewCallback(this, &VOICE_EVENTS::OnChanged),
                                     nullptr, 100);
    }
    ~VOICE_EVENTS() { holder_.Reset(0); }
    int count = 0;

private:
    void OnChanged(const EMPTY_EVENT_PAYLOAD*) { ++count; }
    CALLBACK_HOLDER holder_;
};

class StartupLoadingTest : public regional_packages::PackagesTest {
protected:
    void TearDown() override {
        FreeReceivedCommandLines();
        PackagesTest::TearDown();
    }
    // English and German, each with its Lua voice.
    void WriteBoth() {
        WriteLanguage("de.zip", "german", 1031);
        WriteLanguage("en.zip", "english", 1033);
        WriteLuaVoice("de_v.zip", "de_voice", "german", 1031);
        WriteLuaVoice("en_v.zip", "en_voice", "english", 1033);
    }
    void CommandLine(const char16_t* line) {
        CreateReceivedCommandLines();
        GetReceivedCommandLines()->Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(line, u"/-")));
    }
    std::string Stored(const char* key) {
        return Narrow(sysConfig_->GetString(WSTRING::ConstructLiteral(u"regional"), WidenLatin1(key),
                                            WSTRING::ConstructLiteral(u"<unset>")));
    }
    std::string LanguageKey() {
        LANGUAGE_RECORD* record = Module().CurrentLanguageRecord();
        return record ? ToStd(record->GetKey()) : "<none>";
    }
    std::string VoiceKey() {
        VOICE_RECORD* record = Module().CurrentVoiceRecord();
        return record ? ToStd(record->GetKey()) : "<none>";
    }
    int32_t SelectLanguage(int32_t index) {
        VARIANT_ARRAY stack;
        for (int i = 0; i < 3; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 3, -1);
        args.SetInt(0, index);
        args.SetBool(1, true);
        args.SetBool(2, false);
        return static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "regional.select_language"))->Invoke(args);
    }
};

TEST_F(StartupLoadingTest, TheCommandLineCountsOnlyOnTheFirstRun) {
    WriteBoth();
    AddConfig("[regional]\nlanguage_key=english\nlanguage_lcid=1033\n");
    CommandLine(u"-LCID:1031");
    struct Case {
        bool firstRun;
        const char* language;
    };
    for (const Case& c : {Case{true, "german"}, Case{false, "english"}, Case{true, "german"}}) {
        FirstRun() = c.firstRun;
        ASSERT_TRUE(Module().LoadLanguageAndVoice()) << c.firstRun;
        EXPECT_EQ(LanguageKey(), c.language) << c.firstRun;
        EXPECT_FALSE(Module().GetDefaultLanguageUsed());
        // Only the stored choice is written, never the command line's.
        EXPECT_EQ(Stored("language_key"), "english");
    }
}

TEST_F(StartupLoadingTest, AStoredLanguageWhosePackageIsGoneFallsBackToTheDefault) {
    WriteBoth();
    AddConfig("[regional]\nlanguage_key=french\nlanguage_lcid=1036\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    EXPECT_EQ(LanguageKey(), "english");
    EXPECT_TRUE(Module().GetDefaultLanguageUsed());
    EXPECT_EQ(Stored("language_key"), "french");
    // The same language again: after the fall-back it switches and stores.
    EXPECT_EQ(SelectLanguage(Module().GetCurrentLanguageIndex()), 1);
    EXPECT_EQ(LanguageKey(), "english");
    EXPECT_EQ(Stored("language_key"), "english");
    EXPECT_EQ(Stored("language_lcid"), "1033");
}

TEST_F(StartupLoadingTest, VoicesOnlyForOtherLanguagesMakeVoiceZeroCurrentAndStoreIt) {
    WriteLanguage("en.zip", "english", 1033);
    WriteLuaVoice("de_v.zip", "de_voice", "german", 1031);
    WriteLuaVoice("fr_v.zip", "fr_voice", "french", 1036);
    External().active = true;
    VOICE_EVENTS events;
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    EXPECT_EQ(Module().GetCurrentVoiceIndex(), 0);
    EXPECT_EQ(VoiceKey(), "de_voice");
    EXPECT_TRUE(Module().GetVoiceFallbackUsed());
    EXPECT_EQ(Stored("voice_key"), "de_voice");
    EXPECT_EQ(Stored("voice_path_hint"), "voice\\de_v.zip");
    EXPECT_EQ(Recorded().voiceLcids, (std::vector<int32_t>{1031}));
    EXPECT_EQ(events.count, 1);
}

TEST_F(StartupLoadingTest, TheVoiceOfTheLanguageIsFoundWithoutStoringIt) {
    WriteBoth();
    External().active = true;
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    EXPECT_EQ(LanguageKey(), "english");
    EXPECT_EQ(VoiceKey(), "en_voice");
    EXPECT_FALSE(Module().GetVoiceFallbackUsed());
    EXPECT_EQ(Stored("voice_key"), "<unset>");
    EXPECT_TRUE(Recorded().voiceLcids.empty());
    // Exactly one language and one voice stay mounted; with release
    // records the others are closed.
    for (int32_t i = 0; i < Module().GetLanguageCount(); ++i) {
        EXPECT_EQ(Module().GetLanguage(i)->IsActive(), i == Module().GetCurrentLanguageIndex()) << i;
        EXPECT_EQ(Module().GetLanguage(i)->IsLoaded(), i == Module().GetCurrentLanguageIndex()) << i;
    }
    for (int32_t i = 0; i < Module().GetVoiceCount(); ++i) {
        EXPECT_EQ(Module().GetVoice(i)->IsActive(), i == Module().GetCurrentVoiceIndex()) << i;
    }
}

struct FAILURE_CASE {
    const char* name;
    const char* config;
    bool languages;
    bool voices;
    const char* error;
    const char* language;
};
const FAILURE_CASE FAILURE_CASES[] = {
    {"no voice, languages required", "", true, false, "no voice files were found", "english"},
    {"no voice, languages not required", "[local]\nmust_have_lang=0\n", true, false, "no voice files were found",
     "english"},
    {"no language, required", "", false, true, "no language files were found", "<none>"},
    {"no language, not required", "[local]\nmust_have_lang=0\n", false, true, "LoadLanguage failed", "<none>"},
};

class LoadingFailureTest : public StartupLoadingTest, public ::testing::WithParamInterface<FAILURE_CASE> {};

TEST_P(LoadingFailureTest, LoadingFailsWithItsLastErrorAndKeepsWhatItHas) {
    const FAILURE_CASE& c = GetParam();
    if (c.languages) WriteLanguage("en.zip", "english", 1033);
    if (c.voices) WriteLuaVoice("en_v.zip", "en_voice", "english", 1033);
    if (*c.config) AddConfig(c.config);
    EXPECT_FALSE(Module().LoadLanguageAndVoice()) << c.name;
    EXPECT_EQ(Narrow(Module().GetLastError()), c.error) << c.name;
    EXPECT_EQ(LanguageKey(), c.language) << c.name;
    EXPECT_EQ(Module().GetCurrentVoiceIndex(), -1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingFailureTest, ::testing::ValuesIn(FAILURE_CASES));

TEST_F(StartupLoadingTest, WithoutASchedulerTheVoiceIsTakenAndAnnouncedOnce) {
    WriteBoth();
    VOICE_EVENTS events;
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    EXPECT_EQ(VoiceKey(), "en_voice");
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(Scheduler().made, 0);
}

TEST_F(StartupLoadingTest, ARefusedVoiceIsLeftUnmountedAndTheNextFallBackTried) {
    WriteLanguage("en.zip", "english", 1033);
    WriteLuaVoice("a_rec.zip", "rec_voice", "english", 1033);
    WriteContent("voice/b_tts.zip",
                 testing_support::StoredZip(
                     {{"info.ini", testing_support::Utf16Le(u"[info]\r\nvoicekey=tts_voice\r\nlanguagekey=english\r\n"
                                                            u"lcid=1033\r\nluavoice=1\r\nttsvoice=1\r\n",
                                                            true)},
                      {"refused.txt", "the refused voice's own file"}}));
    // The synthesized voice is wanted; the scheduler refuses it.
    Scheduler().available = true;
    Scheduler().refused = {"voice\\b_tts.zip"};
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    EXPECT_EQ(VoiceKey(), "rec_voice");
    EXPECT_EQ(Scheduler().calls,
              (std::vector<std::string>{"use default voice\\b_tts.zip", "use default voice\\a_rec.zip"}));
    VOICE_RECORD* refused = Module().GetVoice(Module().FindVoiceByPath(WidenLatin1("voice\\b_tts.zip")));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->IsActive());
    EXPECT_FALSE(AppHasFile("refused.txt"));
}

// Through the director's phases, as the program starts.
struct STARTUP_CASE {
    const char* name;
    const char* config;
    bool languages;
    const char* box;
    bool closing;
    int32_t lcid;
};
const STARTUP_CASE STARTUP_CASES[] = {
    {"both", "", true, nullptr, false, 1033},
    {"no language", "", false, "no language files were found|Initialization error", true, -1},
    {"no language, not required", "[local]\nmust_have_lang=0\n", false, nullptr, false, -1},
};

class StartupPhaseTest : public StartupLoadingTest, public ::testing::WithParamInterface<STARTUP_CASE> {};

TEST_P(StartupPhaseTest, StartupLoadsBothOrShowsTheInitializationErrorAndCloses) {
    const STARTUP_CASE& c = GetParam();
    if (c.languages) WriteLanguage("en.zip", "english", 1033);
    WriteLuaVoice("en_v.zip", "en_voice", "english", 1033);
    if (*c.config) AddConfig(c.config);
    CreateRegionalModule();
    REGIONAL_MODULE* module = GetRegionalModule();
    ASSERT_NE(module, nullptr);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    EXPECT_EQ(Recorded().boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(director_->IsClosing(), c.closing) << c.name;
    IMODEL* lcid = FindModel(MODEL_KIND_INT, "regional.current_language.lcid");
    if (c.lcid != -1) {
        ASSERT_NE(lcid, nullptr) << c.name;
        EXPECT_EQ((static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(lcid)->Get()), c.lcid) << c.name;
        EXPECT_EQ(module->CurrentVoiceRecord()->GetLcid(), 1033) << c.name;
    } else {
        EXPECT_EQ(module->CurrentLanguageRecord(), nullptr) << c.name;
    }
    DestroyRegionalModule();
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupPhaseTest, ::testing::ValuesIn(STARTUP_CASES));

}  // namespace

}  // namespace startup_loading_test
