// The regional module: its nodes and commands, the LCID equivalence
// groups, the searches for languages and voices over packages made as
// archives in the test, the writing back of the choice, translation through
// another language's dictionary, the speech test commands against a
// recording scheduler, and its destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basic/implementation_registry.h"
#include "basic/ptr_array.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_commands.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_test_support.h"
#include "tests/support/log_capture.h"

namespace regional_module_test {

namespace {

using regional_test::StoredZip;
using regional_test::Text;
using regional_test::Utf16Le;

using regional_test::Scheduler;

// WriteLanguage puts these two values into a package's info.ini as languagekey and lcid; the
// record under test reads them back from the archive.
struct PACKAGE {
    std::string key;
    int32_t lcid;
};

// AddVoices turns these fields into the info.ini of a voice package. An empty sex leaves the sex
// line out altogether, which some searches treat differently from a wrong sex. The LCID defaults
// to 1033 so that tests which search by language key need not give one.
struct VOICE {
    std::string langKey;
    std::string sex;
    bool tts;
    int32_t lcid = 1033;
};

// Sorting makes comparisons independent of the order in which the node keeps its entries, so
// expected lists must be sorted too.
std::vector<std::string> Names(const MODEL_NODE& node) {
    std::vector<std::string> names;
    for (const MODEL_NODE::ENTRY& entry : node.GetEntries()) names.push_back(ToStd(entry.name));
    std::sort(names.begin(), names.end());
    return names;
}

// One call of a command with the given arguments and room for its out
// arguments; Text and Int read the list back.
class CALL {
public:
    // The slots are made first because args_ is laid over stack_ by address. The CALL object
    // therefore has to stay in place and alive while its arguments are in use.
    explicit CALL(int32_t slots) {
        for (int32_t i = 0; i < slots; ++i) stack_.AddEmpty();
        args_ = CALL_ARGS(&stack_, 0, slots, -1);
    }
    CALL_ARGS& Args() { return args_; }
    std::u16string Text(int32_t i) {
        WSTRING text;
        args_.GetWString(i, text);
        return ToStd(text);
    }
    int32_t Int(int32_t i) {
        // -99 is what comes back if GetInt writes nothing, so an unreadable slot cannot pass for
        // the 0 or 1 that tests expect.
        int32_t value = -99;
        args_.GetInt(i, value);
        return value;
    }

private:
    VARIANT_ARRAY stack_;
    CALL_ARGS args_;
};

// Each test starts without a module. Module() builds one on first use, so a test can write
// configuration beforehand, and module_.reset() gives the next case of a table a new module.
// Packages are real archives written under the test's file system, and the records open them
// there.
class RegionalModuleTest : public regional_test::RegionalTest {
protected:
    void SetUp() override {
        regional_test::RegionalTest::SetUp();
        // Init's loading finds no packages here; it must not close the program.
        AddConfig("[local]\nmust_have_lang=0\n");
    }
    void TearDown() override {
        // The modules go before the base fixture takes down the services they use: a module
        // withdraws its nodes and unmounts its records when destroyed. DestroyRegionalModule also
        // runs for tests that never created the global module, or that already destroyed it, so it
        // has to accept both.
        module_.reset();
        DestroyRegionalModule();
        FreeReceivedCommandLines();
        regional_test::RegionalTest::TearDown();
    }

    REGIONAL_MODULE& Module() {
        // After module_.reset() this builds a new module, so references taken from an earlier
        // Module() call are dead by then.
        if (!module_) module_ = std::make_unique<REGIONAL_MODULE>();
        return *module_;
    }
    // A language package "lang/<name>.zip" with more entries.
    std::string WriteLanguage(const std::string& name, const PACKAGE& package,
                              std::vector<std::pair<std::string, std::string>> more = {}) {
        // The path depends on the name alone, so a second call with the same name replaces the
        // archive. AltTranslateUsesTheOtherLanguagesDictionary relies on this to restore a package
        // it has spoilt.
        const std::string path = "lang/" + name + ".zip";
        const std::u16string info = u"[info]\r\nlanguagekey=" + Wide(package.key) + u"\r\nlcid=" +
                                    Wide(std::to_string(package.lcid)) + u"\r\n";
        // The list is taken by value, so putting info.ini in front does not touch the caller's
        // entries.
        more.insert(more.begin(), {"info.ini", Utf16Le(info, true)});
        WriteContent(path, StoredZip(more));
        return path;
    }
    // Records are appended in list order, so on a new module the position in the list is the
    // language index that the tests expect.
    void AddLanguages(const std::vector<PACKAGE>& packages) {
        for (const PACKAGE& package : packages) {
            // The number comes from the counter shared with AddVoices. Two languages followed by
            // two voices give l0, l1, v2 and v3.
            const std::string path = WriteLanguage("l" + std::to_string(next_++), package);
            Module().AddLanguage(std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(path))));
        }
    }
    void AddVoices(const std::vector<VOICE>& voices) {
        for (const VOICE& voice : voices) {
            const std::string path = "voice/v" + std::to_string(next_++) + ".zip";
            // next_ has already moved on while the path was built, hence the minus one: the voice
            // in v3.zip gets the key "key3".
            std::u16string info = u"[info]\r\nvoicekey=" + Wide("key" + std::to_string(next_ - 1)) +
                                  u"\r\nlanguagekey=" + Wide(voice.langKey) + u"\r\nlcid=" +
                                  Wide(std::to_string(voice.lcid)) + u"\r\nttsvoice=" + (voice.tts ? u"1" : u"0") +
                                  u"\r\n";
            if (!voice.sex.empty()) info += u"sex=" + Wide(voice.sex) + u"\r\n";
            WriteContent(path, StoredZip({{"info.ini", Utf16Le(info, true)}}));
            Module().AddVoice(std::make_unique<VOICE_RECORD>(FromStd(WidenLatin1(path))));
        }
    }
    // The cast is unchecked, so the path must name a call model. An unknown path gives null, which
    // is why tests check the result before relying on it.
    CALL_MODEL* Command(const char* path) { return static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, path)); }
    std::u16string ConfigText(const char* key) {
        // The empty default makes an absent key read as empty text, so a comparison with a real
        // value fails if the key was not written.
        return ToStd(sysConfig_->GetString(WSTRING::ConstructLiteral(u"regional"), FromStd(Wide(key)), WSTRING()));
    }
    static std::u16string Wide(const std::string& text) { return WidenLatin1(text); }

    std::unique_ptr<REGIONAL_MODULE> module_;
    // Not reset between the cases of one test, so packages from an earlier case are not
    // overwritten and file numbers keep growing across cases.
    int next_ = 0;
};

