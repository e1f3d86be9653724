// The collator over the files of the application root: its tables, the
// cached global collation table, the current language's collation, and
// comparison, keys and character folding.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/text_types.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"
#include "regional/collator.h"
#include "regional/language_changed_event.h"
#include "regional/language_record.h"
#include "regional/slots.h"
#include "tests/regional/regional_test_support.h"

namespace collator_test {

namespace {

using regional_test::StoredZip;
using regional_test::Utf16Le;

constexpr char16_t A_UMLAUT = u'\u00E4';

// Base in the upper 16 bits plus the offset. A character's own value with offset 0 is what it
// weighs when the table has no entry for it.
uint32_t W(char16_t base, int32_t offset) { return (uint32_t(base) << 16) + static_cast<uint32_t>(offset); }

class CollatorTest : public regional_test::RegionalTest {
protected:
    void SetModified(const std::string& devicePath, int secondsAgo) {
        std::filesystem::last_write_time(device_.Host(devicePath), now_ - std::chrono::seconds(secondsAgo));
    }
    // Gives the path under which the cache stores the named entry, or an empty path when the
    // preload manager cannot be acquired.
    WSTRING CachePath(const char* name) {
        SERVICE_REF<IPRELOADMANAGER> preload;
        WSTRING path;
        if (preload.Acquire()) preload->GetPath(&path, CSTRING::ConstructCopy(name));
        return path;
    }
    // Read once per test, so two SetModified calls with the same secondsAgo give the same time
    // stamp. With a fresh clock reading in each call the stamps would differ and the cache would
    // not be used.
    const std::filesystem::file_time_type now_ = std::filesystem::file_time_type::clock::now();
    // The tests look at the collator right after this call without pumping events, so they rely on
    // the listeners having run when Fire returns.
    void FireLanguageChanged() {
        const EMPTY_EVENT_PAYLOAD payload{};
        LANGUAGE_CHANGED_EVENT::Fire(LANGUAGE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    }
    // A language package below the "content" root, with a collation
    // text when one is given.
    void WriteLanguage(const std::string& name, const std::u16string* collation) {
        // The info entry is written in either case, so a language without a collation differs from
        // one that has it only by the missing collation.txt.
        std::vector<std::pair<std::string, std::string>> entries = {
            {"info.ini", Utf16Le(u"[info]\r\nlcid=7\r\n", true)}};
        if (collation) entries.push_back({"collation.txt", Utf16Le(*collation, true)});
        WriteContent(name, StoredZip(entries));
    }
};

TEST_F(CollatorTest, ReadsEveryTableFromTheConfigFolder) {
    // Two characters and 20 dots are 22, of which the collator keeps the first 15: the two and 13
    // dots.
    WriteConfigTable("removechars.txt", u"-'" + std::u16string(20, u'.'));
    // 1104 characters are written and 1023 kept. The hyphen is also a removal character, so it is
    // missing from the effective separators, which begin with " ,/;" instead of " -,/;".
    WriteConfigTable("separators.txt", u" -,/" + std::u16string(1100, u';'));
    WriteConfigTable("charmap.txt", u"a=\u00E4\u00E0\r\n&=saint-st mount");
    WriteConfigTable("collation.txt", u"\u00E4=a+1");
    WriteConfigTable("equivalence.txt", u"[streets]\r\nstreet st\r\n");
    WriteConfigTable("equivalence_ext.txt", u"[extra]\r\nx y\r\n");
    WriteApp("config/letter_replace.txt",
             Utf16Le(u"[fr]\r\nae=\u00E4\r\ne=\u00E9\r\n[de]\r\noe=\u00F6\r\nae=\u00E4\r\n", true));
    AddConfig("[interface]\nhiragana_katakana=1\n");

    std::unique_ptr<COLLATOR> collator = MakeCollator();
    EXPECT_EQ(collator->GetRemovalCharacters(), u"-'" + std::u16string(13, u'.'));
    EXPECT_EQ(collator->GetSeparators().size(), 1023u);
    EXPECT_EQ(collator->GetEffectiveSeparators().substr(0, 4), u" ,/;");
    // The hyphen in "saint-st" still splits the phrase line, although it is not among the
    // effective separators.
    EXPECT_EQ(collator->GetCharMapTable().GetPhrases(), (std::vector<std::u16string>{u"saint", u"st", u"mount"}));
    // The capital letter has no entry of its own: it is lower-cased to U+00E0 first, which the
    // table maps to a.
    EXPECT_EQ(collator->GetCharMap().MapChar(u'\u00C0'), u'a');
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'a', 1));
    EXPECT_NE(collator->GetEquivalences().Find("streets"), nullptr);
    EXPECT_EQ(collator->GetEquivalences().Find("extra"), nullptr);  // only with use_extended_equivalence
    EXPECT_TRUE(collator->IsHiraganaKatakana());

