/*
 * Tests the table of format categories, whose templates are translated texts, and the functions
 * that parse and expand a category conversion. The fixture swaps the localization service for a
 * dictionary that the tests fill through g_dictionary, then builds tables before or after texts
 * change, the language event fires or the director reaches its ready phase. What a table returns
 * shows when it read the dictionary. The conversion tests need none of this: they feed texts to
 * ParseCategoryConversion, ExpandCategoryTemplate and ReadCategoryNumber directly.
 */
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ilocalization.h"
#include "regional/language_changed_event.h"
#include "tests/kvcore/director_test_support.h"
#include "ui/description/formats/format_categories.h"
#include "ui/description/expressions/variant_printf.h"
#include "tests/ui/description/formats/null_localization.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace format_categories_test {
namespace {

// Dictionary 0 as the test sets it; keys without a text have none.
class DICTIONARY_DOUBLE : public NULL_LOCALIZATION {
public:
    // A null key is looked up as the empty key. The returned pointer belongs to the map entry, so
    // it holds only until a test sets that key anew. The other overloads all end up here, and the
    // reporting ones report nothing.
    const char16_t* Translate(const char* key, int32_t) override {
        auto it = texts.find(key != nullptr ? key : "");
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    const char16_t* Translate(const WSTRING& key, int32_t type) override {
        return Translate(WideToLatin1(key).GetText(), type);
    }
    const char16_t* TranslateOrReport(const char* key, int32_t type, bool) override { return Translate(key, type); }
    const char16_t* TranslateOrReport(const WSTRING& key, int32_t type) override { return Translate(key, type); }

    std::map<std::string, std::u16string> texts;
};

DICTIONARY_DOUBLE* g_dictionary = nullptr;

class DICTIONARY_FACTORY : public IMPL_FACTORY {
public:
    // Remembers the new object on the way out, because the tests need its texts map, which the
    // service interface does not offer.
    SERVICE_OBJECT* Create() override { return g_dictionary = new DICTIONARY_DOUBLE(); }
};

// Registered by address, so it has static lifetime rather than living in a test.
DICTIONARY_FACTORY g_dictionaryFactory;

class FormatCategoriesTest : public director_test::DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // A failed assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The regular implementation has to go first, so that the lookup further down creates the
        // double. That lookup is also what runs Create and sets g_dictionary.
        repository_->RemoveImplementation("ILOCALIZATION::NAME()", "LOCALIZATION");
        const IMPL_ENTRY entry{&g_dictionaryFactory, &ILOCALIZATION::NAME(), "DICTIONARY_DOUBLE", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        dictionary_ = repository_->GetService(ILOCALIZATION::NAME());
        ASSERT_NE(g_dictionary, nullptr);
    }
    void TearDown() override {
        // The service is released while the repository still exists. Clearing g_dictionary
        // afterwards keeps a later test from writing into an object of this one.
        if (repository_ && dictionary_) repository_->ReleaseService(ILOCALIZATION::NAME(), dictionary_);
        g_dictionary = nullptr;
        DirectorTest::TearDown();
    }
    void Translate(const char* key, const std::u16string& text) { g_dictionary->texts[key] = text; }
    void FireLanguageChanged() {
        const EMPTY_EVENT_PAYLOAD payload{};
        LANGUAGE_CHANGED_EVENT::Fire(LANGUAGE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    }

    SERVICE_OBJECT* dictionary_ = nullptr;
};

TEST_F(FormatCategoriesTest, TemplatesFollowLanguageChanges) {
    Translate("%D %U", u"D=%D");
    FORMAT_CATEGORY_TABLE table;
    EXPECT_EQ(table.Find(u"distance")->GetTemplate(), u"D=%D");
    Translate("%D %U", u"%U/%D");
    Translate("GEO~%lat %lon", u"%lon;%lat");
    Translate("%T", u"<%T>");
    // The dictionary already holds the new text, but the table answers from its stored templates
    // until the event makes it read them again. Distance and mass share the key "%D %U", so one
    // translation changes both.
    EXPECT_EQ(table.Find(u"mass")->GetTemplate(), u"D=%D");
    FireLanguageChanged();
    EXPECT_EQ(table.Find(u"distance")->GetTemplate(), u"%U/%D");
    EXPECT_EQ(table.Find(u"mass")->GetTemplate(), u"%U/%D");
    EXPECT_EQ(table.Find(u"gcoor")->GetTemplate(), u"%lon;%lat");
    EXPECT_EQ(table.Find(u"date")->GetTemplate(), u"<%T>");
    EXPECT_EQ(table.Find(u"timespan")->GetTemplate(), u"<%T>");
    EXPECT_EQ(table.Find(u"nosuch"), nullptr);
}

TEST_F(FormatCategoriesTest, LanguageReadyRefreshesOnlyATableBuiltBeforeIt) {
    FORMAT_CATEGORY_TABLE early;
    EXPECT_TRUE(early.WaitsForLanguageReady());
    // Set after the early table was built, so the text can reach that table only by a refresh. The
    // late table finds it while being built and has nothing to wait for.
    Translate("%D %U", u"ready %D");
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONTENT_READY));
    EXPECT_EQ(early.Find(u"speed")->GetTemplate(), u"ready %D");
    EXPECT_FALSE(early.WaitsForLanguageReady());