TEST_F(RegionalModuleTest, InitPublishesBothNodesAndWithdrawsThemWhenDestroyed) {
    const std::vector<std::string> expected = {
        "languages", "create_languages", "drop_languages", "select_language", "store_current_language", "voices",
        "create_voices", "drop_voices", "voices_for_lang", "default_voice_is_forced", "select_voice",
        "select_def_voice_for_lang", "current_language", "current_voice", "use_current_voice_as_default",
        "voice_for_lang", "get_oslang_at_startup", "unlocalize_gcoor", "localize", "localize_voice",
        "is_it_localizable", "is_it_voice_localizable", "alt_translate", "alt_free"};
    // This compares declaration order for the first 24 names. The sorted comparison with the
    // published node below is the one that would notice an extra child.
    EXPECT_EQ(std::vector<std::string>(REGIONAL_MODULE::REGIONAL_CHILDREN, REGIONAL_MODULE::REGIONAL_CHILDREN + 24),
              expected);
    // The key has to be in place before Init, since the model bound to it is expected to be false
    // afterwards.
    AddConfig("[regional]\nget_oslang_at_startup=0\n");
    // False before Init and true after it: the value is set by Init, not by the constructor.
    EXPECT_FALSE(Module().GetUseCurrentVoiceAsDefault().Get());
    Module().Init();

    auto* regional = static_cast<MODEL_NODE*>(FindModel(MODEL_KIND_NODE, "regional"));
    ASSERT_NE(regional, nullptr);
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(*regional), sorted);
    auto* tts = static_cast<MODEL_NODE*>(FindModel(MODEL_KIND_NODE, "sound.tts_manager"));
    ASSERT_EQ(tts, &Module().GetTtsManager());
    EXPECT_EQ(Names(*tts), (std::vector<std::string>{"starting_test", "stop_test_voice", "stoping_test", "test_voice"}));
    EXPECT_TRUE(Module().GetUseCurrentVoiceAsDefault().Get());
    // The configuration-bound model reads its key.
    EXPECT_EQ(FindModel(MODEL_KIND_BOOL, "regional.get_oslang_at_startup"), &Module().GetOsLanguageAtStartup());
    EXPECT_FALSE(Module().GetOsLanguageAtStartup().Get());
    // 8 is the length of "localize". The name is also the beginning of "localize_voice", so the
    // lookup has to match the whole name and not just a prefix.
    EXPECT_EQ(FindModel(MODEL_KIND_CALL, "regional.localize"), regional->FindChild("localize", 8));

    // The regional node outlives the module and is only emptied, so its pointer may still be used
    // below. The tts_manager node is a part of the module, so it is looked up by path again
    // instead of through the old pointer.
    module_.reset();
    EXPECT_EQ(Names(*regional), std::vector<std::string>{});
    EXPECT_EQ(FindModel(MODEL_KIND_NODE, "sound.tts_manager"), nullptr);
}

TEST_F(RegionalModuleTest, EquivalenceGroupsComeFromEveryKeyOfTheSection) {
    struct Case {
        const char* what;
        std::string config;
        std::vector<std::set<uint32_t>> groups;
    };
    // In the last case "1x" and the empty part are dropped, leaving 3081 and 12. The group of aa
    // comes first although zz stands first in the file. The order inside a group does not matter,
    // because groups are sets.
    const Case cases[] = {
        {"no section", "", {}},
        {"empty section", "[lcid_equivalences]\n", {}},
        {"a word among numbers", "[lcid_equivalences]\nuk=1033,abc,2057\n", {{1033, 2057}}},
        {"keys in key order, parts not whole numbers skipped",
         "[lcid_equivalences]\nzz=3081,1x,,12\naa=1031,2055\n", {{1031, 2055}, {12, 3081}}},
    };
    for (const Case& c : cases) {
        // The old module goes before Restart, so that it is not left holding on to the previous
        // configuration, and Module() then builds one for this case.
        module_.reset();
        Restart();
        if (!c.config.empty()) AddConfig(c.config);
        Module().Init();
        EXPECT_EQ(Module().GetLcidEquivalences(), c.groups) << c.what;
    }
}