    const auto& letters = collator->GetLetterReplacement().GetSections();
    using PAIRS = LETTER_REPLACEMENT::PAIRS;
    // The section with the empty name merges the named ones. "de" comes first with ae and oe, then
    // "fr" adds only e, because its ae pair is already there.
    ASSERT_EQ(letters.count(u""), 1u);
    // Sections and keys in ascending order, each distinct pair once.
    EXPECT_EQ(letters.at(u""), (PAIRS{{u"ae", u"\u00E4"}, {u"oe", u"\u00F6"}, {u"e", u"\u00E9"}}));
    EXPECT_EQ(letters.at(u"de"), (PAIRS{{u"ae", u"\u00E4"}, {u"oe", u"\u00F6"}}));
    EXPECT_EQ(letters.at(u"fr"), (PAIRS{{u"ae", u"\u00E4"}, {u"e", u"\u00E9"}}));

    // The setting takes effect when a collator is made, so the check needs a new one.
    AddConfig("[interface]\nuse_extended_equivalence=1\n");
    EXPECT_NE(MakeCollator()->GetEquivalences().Find("extra"), nullptr);
}

TEST_F(CollatorTest, MissingFilesGiveEmptyTables) {
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    EXPECT_TRUE(collator->GetCollationTable().GetEntries().empty());
    EXPECT_TRUE(collator->GetSeparators().empty());
    EXPECT_TRUE(collator->GetCharMapTable().GetPhrases().empty());
    // There is one section even without a file, so a filled section map does not show that the
    // file was read.
    EXPECT_EQ(collator->GetLetterReplacement().GetSections().size(), 1u);
    EXPECT_FALSE(collator->IsHiraganaKatakana());
}

TEST_F(CollatorTest, CacheHoldsWhileTheCollationFileKeepsItsTimeStamp) {
    const std::string file = "/app/config/collation.txt";
    WriteConfigTable("collation.txt", u"\u00E4=a+1");
    // The stamp is set explicitly after each write, since writing the file gives it a new time.
    SetModified(file, 100);
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'a', 1));

    // Same time stamp, other text: the cached table is used.
    WriteConfigTable("collation.txt", u"\u00E4=b+2");
    SetModified(file, 100);
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'a', 1));

    // Touched: parsed again, and cached anew.
    SetModified(file, 50);
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'b', 2));
    // A third text under the stamp of the second: getting b+2 back shows that the second parse
    // replaced the cache entry. Had it only been used and not stored, c+3 would appear here.
    WriteConfigTable("collation.txt", u"\u00E4=c+3");
    SetModified(file, 50);
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'b', 2));
}

TEST_F(CollatorTest, TruncatedCacheEntryIsParsedAfresh) {
    const std::string file = "/app/config/collation.txt";
    WriteConfigTable("collation.txt", u"\u00E4=a+1\r\nb=c+2");
    SetModified(file, 100);
    // Made only for its side effect of storing the parsed table, with two entries, in the cache.
    MakeCollator();
    // The stamp stays the same, so an intact entry would still be used and give a+1. Only a
    // refused entry lets d+4 through.
    WriteConfigTable("collation.txt", u"\u00E4=d+4");
    SetModified(file, 100);
    // The stored entry cut short: its count no longer fits.
    auto* persistency = static_cast<IPERSISTENCYMANAGER*>(persistency_);
    void* data = nullptr;
    uint32_t size = 0;
    const WSTRING path = CachePath("indexer_collation");
    ASSERT_TRUE(persistency->LoadFile(CSTRING::ConstructLiteral("cache"), path, &data, &size, 0, 0));
    // A header of 12 bytes and two entries of 6 make 24. Cut by 4, the 20 bytes left hold the
    // header, one whole entry and 2 bytes of the second, while the count still says two.
    ASSERT_EQ(size, 12u + 2 * 6);
    ASSERT_TRUE(persistency->SaveFile(CSTRING::ConstructLiteral("cache"), path, data, size - 4, 0, 0, -1));
    // The loaded buffer belongs to the caller, and it is also the source of the save above, so it
    // is freed only afterwards.
    FreeMemory(data);
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'd', 4));
}