    FORMAT_CATEGORY_TABLE late;
    EXPECT_FALSE(late.WaitsForLanguageReady());
    EXPECT_EQ(late.Find(u"speed")->GetTemplate(), u"ready %D");
}

TEST_F(FormatCategoriesTest, ATableGoneBeforeLanguageReadyLeavesNoCallback) {
    {
        FORMAT_CATEGORY_TABLE gone;
        EXPECT_TRUE(gone.WaitsForLanguageReady());
    }
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONTENT_READY));
    // There is nothing to compare here: a callback left behind would run into the destroyed table
    // during the start or this event.
    FireLanguageChanged();
}

// The conversion reader and the template writer on their own.
TEST(CategoryConversionTest, ReadingAndExpanding) {
    // Each text starts behind the opening brace. The name ends at the first hyphen, so a-b-c gives
    // the sub-name b-c. A pattern ends at the first ] without a % before it, and the escape stays
    // in: "[%T %]]" gives "%T %]". Options run up to the closing brace. A null pattern means that
    // hasPattern must be false, as it also is when the bracket is left open.
    const struct {
        const char16_t* text;
        const char16_t* name;
        const char16_t* subName;
        const char16_t* pattern;
        const char16_t* options;
        bool complete;
        const char16_t* rest;
    } cases[] = {
        {u"distance}x", u"distance", u"", nullptr, u"", true, u"x"},
        {u"time-l[%T %]]:3:}y", u"time", u"l", u"%T %]", u"3:", true, u"y"},
        {u"date-utc:2}", u"date", u"utc", nullptr, u"2", true, u""},
        {u"gcoor[%lon]}", u"gcoor", u"", u"%lon", u"", true, u""},
        {u"distance:0:1", u"distance", u"", nullptr, u"0:1", false, u""},
        {u"distance[%D", u"distance", u"", nullptr, u"", false, u""},
        {u"a-b-c}", u"a", u"b-c", nullptr, u"", true, u""},
        {u"}", u"", u"", nullptr, u"", true, u""},
    };
    for (const auto& c : cases) {
        CATEGORY_CONVERSION conversion;
        bool complete = false;
        const char16_t* rest = ParseCategoryConversion(c.text, conversion, complete);
        const std::string label = WideToLatin1(std::u16string(c.text));
        EXPECT_EQ(conversion.name, c.name) << label;
        EXPECT_EQ(conversion.subName, c.subName) << label;
        EXPECT_EQ(conversion.hasPattern, c.pattern != nullptr) << label;
        if (c.pattern != nullptr) {
            EXPECT_EQ(conversion.pattern, c.pattern) << label;
        }
        EXPECT_EQ(conversion.options, c.options) << label;
        EXPECT_EQ(complete, c.complete) << label;
        EXPECT_EQ(std::u16string(rest), c.rest) << label;
    }

    std::u16string out;
    const std::u16string extra = u"km/h";
    // %D and %T both take the first text, %U and %P the second and %L the extra one, which gives
    // nothing when null. An unknown letter such as %x leaves the letter, and a lone % at the end
    // vanishes.
    ExpandCategoryTemplate(u"%D|%T|%U|%P|%L|%]|%%|%x|%", u"n", u"u", &extra, out);
    EXPECT_EQ(out, u"n|n|u|u|km/h|]|%|x|");
    out.clear();
    ExpandCategoryTemplate(u"%D%L", u"n", u"u", nullptr, out);
    EXPECT_EQ(out, u"n");
}

TEST(CategoryConversionTest, OptionNumbers) {
    VARIANT values[3];
    values[0].SetInt(7);
    values[1].SetInt(-4);
    values[2].SetString("9");
    // -1 stands for a number that is absent or unusable. "*:*" takes the arguments in turn, so it
    // reads 7 and then -4, which as a negative becomes -1. "*3$" picks the third argument, the
    // text "9", as 9, and "*9" points past the three values. Too many digits stop at 2147483647.
    const struct {
        const char16_t* options;
        int32_t first;
        int32_t second;
    } cases[] = {
        {u"", -1, -1},       {u"2:5", 2, 5},     {u"2", 2, -1},      {u"*:*", 7, -1},
        {u"*3$:*1", 9, 7},   {u"*9:1", -1, 1},   {u"x:1", -1, -1},   {u"12345678901234:0", 2147483647, 0},
    };
    for (const auto& c : cases) {
        // New for each case, because a plain * moves on through the arguments. The cursor in turn
        // is shared by both reads, so the second continues behind the first option.
        FORMAT_ARGUMENTS arguments(values, 3);
        const std::u16string options = c.options;
        size_t cursor = 0;
        const int32_t first = ReadCategoryNumber(options, cursor, arguments);
        const int32_t second = ReadCategoryNumber(options, cursor, arguments);
        EXPECT_EQ(first, c.first) << WideToLatin1(options);
        EXPECT_EQ(second, c.second) << WideToLatin1(options);
    }
    for (VARIANT& value : values) value.Clear();
}

}  // namespace
}  // namespace format_categories_test