TEST_F(RegionalModuleTest, CommandsDescribeTheirArguments) {
    struct Case {
        const char* path;
        int32_t maxCount;
        int32_t minCount;
        std::vector<int32_t> types;
    };
    // Where the two counts differ, the arguments beyond the required ones are optional and need a
    // stored default; those of select_language, select_voice and voice_for_lang are checked at the
    // end. The type list is as long as the maximum count in each row.
    const Case cases[] = {
        {"regional.create_languages", 0, 0, {}},
        {"regional.drop_languages", 0, 0, {}},
        {"regional.select_language", 3, 1, {0x101, 0x102, 0x102}},
        {"regional.store_current_language", 0, 0, {}},
        {"regional.create_voices", 0, 0, {}},
        {"regional.drop_voices", 0, 0, {}},
        {"regional.select_voice", 3, 2, {0x101, 0x102, 0x101}},
        {"regional.select_def_voice_for_lang", 0, 0, {}},
        {"regional.voice_for_lang", 1, 0, {0x104}},
        {"regional.unlocalize_gcoor", 1, 1, {0x305}},
        {"regional.localize", 2, 2, {0x104, 0x205}},
        {"regional.localize_voice", 2, 2, {0x104, 0x205}},
        {"regional.is_it_localizable", 2, 2, {0x104, 0x201}},
        {"regional.is_it_voice_localizable", 2, 2, {0x104, 0x201}},
        {"regional.alt_translate", 3, 3, {0x101, 0x104, 0x205}},
        {"regional.alt_free", 0, 0, {}},
        {"sound.tts_manager.starting_test", 0, 0, {}},
        {"sound.tts_manager.stoping_test", 0, 0, {}},
        {"sound.tts_manager.test_voice", 4, 4, {0x104, 0x10C, 0x102, 0x102}},
        {"sound.tts_manager.stop_test_voice", 0, 0, {}},
    };
    Module().Init();
    for (const Case& c : cases) {
        CALL_MODEL* command = Command(c.path);
        ASSERT_NE(command, nullptr) << c.path;
        EXPECT_EQ(command->GetArgCount(), c.maxCount) << c.path;
        EXPECT_EQ(command->GetRequiredArgCount(), c.minCount) << c.path;
        const int32_t count = static_cast<int32_t>(c.types.size());
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(command->GetArgType(i), c.types[size_t(i)]) << c.path << i;
        // One past the last argument and -1 both answer type 0, so a caller can probe any of these
        // positions without knowing the count first.
        EXPECT_EQ(command->GetArgType(count), 0) << c.path;
        EXPECT_EQ(command->GetArgType(-1), 0) << c.path;
    }
    // The stored defaults.
    CALL_MODEL* select = Command("regional.select_language");
    // A required argument has no default, and null says so.
    EXPECT_EQ(select->GetArgDefault(0), nullptr);
    // Defaults come back as untyped pointers, so each cast has to agree with the type of that
    // argument: bool here, a 32-bit integer for force and a CSTRING for the language key.
    EXPECT_TRUE(*static_cast<const bool*>(select->GetArgDefault(1)));
    EXPECT_FALSE(*static_cast<const bool*>(select->GetArgDefault(2)));
    EXPECT_EQ(*static_cast<const int32_t*>(Command("regional.select_voice")->GetArgDefault(2)), 1);
    EXPECT_TRUE(static_cast<const CSTRING*>(Command("regional.voice_for_lang")->GetArgDefault(0))->IsEmpty());
}

// A target that records what the commands hand it.
struct RECORDER {
    // One line of text per call, so a comparison with a one-element list proves both the arguments
    // and that the target was called exactly once.
    std::vector<std::string> calls;
    int32_t SelectLanguage(int32_t index, bool apply, bool voice) {
        // The two flags are written as adjacent digits: "language 4 10" means index 4, apply true,
        // voice false. The result 7 differs from SelectVoice's 8, so a mixed-up return value would
        // show.
        calls.push_back("language " + std::to_string(index) + " " + std::to_string(apply) + std::to_string(voice));
        return 7;
    }
    int32_t SelectVoice(int32_t index, bool isRow, int32_t force) {
        calls.push_back("voice " + std::to_string(index) + " " + std::to_string(isRow) + " " + std::to_string(force));
        return 8;
    }
    void VoiceFor(const CSTRING& key) { calls.push_back("for '" + ToStd(key) + "'"); }
};

TEST_F(RegionalModuleTest, OptionalArgumentsKeepTheirStoredDefaults) {
    using namespace regional_commands;
    struct Case {
        const char* what;
        std::vector<int32_t> ints;  // given arguments, as integers
        std::string expected;
        int32_t result;
    };
    RECORDER recorder;
    SELECT_LANGUAGE_COMMAND<RECORDER> language(&recorder, &RECORDER::SelectLanguage);
    SELECT_VOICE_COMMAND<RECORDER> voice(&recorder, &RECORDER::SelectVoice);
    // With only {4} given, apply and voice come from the stored true and false, which gives "4
    // 10". With {2, 1} the force is the stored 1. The longer rows use values opposite to the
    // defaults, to show that given arguments win.
    const std::pair<CALL_FUNCTOR*, Case> cases[] = {
        {&language, {"one argument", {4}, "language 4 10", 7}},
        {&language, {"all three", {4, 0, 1}, "language 4 01", 7}},
        {&voice, {"two arguments", {2, 1}, "voice 2 1 1", 8}},
        {&voice, {"force 0", {2, 0, 0}, "voice 2 0 0", 8}},
    };
    for (const auto& entry : cases) {
        const Case& c = entry.second;
        recorder.calls.clear();
        // The call has exactly as many slots as given arguments. An omitted argument is thus
        // really absent and not an empty value at its position.
        CALL call(static_cast<int32_t>(c.ints.size()));
        for (size_t i = 0; i < c.ints.size(); ++i) {
            // The index, and the third argument of select_voice, are integers; the remaining ones
            // are flags and are set as bool.
            if (i == 0 || (entry.first == &voice && i == 2)) {
                call.Args().SetInt(int32_t(i), c.ints[i]);
            } else {
                call.Args().SetBool(int32_t(i), c.ints[i] != 0);
            }
        }
        EXPECT_EQ(entry.first->Invoke(call.Args()), c.result) << c.what;
        EXPECT_EQ(recorder.calls, std::vector<std::string>{c.expected}) << c.what;
    }
    VOICE_FOR_LANGUAGE_COMMAND<RECORDER> voiceFor(&recorder, &RECORDER::VoiceFor);
    recorder.calls.clear();
    // With no slots the target still gets a key, the empty one; the command does not skip the
    // call.
    CALL none(0);
    voiceFor.Invoke(none.Args());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"for ''"});
}

