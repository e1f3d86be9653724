// The regional module's parts on their own: the records' index rules and
// their release rule, and the searches' translation through another
// language's dictionary, which says whether it found a text so that the
// module can fall back to its own localization.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/text_types.h"
#include "regional/regional_records.h"
#include "regional/regional_searches.h"
#include "tests/regional/regional_test_support.h"

namespace regional_parts_test {

namespace {

using regional_test::StoredZip;
using regional_test::Utf16Le;

class RegionalPartsTest : public regional_test::RegionalTest {
protected:
    // The records go before the services they were read through.
    void TearDown() override {
        records_.Clear();
        regional_test::RegionalTest::TearDown();
    }
    // "lang/<name>.zip" of the key and LCID with more entries, added to the
    // records.
    void AddLanguage(const std::string& name, const std::string& key, int32_t lcid,
                     std::vector<std::pair<std::string, std::string>> more = {}) {
        const std::string path = "lang/" + name + ".zip";
        const std::u16string info = u"[info]\r\nlanguagekey=" + WidenLatin1(key) + u"\r\nlcid=" +
                                    WidenLatin1(std::to_string(lcid)) + u"\r\n";
        more.insert(more.begin(), {"info.ini", Utf16Le(info, true)});
        WriteContent(path, StoredZip(more));
        records_.AddLanguage(std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(path))));
    }
    void AddVoice(const std::string& name) {
        const std::string path = "voice/" + name + ".zip";
        const std::u16string info = u"[info]\r\nvoicekey=" + WidenLatin1(name) + u"\r\nlanguagekey=english\r\n";
        WriteContent(path, StoredZip({{"info.ini", Utf16Le(info, true)}}));
        records_.AddVoice(std::make_unique<VOICE_RECORD>(FromStd(WidenLatin1(path))));
    }

    REGIONAL_RECORDS records_;
};

TEST_F(RegionalPartsTest, RecordsAnswerOnlyForIndicesInsideTheirLists) {
    AddLanguage("a", "english", 1033);
    AddLanguage("b", "german", 1031);
    AddVoice("v0");
    records_.AddLanguage(nullptr);
    records_.AddVoice(nullptr);
    ASSERT_EQ(records_.GetLanguageCount(), 2);
    ASSERT_EQ(records_.GetVoiceCount(), 1);
    struct Case {
        int32_t language;
        int32_t voice;
        bool languageFound;
        bool voiceFound;
    };
    const Case cases[] = {
        {-1, -1, false, false}, {0, 0, true, true}, {1, 1, true, false}, {2, -2, false, false}, {-5, 7, false, false},
    };
    for (const Case& c : cases) {
        records_.SetCurrentLanguageIndex(c.language);
        records_.SetCurrentVoiceIndex(c.voice);
        EXPECT_EQ(records_.CurrentLanguageRecord() != nullptr, c.languageFound) << c.language;
        EXPECT_EQ(records_.CurrentLanguageRecord(), records_.GetLanguage(c.language)) << c.language;
        EXPECT_EQ(records_.CurrentVoiceRecord() != nullptr, c.voiceFound) << c.voice;
        EXPECT_EQ(records_.CurrentVoiceRecord(), records_.GetVoice(c.voice)) << c.voice;
    }
    EXPECT_EQ(records_.FindLanguageByPath(WSTRING::ConstructLiteral(u"lang/b.zip")), 1);
    EXPECT_EQ(records_.FindLanguageByPath(WSTRING::ConstructLiteral(u"lang/B.zip")), -1);
    EXPECT_EQ(records_.FindVoiceByPath(WSTRING::ConstructLiteral(u"voice/v0.zip")), 0);
    EXPECT_EQ(records_.FindVoiceByPath(WSTRING::ConstructLiteral(u"lang/a.zip")), -1);

    records_.Clear();
    EXPECT_EQ(records_.GetLanguageCount(), 0);
    EXPECT_EQ(records_.GetVoiceCount(), 0);
    EXPECT_EQ(records_.CurrentLanguageRecord(), nullptr);
}

TEST_F(RegionalPartsTest, ReleaseUnloadsOnlyAnInactiveRecordWhileReleasing) {
    AddLanguage("a", "english", 1033);
    LANGUAGE_RECORD& record = *records_.GetLanguage(0);
    struct Case {
        bool release;
        bool active;
        bool loadedAfter;
    };
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        record.EnsureLoaded();
        ASSERT_TRUE(record.IsLoaded());
        record.SetActive(c.active);
        records_.SetReleaseRecords(c.release);
        records_.Release(record);
        EXPECT_EQ(record.IsLoaded(), c.loadedAfter) << c.release << c.active;
        record.SetActive(false);
    }
    // The unloaders spare the active records whatever the release rule.
    AddLanguage("b", "german", 1031);
    records_.GetLanguage(0)->EnsureLoaded();
    records_.GetLanguage(1)->EnsureLoaded();
    records_.GetLanguage(1)->SetActive(true);
    records_.UnloadInactiveLanguages();
    EXPECT_FALSE(records_.GetLanguage(0)->IsLoaded());
    EXPECT_TRUE(records_.GetLanguage(1)->IsLoaded());
    records_.GetLanguage(1)->SetActive(false);
}

TEST_F(RegionalPartsTest, DictionaryTranslationSaysWhetherItFoundTheText) {
    const std::string dictionary = Utf16Le(u"[words]\r\nhello=Bonjour\r\nempty=\r\n", true);
    AddLanguage("en", "english", 1033);
    AddLanguage("fr", "french", 1036, {{"i18n/Dictionary.lang", dictionary}});
    AddLanguage("nl", "dutch", 1043);
    AddLanguage("de", "german", 1031, {{"i18n/Dictionary.lang", Utf16Le(u"[other]\r\nhello=Hallo\r\n", true)}});
    records_.SetCurrentLanguageIndex(0);
    REGIONAL_SEARCHES searches(records_);
    struct Case {
        const char* what;
        uint32_t lcid;
        const char* text;
        bool found;
        std::u16string value;
        int32_t openIndex;
    };
    const Case cases[] = {
        {"the current language", 1033, "hello", false, u"", -1},
        {"an unknown LCID", 3082, "hello", false, u"", -1},
        {"a word of the other language", 1036, "hello", true, u"Bonjour", 1},
        {"a missing word", 1036, "missing", false, u"", 1},
        {"an empty word", 1036, "empty", false, u"", 1},
        {"a package without a dictionary", 1043, "hello", false, u"", -1},
        {"a dictionary without words", 1031, "hello", false, u"", 3},
        {"the first language again", 1036, "hello", true, u"Bonjour", 1},
    };
    for (const Case& c : cases) {
        WSTRING value;
        EXPECT_EQ(searches.TranslateWithDictionary(c.lcid, CSTRING::ConstructCopy(c.text), value), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(ToStd(value), c.value) << c.what;
        }
        EXPECT_EQ(searches.GetAlternativeDictionaryIndex(), c.openIndex) << c.what;
    }
    searches.CloseAlternativeDictionary();
    EXPECT_EQ(searches.GetAlternativeDictionaryIndex(), -1);
    // The searches never move the current language.
    EXPECT_EQ(records_.GetCurrentLanguageIndex(), 0);
}

}  // namespace

}  // namespace regional_parts_test
