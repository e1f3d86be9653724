// The order of the languages and voices ("lang_order", names, the voice
// methods and the sort chain, pruning) and the lists "languages" and
// "voices" with their current rows and flag icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_module.h"
#include "regional/slots.h"
#include "tests/regional/regional_packages_fixture.h"
#include "tests/support/log_capture.h"

namespace record_lists_test {

namespace {

using regional_packages::Narrow;
using testing_support::Utf16Le;

// A command's call with its arguments, integers and booleans by position.
int32_t RunCommand(IMODEL* command, std::vector<int32_t> ints = {}) {
    // The stack gets its empty places first, because the arguments are then set by position in
    // places that must already exist. The cast is unchecked, so the caller has to pass a model of
    // the call kind.
    VARIANT_ARRAY stack;
    for (size_t i = 0; i < ints.size(); ++i) stack.AddEmpty();
    CALL_ARGS args(&stack, 0, static_cast<int32_t>(ints.size()), -1);
    for (size_t i = 0; i < ints.size(); ++i) args.SetInt(static_cast<int32_t>(i), ints[i]);
    return static_cast<CALL_MODEL*>(command)->Invoke(args);
}

// One voice package in the form the sorting tests need. Voice() writes the fields into the
// package's info, and each of them serves as a sort key in some case.
struct VOICE_ROW {
    const char* file;
    const char* key;
    const char* langKey;
    const char* langName;
    const char* person;
    const char* sex;
    bool tts;
};

// Four voices whose comparisons never tie under the methods tested.
const VOICE_ROW VOICES[] = {
    {"a.zip", "a", "german", "Deutsch", "Zora", "male", true},
    {"b.zip", "b", "English", "English", "Bob", "Female", true},
    {"c.zip", "c", "english", "English US", "Al", "male", false},
    {"d.zip", "d", "french", "Francais", "Cleo", "female", false},
};

// Writes packages with chosen names, keys and flags, runs the commands of the module by name, and
// reads back two different things: the module's own order of records and the rows of the lists
// made from it.
class RecordListsTest : public regional_packages::PackagesTest {
protected:
    // "lang/<file>" with the key, lcid, name and more lines of [info].
    void Language(const std::string& file, const std::string& key, int32_t lcid, const std::string& name,
                  const std::string& more = "", const std::string& dictionary = "") {
        // The extra lines come last and still belong to [info], so a test can add a flag or an
        // icon without naming the section again.
        const std::string info = "[info]\r\nlanguagekey=" + key + "\r\nlcid=" + std::to_string(lcid) + "\r\nname=" +
                                 name + "\r\n" + more;
        std::vector<std::pair<std::string, std::string>> files{{"info.ini", Utf16Le(WidenLatin1(info), true)}};
        // Without a dictionary text the package has no dictionary file at all, which the last test
        // relies on for Spanish.
        if (!dictionary.empty()) {
            files.push_back({"i18n/Dictionary.lang", Utf16Le(WidenLatin1("[words]\r\n" + dictionary), true)});
        }
        WriteContent("lang/" + file, testing_support::StoredZip(files));
    }
    void Voice(const VOICE_ROW& v, const std::string& more = "") {
        // All voices share one LCID, so what separates them is the language key and the other
        // fields. luavoice=1 keeps them from being refused as CSV voices.
        WriteVoice(v.file, {v.key, v.langKey, 1033,
                            std::string("luavoice=1\r\nlanguagename=") + v.langName + "\r\nname=" + v.person +
                                "\r\nsex=" + v.sex + "\r\nttsvoice=" + (v.tts ? "1" : "0") + "\r\n" + more});
    }
    void Command(const char* name, std::vector<int32_t> ints = {}) {
        IMODEL* command = FindModel(MODEL_KIND_CALL, (std::string("regional.") + name).c_str());
        // A failed assertion leaves this helper and not the test that called it, so the test goes
        // on without the command having run.
        ASSERT_NE(command, nullptr) << name;
        RunCommand(command, ints);
    }
    // Reads the rows that are shown. A list may show fewer records than the module holds, as with
    // the voices of one language.
    template <typename RECORD>
    static std::vector<std::string> RowKeys(RECORD_LIST_MODEL<RECORD>& list) {
        std::vector<std::string> keys;
        for (RECORD* record : list.Rows()) {
            record->EnsureLoaded();
            keys.push_back(ToStd(record->GetKey()));
        }
        return keys;
    }
    std::vector<std::string> LanguageRows() { return RowKeys(Module().GetLanguageList()); }
    std::vector<std::string> VoiceRows() { return RowKeys(Module().GetVoiceList()); }
    // Reads every voice in the module's order, whether or not a row shows it. Comparing this with
    // VoiceRows() tells sorting apart from filtering.
    std::vector<std::string> VoiceKeys() {
        std::vector<std::string> keys;
        for (int32_t i = 0; i < Module().GetVoiceCount(); ++i) {
            Module().GetVoice(i)->EnsureLoaded();
            keys.push_back(ToStd(Module().GetVoice(i)->GetKey()));
        }
        return keys;
    }
    // File names and language names sort the same way here, so any other order must come from
    // lang_order.
    void WriteFourLanguages() {
        Language("de.zip", "german", 1031, "Deutsch");
        Language("en.zip", "english", 1033, "English");
        Language("fr.zip", "french", 1036, "Francais");
        Language("it.zip", "italian", 1040, "Italiano");
    }
};

// Languages named in the configured order come first, in that order, and the rest follow by name.
// Keys that match no package change nothing.
TEST_F(RecordListsTest, TheConfiguredLanguageOrderComesFirstThenNames) {
    WriteFourLanguages();
    struct Case {
        const char* order;
        std::vector<std::string> keys;
    };
    // In the third case the parts are english 0, german 1, english 2. The later place counts, so
    // German leads; with place 0 English would be first. In the second case German and Italian are
    // not named and follow by name.
    const Case cases[] = {
        {"", {"german", "english", "french", "italian"}},
        {"french,english", {"french", "english", "german", "italian"}},
        // A key at positions 0 and 2 (the empty part does not count) takes 2.
        {"english,,german,english", {"german", "english", "french", "italian"}},
        {"unknown", {"german", "english", "french", "italian"}},
    };
    for (const Case& c : cases) {
        DropModule();
        AddConfig(std::string("[regional]\nlang_order=") + c.order + "\n");
        ASSERT_TRUE(Module().LoadLanguages());
        Command("create_languages");
        EXPECT_EQ(LanguageRows(), c.keys) << c.order;
        // English is at row 1 in all four expected orders, so one index fits every case.
        EXPECT_EQ(Module().GetLanguageList().GetCurrentIndex(), 1) << c.order << ": the default, English";
    }
}

// Ordering belongs to a loading and not to the command: a changed setting has no effect on the
// rows until the packages are loaded again.
TEST_F(RecordListsTest, OrderingRunsOncePerLoading) {
    WriteFourLanguages();
    WriteLuaVoice("en_v.zip", "en_voice", "english");
    AddConfig("[regional]\nlang_order=italian\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    Command("create_languages");
    EXPECT_EQ(LanguageRows(), (std::vector<std::string>{"italian", "german", "english", "french"}));
    // The module is not dropped, so this reaches a running one. The last step shows that the new
    // value is seen, hence the unchanged rows in between are due to the ordering being done
    // already.
    AddConfig("[regional]\nlang_order=french\n");
    Command("create_languages");
    EXPECT_EQ(LanguageRows(), (std::vector<std::string>{"italian", "german", "english", "french"}));
    // The current language keeps its row and its node.
    EXPECT_EQ(Module().GetLanguageList().GetCurrentIndex(), 2);
    EXPECT_EQ(ToStd(Module().CurrentLanguageRecord()->GetKey()), "english");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    Command("create_languages");
    // The new loading allows a new ordering. French now leads, and Italian falls back to its place
    // by name.
    EXPECT_EQ(LanguageRows(), (std::vector<std::string>{"french", "german", "english", "italian"}));
}

// Making the list also prunes: packages with the same key are reduced to one, and a package that
// cannot be read is dropped.
TEST_F(RecordListsTest, OfOneKeyTheActiveOrTheLastSurvivesAndUnreadablePackagesLeave) {
    struct Case {
        const char* current;  // the package made current first, or empty
        std::vector<std::string> paths;
    };
    // b_en and c_en share the key "english". With nothing current the later c_en stays, but a
    // current b_en is kept and c_en goes instead.
    const Case cases[] = {
        {"", {"lang\\a_de.zip", "lang\\c_en.zip"}},
        {"lang\\b_en.zip", {"lang\\a_de.zip", "lang\\b_en.zip"}},
        {"lang\\c_en.zip", {"lang\\a_de.zip", "lang\\c_en.zip"}},
    };
    Language("a_de.zip", "german", 1031, "Deutsch");
    Language("b_en.zip", "english", 1033, "English");
    Language("c_en.zip", "english", 2057, "English");
    WriteContent("lang/d_bad.zip", "this is no archive");
    for (const Case& c : cases) {
        DropModule();
        ASSERT_TRUE(Module().LoadLanguages());
        // The unreadable package still counts here. It leaves when the list is made, not when the
        // folder is read.
        ASSERT_EQ(Module().GetLanguageCount(), 4);
        if (*c.current) {
            // The index is looked up and used before the command, since ordering and pruning can
            // move every position.
            ASSERT_TRUE(Module().ActivateLanguage(Module().FindLanguageByPath(WidenLatin1(c.current))));
        }
        Command("create_languages");
        EXPECT_EQ(LanguagePaths(), c.paths) << c.current;
        EXPECT_EQ(Module().GetLanguageList().GetSize(), 2) << c.current;
        if (*c.current) {
            // The current language must still be the same package after the pruning, not merely
            // the same position.
            EXPECT_EQ(Narrow(Module().CurrentLanguageRecord()->GetPath()), c.current);
            EXPECT_TRUE(Module().CurrentLanguageRecord()->IsActive());
        }
    }
}

// Method 3 sorts by a chain of keys, where a later key decides between voices that are equal in
// the earlier ones. The other methods tested are the legacy ones and say so in the log. Languages
// named in lang_order go ahead of either kind.
TEST_F(RecordListsTest, VoicesAreOrderedByTheirMethodOrTheChain) {
    for (const VOICE_ROW& v : VOICES) Voice(v);
    struct Case {
        const char* config;
        std::vector<std::string> keys;
        const char* unknownKey;
        bool legacy;
    };
    // With "sex,personname" the lower-case "female" (d) comes before "Female" (b), so the name
    // does not decide between them; for the two males Al (c) precedes Zora (a). The same rule puts
    // "english" before "English" under langkey. With "sex,bogus,tts" the unknown key is skipped
    // and tts decides for the males: c is recorded and goes before a.
    const Case cases[] = {
        // No chain text is "langname" (first: a later empty value would not
        // replace an earlier one).
        {"voice_sort_method=3\n", {"a", "b", "c", "d"}, nullptr, false},
        {"voice_sort_method=3\nvoice_sort_custom_method=sex,personname\n", {"d", "b", "c", "a"}, nullptr, false},
        {"voice_sort_method=3\nvoice_sort_custom_method=sex,bogus,tts\n", {"d", "b", "c", "a"}, "bogus", false},
        {"voice_sort_method=3\nvoice_sort_custom_method=langkey,tts\n", {"c", "b", "d", "a"}, nullptr, false},
        {"voice_sort_method=3\nvoice_sort_custom_method=sex,tts\nlang_order=german\n", {"a", "d", "b", "c"}, nullptr,
         false},
        {"voice_sort_method=1\n", {"c", "b", "d", "a"}, nullptr, true},
        {"voice_sort_method=0\n", {"a", "b", "c", "d"}, nullptr, true},
        {"voice_sort_method=2\n", {"a", "b", "c", "d"}, nullptr, true},
        {"voice_sort_method=7\nlang_order=french,german\n", {"d", "a", "b", "c"}, nullptr, true},
    };
    for (const Case& c : cases) {
        DropModule();
        // Settings add up over the cases and a later value replaces an earlier one. The key
        // "unlisted" belongs to no voice, so it cancels the lang_order of the case before; an
        // empty value would not do that.
        AddConfig(std::string("[regional]\nlang_order=unlisted\n") + c.config);
        ASSERT_TRUE(Module().LoadVoices());
        test_support::LOG_CAPTURE log("regional");
        Command("create_voices");
        EXPECT_EQ(VoiceKeys(), c.keys) << c.config;
        EXPECT_EQ(VoiceRows(), c.keys) << c.config;
        // One line for the whole ordering, not one for each comparison that meets the unknown key.
        EXPECT_EQ(log.Count("Unknown key for comparing voices"), c.unknownKey ? 1 : 0) << c.config;
        if (c.unknownKey) {
            EXPECT_EQ(log.Count(std::string("Unknown key for comparing voices: ") + c.unknownKey), 1) << c.config;
        }
        EXPECT_EQ(log.Count("Legacy sort order method"), c.legacy ? 1 : 0) << c.config;
    }
}

// Lists the voices of the current language alone, then all of them, then looks up rows by language
// key. The order is fixed by the first command and shared by both views.
TEST_F(RecordListsTest, TheVoicesOfTheLanguageAreListedByMethodOneAndOrderedOnce) {
    Language("en.zip", "english", 1033, "English");
    for (const VOICE_ROW& v : VOICES) Voice(v);
    // German first: the voices of the language are not at the list's start.
    AddConfig("[regional]\nvoice_sort_method=0\nlang_order=german\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    // Voice c was chosen at the loading, before any ordering, so the row found later has to follow
    // it to its new position.
    ASSERT_EQ(ToStd(Module().CurrentVoiceRecord()->GetKey()), "c");
    Module().GetUseCurrentVoiceAsDefault().Set(false);
    SOME_MODEL<bool, MODEL_KIND_BOOL>* forLanguage = static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(
        FindModel(MODEL_KIND_BOOL, "regional.voices_for_lang"));
    ASSERT_NE(forLanguage, nullptr);
    forLanguage->Set(true);
    test_support::LOG_CAPTURE log("regional");
    Command("create_voices");
    // "English" and "english" are the language's; method 1: recorded first.
    EXPECT_EQ(VoiceKeys(), (std::vector<std::string>{"a", "c", "b", "d"}));
    // a and d belong to other languages and get no row, although they keep their places in the
    // module's order.
    EXPECT_EQ(VoiceRows(), (std::vector<std::string>{"c", "b"}));
    // The row that shows the voice found for the language, not its
    // position in the whole list.
    EXPECT_EQ(Module().GetVoiceList().GetCurrentIndex(), 0);
    // Shown again, even by another method, the list is not ordered again.
    forLanguage->Set(false);
    Command("create_voices");
    EXPECT_EQ(VoiceRows(), (std::vector<std::string>{"a", "c", "b", "d"}));
    // The log was captured over both commands, so a single line proves that the second one did not
    // sort.
    EXPECT_EQ(log.Count("Legacy sort order method"), 1);
    // "voice_for_lang" picks the row that shows the language's voice, and
    // row 0 for a language without voice.
    forLanguage->Set(true);
    Command("create_voices");
    IMODEL* voiceForLang = FindModel(MODEL_KIND_CALL, "regional.voice_for_lang");
    ASSERT_NE(voiceForLang, nullptr);
    struct Case {
        const char* key;
        int32_t row;
    };
    // German has a voice, but no row shows it while the list is limited to English, so it ends at
    // row 0 like Italian, which has no voice. An empty key leaves the current row as it is.
    for (const Case& c : {Case{"english", 0}, Case{"italian", 0}, Case{"german", 0}, Case{"", 1}}) {
        // Each case starts from row 1, so a result of 0 can only come from the command.
        Module().GetVoiceList().SetCurrentIndex(1);
        VARIANT_ARRAY stack;
        stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 1, -1);
        args.SetString(0, CSTRING::ConstructCopy(c.key));
        static_cast<CALL_MODEL*>(voiceForLang)->Invoke(args);
        EXPECT_EQ(Module().GetVoiceList().GetCurrentIndex(), c.row) << c.key;
    }
}

// A language can name a registered icon with flag_icon or bring its own image with flag. The icons
// are attached when the list is made and taken away when it is dropped.
TEST_F(RecordListsTest, RowsGetTheirFlagIconsAndLoseThemWhenDropped) {
    SERVICE_REF<IICON_MANAGER> icons;
    ASSERT_TRUE(icons.Acquire());
    const ICON_ENTRY entry{CSTRING::ConstructLiteral("flag_de.bmp"), 0};
    // Registered before the languages are listed, under the "sys/" prefix, while the German
    // package names it without that prefix.
    const int32_t system = icons->RegisterIcon(CSTRING::ConstructLiteral("sys/flag_de"), &entry, 1);
    ASSERT_NE(system, -1);
    Language("de.zip", "german", 1031, "Deutsch", "flag_icon=flag_de\r\n");
    Language("en.zip", "english", 1033, "English", "flag=pics\\en.bmp\r\n");
    Language("fr.zip", "french", 1036, "Francais", "flag_icon=no_such_icon\r\n");
    Language("it.zip", "italian", 1040, "Italiano", "flag=..\\..\\it.bmp\r\n");
    WriteLuaVoice("en_v.zip", "en_voice", "english");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    Command("create_languages");
    ASSERT_EQ(LanguageRows(), (std::vector<std::string>{"german", "english", "french", "italian"}));
    EXPECT_EQ(Module().GetLanguageList().GetCurrentIndex(), 1);
    EXPECT_EQ(Module().GetLanguage(0)->GetIcon(), system);
    const int32_t image = Module().GetLanguage(1)->GetIcon();
    ASSERT_GE(image, 0);
    EXPECT_NE(image, system);
    const std::string name = ToStd(icons->GetIconName(image));
    // The registered name carries the package path as well as the image path, so equal image names
    // in two packages would not collide. The ending compared is the 11 characters of the image
    // path.
    EXPECT_EQ(name.rfind("regional/", 0), 0u) << name;
    EXPECT_NE(name.find("lang\\en.zip"), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 11), "pics\\en.bmp") << name;
    EXPECT_EQ(Module().GetLanguage(2)->GetIcon(), -1);
    // An image path that would leave its package registers nothing.
    EXPECT_EQ(Module().GetLanguage(3)->GetIcon(), -1);
    // The number after the last image has no name, which shows that the refused path was not
    // registered under another record's back.
    EXPECT_EQ(ToStd(icons->GetIconName(image + 1)), "");
    // The image is registered once.
    Command("create_languages");
    // Making the list again finds the image already registered and gives the same number.
    EXPECT_EQ(Module().GetLanguage(1)->GetIcon(), image);

    Command("drop_languages");
    EXPECT_EQ(Module().GetLanguageList().GetSize(), 0);
    for (int32_t i = 0; i < Module().GetLanguageCount(); ++i) {
        LANGUAGE_RECORD* record = Module().GetLanguage(i);
        EXPECT_EQ(record->GetIcon(), -1) << i;
        // Dropping the list also releases the records behind it, except the active language, which
        // stays loaded because it is still in use.
        EXPECT_EQ(record->IsLoaded(), record->IsActive()) << i;
    }
}

// The global current language record must be the module's own at every stage: after the loading
// and the ordering, after a new loading, and once the module is gone.
TEST_F(RecordListsTest, TheCollatorsLanguageFollowsTheCurrentIndexAndNeverOutlivesItsRecord) {
    // Keys that differ in case only: both stay, the first becomes current.
    Language("a_en.zip", "English", 1033, "American");
    Language("b_en.zip", "english", 2057, "English");
    WriteLuaVoice("en_v.zip", "en_voice", "english");
    // This LCID belongs to b_en alone, so the loading makes it current, and the change to a_en
    // below is the work of the command.
    AddConfig("[regional]\nlanguage_lcid=2057\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    ASSERT_EQ(Narrow(Module().CurrentLanguageRecord()->GetPath()), "lang\\b_en.zip");
    Command("create_languages");
    // Pruning compares keys exactly, so "English" and "english" are two languages here, while
    // equal keys would have left one.
    EXPECT_EQ(Module().GetLanguageCount(), 2);
    EXPECT_EQ(Narrow(Module().CurrentLanguageRecord()->GetPath()), "lang\\a_en.zip");
    EXPECT_EQ(GetCurrentLanguageRecord(), Module().CurrentLanguageRecord());
    // A new loading empties the rows it would leave dangling.
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    // The rows point at records that a loading replaces, so the list has to be empty until the
    // command fills it again.
    EXPECT_EQ(Module().GetLanguageList().GetSize(), 0);
    EXPECT_EQ(GetCurrentLanguageRecord(), Module().CurrentLanguageRecord());
    DropModule();
    // With the module its records are gone, so the global pointer must be null and not point at a
    // freed one.
    EXPECT_EQ(GetCurrentLanguageRecord(), nullptr);
}

// The alternative dictionary is remembered by the position of its language. Ordering moves the
// languages, so a position kept over it would answer for the wrong one.
TEST_F(RecordListsTest, OrderingForgetsTheAlternativeDictionaryFoundByPosition) {
    Language("a_it.zip", "italian", 1040, "Italiano");
    Language("b_fr.zip", "french", 1036, "Francais", "", "hello=Bonjour\r\n");
    // The odd name sorts English last, after Espanol and Italiano. Spanish therefore takes
    // position 1; with the name English it would not.
    Language("c_en.zip", "english", 1033, "Zenglish");
    Language("d_es.zip", "spanish", 1034, "Espanol");
    WriteLuaVoice("en_v.zip", "en_voice", "english");
    AddConfig("[regional]\nlang_order=french\n");
    ASSERT_TRUE(Module().LoadLanguageAndVoice());
    const CSTRING hello = CSTRING::ConstructLiteral("hello");
    EXPECT_EQ(Narrow(Module().TranslateWithLanguage(1036, hello)), "Bonjour");
    // French is at position 1 in the order of the files, and this is the position the ordering
    // below gives to another language.
    ASSERT_EQ(Module().GetAlternativeDictionaryIndex(), 1);
    Command("create_languages");
    // Spanish now stands where French stood: it has no dictionary of its own.
    ASSERT_EQ(Module().FindLanguageByLcid(1034), 1);
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), -1);
    // Had position 1 been kept, Spanish would have answered "Bonjour". Without a dictionary of its
    // own it gives the key back.
    EXPECT_EQ(Narrow(Module().TranslateWithLanguage(1034, hello)), "hello");
    // French is found again at its new position 0, so forgetting the position costs no more than a
    // new search.
    EXPECT_EQ(Narrow(Module().TranslateWithLanguage(1036, hello)), "Bonjour");
    // The current language's own LCID opens no dictionary.
    Module().CloseAlternativeDictionary();
    EXPECT_EQ(Narrow(Module().TranslateWithLanguage(1033, hello)), "hello");
    EXPECT_EQ(Module().GetAlternativeDictionaryIndex(), -1);
}

}  // namespace

}  // namespace record_lists_test