TEST_F(RegionalModuleTest, VoiceForLangMovesTheVoiceRowOnlyForAKey) {
    AddVoices({{"english GB", "male", true}, {"german", "male", true}});
    // Publishing alone makes the commands reachable by path; the loading done in Init is not
    // needed here.
    Module().PublishNodes();
    std::vector<VOICE_RECORD*>& rows = Module().GetVoiceList().Rows();
    // The rows are filled by hand in place of create_voices. They are plain pointers to records
    // that the module owns.
    rows = {Module().GetVoice(0), Module().GetVoice(1)};
    CALL_MODEL* command = Command("regional.voice_for_lang");
    ASSERT_NE(command, nullptr);
    struct Case {
        const char* key;  // null: no argument
        int32_t row;
    };
    // "french" has no voice, so the choice falls back to the English one in row 0. An empty key
    // and an absent one leave the row at -1 and do not fall back.
    const Case cases[] = {{nullptr, -1}, {"", -1}, {"german", 1}, {"french", 0}, {"english GB", 0}};
    for (const Case& c : cases) {
        // The row is reset for each case; otherwise a command that does nothing would seem to keep
        // the right row from the case before.
        Module().GetVoiceList().GetListModel().GetIndexModel()->Set(-1);
        CALL call(c.key ? 1 : 0);
        if (c.key) call.Args().SetString(0, CSTRING::ConstructCopy(c.key));
        command->Invoke(call.Args());
        EXPECT_EQ(Module().GetVoiceList().GetCurrentIndex(), c.row) << (c.key ? c.key : "<none>");
    }
    rows.clear();
}

TEST_F(RegionalModuleTest, LocalizationCommandsAnswerFromTheDictionaries) {
    // GECOOR_N is there for the coordinate at the end, where its word "Nord" has to be turned back
    // into "N".
    WriteApp("i18n/dictionary.lang", "[words]\nhello=Hallo\nGECOOR_N=Nord\n");
    WriteApp("i18n/dictionary.voice", "[words]\nturn=Abbiegen\n");
    SERVICE_REF<ILOCALIZATION> localization;
    ASSERT_TRUE(localization.Acquire());
    // Both kinds, 0 and 1, are loaded because the cases ask for words from both dictionary files.
    // They stay separate: "hello" is unknown to the voice commands and "turn" to the text query.
    localization->Load(WSTRING(), 0);
    localization->Load(WSTRING(), 1);
    Module().Init();
    struct Case {
        const char* command;
        const char* key;
        std::u16string text;  // for the text commands
        int32_t known;        // for the integer commands
    };
    const Case cases[] = {
        {"regional.localize", "hello", u"Hallo", 0},
        {"regional.localize_voice", "turn", u"Abbiegen", 0},
        {"regional.localize_voice", "hello", u"", 0},
        {"regional.is_it_localizable", "hello", u"", 1},
        {"regional.is_it_localizable", "turn", u"", 0},
        {"regional.is_it_voice_localizable", "turn", u"", 1},
        {"regional.is_it_voice_localizable", "hello", u"", 0},
    };
    for (const Case& c : cases) {
        CALL call(2);
        call.Args().SetString(0, CSTRING::ConstructCopy(c.key));
        // 55 is neither 0 nor 1, so a query command that left its out argument alone would fail
        // even where the expected answer is 0.
        call.Args().SetInt(1, 55);
        Command(c.command)->Invoke(call.Args());
        // Only the two query commands have "localizable" in their names, and they answer with an
        // integer; the others answer with text.
        if (std::string(c.command).find("localizable") != std::string::npos) {
            EXPECT_EQ(call.Int(1), c.known) << c.command << " " << c.key;
        } else {
            EXPECT_EQ(call.Text(1), c.text) << c.command << " " << c.key;
        }
    }
    // The single argument is both input and output: the command replaces "Nord 47°" in slot 0 with
    // "N47°", dropping the blank as well.
    CALL coordinate(1);
    coordinate.Args().SetWString(0, WSTRING::ConstructLiteral(u"Nord 47\u00B0"));
    Command("regional.unlocalize_gcoor")->Invoke(coordinate.Args());
    EXPECT_EQ(coordinate.Text(0), u"N47\u00B0");
}