TEST_F(CollatorTest, ConfiguredCollationFileIsCachedUnderItsName) {
    WriteConfigTable("other.txt", u"\u00E4=e+5");
    // The cache name is "indexer_" and the file's name without folder and extension:
    // config/other.txt gives indexer_other, as collation.txt gives indexer_collation. Two
    // configured files thus do not overwrite each other's entry unless they share that name.
    AddConfig("[interface]\ncollation_config=config/other.txt\n");
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'e', 5));
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(static_cast<IPERSISTENCYMANAGER*>(persistency_)
                    ->LoadFile(CSTRING::ConstructLiteral("cache"), CachePath("indexer_other"), &data, &size, 0, 0));
    FreeMemory(data);
    // One entry: 12 bytes of header and 6 for the umlaut.
    EXPECT_EQ(size, 12u + 6);
}

TEST_F(CollatorTest, LanguageChangeLoadsTheLanguagesCollation) {
    WriteConfigTable("collation.txt", u"\u00E4=a+1");
    const std::u16string german = u"\u00E4=z+9";
    WriteLanguage("de.zip", &german);
    // This package exists but has no collation text, while none.zip below is not written at all.
    // Both ways of having no collation are to end the same.
    WriteLanguage("en.zip", nullptr);
    std::unique_ptr<COLLATOR> collator = MakeCollator();

    // No current language yet: nothing changes.
    FireLanguageChanged();
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'a', 1));

    LANGUAGE_RECORD de(WSTRING::ConstructLiteral(u"de.zip"));
    LANGUAGE_RECORD en(WSTRING::ConstructLiteral(u"en.zip"));
    LANGUAGE_RECORD missing(WSTRING::ConstructLiteral(u"none.zip"));
    SetCurrentLanguageRecord(&de);
    FireLanguageChanged();
    // The language's table takes the place of the global one, whose a+1 no longer applies.
    // Changing on to en does not bring a+1 back, so the weights then depend on which language came
    // before.
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'z', 9));
    // A language without its own collation keeps the table loaded before.
    for (LANGUAGE_RECORD* language : {&en, &missing}) {
        SetCurrentLanguageRecord(language);
        FireLanguageChanged();
        EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'z', 9));
    }
}

TEST_F(CollatorTest, ForcedGlobalCollationStaysThroughLanguageChanges) {
    WriteConfigTable("collation.txt", u"\u00E4=a+1");
    const std::u16string german = u"\u00E4=z+9";
    WriteLanguage("de.zip", &german);
    // Set before the collator is made, so that it is in force from the start.
    AddConfig("[regional]\nforce_global_collation=1\n");
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    LANGUAGE_RECORD de(WSTRING::ConstructLiteral(u"de.zip"));
    SetCurrentLanguageRecord(&de);
    FireLanguageChanged();
    // The event and this direct call are two ways to load a language's collation, and the setting
    // has to hold against both.
    collator->ReloadLanguageCollation();
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'a', 1));
}

TEST_F(CollatorTest, LanguageReadyPhaseLoadsTheLanguagesCollation) {
    const std::u16string german = u"\u00E4=z+9";
    WriteLanguage("de.zip", &german);
    LANGUAGE_RECORD de(WSTRING::ConstructLiteral(u"de.zip"));
    SetCurrentLanguageRecord(&de);
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    // A current language alone is not enough: before the start-up phase is reached nothing is
    // loaded, and as no global file exists the umlaut has its own value.
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(A_UMLAUT, 0));
    director_->Start();
    // Pumping runs the start-up phases in which the waiting collator gets the language's table.
    ASSERT_TRUE(PumpToPhase(PHASE_CONTENT_READY));
    EXPECT_EQ(collator->Weight(A_UMLAUT), W(u'z', 9));

    // Made after the phase: it runs at once.
    EXPECT_EQ(MakeCollator()->Weight(A_UMLAUT), W(u'z', 9));
}

