/*
 * Checks how a key becomes a text: through aliases, the groups of the language file, the English
 * file and finally the key itself, which is learned once texts are loaded. A test writes its
 * dictionaries and configuration, loads text type 0 or the voice type 1, and then translates. Load
 * and Unload work per type, so the order of these calls decides what a lookup finds. The last test
 * covers key hashing and escapes on DICTIONARY directly, without a repository.
 */
#include "databind/localization/localization.h"

#include "tests/databind/localization/localization_test_support.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace localization_test {
namespace {

// Some keys collide on purpose to show which entry wins: SCREEN stands in two groups, DUP twice in
// one, and BOTH also in the English file.
const char LANGUAGE_FILE[] =
    "[config]\n"
    "r2l=1\n"
    "[0_0]\n"
    "SCREEN=screen text\n"
    "[words]\n"
    "BOTH=Language\n"
    "SCREEN=words text\n"
    "DUP=first\n"
    "DUP=second\n"
    "\"say \\\"hi\\\"\"=Quoted\n"
    "ML=Line\\nTwo\n"
    "SLASH=a\\\\b\\q\n"
    "REPLACED=A and A\n"
    "NEW=the new text\n"
    "[extra]\n"
    "EXTRA=extra text\n";

const char ENGLISH_FILE[] =
    "[words]\n"
    "BOTH=English\n"
    "ONLY_EN=English only\n";

class LocalizationTest : public LocalizationFixture {
protected:
    void WriteDictionaries() {
        WriteAppFile("i18n/dictionary.lang", LANGUAGE_FILE);
        WriteAppFile("config/english.lang", ENGLISH_FILE);
    }
    std::string Tr(const char* key) { return Narrow(Localization()->Translate(key, 0)); }
};

TEST_F(LocalizationTest, MissingKeysAreLearnedOnceLoaded) {
    LOCALIZATION* service = Localization();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(GetLocalization(), service);
    // Before a load the whole key comes back. After it, a missing key answers the part behind "~",
    // here "%d min".
    EXPECT_EQ(Tr("TIMESPAN~%d min"), "TIMESPAN~%d min");
    service->Load(WSTRING(), 0);
    const char16_t* learned = service->Translate("TIMESPAN~%d min", 0);
    EXPECT_EQ(Narrow(learned), "%d min");
    // Learned: the same text comes back, and the report finds it now.
    EXPECT_EQ(service->Translate("TIMESPAN~%d min", 0), learned);
    EXPECT_EQ(service->TranslateOrReport("TIMESPAN~%d min", 0, false), learned);
    // With nothing before the "~" the key is not split.
    EXPECT_EQ(Tr("~whole"), "~whole");
    EXPECT_EQ(Tr("GECOOR_N"), "GECOOR_N");
    EXPECT_EQ(Tr(""), "");
    EXPECT_EQ(Narrow(service->Translate(Wide("a~b"), 0)), "b");
}

TEST_F(LocalizationTest, TranslateOrReportLogsEveryMissAndLearnsNothing) {
    LOCALIZATION* service = Localization();
    service->Load(WSTRING(), 0);
    test_support::LOG_CAPTURE log("i18n");
    const std::string line = "Localization for \"K\" not found in type 0";
    EXPECT_EQ(service->TranslateOrReport("K", 0, false), nullptr);
    EXPECT_EQ(service->TranslateOrReport(Wide("K"), 0), nullptr);
    EXPECT_EQ(log.Count("i18n", 3, line), 2) << log.Dump();
    // The last argument silences the report, so the count stays at 2.
    EXPECT_EQ(service->TranslateOrReport("K", 0, true), nullptr);
    EXPECT_EQ(log.Count(line), 2);
    EXPECT_EQ(service->TranslateOrReport("K", 1, false), nullptr);   // type 1 is not loaded
    EXPECT_EQ(log.Count("Localization for \"K\" not found in type 1"), 1);

    AddConfig("[debug]\nannounce_desc_key=1\n");
    // The service already exists, so the new setting has to be read in explicitly. A miss then
    // answers the key itself where it answered null before.
    service->ReadStartupSettings();
    EXPECT_EQ(Narrow(service->TranslateOrReport("K", 0, false)), "K");
    EXPECT_EQ(log.Count(line), 3);
    // Still nothing learned: the miss is reported again.
    EXPECT_EQ(Narrow(service->TranslateOrReport("K", 0, true)), "K");
    EXPECT_EQ(log.Count(line), 3);
}

TEST_F(LocalizationTest, LanguageFileGroupsThenEnglishThenLearned) {
    WriteDictionaries();
    AddConfig("[debug]\nextra_lang_group=extra\n");
    LOCALIZATION* service = Localization();
    std::vector<CSTRING> names;
    service->GetGroupNames(names, 0);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].GetText(), "0_0");
    EXPECT_STREQ(names[1].GetText(), "words");
    EXPECT_STREQ(names[2].GetText(), "extra");
    // The same vector is passed again: the two names replace the earlier three and are not added
    // to them.
    service->GetGroupNames(names, 1);
    EXPECT_EQ(names.size(), 2u);

    service->Load(WSTRING(), 0);
    EXPECT_EQ(Tr("BOTH"), "Language");
    EXPECT_EQ(Tr("ONLY_EN"), "English only");
    EXPECT_EQ(Tr("DUP"), "first");
    EXPECT_EQ(Tr("SCREEN"), "screen text");   // the screen-size group comes before "words"
    EXPECT_EQ(Tr("EXTRA"), "extra text");
    EXPECT_EQ(Tr("say \"hi\""), "Quoted");
    EXPECT_EQ(Tr("ML"), "Line\nTwo");
    // The unknown escape \q keeps its backslash, while the double backslash becomes one.
    EXPECT_EQ(Tr("SLASH"), "a\\b\\q");
    // Voice texts have no extra group and are a type of their own.
    service->Load(WSTRING(), 1);
    EXPECT_EQ(Narrow(service->Translate("EXTRA", 1)), "EXTRA");
}