TEST_F(RegionalModuleTest, SpeechTestCommandsReachOnlyAnExistingOrAvailableScheduler) {
    AddVoices({{"english GB", "male", true}});
    Module().PublishNodes();
    // Without a voice key the command is called with no arguments. With one, all four are given,
    // since test_voice has no optional arguments.
    auto run = [this](const char* name, const char* voiceKey = nullptr) {
        const std::string path = std::string("sound.tts_manager.") + name;
        CALL call(voiceKey ? 4 : 0);
        if (voiceKey) {
            call.Args().SetString(0, CSTRING::ConstructCopy(voiceKey));
            call.Args().SetInt(1, 5);
            call.Args().SetBool(2, true);
            call.Args().SetBool(3, false);
        }
        Command(path.c_str())->Invoke(call.Args());
    };
    // No scheduler can be had: nothing happens.
    for (const char* name : {"starting_test", "stoping_test", "stop_test_voice"}) run(name);
    // The voice exists, so only the lack of a scheduler can keep this call from being recorded.
    run("test_voice", "key0");
    EXPECT_EQ(Scheduler().made, 0);
    EXPECT_TRUE(Scheduler().calls.empty());

    // One is available: the ending commands do not make it.
    Scheduler().available = true;
    run("stoping_test");
    run("stop_test_voice");
    EXPECT_EQ(Scheduler().made, 0);
    // This is the command that makes the scheduler; those after it share it, so the count stays at
    // 1.
    run("starting_test");
    // "KEY0" finds the voice whose key is "key0", so case does not matter. An unknown key does not
    // cancel the test: the phrase is still handed over, without a voice package.
    run("test_voice", "KEY0");
    run("test_voice", "unknown");
    run("stop_test_voice");
    run("stoping_test");
    EXPECT_EQ(Scheduler().made, 1);
    const std::string voicePath = "voice/v0.zip";
    // Five entries for the last five commands, in order. The two ending commands sent before the
    // scheduler existed left no trace.
    EXPECT_EQ(Scheduler().calls, (std::vector<std::string>{"start", "say " + voicePath + " 10", "say <none> 10",
                                                          "stop", "end"}));
}

TEST_F(RegionalModuleTest, DefaultLanguageFallsBackToEnglishThenZero) {
    struct Case {
        const char* what;
        std::vector<PACKAGE> languages;
        std::string config;
        int32_t expected;
    };
    // An exact 1033 wins over an earlier 2057. Failing that, the low byte decides: 3081 is 0x0C09,
    // and its low byte 9 marks English. A stored key comes before the stored LCID, and that before
    // English. With no languages at all the answer is also 0, so 0 does not promise that a record
    // exists.
    const Case cases[] = {
        {"1033 before 2057", {{"en-gb", 2057}, {"en-us", 1033}}, "", 1},
        {"low byte 9", {{"german", 1031}, {"en-au", 3081}}, "", 1},
        {"key in another case", {{"german", 1031}, {"french", 1036}}, "[regional]\ndefault_language=FRENCH\n", 1},
        {"stored lcid when no key matches",
         {{"german", 1031}, {"french", 1036}, {"english", 1033}},
         "[regional]\ndefault_language=nope\nlanguage_lcid=1036\n", 1},
        {"nothing", {{"german", 1031}, {"french", 1036}}, "", 0},
        {"no language", {}, "", 0},
    };
    for (const Case& c : cases) {
        module_.reset();
        Restart();
        if (!c.config.empty()) AddConfig(c.config);
        AddLanguages(c.languages);
        EXPECT_EQ(Module().DefaultLanguage(), c.expected) << c.what;
    }
}

TEST_F(RegionalModuleTest, LanguageSearchesInspectAndReleaseTheirRecords) {
    AddLanguages({{"german", 1031}, {"english", 1033}, {"french", 1036}});
    REGIONAL_MODULE& module = Module();
    // One digit per record in index order: "110" means that the first two are loaded and the third
    // is not.
    auto loaded = [&module]() {
        std::string states;
        for (int32_t i = 0; i < module.GetLanguageCount(); ++i) states += module.GetLanguage(i)->IsLoaded() ? '1' : '0';
        return states;
    };
    // With releasing off, a search leaves open whatever it had to inspect, which shows how far it
    // went: 1033 is found at index 1, so the third record stays closed until the failing search
    // for 2057 walks the whole list.
    module.SetReleaseRecords(false);
    EXPECT_EQ(module.FindLanguageByLcid(1033), 1);
    EXPECT_EQ(loaded(), "110");
    // A bare 9 matches on the low byte, and 1033 is 0x0409. The full LCID 2057 has the same low
    // byte but does not match 1033.
    EXPECT_EQ(module.FindLanguageByLcid(9), 1);
    EXPECT_EQ(module.FindLanguageByLcid(2057), -1);
    EXPECT_EQ(loaded(), "111");

    module.SetReleaseRecords(true);
    // Keys match without regard to case. The key search releases its match too, and also the
    // records opened earlier, hence "000"; the LCID search after it keeps its match loaded, hence
    // "010".
    EXPECT_EQ(module.FindLanguageByKey(CSTRING::ConstructLiteral("ENGLISH")), 1);
    EXPECT_EQ(loaded(), "000");
    EXPECT_EQ(module.FindLanguageByLcid(1033), 1);
    EXPECT_EQ(loaded(), "010");
    // An active record is never unloaded by a search.
    module.GetLanguage(0)->EnsureLoaded();
    module.GetLanguage(0)->SetActive(true);
    // Record 1, still open from the LCID search, is released here and so is the match. Only the
    // active record 0 remains.
    EXPECT_EQ(module.FindLanguageByKey(CSTRING::ConstructLiteral("french")), 2);
    EXPECT_EQ(loaded(), "100");
    EXPECT_EQ(module.FindLanguageByKey(CSTRING::ConstructLiteral("dutch")), -1);
    module.GetLanguage(0)->SetActive(false);

    // By path: exact, and nothing is opened.
    EXPECT_EQ(module.FindLanguageByPath(WSTRING::ConstructLiteral(u"lang/l2.zip")), 2);
    EXPECT_EQ(module.FindLanguageByPath(WSTRING::ConstructLiteral(u"LANG/l2.zip")), -1);
    EXPECT_EQ(loaded(), "100");
}