TEST_F(CollatorTest, CompareOrdersByBaseThenOffset) {
    // The last line makes x weigh nothing: 0xFFFF0000 + 65536 is 2 to the power of 32, which wraps
    // to 0 in 32 bits. The end of a text also counts as 0, and the check at the end of this test
    // needs that clash.
    WriteConfigTable("collation.txt", u"\u00E4=a+1\r\n\u00E0=a+2\r\nx=\uFFFF+65536");
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    struct Case {
        std::u16string a;
        std::u16string b;
        int result;
    };
    // The first pair of differing weights decides, and an offset counts as much as a base. The
    // umlaut (a+1) sorts before U+00E0 (a+2) even though z follows the one and a the other. Case
    // is not folded, so Z (0x5A) comes before a (0x61).
    const Case cases[] = {
        {u"b", u"ba", -1},       {u"ba", u"b", 1},         {u"abc", u"abc", 0},    {u"", u"", 0},
        {u"a", u"\u00E4", -1},   {u"\u00E4", u"b", -1},    {u"\u00E4z", u"\u00E0a", -1},
        {u"\u00E0b", u"b\u00E4", -1}, {u"Z", u"a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collator->Compare(c.a.c_str(), c.b.c_str()), c.result)
            << WideToUtf8(c.a) << " / " << WideToUtf8(c.b);
    }
    // A character weighing 0 does not walk past the end of the other text.
    std::unique_ptr<char16_t[]> empty(new char16_t[1]{0});
    // The weight of x equals that of the other text's end, so a loop that stops only at a
    // difference or at weight 0 of one side could step past the terminator. The array holds just
    // that one character, which lets a memory checker notice a read beyond it.
    EXPECT_EQ(collator->Compare(u"x", empty.get()), 0);
}

TEST_F(CollatorTest, EmptyTableOrdersByCharacterValues) {
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    EXPECT_EQ(collator->Compare(u"b", u"ba"), -1);
    // Without entries the order is that of the character codes: B is 0x42 and a is 0x61, while the
    // umlaut, 0xE4, comes after z, 0x7A.
    EXPECT_EQ(collator->Compare(u"B", u"a"), -1);
    EXPECT_EQ(collator->Compare(u"\u00E4", u"z"), 1);
}

TEST_F(CollatorTest, KeysCompareAsTheirTexts) {
    WriteConfigTable("collation.txt", u"\u00E4=a+1");
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    const COLLATION_KEY empty = collator->GetKey(WSTRING());
    const COLLATION_KEY a = collator->GetKey(WSTRING::ConstructLiteral(u"a"));
    const COLLATION_KEY ab = collator->GetKey(WSTRING::ConstructLiteral(u"ab"));
    const COLLATION_KEY umlaut = collator->GetKey(WSTRING::ConstructLiteral(u"\u00E4"));
    const COLLATION_KEY b = collator->GetKey(WSTRING::ConstructLiteral(u"b"));
    // A key is the list of the characters' weights with a closing 0, so the key of an empty text
    // consists of the 0 alone.
    EXPECT_EQ(empty[0], 0u);
    EXPECT_EQ(umlaut[0], W(u'a', 1));
    EXPECT_EQ(umlaut[1], 0u);
    // A null key is allowed and sorts before every real one, even that of the empty text; two null
    // keys are equal.
    EXPECT_EQ(CompareKeys(nullptr, empty.get()), -1);
    EXPECT_EQ(CompareKeys(empty.get(), nullptr), 1);
    EXPECT_EQ(CompareKeys(nullptr, nullptr), 0);
    // The shorter text comes first because its closing 0 is below the weight of b.
    EXPECT_EQ(CompareKeys(a.get(), ab.get()), -1);
    EXPECT_EQ(CompareKeys(ab.get(), a.get()), 1);
    EXPECT_EQ(CompareKeys(a.get(), umlaut.get()), -1);
    EXPECT_EQ(CompareKeys(umlaut.get(), b.get()), -1);
    // The temporary key lives until the whole statement ends, so the pointer taken from it stays
    // valid during the comparison.
    EXPECT_EQ(CompareKeys(b.get(), collator->GetKey(WSTRING::ConstructLiteral(u"b")).get()), 0);
}

TEST_F(CollatorTest, MapCharLowersBeforeTheLookup) {
    WriteConfigTable("charmap.txt", u"x=Y\r\nq=\u00E4");
    std::unique_ptr<COLLATOR> collator = MakeCollator();
    const CHAR_MAP& map = collator->GetCharMap();
    EXPECT_EQ(map.MapChar(u'Y'), u'y');  // the upper-case entry is never reached
    EXPECT_EQ(map.MapChar(u'\u00C4'), u'q');
    std::u16string text = u"Y\u00C4";
    // Without folding the upper-case entry is found, so Y becomes x, while the capital umlaut has
    // no entry and stays.
    map.MapChars(&text[0], 2, false);
    EXPECT_EQ(text, u"x\u00C4");
    WSTRING folded = WSTRING::ConstructLiteral(u"Y\u00C4");
    // With folding the same text gives the other result: Y becomes y, which has no entry, and the
    // capital umlaut becomes the small one, which maps to q.
    map.MapWString(folded, true);
    EXPECT_EQ(ToStd(folded), u"yq");
}

}  // namespace

}  // namespace collator_test