TEST_F(LocalizationTest, ScreenSizeNamesTheFirstGroup) {
    AddConfig("[rawdisplay]\nscreen_x=480\nscreen_y=272\n");
    std::vector<CSTRING> names;
    Localization()->GetGroupNames(names, 0);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].GetText(), "480_272");
}

TEST_F(LocalizationTest, AliasesRedirectKeys) {
    WriteDictionaries();
    AddConfig("[lang.aliases]\nx=OLD=NEW\ny=A=B=C\nz=MISSING=GONE\n");
    LOCALIZATION* service = Localization();
    service->ReadStartupSettings();
    // Aliases work before a load too: the answer is then the key that the alias leads to.
    EXPECT_EQ(Tr("OLD"), "NEW");
    EXPECT_EQ(Tr("A"), "A");   // three parts: no alias
    service->Load(WSTRING(), 0);
    EXPECT_EQ(Tr("OLD"), "the new text");
    test_support::LOG_CAPTURE log("i18n");
    EXPECT_EQ(service->TranslateOrReport("MISSING", 0, false), nullptr);
    // The report names the key that was asked for, not GONE, its alias target.
    EXPECT_EQ(log.Count("Localization for \"MISSING\" not found in type 0"), 1) << log.Dump();
    // A miss is learned under the key as given, from the key as given.
    EXPECT_EQ(Tr("MISSING"), "MISSING");
}

TEST_F(LocalizationTest, ReplacementsApplyToLoadedTexts) {
    WriteDictionaries();
    LOCALIZATION* service = Localization();
    service->AddReplacement(Wide("A"), Wide("X"));
    service->AddReplacement(Wide("A"), Wide("B"));   // the same from text: its to text changes
    service->Load(WSTRING(), 0);
    // Dictionary texts have just the first match replaced, while ApplyReplacements changes each
    // match in the text it is given.
    EXPECT_EQ(Tr("REPLACED"), "B and A");
    WSTRING text = Wide("A and A");
    service->ApplyReplacements(text);
    EXPECT_EQ(Narrow(text), "B and B");
    // Learned texts follow the dictionary rule too.
    EXPECT_EQ(Tr("T~A or A"), "B or A");
    // Unloading also drops the replacements, so the same call now leaves the text alone.
    service->Unload(0);
    text = Wide("A");
    service->ApplyReplacements(text);
    EXPECT_EQ(Narrow(text), "A");
}