TEST_F(RegionalModuleTest, CommandLineOptionLcidChoosesTheLanguage) {
    AddLanguages({{"english", 1033}, {"german", 1031}});
    struct Case {
        std::vector<const char16_t*> lines;
        int32_t lcid;
        int32_t language;
    };
    // Either prefix works, and either a colon or a blank before the number. An option whose value
    // is no number gives 0, while an absent option gives -1; neither selects a language.
    const Case cases[] = {
        {{u"-LCID:1031"}, 1031, 1},
        {{u"-other", u"/LCID 1031"}, 1031, 1},
        {{u"-LCID:abc"}, 0, -1},
        {{u"-other 5"}, -1, -1},
        {{}, -1, -1},
    };
    for (const Case& c : cases) {
        // The list has to start empty for each case: "-other 5" expects -1 right after a case that
        // did contain the LCID option.
        CreateReceivedCommandLines();
        for (const char16_t* line : c.lines) {
            // The new object is handed to the list as a raw pointer, and nothing here deletes it.
            // The second text names the accepted option prefixes.
            GetReceivedCommandLines()->Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(line, u"/-")));
        }
        EXPECT_EQ(REGIONAL_MODULE::ReadCommandLineLcid(), c.lcid) << c.lines.size();
        EXPECT_EQ(Module().LanguageFromCommandLine(), c.language) << c.lines.size();
    }
    FreeReceivedCommandLines();
    // Without a list of command lines the answer is the same as for an absent option.
    EXPECT_EQ(REGIONAL_MODULE::ReadCommandLineLcid(), -1);
}

TEST_F(RegionalModuleTest, TheChoiceIsWrittenBackIntoTheConfiguration) {
    // The stored 0 and "none" match no package, so the first choice falls to English, and the
    // later checks show that existing values are replaced.
    AddConfig("[regional]\nlanguage_lcid=0\nvoice_key=none\n");
    AddLanguages({{"german", 1031}, {"english", 1033}});
    // The counter has reached 2 after the languages, so these voices are key2 in v2.zip and key3
    // in v3.zip.
    AddVoices({{"english GB", "male", true}, {"german", "female", true}});
    REGIONAL_MODULE& module = Module();
    // -1: the default language, English while nothing is stored.
    EXPECT_TRUE(module.SelectLanguage(-1));
    EXPECT_EQ(ConfigText("language_lcid"), u"1033");
    EXPECT_EQ(ConfigText("language_key"), u"english");
    EXPECT_TRUE(module.SelectLanguage(0));
    EXPECT_EQ(ConfigText("language_lcid"), u"1031");
    EXPECT_EQ(ConfigText("language_key"), u"german");
    EXPECT_EQ(ConfigText("lang_path_hint"), u"lang/l0.zip");
    // Now the stored LCID is the default.
    EXPECT_EQ(module.DefaultLanguage(), 0);
    module.SetCurrentLanguageIndex(1);
    // Choosing the language that is already current returns false, because nothing changes.
    EXPECT_FALSE(module.SelectLanguage(1));

    EXPECT_TRUE(module.StoreVoice(1));
    EXPECT_EQ(ConfigText("voice_key"), u"key3");
    EXPECT_EQ(ConfigText("voice_path_hint"), u"voice/v3.zip");
    module.SetCurrentVoiceIndex(0);
    // False here means that the voice was already current, not that nothing was stored: the key is
    // still rewritten, from key3 to key2. An index outside the list, as in the last call, is false
    // as well.
    EXPECT_FALSE(module.StoreVoice(0));
    EXPECT_EQ(ConfigText("voice_key"), u"key2");
    EXPECT_FALSE(module.StoreVoice(5));
}

TEST_F(RegionalModuleTest, VoicesByLcidFallBackToTheirEquivalents) {
    AddConfig("[lcid_equivalences]\nen=1033,2057\nde=1031,2055\n");
    // Init reads the equivalence groups, so it has to run before the searches that use them.
    Module().Init();
    AddVoices({{"german", "male", true, 1031}, {"english GB", "male", true, 2057}});
    test_support::LOG_CAPTURE log("regional");
    // With the fallback off, a failed search is silent. With it on, 1033 is first reported as not
    // found and then reached through 2057, which belongs to the same group.
    EXPECT_EQ(Module().FindVoiceByLcid(1033, false), -1);
    EXPECT_EQ(log.Count("was not found"), 0);
    EXPECT_EQ(Module().FindVoiceByLcid(1033, true), 1);
    EXPECT_EQ(log.Count("regional", 3, "LCID 1033 for voice was not found"), 1) << log.Texts().size();
    EXPECT_EQ(log.Count("regional", 3, "found alternate LCID 2057 for 1033"), 1);
    // The fallback also works from the later member of a group: 2055 leads to 1031 at index 0.
    // 3081 is in no group, so it stays without a voice.
    EXPECT_EQ(Module().FindVoiceByLcid(2055, true), 0);
    EXPECT_EQ(Module().FindVoiceByLcid(3081, true), -1);
    EXPECT_EQ(Module().FindVoiceByKey(CSTRING::ConstructLiteral("KEY1")), 1);
    EXPECT_EQ(Module().FindVoiceByPath(WSTRING::ConstructLiteral(u"voice/v1.zip")), 1);
}

TEST_F(RegionalModuleTest, VoiceForLanguageTriesEnglishThenZero) {
    struct Case {
        std::vector<VOICE> voices;
        int32_t expected;
    };
    // The language is German. A voice with its key wins; without one the order is "english US",
    // then "english GB", then another English voice, and finally index 0. In the second case US is
    // chosen although it comes last.
    const Case cases[] = {
        {{{"french", "male", true}, {"german", "male", true}}, 1},
        {{{"english AUS", "male", true}, {"english GB", "male", true}, {"english US", "male", true}}, 2},
        {{{"english AUS", "male", true}, {"english GB", "male", true}}, 1},
        {{{"french", "male", true}, {"english AUS", "male", true}}, 1},
        {{{"french", "male", true}, {"dutch", "male", true}}, 0},
    };
    for (const Case& c : cases) {
        module_.reset();
        AddLanguages({{"german", 1031}});
        AddVoices(c.voices);
        EXPECT_EQ(Module().VoiceForLanguage(0), c.expected) << c.voices.size();
        // With a current language set, -1 stands for it and must give the same voice as its
        // explicit index.
        Module().SetCurrentLanguageIndex(0);
        EXPECT_EQ(Module().VoiceForLanguage(-1), c.expected) << c.voices.size();
    }
}

TEST_F(RegionalModuleTest, FindVoiceRanksBySexAndKind) {
    struct Case {
        const char* what;
        std::vector<VOICE> voices;
        std::string config;
        const char* key;
        // As the cases show, 1 asks for male and 2 for female, while 0 leaves the matter to the
        // default_preferred_sex setting.
        int32_t sex;
        bool avoid;
        int32_t expected;
    };
    // The methods first decide which voices match at all: 0 the exact key, 1 its first word, 2 a
    // configured piece of text whatever key is given. Among the matches, sex outranks kind: for
    // sex 1 a recorded male beats a synthesized female. prefer_tts_over_sex turns that round, and
    // then even a voice without sex text is accepted.
    const Case cases[] = {
        {"synthesized after recorded", {{"english GB", "male", false}, {"english GB", "male", true}}, "",
         "english GB", 0, false, 1},
        {"recorded when synthesis is avoided", {{"english GB", "male", true}, {"english GB", "male", false}}, "",
         "english GB", 0, true, 1},
        {"recorded wanted by the setting", {{"english GB", "male", true}, {"english GB", "male", false}},
         "[regional]\ndefault_tts_voice=0\n", "english GB", 0, false, 1},
        {"preferred female of the unwanted kind", {{"english GB", "male", true}, {"english GB", "female", false}},
         "[local]\ndefault_preferred_sex=2\n", "english GB", 0, false, 1},
        {"preferred sex absent", {{"english GB", "male", false}, {"english GB", "male", true}},
         "[local]\ndefault_preferred_sex=2\n", "english GB", 0, false, 1},
        {"method 1 by first word", {{"german", "male", true}, {"english US", "female", true}},
         "[regional]\nfind_voice_method=1\n", "english GB", 0, false, 1},
        {"method 0 exact", {{"english US", "female", true}}, "", "english GB", 0, false, -1},
        {"method 0 case-sensitive", {{"English GB", "female", true}}, "", "english GB", 0, false, -1},
        {"method 2 by substring", {{"german", "male", true}, {"french", "male", true}},
         "[regional]\nfind_voice_method=2\nlanguage_substr=ren\n", "anything", 0, false, 1},
        {"no sex text, explicit sex", {{"english GB", "", true}}, "", "english GB", 1, false, -1},
        {"no sex text, prefer synthesis", {{"english GB", "", true}}, "[regional]\nprefer_tts_over_sex=1\n",
         "english GB", 1, false, 0},
        {"wrong sex never without prefer", {{"english GB", "male", false}, {"english GB", "female", true}}, "",
         "english GB", 2, false, 1},
        {"right sex of the wrong kind", {{"english GB", "male", false}, {"english GB", "female", true}}, "",
         "english GB", 1, false, 0},
        {"prefer replaces the fallback", {{"english GB", "male", false}, {"english GB", "female", true}},
         "[regional]\nprefer_tts_over_sex=1\n", "english GB", 1, false, 1},
    };
    for (const Case& c : cases) {
        module_.reset();
        // Each case has its own settings, so the configuration is started afresh; otherwise a
        // find_voice_method from one case would carry over into the next.
        Restart();
        if (!c.config.empty()) AddConfig(c.config);
        AddVoices(c.voices);
        EXPECT_EQ(Module().FindVoice(CSTRING::ConstructCopy(c.key), c.sex, c.avoid), c.expected) << c.what;
    }
}