TEST_F(LocalizationTest, RightToLeftLastsUntilUnload) {
    WriteDictionaries();
    LOCALIZATION* service = Localization();
    EXPECT_FALSE(service->IsRightToLeft());
    service->Load(WSTRING(), 0);
    EXPECT_TRUE(service->IsRightToLeft());
    // The direction belongs to type 0, so loading and unloading type 1 must not clear it.
    service->Load(WSTRING(), 1);
    service->Unload(1);
    EXPECT_TRUE(service->IsRightToLeft());
    EXPECT_EQ(Tr("BOTH"), "Language");
    service->Unload(0);
    EXPECT_FALSE(service->IsRightToLeft());
    EXPECT_EQ(Tr("BOTH"), "BOTH");
}

TEST_F(LocalizationTest, LongTextTestWrapsLoadedTextsOnly) {
    WriteDictionaries();
    AddConfig("[debug]\nlongi18n=1\n");
    LOCALIZATION* service = Localization();
    service->Load(WSTRING(), 0);
    EXPECT_EQ(Tr("BOTH"), "XXXXXXXXXX XXXXXXXXXX XXXXXXXXXX Language XXXXXXXXXX XXXXXXXXXX XXXXXXXXXX");
    // A learned text is not wrapped.
    EXPECT_EQ(Tr("NOT~there"), "there");
}

TEST_F(LocalizationTest, LongKeysAnsweredThemselvesAreCut) {
    const std::string key(600, 'k');
    const std::string answer = Tr(key.c_str());
    // Before a load the answer is cut to 511 characters. The learned copy below keeps all 600.
    EXPECT_EQ(answer, std::string(511, 'k'));
    Localization()->Load(WSTRING(), 0);
    EXPECT_EQ(Tr(key.c_str()), key);   // learned keys keep their length
}

TEST_F(LocalizationTest, VoiceTextsComeFromTheVoiceFile) {
    WriteDictionaries();
    WriteAppFile("i18n/dictionary.voice", "[words]\nBOTH=spoken\n");
    LOCALIZATION* service = Localization();
    service->Load(WSTRING(), 1);
    service->Load(WSTRING(), 1);   // loads afresh
    EXPECT_EQ(Narrow(service->Translate("BOTH", 1)), "spoken");
    // Type 0 was not loaded, so the word from the voice file must not show up here.
    EXPECT_EQ(Narrow(service->Translate("BOTH", 0)), "BOTH");
    service->UnloadAll();
    EXPECT_EQ(Narrow(service->Translate("BOTH", 1)), "BOTH");
}

TEST(DictionaryTest, KeyHashAndEscapes) {
    // The hash packs the first byte, the second, the last and the length, from the top down. "AB"
    // gives 65, 66, 66, 2, and for "A" the second place is 0.
    EXPECT_EQ(DICTIONARY::KeyHash("AB", 2), (65u << 24) + (66u << 16) + (66u << 8) + 2u);
    EXPECT_EQ(DICTIONARY::KeyHash("A", 1), (65u << 24) + (65u << 8) + 1u);
    const std::string longKey(300, '\xE9');
    // The length stops at 255 and does not wrap, which would give 44 for 300. Bytes above 127
    // count as unsigned.
    EXPECT_EQ(DICTIONARY::KeyHash(longKey.data(), longKey.size()), (0xE9u << 24) + (0xE9u << 16) + (0xE9u << 8) + 255u);
    // Known escapes are resolved, while \x and the single backslash at the end stay as they are.
    std::u16string text = u"a\\nb\\fc\\\\d\\\"e\\xf\\";
    DICTIONARY::ResolveEscapes(text);
    EXPECT_EQ(text, u"a\nb\fc\\d\"e\\xf\\");
}

}  // namespace
}  // namespace localization_test