TEST_F(RegionalModuleTest, AltTranslateUsesTheOtherLanguagesDictionary) {
    // The word with an empty value is there to show that it counts as untranslated, just like an
    // absent one.
    const std::string dictionary = Utf16Le(u"[words]\r\nhello=Bonjour\r\nempty=\r\n", true);
    AddLanguages({{"english", 1033}});
    const std::string french = WriteLanguage("fr", {"french", 1036}, {{"i18n/Dictionary.lang", dictionary}});
    Module().AddLanguage(std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(french))));
    const std::string dutch = WriteLanguage("nl", {"dutch", 1043});
    Module().AddLanguage(std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(dutch))));
    // English, index 0, is made current, so French is index 1 and Dutch index 2 when the
    // dictionary index is checked.
    Module().SetCurrentLanguageIndex(0);
    Module().PublishNodes();
    CALL_MODEL* translate = Command("regional.alt_translate");
    ASSERT_NE(translate, nullptr);
    // Slot 2 is the out argument and starts empty. No localization is loaded in this test, so the
    // fallback text is the key itself.
    auto run = [translate](int32_t lcid, const char* key) {
        CALL call(3);
        call.Args().SetInt(0, lcid);
        call.Args().SetString(1, CSTRING::ConstructCopy(key));
        translate->Invoke(call.Args());
        return call.Text(2);
    };
    // The current language and unknown LCIDs never open a dictionary.
    EXPECT_EQ(run(1033, "hello"), u"hello");
    EXPECT_EQ(run(3082, "hello"), u"hello");
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), -1);

    EXPECT_EQ(run(1036, "hello"), u"Bonjour");
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), 1);
    // The open dictionary is used again, even with its package gone.
    WriteContent(french, "no archive");
    EXPECT_EQ(run(1036, "hello"), u"Bonjour");
    // A missing or empty word falls back to the current localization.
    EXPECT_EQ(run(1036, "missing"), u"missing");
    EXPECT_EQ(run(1036, "empty"), u"empty");
    // A package without the file: the localization's text, nothing cached.
    EXPECT_EQ(run(1043, "hello"), u"hello");
    // Asking for Dutch gave up the open French dictionary even though Dutch had none to put in its
    // place.
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), -1);

    // The French dictionary is no longer held and its archive was spoilt above, so the package
    // must be whole again before it can be reopened.
    WriteLanguage("fr", {"french", 1036}, {{"i18n/Dictionary.lang", dictionary}});
    EXPECT_EQ(run(1036, "hello"), u"Bonjour");
    CALL none(0);
    Command("regional.alt_free")->Invoke(none.Args());
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), -1);
}

TEST_F(RegionalModuleTest, DropCommandsClearRowsIconsAndInactiveRecords) {
    AddLanguages({{"german", 1031}, {"english", 1033}});
    AddVoices({{"german", "male", true}, {"english GB", "male", true}});
    Module().PublishNodes();
    REGIONAL_MODULE& module = Module();
    // Records, icons and rows are all set by hand, so the drop commands have something of each
    // kind to clear.
    for (int32_t i = 0; i < 2; ++i) {
        module.GetLanguage(i)->EnsureLoaded();
        module.GetLanguage(i)->SetIcon(5);
        module.GetLanguageList().Rows().push_back(module.GetLanguage(i));
        module.GetVoice(i)->EnsureLoaded();
        module.GetVoice(i)->SetIcon(6);
        module.GetVoiceList().Rows().push_back(module.GetVoice(i));
    }
    // Only this language is active. It must lose its icon and its row like the others but stay
    // loaded, since its package is in use.
    module.GetLanguage(1)->SetActive(true);
    CALL none(0);
    Command("regional.drop_languages")->Invoke(none.Args());
    Command("regional.drop_voices")->Invoke(none.Args());
    EXPECT_EQ(module.GetLanguageList().GetSize(), 0);
    EXPECT_EQ(module.GetVoiceList().GetSize(), 0);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(module.GetLanguage(i)->GetIcon(), -1);
        EXPECT_EQ(module.GetVoice(i)->GetIcon(), -1);
        EXPECT_FALSE(module.GetVoice(i)->IsLoaded());
    }
    EXPECT_FALSE(module.GetLanguage(0)->IsLoaded());
    EXPECT_TRUE(module.GetLanguage(1)->IsLoaded());
    module.GetLanguage(1)->SetActive(false);
}

TEST_F(RegionalModuleTest, DestroyingTheModuleUnmountsItsRecordsAndClearsThePointer) {
    EXPECT_EQ(GetRegionalModule(), nullptr);
    CreateRegionalModule();
    REGIONAL_MODULE* module = GetRegionalModule();
    ASSERT_NE(module, nullptr);
    // A second create keeps the existing module, so pointers already taken remain valid.
    CreateRegionalModule();
    EXPECT_EQ(GetRegionalModule(), module);
    const std::string path = WriteLanguage("de", {"german", 1031});
    module->AddLanguage(std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(path))));
    module->GetLanguage(0)->EnsureLoaded();
    // While the record is loaded and active, the contents of its archive can be opened under the
    // package's own path, which is what visible() tests.
    module->GetLanguage(0)->SetActive(true);
    module->SetCurrentLanguageIndex(0);
    EXPECT_EQ(module->CurrentLanguageRecord(), module->GetLanguage(0));
    // The root belongs to the fixture's file system and not to the module, so it can still be
    // asked after the module is gone.
    FILESYS_ROOT* app = static_cast<IFILESYS*>(fileSystem_)->GetRoot("app");
    auto visible = [app, &path]() {
        // The stream is closed again as soon as the lambda returns, so the probe itself keeps
        // nothing open in the package when the module is destroyed.
        std::unique_ptr<FILE_STREAM> stream(app->Open(CSTRING::ConstructCopy((path + "/info.ini").c_str()), OPEN_READ,
                                                      OPEN_EXISTING_DISPOSITION, -1, false));
        return stream != nullptr;
    };
    EXPECT_TRUE(visible());
    // From here on the local module pointer is dangling; only the global getter and the file
    // system may be asked.
    DestroyRegionalModule();
    EXPECT_EQ(GetRegionalModule(), nullptr);
    EXPECT_FALSE(visible());
}

}  // namespace

}  // namespace regional_module_test
